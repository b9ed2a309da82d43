// Loading a whole backup with LoadBackupInfo, as the backup list does: Status.plist, Info.plist,
// Manifest.plist and the index of a generated 300,000-entry backup of each layout (iOS 3 per-file
// .mdinfo/.mddata files, Manifest.mbdb with Manifest.mbdx, Manifest.db), then the folder and file
// statistics. Prints the time and the peak memory of one load.

#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/PlistXml.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Parent of the three generated folders. The generators read its Path(), so main has to create it
// before calling them.
platform::PrivateTempFolder g_root;
constexpr int64_t kEntries = 300000;

// Lets a load run to its end without a window: Update and Pulse return true and WasCancelled
// false, so the code being measured is never told to stop.
class Silent : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// The body goes in between the dict tags as it is, so it must hold complete key and value pairs
// with their text already fit for XML.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// The output buffer has 64 KiB more room than the XML takes. The converter's result is used as the
// length, and a result of zero or less gives an empty string.
std::string Binary(const std::string& xml) {
    std::string out(xml.size() + 65536, '\0');
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml.c_str(), int32_t(xml.size()),
                                              PlistFormatBinary);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

void Write(const wxString& path, const std::string& bytes) {
    std::ofstream(path.ToStdString(), std::ios::binary) << bytes;
}

std::string Base64(const std::string& bytes) {
    // The result's own length cuts off the spare byte: a 20-byte digest encodes to 4 * ((20 + 2) /
    // 3) = 28 characters in a buffer of 29.
    std::string out(wxBase64EncodedSize(bytes.size()) + 1, '\0');
    out.resize(Base64Encode(out.data(), out.size(), bytes.data(), bytes.size()));
    return out;
}

// The manifest comes in already converted, because its signature must be computed over its data
// before it can be put together.
void WritePlists(const wxString& folder, bool perFile, const std::string& manifest) {
    Write(folder + "/Status.plist",
          Binary(Plist(perFile ? "<key>Backup Success</key><true/>\n"
                               : "<key>SnapshotState</key><string>finished</string>\n")));
    Write(folder + "/Info.plist",
          Binary(Plist(std::string("<key>Device Name</key><string>Bench</string>\n<key>Display Name</key>"
                                   "<string>Bench</string>\n<key>Product Version</key><string>") +
                       (perFile ? "3.1.3" : "9.3.5") +
                       "</string>\n<key>Last Backup Date</key><date>2016-09-14T08:30:00Z</date>\n")));
    Write(folder + "/Manifest.plist", manifest);
}

wxString GenerateMbdb() {
    const wxString folder = g_root.Path() + "/mbdb";
    // The index is written first, as its writer creates the folder if needed.
    bench::WriteMbdbIndex(folder, kEntries);
    bench::WriteBackupPlists(folder, false);
    return folder;
}

wxString GenerateManifestDb() {
    const wxString folder = g_root.Path() + "/db";
    bench::WriteManifestDb(folder, kEntries);
    bench::WriteBackupPlists(folder, true);
    return folder;
}

// iOS 3: one .mdinfo (with its Metadata) and one .mddata per entry, and the Files dictionary.
wxString GeneratePerFile() {
    const wxString folder = g_root.Path() + "/perfile";
    // The folder must exist before the first Write, since an ofstream creates files but no
    // folders.
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    std::string files = "<key>Files</key>\n<dict>\n";
    // Reserves 300 bytes an entry, 90 MB in all, so that appending doesn't copy the growing text
    // again and again.
    files.reserve(size_t(kEntries) * 300);
    // The layout lists stored files only; loading makes their folders.
    bench::ForEachRecord(kEntries, [&](const bench::GeneratedRecord& record) {
        if (record.folder) return;
        const std::string& domain = record.domain;
        const std::string& path = record.path;
        // This one ID names the .mdinfo and the .mddata file and is the entry's key in the Files
        // dictionary, so the three stay matched.
        const wxString id = BackupFileId(domain, path);
        const std::string metadata = Plist("<key>Domain</key><string>" + domain + "</string>\n<key>Path</key><string>" +
                                           path + "</string>\n<key>Version</key><string>3.0</string>\n"
                                           "<key>Greylist</key><false/>\n");
        Write(folder + "/" + id + ".mdinfo",
              Plist("<key>Greylist</key><false/>\n<key>IsEncrypted</key><false/>\n<key>Metadata</key><data>" +
                    Base64(metadata) + "</data>\n<key>Version</key><string>3.0</string>\n"));
        // An empty file, in agreement with the FileLength of 0 listed below.
        Write(folder + "/" + id + ".mddata", std::string());
        files += "<key>" + std::string(id.utf8_str()) +
                 "</key>\n<dict>\n<key>DataHash</key><data>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</data>\n<key>Domain</key>"
                 "<string>" + domain + "</string>\n<key>FileLength</key><integer>0</integer>\n</dict>\n";
    });
    files += "</dict>\n";
    // The Files dictionary becomes a binary plist of its own, which the outer manifest then
    // carries as Base64 under Data: one plist nested in another.
    const std::string data = Binary(Plist(files + "<key>Version</key><string>6.2</string>\n"));
    unsigned char digest[20];
    // The digest covers exactly the bytes that Data decodes to. A change to data after this point
    // would leave AuthSignature not matching it.
    Sha1Buffer(data.data(), data.size(), digest);
    WritePlists(folder, true,
                Binary(Plist("<key>AuthSignature</key><data>" + Base64(std::string(reinterpret_cast<char*>(digest), 20)) +
                             "</data>\n<key>Data</key><data>" + Base64(data) +
                             "</data>\n<key>IsEncrypted</key><integer>0</integer>\n")));
    return folder;
}

// Indexed by the benchmark's argument: 0 is the per-file layout, 1 Manifest.mbdb, 2 Manifest.db.
// Filled by main before any benchmark runs.
wxString g_folders[3];

void LoadBackup(benchmark::State& state) {
    const wxString folder = g_folders[state.range(0)];
    long peak = 0;
    size_t entries = 0;
    for (auto _ : state) {
        // Stands before the backup so that its starting figure excludes it, while Bytes() is read
        // with the backup still alive. The loop never pauses, so freeing the backup counts in the
        // time.
        const bench::PeakMemory memory;
        Silent progress;
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_progressDialog = &progress;
        if (!backup.LoadBackupInfo()) state.SkipWithError(backup.m_errorText.utf8_str());
        // The statistics the summary page and the browser ask for right after loading.
        int32_t total = 0, other = 0, apps = 0;
        uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
        backup.GetFileStatistics(&total, &totalBytes, &other, &otherBytes, &apps, &appBytes);
        backup.UpdateFolderStats(wxString(bench::LargeFolder) + "/" + "file");
        // Taken from the loaded backup and not from kEntries, so the counter shows what the load
        // really produced.
        entries = backup.m_files.size();
        benchmark::DoNotOptimize(backup.FileIndexSize());
        peak = std::max(peak, memory.Bytes());
    }
    state.counters["entries"] = double(entries);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
}

// Runs the arguments 0 to 2, one for each layout, with exactly two loads each instead of a count
// chosen by the library.
BENCHMARK(LoadBackup)->ArgName("perfile_mbdb_db")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    std::fprintf(stderr, "generating %lld-entry backups of each layout...\n", static_cast<long long>(kEntries));
    // All three layouts are generated before the library reads its arguments, so a filter that
    // picks one of them still waits for the others.
    g_folders[0] = GeneratePerFile();
    g_folders[1] = GenerateMbdb();
    g_folders[2] = GenerateManifestDb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_root.Remove();
    return 0;
}
