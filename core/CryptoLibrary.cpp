// Loads OpenSSL's libcrypto at run time and fills one table of function pointers that the rest of
// the program calls through. The define before the include keeps the header's redirecting macros
// out of this file, since they would otherwise rewrite member names such as library.ERR_get_error
// below. CryptoLibrary runs the load once and hands out the table, or null when the library or any
// function is missing.
#define KOVAMIND_CRYPTO_LIBRARY_LOADER 1
#include "core/CryptoLibrary.h"

#include "core/SharedLibrary.h"

#include <mutex>

namespace kovamind {
namespace {

const TCryptoLibrary *LoadCrypto()
{
    // Static so the returned pointer stays valid after the function returns and for the rest of
    // the program.
    static TCryptoLibrary library;
    // Only this versioned file name is opened, so a system that lacks it yields null here.
    void *h = OpenSharedLibrary("libcrypto.so.3");
    if (!h)
        return nullptr;
    // The && chain stops at the first name that does not resolve and the whole load counts as
    // failed; members filled before that point are never used because null is returned.
    const bool ok =
        ResolveFunction(h, "ERR_get_error", library.ERR_get_error) &&
        ResolveFunction(h, "ERR_error_string", library.ERR_error_string) &&
        ResolveFunction(h, "ERR_error_string_n", library.ERR_error_string_n) &&
        ResolveFunction(h, "ERR_clear_error", library.ERR_clear_error) &&
        ResolveFunction(h, "BIO_new", library.BIO_new) &&
        ResolveFunction(h, "BIO_new_mem_buf", library.BIO_new_mem_buf) &&
        ResolveFunction(h, "BIO_s_mem", library.BIO_s_mem) &&
        ResolveFunction(h, "BIO_ctrl", library.BIO_ctrl) &&
        ResolveFunction(h, "BIO_free", library.BIO_free) &&
        ResolveFunction(h, "BIO_new_file", library.BIO_new_file) &&
        ResolveFunction(h, "PEM_read_bio_X509", library.PEM_read_bio_X509) &&
        ResolveFunction(h, "X509_free", library.X509_free) &&
        ResolveFunction(h, "X509_STORE_add_cert", library.X509_STORE_add_cert) &&
        ResolveFunction(h, "X509_STORE_CTX_get_error", library.X509_STORE_CTX_get_error) &&
        ResolveFunction(h, "X509_verify_cert_error_string", library.X509_verify_cert_error_string) &&
        ResolveFunction(h, "PEM_read_bio_PUBKEY", library.PEM_read_bio_PUBKEY) &&
        ResolveFunction(h, "PEM_write_bio_PUBKEY", library.PEM_write_bio_PUBKEY) &&
        ResolveFunction(h, "d2i_PUBKEY", library.d2i_PUBKEY) &&
        ResolveFunction(h, "EVP_PKEY_free", library.EVP_PKEY_free) &&
        ResolveFunction(h, "EVP_PKEY_get_size", library.EVP_PKEY_get_size) &&
        ResolveFunction(h, "EVP_PKEY_get_base_id", library.EVP_PKEY_get_base_id) &&
        ResolveFunction(h, "EVP_PKEY_CTX_new", library.EVP_PKEY_CTX_new) &&
        ResolveFunction(h, "EVP_PKEY_CTX_new_from_name", library.EVP_PKEY_CTX_new_from_name) &&
        ResolveFunction(h, "EVP_PKEY_CTX_free", library.EVP_PKEY_CTX_free) &&
        ResolveFunction(h, "EVP_PKEY_keygen_init", library.EVP_PKEY_keygen_init) &&
        ResolveFunction(h, "EVP_PKEY_CTX_set_rsa_keygen_bits", library.EVP_PKEY_CTX_set_rsa_keygen_bits) &&
        ResolveFunction(h, "EVP_PKEY_generate", library.EVP_PKEY_generate) &&
        ResolveFunction(h, "EVP_PKEY_CTX_set_rsa_padding", library.EVP_PKEY_CTX_set_rsa_padding) &&
        ResolveFunction(h, "EVP_PKEY_encrypt_init", library.EVP_PKEY_encrypt_init) &&
        ResolveFunction(h, "EVP_PKEY_encrypt", library.EVP_PKEY_encrypt) &&
        ResolveFunction(h, "EVP_PKEY_decrypt_init", library.EVP_PKEY_decrypt_init) &&
        ResolveFunction(h, "EVP_PKEY_decrypt", library.EVP_PKEY_decrypt) &&
        ResolveFunction(h, "EVP_MD_CTX_new", library.EVP_MD_CTX_new) &&
        ResolveFunction(h, "EVP_MD_CTX_free", library.EVP_MD_CTX_free) &&
        ResolveFunction(h, "EVP_sha256", library.EVP_sha256) &&
        ResolveFunction(h, "EVP_DigestVerifyInit", library.EVP_DigestVerifyInit) &&
        ResolveFunction(h, "EVP_DigestVerify", library.EVP_DigestVerify) &&
        ResolveFunction(h, "EVP_CIPHER_CTX_new", library.EVP_CIPHER_CTX_new) &&
        ResolveFunction(h, "EVP_CIPHER_CTX_free", library.EVP_CIPHER_CTX_free) &&
        ResolveFunction(h, "EVP_CIPHER_CTX_set_padding", library.EVP_CIPHER_CTX_set_padding) &&
        ResolveFunction(h, "EVP_aes_256_ecb", library.EVP_aes_256_ecb) &&
        ResolveFunction(h, "EVP_aes_128_cbc", library.EVP_aes_128_cbc) &&
        ResolveFunction(h, "EVP_CipherInit_ex", library.EVP_CipherInit_ex) &&
        ResolveFunction(h, "EVP_CipherUpdate", library.EVP_CipherUpdate) &&
        ResolveFunction(h, "EVP_CipherFinal_ex", library.EVP_CipherFinal_ex) &&
        ResolveFunction(h, "EVP_EncryptInit_ex", library.EVP_EncryptInit_ex) &&
        ResolveFunction(h, "EVP_EncryptUpdate", library.EVP_EncryptUpdate) &&
        ResolveFunction(h, "EVP_EncryptFinal_ex", library.EVP_EncryptFinal_ex);
    return ok ? &library : nullptr;
}

} // namespace

const TCryptoLibrary *CryptoLibrary()
{
    static std::once_flag once;
    static const TCryptoLibrary *library = nullptr;
    // call_once runs the load a single time even when several threads make the first call
    // together, and the result, including null after a failed load, is kept: a later call never
    // retries.
    std::call_once(once, [] { library = LoadCrypto(); });
    return library;
}

} // namespace kovamind
