#include "backup/StreamDecryption.h"

#include "backup/AesHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/intl.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

void Report(const wxString& text) {
    ui::Ui().MessageBox(text, "Message", wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Reads exactly length bytes unless the file ends first; the count read, -1 on an error.
int64_t ReadFully(wxFile& in, unsigned char* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = in.Read(buffer + got, length - got);
        if (n == wxInvalidOffset || n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return int64_t(got);
}

// Length of valid PKCS#7 padding at the end of the plain stream, 0 when it isn't valid.
size_t ValidPadding(const unsigned char* plain, size_t length) {
    if (length < 16) return 0;
    const unsigned char p = plain[length - 1];
    if (p == 0 || p > 16) return 0;
    for (size_t i = length - p; i < length; ++i)
        if (plain[i] != p) return 0;
    return p;
}

}  // namespace

bool DecryptStream(wxFile& in, uint64_t dataLength, uint64_t recordedSize,
                   const unsigned char key[32], const unsigned char iv[16], const PlainSink& sink,
                   const std::function<bool(uint64_t bytesDone, bool final)>& progress) {
    if (dataLength == 0) return false;
    const auto damaged = []() {
        Report(_("The encrypted data is truncated or damaged."));
        return false;
    };
    if (dataLength % 16 != 0) return damaged();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), aes::Aes256Cbc(), nullptr, key, iv) != 1) {
        Report("Can't set decrypt key.");
        return false;
    }
    // One context carries the chain from chunk to chunk.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One buffer, decrypted in place, never zeroed first: every byte of it is read before it is
    // used. It held plain bytes, so it is wiped before it goes (a word at a time: the library's
    // cleanse goes byte by byte, which for many small files costs more than their decryption).
    const size_t bufferSize = size_t(std::min<uint64_t>(DecryptChunkSize, dataLength));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
    struct Wiper {
        unsigned char* bytes;
        size_t length;
        ~Wiper() { explicit_bzero(bytes, length); }
    } wipe{buffer.get(), bufferSize};
    unsigned char* const data = buffer.get();

    uint64_t done = 0;
    while (done < dataLength) {
        const size_t chunk = size_t(std::min<uint64_t>(DecryptChunkSize, dataLength - done));
        if (ReadFully(in, data, chunk) != int64_t(chunk)) return false;
        int written = 0;
        if (EVP_DecryptUpdate(ctx.get(), data, &written, data, int(chunk)) != 1 ||
            size_t(written) != chunk)
            return false;
        const bool final = done + chunk == dataLength;
        size_t keep = chunk;
        if (final) {
            const size_t padding = ValidPadding(data, chunk);
            const uint64_t end = done + chunk;
            // Devices record sizes that are stale either way (a database that changed after the
            // size was taken): valid padding says where the file ends, whatever the record says.
            if (padding) {
                keep = chunk - padding;
            } else if (end < recordedSize) {
                // Without padding only the record says where the file ends, and it ends later.
                return damaged();
            } else if (end <= recordedSize + 16) {
                keep = recordedSize > done ? size_t(recordedSize - done) : 0;
            }
        }
        if (keep > 0 && !sink(data, keep)) return false;
        if (progress && !progress(done, final)) return false;
        done += chunk;
    }
    return true;
}

bool DecryptStoredData(wxFile& in, uint64_t dataLength, uint64_t recordedSize,
                       const unsigned char key[32], const unsigned char iv[16],
                       const wxString& outPath, ui::ProgressReporter* progressDialog,
                       int32_t doneMB, int32_t totalMB, int directFd) {
    if (totalMB == 0) totalMB = int32_t(dataLength / 1048576);
    std::unique_ptr<ui::ProgressReporter> ownDialog;
    if (!progressDialog && totalMB > 9) {
        ownDialog = ui::Ui().CreateProgress(
            _("Decrypting file..."), _("Decrypting file, please wait..."), 100, ui::MainWindow(),
            ui::CancellableTimedProgress);
        progressDialog = ownDialog.get();
    }
    const auto progress = [&](uint64_t bytesBefore, bool final) {
        if (totalMB == 0 || !progressDialog) return true;
        const int64_t mb = final ? int64_t(recordedSize / 1048576) : int64_t(bytesBefore / 1048576) + 16;
        int64_t percent = (int64_t(doneMB) + mb) * 100 / totalMB;
        if (percent > 100) percent = 99;
        return progressDialog->Update(int(percent));
    };

    if (directFd >= 0) {
        // The caller's own new file, written as the bytes come; it closes and removes the file.
        bool writeFailed = false;
        const auto sink = [&](const unsigned char* data, size_t length) {
            writeFailed = !platform::WriteAll(directFd, data, length);
            return !writeFailed;
        };
        const bool ok = DecryptStream(in, dataLength, recordedSize, key, iv, sink, progress);
        if (writeFailed) Report(_("Could not write to file:\n") + outPath);
        return ok && !writeFailed;
    }
    platform::AtomicFile out;
    if (!out.Open(outPath)) return false;
    bool writeFailed = false;
    const auto sink = [&](const unsigned char* data, size_t length) {
        if (out.Write(data, length)) return true;
        writeFailed = true;
        return false;
    };
    if (!DecryptStream(in, dataLength, recordedSize, key, iv, sink, progress)) {
        out.Discard();
        if (writeFailed) Report(_("Could not write to file:\n") + outPath);
        return false;
    }
    if (!out.Commit()) {
        Report(_("Could not write to file:\n") + outPath);
        return false;
    }
    return true;
}
