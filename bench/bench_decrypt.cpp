// Decrypting a 200 MB encrypted stored file, next to `openssl enc -d -aes-256-cbc` on the same
// bytes. The decryption streams in 16 MB chunks: its peak memory must not grow with the file.

#include "backup/StreamDecryption.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kPlainSize = 200u * 1048576u - 5;  // a size whose padding is not a whole block
unsigned char g_key[32];
const unsigned char g_iv[16] = {};
std::string g_folder;
std::string g_stored;

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the encrypted file in pieces so that making it doesn't raise the peak memory either.
bool MakeStoredFile() {
    char tmpl[] = "/tmp/morvath-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    g_folder = tmpl;
    g_stored = g_folder + "/stored";
    RAND_bytes(g_key, sizeof g_key);
    FILE* out = std::fopen(g_stored.c_str(), "wb");
    if (!out) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, g_key, g_iv);
    std::vector<unsigned char> plain(1048576), cipher(1048576 + 16);
    size_t left = kPlainSize;
    while (left > 0) {
        const size_t n = std::min(left, plain.size());
        RAND_bytes(plain.data(), int(n));
        int written = 0;
        EVP_EncryptUpdate(ctx, cipher.data(), &written, plain.data(), int(n));
        std::fwrite(cipher.data(), 1, size_t(written), out);
        left -= n;
    }
    int written = 0;
    EVP_EncryptFinal_ex(ctx, cipher.data(), &written);
    std::fwrite(cipher.data(), 1, size_t(written), out);
    EVP_CIPHER_CTX_free(ctx);
    return std::fclose(out) == 0;
}

uint64_t StoredSize() { return uint64_t(wxFileName::GetSize(g_stored).GetValue()); }

// The store's path: chunked decryption into a file written beside its target, synced and renamed.
void BM_DecryptStoredData(benchmark::State& state) {
    const uint64_t size = StoredSize();
    const wxString out = g_folder + "/plain";
    for (auto _ : state) {
        wxFile in(g_stored);
        if (!DecryptStoredData(in, size, kPlainSize, g_key, g_iv, out, nullptr, 0, 1)) {
            state.SkipWithError("decryption failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
    state.counters["output_ok"] = wxFileName::GetSize(out).GetValue() == kPlainSize;
}

// The decryption alone, written to a plain file without the sync (what `openssl enc` does).
void BM_DecryptStreamNoSync(benchmark::State& state) {
    const uint64_t size = StoredSize();
    const std::string out = g_folder + "/plain-nosync";
    for (auto _ : state) {
        wxFile in(g_stored);
        FILE* f = std::fopen(out.c_str(), "wb");
        const PlainSink sink = [f](const unsigned char* data, size_t n) {
            return std::fwrite(data, 1, n, f) == n;
        };
        const bool ok = DecryptStream(in, size, kPlainSize, g_key, g_iv, sink, nullptr);
        std::fclose(f);
        if (!ok) {
            state.SkipWithError("decryption failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
}

// The same machine's openssl on the same bytes, for comparison.
void BM_OpensslEnc(benchmark::State& state) {
    const uint64_t size = StoredSize();
    const std::string command = "openssl enc -d -aes-256-cbc -K " + Hex(g_key, 32) + " -iv " + Hex(g_iv, 16) +
                                " -in " + g_stored + " -out " + g_folder + "/plain-openssl";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("openssl enc failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// A quiet interface: the benchmark shows no dialogs.
class QuietUi : public ui::UserInterface {
public:
    int MessageBox(const wxString& m, const wxString&, long, wxWindow*) override {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(m.utf8_str()));
        return wxOK;
    }
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return {}; }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         int) override {
        return nullptr;
    }
};

}  // namespace

BENCHMARK(BM_DecryptStoredData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecryptStreamNoSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpensslEnc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    wxInitializer init;
    QuietUi quiet;
    ui::SetUserInterface(&quiet);
    if (!MakeStoredFile()) return 1;
    std::printf("stored file: %llu bytes; peak RSS after making it: %.1f MB\n",
                static_cast<unsigned long long>(StoredSize()), double(PeakRssKb()) / 1024.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf " + g_folder).c_str());
    ui::SetUserInterface(nullptr);
    return 0;
}
