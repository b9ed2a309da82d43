// Loading a whole backup with LoadBackupInfo, as the backup list does: Status.plist, Info.plist,
// Manifest.plist and the index of a generated 300,000-entry backup of each layout (iOS 3 per-file
// .mdinfo/.mddata files, Manifest.mbdb with Manifest.mbdx, Manifest.db), then the folder and file
// statistics. Prints the time and the peak memory of one load.

#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "backup/PlistXml.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/wxsqlite3.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

platform::PrivateTempFolder g_root;
constexpr int64_t kEntries = 300000;

long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name))) * 1024;
    return 0;
}
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

class Silent : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

const char* const kDomains[] = {"HomeDomain", "MediaDomain", "CameraRollDomain", "AppDomain-com.example.app",
                                "AppDomainGroup-group.com.example"};

wxString PathOf(int64_t i) {
    return wxString::Format("Library/Folder%03d/Sub%02d/file%07lld.dat", int(i % 997), int(i % 13),
                            static_cast<long long>(i));
}

std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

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
    std::string out(wxBase64EncodedSize(bytes.size()) + 1, '\0');
    out.resize(Base64Encode(out.data(), out.size(), bytes.data(), bytes.size()));
    return out;
}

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

std::string IndexedManifest() {
    std::string apps = "<key>Applications</key>\n<dict>\n";
    for (int i = 0; i < 200; ++i)
        apps += "<key>com.example.app" + std::to_string(i) + "</key>\n<dict>\n<key>CFBundleIdentifier</key><string>"
                "com.example.app" + std::to_string(i) + "</string>\n<key>CFBundleVersion</key><string>1.0</string>\n"
                "</dict>\n";
    apps += "</dict>\n";
    return Binary(Plist(apps + "<key>IsEncrypted</key><false/>\n<key>Version</key><string>9.1</string>\n"));
}

CMbdbFileInfo MakeRecord(int64_t i, bool database) {
    CMbdbFileInfo record;
    record.m_domain = kDomains[i % 5];
    record.m_relativePath = PathOf(i);
    const wxScopedCharBuffer raw = record.m_relativePath.utf8_str();
    record.m_rawPath.assign(raw.data(), raw.length());
    record.m_pathLength = uint16_t(raw.length());
    record.m_fileId = BackupFileId(record.m_domain, record.m_relativePath);
    if (database) record.m_fileId = record.m_fileId.Left(2) + "/" + record.m_fileId;
    record.m_digestLength = 20;
    record.m_digest.assign(20, char(i));
    record.m_mode = 0x81A4;
    record.m_inode = uint64_t(i + 1000);
    record.m_userId = record.m_groupId = 501;
    record.m_modifiedTime = record.m_statusChangeTime = record.m_birthTime = 1500000000u + uint32_t(i);
    record.m_size = uint64_t(i % 100000);
    record.m_protectionClass = 3;
    return record;
}

wxString GenerateMbdb() {
    const wxString folder = g_root.Path() + "/mbdb";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    CMbdb index;
    memcpy(index.m_magic, "mbdb", 5);
    index.m_version = 0x0500;
    memcpy(index.m_mbdx.m_magic, "mbdx", 5);
    index.m_mbdx.m_version = 0x0200;
    for (int64_t i = 0; i < kEntries; ++i) {
        index.m_records.push_back(std::make_unique<CMbdbFileInfo>(MakeRecord(i, false)));
        auto entry = std::make_unique<CMbdxFileInfo>();
        entry->m_fileId = index.m_records.back()->m_fileId;
        unsigned long byte = 0;
        for (int b = 0; b < 20; ++b) {
            entry->m_fileId.Mid(size_t(b) * 2, 2).ToULong(&byte, 16);
            entry->m_rawId[b] = uint8_t(byte);
        }
        entry->m_mode = 0x81A4;
        index.m_mbdx.m_entries.push_back(std::move(entry));
    }
    index.WriteIndexFiles(folder + "/Manifest.mbdb", folder + "/Manifest.mbdx",
                          [](const CMbdbFileInfo&) { return true; }, false);
    WritePlists(folder, false, IndexedManifest());
    return folder;
}

