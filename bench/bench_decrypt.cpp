// Decrypting a 200 MB encrypted stored file, next to `openssl enc -d -aes-256-cbc` on the same
// bytes. The decryption streams in 16 MB chunks: its peak memory must not grow with the file.
// Exporting every file of an encrypted backup (5,000 files of 100 KiB, 500 MiB) into a folder,
// beside openssl decrypting the same bytes in one run, and beside one process decrypting each
// file with its own key into a file of its own, in the same benchmark run.

#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/StreamDecryption.h"
#include "bench/BenchSupport.h"
#include "platform/UserInterface.h"
#include "tests/support/EncryptedBackup.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <fcntl.h>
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

// Processor seconds (user and system) of this process, or of its finished children.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// An encrypted iOS 9 backup of kExportFiles stored files, unlocked, and the stored bytes of all of
// them one after the other (what openssl decrypts for the floor).
constexpr int kExportFiles = 5000;
constexpr size_t kExportFileSize = 100 * 1024;

struct ExportBackup {
    CBackupDeviceInfo backup;
    std::string allStored;  // path of the concatenation
    uint64_t storedBytes = 0;
    std::vector<std::string> storedPaths, fileKeys;  // for the per-file floor
};

ExportBackup& MadeExportBackup() {
    static ExportBackup made = [] {
        ExportBackup b;
        const std::string folder = g_folder + "/backup";
        wxMkdir(folder);
        b.backup.m_folder = folder;
        b.backup.m_indexed = true;
        b.backup.m_encrypted = true;
        b.backup.m_iosMajor = 9;
        const testing_support::FixtureKeybag keybag = testing_support::MakeKeybag("1234");
        b.backup.m_keybagParsed = b.backup.m_decrypter.ParseKeybag(
            reinterpret_cast<const unsigned char*>(keybag.bytes.data()), keybag.bytes.size());
        b.allStored = g_folder + "/all-stored";
        FILE* all = std::fopen(b.allStored.c_str(), "wb");
        for (int i = 0; i < kExportFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Media/DCIM/100APPLE/IMG_%04d.JPG", i);
            const testing_support::EncryptedFile file = testing_support::MakeEncryptedFile(
                keybag, "CameraRollDomain", name, testing_support::FixtureBytes(name, kExportFileSize), 3);
            testing_support::AddEncryptedEntry(b.backup, file, kExportFileSize);
            b.storedPaths.emplace_back(b.backup.m_files.back()->DataPath().utf8_str());
            b.fileKeys.push_back(file.fileKey);
            std::fwrite(file.stored.data(), 1, file.stored.size(), all);
            b.storedBytes += file.stored.size();
        }
        std::fclose(all);
        // The password is asked once, before the measured runs.
        b.backup.DecryptBackupFile(0, wxString(g_folder + "/unlock"), nullptr, 0, 0);
        return b;
    }();
    return made;
}

// The fair floor of the export: each stored file read, decrypted with its own key by one EVP
// context and written to a new file of the folder, in one process; the folder synced once.
bool DecryptEachFile(const ExportBackup& b, const std::string& folder) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> buffer(kExportFileSize + 32);
    bool ok = ctx != nullptr;
    for (size_t i = 0; ok && i < b.storedPaths.size(); ++i) {
        const int in = ::open(b.storedPaths[i].c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = in >= 0 ? ::read(in, buffer.data(), buffer.size()) : -1;
        if (in >= 0) ::close(in);
        int plain = 0, last = 0;
        ok = got > 0 &&
             EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(b.fileKeys[i].data()), g_iv) == 1 &&
             EVP_DecryptUpdate(ctx, buffer.data(), &plain, buffer.data(), int(got)) == 1 &&
             EVP_DecryptFinal_ex(ctx, buffer.data() + plain, &last) == 1;
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04zu.JPG", i);
        const int out = ok ? ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
        ok = out >= 0 && ::write(out, buffer.data(), size_t(plain + last)) == ssize_t(plain + last);
        if (out >= 0) ok = ::close(out) == 0 && ok;
    }
    EVP_CIPHER_CTX_free(ctx);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok;
}

// Every file through the export the browser and the media views use, into one folder that is
// synced once at the end; beside it openssl decrypting the same bytes into one file.
void BM_ExportEncryptedBackup(benchmark::State& state) {
    ExportBackup& b = MadeExportBackup();
    if (!b.backup.m_decrypter.m_unlocked) return state.SkipWithError("not unlocked");
    const std::string command = "openssl enc -d -aes-256-cbc -nopad -K " + Hex(g_key, 32) + " -iv " +
                                Hex(g_iv, 16) + " -in " + b.allStored + " -out " + g_folder + "/all-openssl";
    double program = 0, floor = 0, programCpu = 0, floorCpu = 0, perFile = 0, perFileCpu = 0;
    long peak = 0;
    int exported = 0;
    static int run = 0;
    for (auto _ : state) {
        // A new folder each time, the old ones removed only when the benchmark ends: files just
        // deleted would make the file system search its free inodes.
        state.PauseTiming();
        const std::string target = g_folder + "/export-" + std::to_string(run++);
        std::remove((g_folder + "/all-openssl").c_str());
        wxMkdir(target);
        state.ResumeTiming();
        const bench::PeakMemory memory;
        double cpu = CpuSeconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        exported = 0;
        {
            ExportFolderSync sync(target);
            for (int i = 0; i < kExportFiles; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
                ExportOutcome outcome = ExportOutcome::Aborted;
                if (!ExportBackupFile(b.backup, uint64_t(i), wxString(target + name), nullptr, 0, 0, true, &outcome))
                    break;
                exported += outcome == ExportOutcome::Exported;
            }
        }
        program += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        programCpu += CpuSeconds(RUSAGE_SELF) - cpu;
        peak = std::max(peak, memory.Bytes());
        state.PauseTiming();
        cpu = CpuSeconds(RUSAGE_CHILDREN);
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("openssl enc failed");
        floor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        floorCpu += CpuSeconds(RUSAGE_CHILDREN) - cpu;
        const std::string floorTarget = g_folder + "/floor-" + std::to_string(run - 1);
        wxMkdir(floorTarget);
        cpu = CpuSeconds(RUSAGE_SELF);
        start = std::chrono::steady_clock::now();
        if (!DecryptEachFile(b, floorTarget)) state.SkipWithError("per-file decryption failed");
        perFile += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perFileCpu += CpuSeconds(RUSAGE_SELF) - cpu;
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["exported"] = exported;
    state.counters["program_s"] = program / runs;
    state.counters["openssl_s"] = floor / runs;
    state.counters["x_openssl"] = program / floor;
    state.counters["per_file_s"] = perFile / runs;
    state.counters["x_per_file"] = program / perFile;
    state.counters["per_file_cpu_s"] = perFileCpu / runs;
    // Processor time apart from waits for the disk, which a busy machine makes long and uneven.
    state.counters["program_cpu_s"] = programCpu / runs;
    state.counters["openssl_cpu_s"] = floorCpu / runs;
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.storedBytes));
}

// A quiet interface: the benchmark shows no dialogs; the backup's password is "1234".
class QuietUi : public ui::UserInterface {
public:
    int MessageBox(const wxString& m, const wxString&, long, wxWindow*) override {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(m.utf8_str()));
        return wxOK;
    }
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString& password) override {
        password = "1234";
        return true;
    }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return {}; }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         ui::ProgressOption) override {
        return nullptr;
    }
};

}  // namespace

BENCHMARK(BM_DecryptStoredData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecryptStreamNoSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpensslEnc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ExportEncryptedBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
