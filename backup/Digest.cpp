/*
 * Computes SHA-1 digests of memory and files, writes them as hex, and builds the base64 DataHash
 * of a file or buffer. The DataHash route makes a context with NewSha1, feeds it the content and
 * hands it to FinishDataHash, which adds the metadata and ends the digest. The content has to come
 * first, because SHA-1 depends on the order of its input.
 */
#include "backup/Digest.h"

#include "platform/ConfinedFiles.h"

#include <wx/file.h>
#include <wx/filename.h>

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx NewSha1() {
    MdCtx ctx(EVP_MD_CTX_new());
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) ctx.reset();
    return ctx;
}

// Adds the file's bytes to ctx; false when it can't be opened or a read fails. With root, path
// is a file of that backup folder, read below it only.
bool AddFile(EVP_MD_CTX* ctx, const wxString& path, const wxString& root) {
    wxFile file;
    if (root.empty()) {
        if (!wxFileName::FileExists(path) || !file.Open(path, wxFile::read)) return false;
    } else {
        // The descriptor is handed over by Release, so the wxFile becomes its only owner and
        // closes it.
        platform::Descriptor fd = platform::OpenFileBelow(root, path);
        if (!fd) return false;
        file.Attach(fd.Release());
    }
    char block[4096];
    for (;;) {
        // A short read isn't the end, only 0 is. After a failure ctx may hold part of the file, so
        // callers drop it.
        const ssize_t got = file.Read(block, sizeof block);
        if (got == wxInvalidOffset || got < 0) return false;
        if (got == 0) return true;
        EVP_DigestUpdate(ctx, block, static_cast<size_t>(got));
    }
}

wxString FinishDataHash(EVP_MD_CTX* ctx, const char* relativePath, const char* greylist,
                        const char* domain, const char* version) {
    // A null text adds nothing, but its separator stays: path a, no greylist, domain D and version
    // 1 are hashed as a;;D;(null);1 after the content.
    const auto add = [ctx](const char* text) {
        if (text) EVP_DigestUpdate(ctx, text, std::strlen(text));
    };
    add(relativePath);
    add(";");
    add(greylist);
    add(";");
    add(domain);
    add(";(null);");
    add(version);
    unsigned char digest[20];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    // 20 bytes make 28 base64 characters, so 32 is enough; no zero is written after them, so the
    // length n goes along.
    char text[32];
    const size_t n = Base64Encode(text, sizeof text, digest, sizeof digest);
    return wxString(text, wxConvUTF8, n);
}
}  // namespace

size_t Base64Encode(char* buffer, size_t capacity, const void* data, size_t length) {
    return wxBase64Encode(buffer, capacity, data, length);
}

wxMemoryBuffer Base64Decode(const char* text, size_t length, wxBase64DecodeMode mode,
                            size_t* errorPosition) {
    if (!text) return wxMemoryBuffer();
    return wxBase64Decode(text, length, mode, errorPosition);
}

void Sha1Buffer(const void* data, size_t length, unsigned char digest[20]) {
    // Loading an index hashes every record's name: the algorithm is looked up once, and each
    // thread keeps one context, instead of both being made anew for every call.
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    struct CtxFree {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    // The context is freed when its thread ends; EVP_DigestInit_ex below starts it afresh,
    // whatever an earlier call left in it.
    thread_local std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    // If one step fails, the one-shot digest starts again from the first byte, so a half-fed
    // context doesn't matter.
    if (!sha1 || !ctx || EVP_DigestInit_ex(ctx.get(), sha1, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data, length) != 1 || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
        EVP_Digest(data, length, digest, &len, EVP_sha1(), nullptr);
}

bool Sha1FileDigest(const wxString& path, unsigned char digest[20], const wxString& root) {
    MdCtx ctx = NewSha1();
    if (!ctx || !AddFile(ctx.get(), path, root)) return false;
    unsigned int len = 0;
    // The caller's digest is written only here, after the whole file was read.
    return EVP_DigestFinal_ex(ctx.get(), digest, &len) == 1;
}

wxString DigestToHex(const unsigned char* digest, size_t length) {
    static const char hex[] = "0123456789abcdef";
    wxString text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High half first: 0x3f gives 3, then f.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

wxString DigestFileContents(const wxString& path, const char* relativePath, const char* greylist,
                            const char* domain, const char* version, const wxString& root) {
    MdCtx ctx = NewSha1();
    if (!ctx || !AddFile(ctx.get(), path, root)) return wxEmptyString;
    return FinishDataHash(ctx.get(), relativePath, greylist, domain, version);
}

wxString DigestBuffer(const wxMemoryBuffer& data, const char* relativePath, const char* greylist,
                      const char* domain, const char* version) {
    MdCtx ctx = NewSha1();
    if (!ctx) return wxEmptyString;
    EVP_DigestUpdate(ctx.get(), data.GetData(), data.GetDataLen());
    return FinishDataHash(ctx.get(), relativePath, greylist, domain, version);
}
