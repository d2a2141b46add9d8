#pragma once

// OpenSSL's libcrypto, loaded when the program first encrypts, decrypts, checks a signature or a
// certificate instead of with the program: linking it before the program's first line runs costs about a
// millisecond at every start, and most starts use it only through the web-call library, which
// loads it on its own thread. Include this header instead of the OpenSSL headers where the
// library is called: the functions used here then go through the loaded library. Callers check
// CryptoLibrary() before the first call.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace kovamind {

struct TCryptoLibrary final {
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_error_string) ERR_error_string;
    decltype(&::ERR_error_string_n) ERR_error_string_n;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::BIO_new) BIO_new;
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
    decltype(&::BIO_s_mem) BIO_s_mem;
    decltype(&::BIO_ctrl) BIO_ctrl;
    decltype(&::BIO_free) BIO_free;
    decltype(&::BIO_new_file) BIO_new_file;
    decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;
    decltype(&::X509_free) X509_free;
    decltype(&::X509_STORE_add_cert) X509_STORE_add_cert;
    decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
    decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string;
    decltype(&::PEM_read_bio_PUBKEY) PEM_read_bio_PUBKEY;
    decltype(&::PEM_write_bio_PUBKEY) PEM_write_bio_PUBKEY;
    decltype(&::d2i_PUBKEY) d2i_PUBKEY;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free;
    decltype(&::EVP_PKEY_get_size) EVP_PKEY_get_size;
    decltype(&::EVP_PKEY_get_base_id) EVP_PKEY_get_base_id;
    decltype(&::EVP_PKEY_CTX_new) EVP_PKEY_CTX_new;
    decltype(&::EVP_PKEY_CTX_new_from_name) EVP_PKEY_CTX_new_from_name;
    decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free;
    decltype(&::EVP_PKEY_keygen_init) EVP_PKEY_keygen_init;
    decltype(&::EVP_PKEY_CTX_set_rsa_keygen_bits) EVP_PKEY_CTX_set_rsa_keygen_bits;
    decltype(&::EVP_PKEY_generate) EVP_PKEY_generate;
    decltype(&::EVP_PKEY_CTX_set_rsa_padding) EVP_PKEY_CTX_set_rsa_padding;
    decltype(&::EVP_PKEY_encrypt_init) EVP_PKEY_encrypt_init;
    decltype(&::EVP_PKEY_encrypt) EVP_PKEY_encrypt;
    decltype(&::EVP_PKEY_decrypt_init) EVP_PKEY_decrypt_init;
    decltype(&::EVP_PKEY_decrypt) EVP_PKEY_decrypt;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding;
    decltype(&::EVP_aes_256_ecb) EVP_aes_256_ecb;
    decltype(&::EVP_aes_128_cbc) EVP_aes_128_cbc;
    decltype(&::EVP_CipherInit_ex) EVP_CipherInit_ex;
    decltype(&::EVP_CipherUpdate) EVP_CipherUpdate;
    decltype(&::EVP_CipherFinal_ex) EVP_CipherFinal_ex;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
};

// The loaded library, or null when it cannot be loaded (the reason is in the log). Loads it on
// the first call; safe on any thread.
const TCryptoLibrary *CryptoLibrary();

} // namespace kovamind

