#pragma once

namespace kovamind {

// The program's start-up sequence: single-instance guard, side files, update check and hand-off,
// then the normal start with the main window and the event loop. Returns the process exit code.
int RunKovamind(int argc, char *argv[]);

} // namespace kovamind
