#pragma once
// The few AES and curve operations the decrypter needs, through OpenSSL's EVP interfaces.

#include <cstddef>

struct evp_cipher_st;

namespace aes {

// AES-256-CBC, looked up once for the whole run (null when the library lacks it).
const evp_cipher_st* Aes256Cbc();

enum class UnwrapResult { Ok, SetupFailed, Failed };

// RFC 3394 key unwrap with the default initial value; kek is 16, 24 or 32 bytes, wrapped is
// n + 8 bytes (n a multiple of 8, at least 16) and out receives n bytes.
UnwrapResult Unwrap(const unsigned char* kek, size_t kekLength, const unsigned char* wrapped,
                    size_t wrappedLength, unsigned char* out);

// RFC 3394 key wrap (the fixtures and the write paths of later tools use it).
bool Wrap(const unsigned char* kek, size_t kekLength, const unsigned char* key, size_t keyLength,
          unsigned char* out);

// AES-256-CBC decryption of whole blocks, no padding removed; length must be a multiple of 16.
bool CbcDecrypt(const unsigned char key[32], const unsigned char iv[16], const unsigned char* in,
                size_t length, unsigned char* out);

// X25519 (RFC 7748): shared = scalar * point.
bool X25519(const unsigned char scalar[32], const unsigned char point[32], unsigned char shared[32]);

}  // namespace aes
