#pragma once

#include <functional>

namespace kovamind {

// The steps of the update gate, in the order the start-up runs them.
struct TUpdateGateSteps final {
    std::function<void()> checkDownloadFile; // fetch missing side files
    std::function<bool()> runUpdateCheck;    // true: a newer program was downloaded and started
    std::function<void()> selfUpdate;        // hand-off: replace the regular program file
    std::function<void()> startRegular;      // hand-off: start the regular program file
};

// Runs the gate; true when the process ends here (an update was handed over, or the hand-off
// runner has started the regular program). Any error inside a step is logged and the start
// carries on to the user interface: the gate never ends the start by failing.
bool RunUpdateGate(bool updateMarker, bool handOffFile, const TUpdateGateSteps &steps);

} // namespace kovamind
