#pragma once

// Libraries the program opens when it first needs them instead of naming them as its own
// dependencies, so that they are not loaded and linked at every start.

namespace kovamind {

// Opens a library by its versioned file name (the one the program was built against), every
// function bound at once; null, with a log line naming the library and the loader's reason, when
// it cannot be opened. The library stays loaded for the rest of the process.
void *OpenSharedLibrary(const char *file);

// The address of `name` in an opened library; null, with a log line, when it is missing.
void *SharedLibraryFunction(void *library, const char *name);

// Fills `slot` with the function `name`; false when it is missing.
template <typename F> bool ResolveFunction(void *library, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(SharedLibraryFunction(library, name));
    return slot != nullptr;
}

} // namespace kovamind