wxString GenerateManifestDb() {
    const wxString folder = g_root.Path() + "/db";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    wxSQLite3Database db;
    db.Open(folder + "/Manifest.db");
    db.ExecuteUpdate("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
                     "file BLOB)");
    db.Begin();
    wxSQLite3Statement insert = db.PrepareStatement("INSERT INTO Files VALUES (?, ?, ?, 1, ?)");
    std::vector<char> buffer(4096);
    for (int64_t i = 0; i < kEntries; ++i) {
        const CMbdbFileInfo record = MakeRecord(i, true);
        int32_t length = int32_t(buffer.size());
        BuildFileRecordPlist(record, buffer.data(), length);
        insert.Reset();
        insert.Bind(1, record.m_fileId.AfterFirst('/'));
        insert.Bind(2, record.m_domain);
        insert.Bind(3, record.m_relativePath);
        insert.Bind(4, reinterpret_cast<const unsigned char*>(buffer.data()), length);
        insert.ExecuteUpdate();
    }
    insert.Finalize();
    db.Commit();
    db.Close();
    WritePlists(folder, false, IndexedManifest());
    return folder;
}

// iOS 3: one .mdinfo (with its Metadata) and one .mddata per entry, and the Files dictionary.
wxString GeneratePerFile() {
    const wxString folder = g_root.Path() + "/perfile";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    std::string files = "<key>Files</key>\n<dict>\n";
    files.reserve(size_t(kEntries) * 300);
    for (int64_t i = 0; i < kEntries; ++i) {
        const std::string domain = kDomains[i % 5];
        const std::string path(PathOf(i).utf8_str());
        const wxString id = BackupFileId(domain, path);
        const std::string metadata = Plist("<key>Domain</key><string>" + domain + "</string>\n<key>Path</key><string>" +
                                           path + "</string>\n<key>Version</key><string>3.0</string>\n"
                                           "<key>Greylist</key><false/>\n");
        Write(folder + "/" + id + ".mdinfo",
              Plist("<key>Greylist</key><false/>\n<key>IsEncrypted</key><false/>\n<key>Metadata</key><data>" +
                    Base64(metadata) + "</data>\n<key>Version</key><string>3.0</string>\n"));
        Write(folder + "/" + id + ".mddata", std::string());
        files += "<key>" + std::string(id.utf8_str()) +
                 "</key>\n<dict>\n<key>DataHash</key><data>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</data>\n<key>Domain</key>"
                 "<string>" + domain + "</string>\n<key>FileLength</key><integer>0</integer>\n</dict>\n";
    }
    files += "</dict>\n";
    const std::string data = Binary(Plist(files + "<key>Version</key><string>6.2</string>\n"));
    unsigned char digest[20];
    Sha1Buffer(data.data(), data.size(), digest);
    WritePlists(folder, true,
                Binary(Plist("<key>AuthSignature</key><data>" + Base64(std::string(reinterpret_cast<char*>(digest), 20)) +
                             "</data>\n<key>Data</key><data>" + Base64(data) +
                             "</data>\n<key>IsEncrypted</key><integer>0</integer>\n")));
    return folder;
}

wxString g_folders[3];

void LoadBackup(benchmark::State& state) {
    const wxString folder = g_folders[state.range(0)];
    long peak = 0;
    size_t entries = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = StatusField("VmRSS:");
        ResetPeak();
        Silent progress;
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_progressDialog = &progress;
        if (!backup.LoadBackupInfo()) state.SkipWithError(backup.m_errorText.utf8_str());
        // The statistics the summary page and the browser ask for right after loading.
        int32_t total = 0, other = 0, apps = 0;
        uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
        backup.GetFileStatistics(&total, &totalBytes, &other, &otherBytes, &apps, &appBytes);
        backup.UpdateFolderStats("HomeDomain/Library/Folder001/Sub01/file0000001.dat");
        entries = backup.m_files.size();
        benchmark::DoNotOptimize(backup.m_fileIndex.size());
        peak = std::max(peak, StatusField("VmHWM:") - before);
    }
    state.counters["entries"] = double(entries);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
}

BENCHMARK(LoadBackup)->ArgName("perfile_mbdb_db")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    std::fprintf(stderr, "generating %lld-entry backups of each layout...\n", static_cast<long long>(kEntries));
    g_folders[0] = GeneratePerFile();
    g_folders[1] = GenerateMbdb();
    g_folders[2] = GenerateManifestDb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_root.Remove();
    return 0;
}
