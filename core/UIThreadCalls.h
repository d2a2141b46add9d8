#pragma once

namespace kovamind {

// The rule that no blocking outside call (network, ERP component) runs on the UI thread: there it
// would freeze the window for as long as the service takes. Calls check `BlockingCallRefusedHere`
// and refuse; debug builds stop on an assertion.
//
// Refused on the UI thread while its event loop runs, or always on the UI thread when strict
// (the GUI tests arm it, so a handler that calls out directly fails its test). Other threads,
// and a program without an application object, are never refused.
bool BlockingCallRefusedHere();
void SetUIThreadCallsStrict(bool strict);

// Allows blocking calls on the calling thread while it lives: the start-up update gate, which runs
// before any window exists, and test code that inspects a server from the test body.
class TUIThreadCallsAllowed final {
public:
    TUIThreadCallsAllowed();
    ~TUIThreadCallsAllowed();
    TUIThreadCallsAllowed(const TUIThreadCallsAllowed &) = delete;
    TUIThreadCallsAllowed &operator=(const TUIThreadCallsAllowed &) = delete;
};

} // namespace kovamind
