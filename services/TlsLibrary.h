#pragma once

// OpenSSL's TLS library, loaded the first time the directory connection check needs it instead
// of with the program. Include this header instead of the OpenSSL headers where the library is
// called, after every other header: the SSL_, X509_, PEM_, BIO_ and ERR_ functions used here then
// go through the loaded library. The few functions of libcrypto that the check needs are looked
// up through libssl, which brings libcrypto with it.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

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
    // libcrypto
    decltype(&::X509_STORE_CTX_get_error) x509_store_ctx_get_error;
    decltype(&::X509_STORE_add_cert) x509_store_add_cert;
    decltype(&::X509_free) x509_free;
    decltype(&::X509_verify_cert_error_string) x509_verify_cert_error_string;
    decltype(&::PEM_read_bio_X509) pem_read_bio_x509;
    decltype(&::BIO_new_file) bio_new_file;
    decltype(&::BIO_free) bio_free;
    decltype(&::ERR_get_error) err_get_error;
    decltype(&::ERR_error_string_n) err_error_string_n;
    decltype(&::ERR_clear_error) err_clear_error;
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
#define X509_STORE_CTX_get_error (::kovamind::TlsLibrary()->x509_store_ctx_get_error)
#define X509_STORE_add_cert (::kovamind::TlsLibrary()->x509_store_add_cert)
#define X509_free (::kovamind::TlsLibrary()->x509_free)
#define X509_verify_cert_error_string (::kovamind::TlsLibrary()->x509_verify_cert_error_string)
#define PEM_read_bio_X509 (::kovamind::TlsLibrary()->pem_read_bio_x509)
#define BIO_new_file (::kovamind::TlsLibrary()->bio_new_file)
#define BIO_free (::kovamind::TlsLibrary()->bio_free)
#define ERR_get_error (::kovamind::TlsLibrary()->err_get_error)
#define ERR_error_string_n (::kovamind::TlsLibrary()->err_error_string_n)
#define ERR_clear_error (::kovamind::TlsLibrary()->err_clear_error)
#endif
