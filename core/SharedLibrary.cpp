#include "core/SharedLibrary.h"

#include "core/Log.h"

#include <QString>

#include <dlfcn.h>

namespace kovamind {

bool ProgramUsesTheCLibraryAllocator()
{
    void *c = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!c)
        return false;
    // Compared by the version the program's references carry: an allocator may define these under
    // that version only (glibc's debugging allocator does), which a plain lookup would not find.
    const auto find = [](void *scope, const char *name) {
        void *f = dlvsym(scope, name, "GLIBC_2.2.5");
        return f ? f : dlsym(scope, name);
    };
    bool same = true;
    for (const char *name : {"malloc", "calloc", "realloc", "free"})
        same = same && find(c, name) == find(RTLD_DEFAULT, name);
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
