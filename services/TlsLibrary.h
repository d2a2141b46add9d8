#pragma once

// OpenSSL's TLS library, loaded the first time the directory connection check needs it instead
// of with the program. Include this header instead of <openssl/ssl.h> where the library is called,
// after every other header: the SSL_ functions used here then go through the loaded library. The
// libcrypto functions beside them come from core/CryptoLibrary.h.

#include <openssl/ssl.h>

namespace kovamind {

struct TTlsLibrary final {
    decltype(&::TLS_client_method) tls_client_method;
    decltype(&::SSL_CTX_new) ssl_ctx_new;
    decltype(&::SSL_CTX_free) ssl_ctx_free;
    decltype(&::SSL_CTX_set_verify) ssl_ctx_set_verify;
    decltype(&::SSL_CTX_set_default_verify_paths) ssl_ctx_set_default_verify_paths;
    decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store;
    decltype(&::SSL_new) ssl_new;
    decltype(&::SSL_free) ssl_free;
    decltype(&::SSL_set_fd) ssl_set_fd;
    decltype(&::SSL_set1_host) ssl_set1_host;
    decltype(&::SSL_ctrl) ssl_ctrl;
    decltype(&::SSL_connect) ssl_connect;
    decltype(&::SSL_get_error) ssl_get_error;
};

// The loaded library, or null when it cannot be loaded. Loads it on the first call; safe on any
// thread.
const TTlsLibrary *TlsLibrary();

} // namespace kovamind

#ifndef KOVAMIND_TLS_LIBRARY_LOADER
// Callers check TlsLibrary() before the first call. (ssl.h's SSL_set_tlsext_host_name is a macro
// that calls SSL_ctrl.)
#define TLS_client_method (::kovamind::TlsLibrary()->tls_client_method)
#define SSL_CTX_new (::kovamind::TlsLibrary()->ssl_ctx_new)
#define SSL_CTX_free (::kovamind::TlsLibrary()->ssl_ctx_free)
#define SSL_CTX_set_verify (::kovamind::TlsLibrary()->ssl_ctx_set_verify)
#define SSL_CTX_set_default_verify_paths (::kovamind::TlsLibrary()->ssl_ctx_set_default_verify_paths)
#define SSL_CTX_get_cert_store (::kovamind::TlsLibrary()->ssl_ctx_get_cert_store)
#define SSL_new (::kovamind::TlsLibrary()->ssl_new)
#define SSL_free (::kovamind::TlsLibrary()->ssl_free)
#define SSL_set_fd (::kovamind::TlsLibrary()->ssl_set_fd)
#define SSL_set1_host (::kovamind::TlsLibrary()->ssl_set1_host)
#define SSL_ctrl (::kovamind::TlsLibrary()->ssl_ctrl)
#define SSL_connect (::kovamind::TlsLibrary()->ssl_connect)
#define SSL_get_error (::kovamind::TlsLibrary()->ssl_get_error)
#endif
