#define KOVAMIND_CURL_LIBRARY_LOADER 1
#define KOVAMIND_LDAP_LIBRARY_LOADER 1
#include "services/CurlLibrary.h"
#include "services/LdapLibrary.h"

#include "core/Log.h"

#include <QString>

#include <dlfcn.h>

#include <future>
#include <mutex>

namespace kovamind {
namespace {

// Opens a library by its versioned name (the one the program was built against) and fills `names`
// into `slots`; false, with a log line, when the library or a function is missing.
bool Open(const char *file, void *&handle)
{
    handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[603]無法載入") + QString::fromLocal8Bit(file) + QStringLiteral("：") +
                     QString::fromLocal8Bit(error ? error : ""),
                 QStringLiteral("D"));
    }
    return handle != nullptr;
}

template <typename F> bool Resolve(void *handle, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[603]找不到函式 ") + QString::fromLatin1(name),
                 QStringLiteral("D"));
    return slot != nullptr;
}

const TCurlLibrary *LoadCurl()
{
    static TCurlLibrary library;
    void *h = nullptr;
    if (!Open("libcurl.so.4", h))
        return nullptr;
    const bool ok =
        Resolve(h, "curl_global_init", library.global_init) &&
        Resolve(h, "curl_easy_init", library.easy_init) &&
        Resolve(h, "curl_easy_cleanup", library.easy_cleanup) &&
        Resolve(h, "curl_easy_reset", library.easy_reset) &&
        Resolve(h, "curl_easy_setopt", library.easy_setopt) &&
        Resolve(h, "curl_easy_perform", library.easy_perform) &&
        Resolve(h, "curl_easy_getinfo", library.easy_getinfo) &&
        Resolve(h, "curl_easy_strerror", library.easy_strerror) &&
        Resolve(h, "curl_slist_append", library.slist_append) &&
        Resolve(h, "curl_slist_free_all", library.slist_free_all) &&
        Resolve(h, "curl_mime_init", library.mime_init) && Resolve(h, "curl_mime_free", library.mime_free) &&
        Resolve(h, "curl_mime_addpart", library.mime_addpart) &&
        Resolve(h, "curl_mime_name", library.mime_name) && Resolve(h, "curl_mime_data", library.mime_data) &&
        Resolve(h, "curl_mime_filedata", library.mime_filedata) &&
        Resolve(h, "curl_mime_filename", library.mime_filename) &&
        Resolve(h, "curl_mime_type", library.mime_type) &&
        Resolve(h, "curl_mime_encoder", library.mime_encoder);
    // Initialised here, once, before any handle exists (the call is not thread-safe).
    if (!ok || library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &library;
}

const TLdapLibrary *LoadLdap()
{
    static TLdapLibrary library;
    void *h = nullptr;
    if (!Open("libldap-2.5.so.0", h))
        return nullptr;
    const bool ok = Resolve(h, "ldap_initialize", library.initialize) &&
                    Resolve(h, "ldap_unbind_ext_s", library.unbind_ext_s) &&
                    Resolve(h, "ldap_err2string", library.err2string) &&
                    Resolve(h, "ldap_set_option", library.set_option) &&
                    Resolve(h, "ldap_get_option", library.get_option) &&
                    Resolve(h, "ldap_start_tls_s", library.start_tls_s) &&
                    Resolve(h, "ldap_sasl_bind_s", library.sasl_bind_s) &&
                    Resolve(h, "ldap_memfree", library.memfree);
    return ok ? &library : nullptr;
}

std::once_flag gCurlOnce;
const TCurlLibrary *gCurl = nullptr;

} // namespace

const TCurlLibrary *CurlLibrary()
{
    std::call_once(gCurlOnce, [] { gCurl = LoadCurl(); });
    return gCurl;
}

void PreloadCurlLibrary()
{
    // Waited for when the program ends (the future's destructor), never left running.
    static std::future<void> loading = std::async(std::launch::async, [] { CurlLibrary(); });
}

const TLdapLibrary *LdapLibrary()
{
    static const TLdapLibrary *library = LoadLdap();
    return library;
}

} // namespace kovamind
