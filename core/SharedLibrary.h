#pragma once

// Libraries the program opens when it first needs them instead of naming them as its own
// dependencies, so that they are not loaded and linked at every start.

namespace kovamind {

// Where an opened library's references are looked up first.
enum class TSymbolOrder {
    // The program and its libraries, then the library's own dependencies: the usual order.
    ProgramFirst,
    // The library and its own dependencies, then the program. For a C library with many
    // dependencies of its own (libcurl brings thirty, with thirteen thousand references): each
    // reference is then found in a dozen libraries instead of after the program's fifty, which is
    // several milliseconds of a start. Used only while the program's allocator is the C library's
    // own; a preloaded allocator or a sanitizer's would otherwise be bypassed by the library while
    // the C library still used it, and memory would be freed by the wrong one.
    OwnFirst,
};

// Opens a library by its versioned file name (the one the program was built against), every
// function bound at once; null, with a log line naming the library and the loader's reason, when
// it cannot be opened. The library stays loaded for the rest of the process.
void *OpenSharedLibrary(const char *file, TSymbolOrder order = TSymbolOrder::ProgramFirst);

// True when malloc, calloc, realloc and free, as the program finds them, are the C library's own.
bool ProgramUsesTheCLibraryAllocator();

// The address of `name` in an opened library; null, with a log line, when it is missing.
void *SharedLibraryFunction(void *library, const char *name);

// Fills `slot` with the function `name`; false when it is missing.
template <typename F> bool ResolveFunction(void *library, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(SharedLibraryFunction(library, name));
    return slot != nullptr;
}

} // namespace kovamind
