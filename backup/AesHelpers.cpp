/*
 * Wraps and unwraps keys with AES key wrap, decrypts AES-256-CBC data and derives X25519 shared
 * secrets, by way of OpenSSL's EVP interface. Each call makes and frees its own contexts; only the
 * ciphers are shared, looked up once and held in function statics. Callers supply output buffers
 * of the right size, and the results must be checked before the output is used.
 */
#include "backup/AesHelpers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace aes {

namespace {
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A cipher looked up once: OpenSSL 3 looks a cipher given by its old constant up again at every
// initialisation, under locks, which costs as much as unwrapping a key. Kept for the whole run.
const EVP_CIPHER* Fetched(const char* name) { return EVP_CIPHER_fetch(nullptr, name, nullptr); }

const EVP_CIPHER* WrapCipher(size_t kekLength) {
    // The first call looks up all three, whatever length it asks for; C++ makes this
    // initialisation happen once even with several threads. Null comes back for other lengths and
    // for a failed lookup.
    static const EVP_CIPHER* const wrap128 = Fetched("AES-128-WRAP");
    static const EVP_CIPHER* const wrap192 = Fetched("AES-192-WRAP");
    static const EVP_CIPHER* const wrap256 = Fetched("AES-256-WRAP");
    switch (kekLength) {
        case 16: return wrap128;
        case 24: return wrap192;
        case 32: return wrap256;
        default: return nullptr;
    }
}
}  // namespace

const EVP_CIPHER* Aes256Cbc() {
    static const EVP_CIPHER* const cipher = Fetched("AES-256-CBC");
    return cipher;
}

UnwrapResult Unwrap(const unsigned char* kek, size_t kekLength, const unsigned char* wrapped,
                    size_t wrappedLength, unsigned char* out) {
    const EVP_CIPHER* cipher = WrapCipher(kekLength);
    if (!cipher || !kek) return UnwrapResult::SetupFailed;
    // Wrapped data is 8 bytes longer than the key and comes in 8-byte blocks, with 16 bytes as the
    // smallest key: hence at least 24. A 32-byte key arrives as 40 bytes.
    if (!wrapped || wrappedLength < 24 || wrappedLength % 8 != 0) return UnwrapResult::Failed;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return UnwrapResult::SetupFailed;
    // EVP refuses the wrap ciphers without this flag, so it must be set before the initialisation.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, kek, nullptr) != 1)
        return UnwrapResult::SetupFailed;
    // The cipher may use the whole input length as room; keep the result to n bytes.
    std::vector<unsigned char> plain(wrappedLength + 16);
    int written = 0;
    int tail = 0;
    // The unwrapping includes the integrity check, so a wrong kek ends as Failed and not as a
    // wrong key. The caller's buffer is written only on success.
    const bool ok =
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, wrapped, int(wrappedLength)) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &tail) == 1 &&
        size_t(written + tail) == wrappedLength - 8;
    if (ok) std::copy(plain.begin(), plain.begin() + (wrappedLength - 8), out);
    // Cleared on both paths, because the scratch buffer can hold key bytes.
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok ? UnwrapResult::Ok : UnwrapResult::Failed;
}

bool Wrap(const unsigned char* kek, size_t kekLength, const unsigned char* key, size_t keyLength,
          unsigned char* out) {
    const EVP_CIPHER* cipher = WrapCipher(kekLength);
    if (!cipher || keyLength < 16 || keyLength % 8 != 0) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    int written = 0;
    int tail = 0;
    // Writes straight into out, which needs room for keyLength + 8 bytes: 40 for a 32-byte key.
    // After false its content must not be used.
    return EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, kek, nullptr) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out, &written, key, int(keyLength)) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) == 1 &&
           size_t(written + tail) == keyLength + 8;
}

bool CbcDecrypt(const unsigned char key[32], const unsigned char iv[16], const unsigned char* in,
                size_t length, unsigned char* out) {
    if (length % 16 != 0) return false;
    // Empty input succeeds at once and leaves out untouched.
    if (length == 0) return true;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), Aes256Cbc(), nullptr, key, iv) != 1) return false;
    // With padding off the last block is returned as it is, and the output is as long as the
    // input. Removing any padding is left to the caller.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    int tail = 0;
    return EVP_DecryptUpdate(ctx.get(), out, &written, in, int(length)) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), out + written, &tail) == 1 &&
           size_t(written + tail) == length;
}

bool X25519(const unsigned char scalar[32], const unsigned char point[32], unsigned char shared[32]) {
    EVP_PKEY* own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar, 32);
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, point, 32);
    // Created only when the own key could be read. The free functions accept null, so one clean-up
    // serves each outcome.
    EVP_PKEY_CTX* ctx = own ? EVP_PKEY_CTX_new(own, nullptr) : nullptr;
    size_t length = 32;
    const bool ok = own && peer && ctx && EVP_PKEY_derive_init(ctx) == 1 &&
                    EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                    EVP_PKEY_derive(ctx, shared, &length) == 1 && length == 32;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(own);
    return ok;
}

}  // namespace aes
