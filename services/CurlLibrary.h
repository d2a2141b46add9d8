#pragma once

// libcurl, loaded when the program first needs it instead of with the program: the library and
// the thirty others it brings (LDAP, GnuTLS, Kerberos, SSH, ...) would otherwise be loaded and
// linked before the program's first line runs. The start loads it on the version question's
// worker while the window is built. Include this header instead of <curl/curl.h> where the
// library is called: the curl_ functions used here then go through the loaded library.

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace kovamind {

struct TCurlLibrary final {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_mime_init) mime_init;
    decltype(&::curl_mime_free) mime_free;
    decltype(&::curl_mime_addpart) mime_addpart;
    decltype(&::curl_mime_name) mime_name;
    decltype(&::curl_mime_data) mime_data;
    decltype(&::curl_mime_filedata) mime_filedata;
    decltype(&::curl_mime_filename) mime_filename;
    decltype(&::curl_mime_type) mime_type;
    decltype(&::curl_mime_encoder) mime_encoder;
};

// The loaded and initialised library (curl_global_init done), or null when it cannot be loaded.
// Loads it on the first call; safe on any thread.
const TCurlLibrary *CurlLibrary();

} // namespace kovamind

#ifndef KOVAMIND_CURL_LIBRARY_LOADER
// Callers check CurlLibrary() before the first call. (curl.h names two of them as macros too.)
#undef curl_easy_setopt
#undef curl_easy_getinfo
#define curl_global_init (::kovamind::CurlLibrary()->global_init)
#define curl_easy_init (::kovamind::CurlLibrary()->easy_init)
#define curl_easy_cleanup (::kovamind::CurlLibrary()->easy_cleanup)
#define curl_easy_reset (::kovamind::CurlLibrary()->easy_reset)
#define curl_easy_setopt (::kovamind::CurlLibrary()->easy_setopt)
#define curl_easy_perform (::kovamind::CurlLibrary()->easy_perform)
#define curl_easy_getinfo (::kovamind::CurlLibrary()->easy_getinfo)
#define curl_easy_strerror (::kovamind::CurlLibrary()->easy_strerror)
#define curl_slist_append (::kovamind::CurlLibrary()->slist_append)
#define curl_slist_free_all (::kovamind::CurlLibrary()->slist_free_all)
#define curl_mime_init (::kovamind::CurlLibrary()->mime_init)
#define curl_mime_free (::kovamind::CurlLibrary()->mime_free)
#define curl_mime_addpart (::kovamind::CurlLibrary()->mime_addpart)
#define curl_mime_name (::kovamind::CurlLibrary()->mime_name)
#define curl_mime_data (::kovamind::CurlLibrary()->mime_data)
#define curl_mime_filedata (::kovamind::CurlLibrary()->mime_filedata)
#define curl_mime_filename (::kovamind::CurlLibrary()->mime_filename)
#define curl_mime_type (::kovamind::CurlLibrary()->mime_type)
#define curl_mime_encoder (::kovamind::CurlLibrary()->mime_encoder)
#endif
