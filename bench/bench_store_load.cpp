// Opening a whole backup the way the backup list does (LoadBackupInfo: the plists, the index, the
// entries, the app links and the file index), beside bare scans of the same index in the same
// run: every row of the Files table stepped through SQLite's interface and printed by the sqlite3
// program, or Manifest.mbdb read whole and every record of it read by a short Python program.
// Prints the time and the peak memory of each, for generated backups of 300,000 and 1,000,000
// files of both layouts, and the load's ratio to the floor the goals name (the sqlite3 program,
// the Python reader). A plain program, not a test:
//   build-rel/bench_store_load [DATA_FOLDER] [COUNT...]
// DATA_FOLDER keeps the generated backups between runs (default: a private temporary folder).

#include "backup/BackupRecords.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/init.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class Silent : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

struct Figures {
    double seconds = 1e9;
    long peak = 0;
};

// The time and the peak of one run of step; what step leaves in kept is freed after the time is
// taken (a loaded backup stays loaded while it is used).
Figures Measure(const std::function<void(std::unique_ptr<CBackupDeviceInfo>& kept)>& step) {
    Figures f;
    std::unique_ptr<CBackupDeviceInfo> kept;
    const bench::PeakMemory memory;
    const auto start = std::chrono::steady_clock::now();
    step(kept);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peak = memory.Bytes();
    return f;
}

// Every row of the Files table in the table's order (as the loader reads it), each column's
// bytes touched, through SQLite's own interface.
void ScanManifestDb(const wxString& folder, int64_t expected) {
    sqlite3* db = nullptr;
    const std::string uri = "file:" + std::string((folder + "/Manifest.db").utf8_str()) + "?mode=ro&immutable=1";
    sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "select fileID,domain,relativePath,flags,file from Files;", -1, &rows, nullptr);
    int64_t count = 0;
    size_t bytes = 0;
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
        for (int c : {0, 1, 2}) {
            const unsigned char* text = sqlite3_column_text(rows, c);
            bytes += size_t(sqlite3_column_bytes(rows, c)) + (text ? text[0] : 0);
        }
        const unsigned char* blob = static_cast<const unsigned char*>(sqlite3_column_blob(rows, 4));
        bytes += size_t(sqlite3_column_bytes(rows, 4)) + (blob ? blob[0] : 0) + size_t(sqlite3_column_int(rows, 3));
        ++count;
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (count != expected || bytes == 0) std::fprintf(stderr, "scan read %lld rows\n", static_cast<long long>(count));
}

// Manifest.mbdb read whole in 1 MB blocks, every byte summed.
void ScanMbdb(const wxString& folder) {
    std::FILE* file = std::fopen((folder + "/Manifest.mbdb").fn_str(), "rb");
    if (!file) return;
    std::vector<unsigned char> block(1 << 20);
    unsigned long sum = 0;
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        for (size_t i = 0; i < got; ++i) sum += block[i];
    std::fclose(file);
    if (sum == 0) std::fprintf(stderr, "empty Manifest.mbdb\n");
}

// The sqlite3 program printing the same rows (to nowhere): the floor the goal for Manifest.db names.
void CliScanManifestDb(const wxString& folder) {
    const std::string command = "sqlite3 -readonly '" + std::string((folder + "/Manifest.db").utf8_str()) +
                                "' 'select fileID,domain,relativePath,flags,file from Files;' > /dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sqlite3 failed\n");
}

// Every record of Manifest.mbdb read into a tuple by Python, the way the well-known readers of
// the format do: the floor the goal for Manifest.mbdb names.
const char* const kPythonMbdbReader = R"py(
import struct, sys
data = open(sys.argv[1], 'rb').read()
def text(at):
    (n,) = struct.unpack_from('>H', data, at)
    if n == 0xFFFF:
        return None, at + 2
    return data[at + 2:at + 2 + n], at + 2 + n
records = []
at = 6
while at < len(data):
    domain, at = text(at)
    path, at = text(at)
    target, at = text(at)
    digest, at = text(at)
    key, at = text(at)
    mode, inode, uid, gid, mtime, atime, ctime, size, protection, count = struct.unpack_from('>HQIIIIIQBB', data, at)
    at += 40
    properties = []
    for _ in range(count):
        name, at = text(at)
        value, at = text(at)
        properties.append((name, value))
    records.append((domain, path, target, digest, key, mode, inode, uid, gid, mtime, atime, ctime, size, protection, properties))
if len(records) == 0:
    sys.exit(1)
)py";

void PythonReadMbdb(const wxString& folder) {
    const std::string script = std::string(folder.utf8_str()) + "/read-mbdb.py";
    if (std::FILE* out = std::fopen(script.c_str(), "w")) {
        std::fputs(kPythonMbdbReader, out);
        std::fclose(out);
    }
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + std::string((folder + "/Manifest.mbdb").utf8_str()) + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the Python reader failed\n");
}