#ifndef KOVAMIND_CRYPTO_LIBRARY_LOADER
// Each name stands for the loaded library's function (a name inside its own expansion is not
// expanded again). BIO_get_mem_data is OpenSSL's own macro over BIO_ctrl.
#define ERR_get_error (::kovamind::CryptoLibrary()->ERR_get_error)
#define ERR_error_string (::kovamind::CryptoLibrary()->ERR_error_string)
#define ERR_error_string_n (::kovamind::CryptoLibrary()->ERR_error_string_n)
#define ERR_clear_error (::kovamind::CryptoLibrary()->ERR_clear_error)
#define BIO_new (::kovamind::CryptoLibrary()->BIO_new)
#define BIO_new_mem_buf (::kovamind::CryptoLibrary()->BIO_new_mem_buf)
#define BIO_s_mem (::kovamind::CryptoLibrary()->BIO_s_mem)
#define BIO_ctrl (::kovamind::CryptoLibrary()->BIO_ctrl)
#define BIO_free (::kovamind::CryptoLibrary()->BIO_free)
#define BIO_new_file (::kovamind::CryptoLibrary()->BIO_new_file)
#define PEM_read_bio_X509 (::kovamind::CryptoLibrary()->PEM_read_bio_X509)
#define X509_free (::kovamind::CryptoLibrary()->X509_free)
#define X509_STORE_add_cert (::kovamind::CryptoLibrary()->X509_STORE_add_cert)
#define X509_STORE_CTX_get_error (::kovamind::CryptoLibrary()->X509_STORE_CTX_get_error)
#define X509_verify_cert_error_string (::kovamind::CryptoLibrary()->X509_verify_cert_error_string)
#define PEM_read_bio_PUBKEY (::kovamind::CryptoLibrary()->PEM_read_bio_PUBKEY)
#define PEM_write_bio_PUBKEY (::kovamind::CryptoLibrary()->PEM_write_bio_PUBKEY)
#define d2i_PUBKEY (::kovamind::CryptoLibrary()->d2i_PUBKEY)
#define EVP_PKEY_free (::kovamind::CryptoLibrary()->EVP_PKEY_free)
#define EVP_PKEY_get_size (::kovamind::CryptoLibrary()->EVP_PKEY_get_size)
#define EVP_PKEY_get_base_id (::kovamind::CryptoLibrary()->EVP_PKEY_get_base_id)
#define EVP_PKEY_CTX_new (::kovamind::CryptoLibrary()->EVP_PKEY_CTX_new)
#define EVP_PKEY_CTX_new_from_name (::kovamind::CryptoLibrary()->EVP_PKEY_CTX_new_from_name)
#define EVP_PKEY_CTX_free (::kovamind::CryptoLibrary()->EVP_PKEY_CTX_free)
#define EVP_PKEY_keygen_init (::kovamind::CryptoLibrary()->EVP_PKEY_keygen_init)
#define EVP_PKEY_CTX_set_rsa_keygen_bits (::kovamind::CryptoLibrary()->EVP_PKEY_CTX_set_rsa_keygen_bits)
#define EVP_PKEY_generate (::kovamind::CryptoLibrary()->EVP_PKEY_generate)
#define EVP_PKEY_CTX_set_rsa_padding (::kovamind::CryptoLibrary()->EVP_PKEY_CTX_set_rsa_padding)
#define EVP_PKEY_encrypt_init (::kovamind::CryptoLibrary()->EVP_PKEY_encrypt_init)
#define EVP_PKEY_encrypt (::kovamind::CryptoLibrary()->EVP_PKEY_encrypt)
#define EVP_PKEY_decrypt_init (::kovamind::CryptoLibrary()->EVP_PKEY_decrypt_init)
#define EVP_PKEY_decrypt (::kovamind::CryptoLibrary()->EVP_PKEY_decrypt)
#define EVP_MD_CTX_new (::kovamind::CryptoLibrary()->EVP_MD_CTX_new)
#define EVP_MD_CTX_free (::kovamind::CryptoLibrary()->EVP_MD_CTX_free)
#define EVP_sha256 (::kovamind::CryptoLibrary()->EVP_sha256)
#define EVP_DigestVerifyInit (::kovamind::CryptoLibrary()->EVP_DigestVerifyInit)
#define EVP_DigestVerify (::kovamind::CryptoLibrary()->EVP_DigestVerify)
#define EVP_CIPHER_CTX_new (::kovamind::CryptoLibrary()->EVP_CIPHER_CTX_new)
#define EVP_CIPHER_CTX_free (::kovamind::CryptoLibrary()->EVP_CIPHER_CTX_free)
#define EVP_CIPHER_CTX_set_padding (::kovamind::CryptoLibrary()->EVP_CIPHER_CTX_set_padding)
#define EVP_aes_256_ecb (::kovamind::CryptoLibrary()->EVP_aes_256_ecb)
#define EVP_aes_128_cbc (::kovamind::CryptoLibrary()->EVP_aes_128_cbc)
#define EVP_CipherInit_ex (::kovamind::CryptoLibrary()->EVP_CipherInit_ex)
#define EVP_CipherUpdate (::kovamind::CryptoLibrary()->EVP_CipherUpdate)
#define EVP_CipherFinal_ex (::kovamind::CryptoLibrary()->EVP_CipherFinal_ex)
#define EVP_EncryptInit_ex (::kovamind::CryptoLibrary()->EVP_EncryptInit_ex)
#define EVP_EncryptUpdate (::kovamind::CryptoLibrary()->EVP_EncryptUpdate)
#define EVP_EncryptFinal_ex (::kovamind::CryptoLibrary()->EVP_EncryptFinal_ex)
#endif
