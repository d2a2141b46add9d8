#include "core/SharedLibrary.h"

#include "core/Log.h"

#include <QString>

#include <dlfcn.h>

namespace kovamind {

void *OpenSharedLibrary(const char *file)
{
    void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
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