// Loads the backup into loaded (freed by the caller, outside the time measured).
void LoadBackup(const wxString& folder, int64_t expected, std::unique_ptr<CBackupDeviceInfo>& loaded) {
    static Silent progress;
    loaded = std::make_unique<CBackupDeviceInfo>();
    CBackupDeviceInfo& backup = *loaded;
    backup.m_folder = folder;
    backup.m_progressDialog = &progress;
    if (!backup.LoadBackupInfo()) std::fprintf(stderr, "load failed: %s\n", static_cast<const char*>(backup.m_errorText.utf8_str()));
    // What the summary page asks for right after.
    int32_t total = 0, other = 0, apps = 0;
    uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
    backup.GetFileStatistics(&total, &totalBytes, &other, &otherBytes, &apps, &appBytes);
    if (int64_t(backup.m_files.size()) != expected || backup.FileIndexSize() == 0)
        std::fprintf(stderr, "loaded %zu entries of %lld\n", backup.m_files.size(), static_cast<long long>(expected));
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    platform::PrivateTempFolder temp;
    wxString root = argc > 1 ? wxString::FromUTF8(argv[1]) : wxString();
    if (root.empty() || root == "-") root = temp.Create(wxEmptyString);
    std::vector<int64_t> counts;
    for (int a = 2; a < argc; ++a) counts.push_back(std::atoll(argv[a]));
    if (counts.empty()) counts = {300000, 1000000};

    std::printf("%-13s %8s | %-17s %7s %7s | %-17s %7s | %-14s %7s %7s %6s | %s\n", "layout", "files", "bare scan", "s",
                "MiB", "floor", "s", "LoadBackupInfo", "s", "MiB", "B/file", "load/floor");
    for (const int64_t count : counts) {
        for (const bool database : {true, false}) {
            // MORVATH_BENCH_LAYOUT=db or mbdb measures one layout only (for a profiler).
            const char* only = std::getenv("MORVATH_BENCH_LAYOUT");
            if (only && std::string(only) != (database ? "db" : "mbdb")) continue;
            const wxString folder = root + wxString::Format("/%s-%lld", database ? "db" : "mbdb",
                                                            static_cast<long long>(count));
            if (!wxFileName::FileExists(folder + (database ? "/Manifest.db" : "/Manifest.mbdb"))) {
                std::fprintf(stderr, "generating %s...\n", static_cast<const char*>(folder.utf8_str()));
                if (database)
                    bench::WriteManifestDb(folder, count);
                else
                    bench::WriteMbdbIndex(folder, count);
                bench::WriteBackupPlists(folder, database);
            }
            // BENCH_RUNS pairs (7 unless set), taken in turn, so that a busy machine weighs on all
            // three alike; the figures are medians, the ratio the median of each run's own.
            const int runs = std::max<int>(1, int(bench::CountFromEnvironment("BENCH_RUNS", 7)));
            std::vector<double> scans, floors, loads, ratios;
            long scanPeak = 0, loadPeak = 0;
            for (int r = 0; r < runs; ++r) {
                const Figures s = Measure([&](std::unique_ptr<CBackupDeviceInfo>&) {
                    database ? ScanManifestDb(folder, count) : ScanMbdb(folder);
                });
                const Figures f = Measure([&](std::unique_ptr<CBackupDeviceInfo>&) {
                    database ? CliScanManifestDb(folder) : PythonReadMbdb(folder);
                });
                const Figures l =
                    Measure([&](std::unique_ptr<CBackupDeviceInfo>& kept) { LoadBackup(folder, count, kept); });
                scans.push_back(s.seconds);
                floors.push_back(f.seconds);
                loads.push_back(l.seconds);
                ratios.push_back(l.seconds / f.seconds);
                scanPeak = std::max(scanPeak, s.peak);
                loadPeak = std::max(loadPeak, l.peak);
            }
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("%-13s %8lld | %-17s %7.3f %7.1f | %-17s %7.3f | %-14s %7.3f %7.1f %6.0f | %.2f (%d pairs, "
                        "load/file read %.2f)\n",
                        database ? "Manifest.db" : "Manifest.mbdb", static_cast<long long>(count),
                        database ? "SQLite Files scan" : "plain file read", median(scans),
                        double(scanPeak) / 1048576.0, database ? "sqlite3 program" : "Python reader",
                        median(floors), "", median(loads), double(loadPeak) / 1048576.0,
                        double(loadPeak) / double(count), median(ratios), runs, median(loads) / median(scans));
            std::fflush(stdout);
        }
    }
    return 0;
}
