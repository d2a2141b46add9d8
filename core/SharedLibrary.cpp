/*
 * Opens shared libraries at run time through the dynamic loader and looks up their functions,
 * logging each failure. OpenSharedLibrary binds every symbol at once and keeps the library's
 * symbols local; for the own-first order it adds deep binding only after
 * ProgramUsesTheCLibraryAllocator finds the allocation functions resolve to the C library's.
 */
#include "core/SharedLibrary.h"

#include "core/Log.h"

#include <QString>

#include <dlfcn.h>

namespace kovamind {

bool ProgramUsesTheCLibraryAllocator()
{
    // RTLD_NOLOAD only finds a C library already mapped and never loads one; without it the answer
    // is false.
    void *c = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!c)
        return false;
    // Looked up both plainly (an allocator without versions, as a sanitizer's) and by the version
    // the C library's references carry (glibc's debugging allocator defines only that one).
    bool same = true;
    for (const char *name : {"malloc", "calloc", "realloc", "free"})
        same = same && dlsym(c, name) == dlsym(RTLD_DEFAULT, name) &&
               dlvsym(c, name, "GLIBC_2.2.5") == dlvsym(RTLD_DEFAULT, name, "GLIBC_2.2.5");
    // Releases the reference the lookup open took; the C library itself stays mapped.
    dlclose(c);
    return same;
}

void *OpenSharedLibrary(const char *file, TSymbolOrder order)
{
    int flags = RTLD_NOW | RTLD_LOCAL;
    if (order == TSymbolOrder::OwnFirst && ProgramUsesTheCLibraryAllocator())
        flags |= RTLD_DEEPBIND;
    void *library = dlopen(file, flags);
    if (!library) {
        const char *error = dlerror();
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[603]無法載入") + QString::fromLocal8Bit(file) + QStringLiteral("：") +
                     QString::fromLocal8Bit(error ? error : ""),
                 QStringLiteral("D"));
    }
    return library;
}

void *SharedLibraryFunction(void *library, const char *name)
{
    void *function = library ? dlsym(library, name) : nullptr;
    if (!function)
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[603]找不到函式 ") + QString::fromLatin1(name),
                 QStringLiteral("D"));
    return function;
}

} // namespace kovamind
