// Loads libcurl, the LDAP library and libssl at run time and fills one table of function pointers
// for each. Defining the loader macros before the includes keeps, for LDAP at least, the header's
// ldap_ macros from replacing the names used here, so the real declarations give the member types.
// Each loader opens one shared library, resolves every listed symbol into a function-local static
// table and returns null if the library or any symbol is missing. The public accessors run each
// loader once and keep its result, so a failed load is never tried again.
#define KOVAMIND_CURL_LIBRARY_LOADER 1
#define KOVAMIND_LDAP_LIBRARY_LOADER 1
#define KOVAMIND_TLS_LIBRARY_LOADER 1
#include "services/CurlLibrary.h"
#include "services/LdapLibrary.h"
#include "services/TlsLibrary.h"

#include "core/SharedLibrary.h"

#include <mutex>

namespace kovamind {
namespace {

// The table is filled in place; if a later symbol fails, the members already set stay set, but the
// null return keeps callers from ever reaching the table.
const TCurlLibrary *LoadCurl()
{
    static TCurlLibrary library;
    void *h = OpenSharedLibrary("libcurl.so.4", TSymbolOrder::OwnFirst);
    if (!h)
        return nullptr;
    // The && chain stops at the first symbol that cannot be resolved, and the rest are not looked
    // up.
    const bool ok = ResolveFunction(h, "curl_global_init", library.global_init) &&
                    ResolveFunction(h, "curl_easy_init", library.easy_init) &&
                    ResolveFunction(h, "curl_easy_cleanup", library.easy_cleanup) &&
                    ResolveFunction(h, "curl_easy_reset", library.easy_reset) &&
                    ResolveFunction(h, "curl_easy_setopt", library.easy_setopt) &&
                    ResolveFunction(h, "curl_easy_perform", library.easy_perform) &&
                    ResolveFunction(h, "curl_easy_getinfo", library.easy_getinfo) &&
                    ResolveFunction(h, "curl_easy_strerror", library.easy_strerror) &&
                    ResolveFunction(h, "curl_slist_append", library.slist_append) &&
                    ResolveFunction(h, "curl_slist_free_all", library.slist_free_all) &&
                    ResolveFunction(h, "curl_mime_init", library.mime_init) &&
                    ResolveFunction(h, "curl_mime_free", library.mime_free) &&
                    ResolveFunction(h, "curl_mime_addpart", library.mime_addpart) &&
                    ResolveFunction(h, "curl_mime_name", library.mime_name) &&
                    ResolveFunction(h, "curl_mime_data", library.mime_data) &&
                    ResolveFunction(h, "curl_mime_filedata", library.mime_filedata) &&
                    ResolveFunction(h, "curl_mime_filename", library.mime_filename) &&
                    ResolveFunction(h, "curl_mime_type", library.mime_type) &&
                    ResolveFunction(h, "curl_mime_encoder", library.mime_encoder);
    // Initialised here, once, before any handle exists (the call is not thread-safe).
    if (!ok || library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &library;
}

const TLdapLibrary *LoadLdap()
{
    static TLdapLibrary library;
    // The library is opened by this exact versioned name; a system with only another version gives
    // null.
    void *h = OpenSharedLibrary("libldap-2.5.so.0", TSymbolOrder::OwnFirst);
    if (!h)
        return nullptr;
    const bool ok = ResolveFunction(h, "ldap_initialize", library.initialize) &&
                    ResolveFunction(h, "ldap_unbind_ext_s", library.unbind_ext_s) &&
                    ResolveFunction(h, "ldap_err2string", library.err2string) &&
                    ResolveFunction(h, "ldap_set_option", library.set_option) &&
                    ResolveFunction(h, "ldap_get_option", library.get_option) &&
                    ResolveFunction(h, "ldap_start_tls_s", library.start_tls_s) &&
                    ResolveFunction(h, "ldap_sasl_bind_s", library.sasl_bind_s) &&
                    ResolveFunction(h, "ldap_memfree", library.memfree);
    return ok ? &library : nullptr;
}

const TTlsLibrary *LoadTls()
{
    static TTlsLibrary library;
    // Opened without an explicit symbol order, unlike the curl and LDAP libraries.
    void *h = OpenSharedLibrary("libssl.so.3");
    if (!h)
        return nullptr;
    const bool ok =
        ResolveFunction(h, "TLS_client_method", library.tls_client_method) &&
        ResolveFunction(h, "SSL_CTX_new", library.ssl_ctx_new) &&
        ResolveFunction(h, "SSL_CTX_free", library.ssl_ctx_free) &&
        ResolveFunction(h, "SSL_CTX_set_verify", library.ssl_ctx_set_verify) &&
        ResolveFunction(h, "SSL_CTX_set_default_verify_paths", library.ssl_ctx_set_default_verify_paths) &&
        ResolveFunction(h, "SSL_CTX_get_cert_store", library.ssl_ctx_get_cert_store) &&
        ResolveFunction(h, "SSL_new", library.ssl_new) && ResolveFunction(h, "SSL_free", library.ssl_free) &&
        ResolveFunction(h, "SSL_set_fd", library.ssl_set_fd) &&
        ResolveFunction(h, "SSL_set1_host", library.ssl_set1_host) &&
        ResolveFunction(h, "SSL_ctrl", library.ssl_ctrl) &&
        ResolveFunction(h, "SSL_connect", library.ssl_connect) &&
        ResolveFunction(h, "SSL_get_error", library.ssl_get_error);
    return ok ? &library : nullptr;
}

// The once flag and the result pointer together make CurlLibrary run LoadCurl, with its global
// init, exactly once even when several threads call it first at the same time.
std::once_flag gCurlOnce;
const TCurlLibrary *gCurl = nullptr;

} // namespace

const TCurlLibrary *CurlLibrary()
{
    // Every call after the first returns the stored result, including null, so a missing libcurl
    // is not searched for again.
    std::call_once(gCurlOnce, [] { gCurl = LoadCurl(); });
    return gCurl;
}

const TLdapLibrary *LdapLibrary()
{
    // A function-local static is initialised once and thread-safely, so LoadLdap runs on the first
    // call only and later calls return the same pointer or null.
    static const TLdapLibrary *library = LoadLdap();
    return library;
}

const TTlsLibrary *TlsLibrary()
{
    static const TTlsLibrary *library = LoadTls();
    return library;
}

} // namespace kovamind
