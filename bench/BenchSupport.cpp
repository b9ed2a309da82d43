#include "bench/BenchSupport.h"

#include "backup/Domains.h"
#include "backup/MBFileArchive.h"

#include <wx/filename.h>
#include <wx/wxsqlite3.h>

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name))) * 1024;
    return 0;
}

}  // namespace

PeakMemory::PeakMemory() {
    malloc_trim(0);
    m_before = StatusField("VmRSS:");
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

long PeakMemory::Bytes() const { return StatusField("VmHWM:") - m_before; }

namespace {

// A small deterministic mix of i's bits.
uint32_t Mix(int64_t i) {
    uint64_t x = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return uint32_t(x >> 32);
}

const char* const kSystemDomains[] = {"HomeDomain",        "MediaDomain",       "CameraRollDomain",
                                      "RootDomain",        "KeychainDomain",    "WirelessDomain",
                                      "SystemPreferencesDomain", "MobileDeviceDomain", "DatabaseDomain",
                                      "ManagedPreferencesDomain", "HealthDomain", "KeyboardDomain"};

}  // namespace

std::string RecordDomain(int64_t i) {
    // Whole folders share a domain: the folder record and its files.
    const uint32_t r = Mix(i / 20);
    const uint32_t pick = r % 100;
    if (pick < 35) return kSystemDomains[0];
    if (pick < 50) return kSystemDomains[1];
    if (pick < 55) return kSystemDomains[2];
    if (pick < 60) return kSystemDomains[3 + (r >> 8) % 9];
    const uint32_t app = (r >> 8) % BenchAppCount;
    if (pick < 90) return "AppDomain-com.example.app" + std::to_string(app);
    if (pick < 96) return "AppDomainGroup-group.com.example.app" + std::to_string(app % 60);
    return "AppDomainPlugin-com.example.app" + std::to_string(app % 40) + ".widget";
}

wxString RecordPath(int64_t i) {
    const int64_t group = i / 20;
    const uint32_t r = Mix(group);
    wxString folder;
    switch ((r >> 16) % 5) {
        case 0: folder = wxString::Format("Library/Caches/com.example.cache%03u/fsCachedData", (r >> 4) % 300); break;
        case 1: folder = wxString::Format("Media/DCIM/%03uAPPLE", 100 + (r >> 4) % 60); break;
        case 2: folder = wxString::Format("Library/SMS/Attachments/%02x/%02u", (r >> 4) & 0xFF, (r >> 12) % 100); break;
        case 3: folder = wxString::Format("Documents/Projects/Folder %04u/Drafts", (r >> 4) % 5000); break;
        default: folder = wxString::Format("Library/Application Support/Store/%u", (r >> 4) % 9000); break;
    }
    folder += wxString::Format("/G%07lld", static_cast<long long>(group));
    const int64_t k = i % 20;
    if (k == 0) return folder;
    const uint32_t f = Mix(i);
    switch ((r >> 16) % 5) {
        case 0:
            return folder + wxString::Format("/%08X-%04X-%04X-%04X-%012llX", f, f >> 16, (f >> 3) & 0xFFFF,
                                             (f >> 7) & 0xFFFF, static_cast<unsigned long long>(i));
        case 1: return folder + wxString::Format("/IMG_%04lld.JPG", static_cast<long long>(i % 10000));
        case 2: return folder + wxString::Format("/IMG_%04lld.jpeg", static_cast<long long>(i % 10000));
        case 3: return folder + wxString::Format("/Notes %lld.txt", static_cast<long long>(i));
        default: return folder + wxString::Format("/data-%lld.sqlite", static_cast<long long>(i));
    }
}

CMbdbFileInfo MakeRecord(int64_t i, bool database) {
    CMbdbFileInfo record;
    record.SetDomain(RecordDomain(i));
    record.SetRelativePath(RecordPath(i));
    record.SetFileId(BackupFileId(record.Domain(), record.RelativePath()));
    if (database) record.SetFileId(record.FileId().Left(2) + "/" + record.FileId());
    const bool folder = i % 20 == 0;
    if (!folder) record.SetDigest(20, std::string(20, char(i)));
    record.m_mode = folder ? 0x41ED : 0x81A4;
    record.m_inode = uint64_t(i + 1000);
    record.m_userId = record.m_groupId = 501;
    record.m_modifiedTime = record.m_statusChangeTime = record.m_birthTime = 1500000000u + uint32_t(i);
    record.m_size = folder ? 0 : uint64_t(Mix(i) % 200000);
    record.m_protectionClass = 3;
    return record;
}

void WriteMbdbIndex(const wxString& folder, int64_t count) {
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    CMbdb index;
    memcpy(index.m_magic, "mbdb", 5);
    index.m_version = 0x0500;
    memcpy(index.m_mbdx.m_magic, "mbdx", 5);
    index.m_mbdx.m_version = 0x0200;
    for (int64_t i = 0; i < count; ++i) {
        index.m_records.push_back(std::make_unique<CMbdbFileInfo>(MakeRecord(i, false)));
        if (i % 20 == 0) continue;  // devices index the stored files only
        auto entry = std::make_unique<CMbdxFileInfo>();
        const wxString fileId = index.m_records.back()->FileId();
        unsigned long byte = 0;
        for (int b = 0; b < 20; ++b) {
            fileId.Mid(size_t(b) * 2, 2).ToULong(&byte, 16);
            entry->m_rawId[b] = uint8_t(byte);
        }
        entry->m_mode = 0x81A4;
        index.m_mbdx.m_entries.push_back(std::move(entry));
    }
    index.WriteIndexFiles(folder + "/Manifest.mbdb", folder + "/Manifest.mbdx",
                          [](const CMbdbFileInfo&) { return true; }, false);
}

void WriteManifestDb(const wxString& folder, int64_t count) {
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    wxSQLite3Database db;
    db.Open(folder + "/Manifest.db");
    db.ExecuteUpdate("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
                     "file BLOB)");
    db.ExecuteUpdate("CREATE INDEX FilesDomainIdx ON Files(domain)");
    db.ExecuteUpdate("CREATE INDEX FilesRelativePathIdx ON Files(relativePath)");
    db.Begin();
    wxSQLite3Statement insert = db.PrepareStatement("INSERT INTO Files VALUES (?, ?, ?, ?, ?)");
    std::vector<char> buffer(4096);
    for (int64_t i = 0; i < count; ++i) {
        const CMbdbFileInfo record = MakeRecord(i, true);
        int32_t length = int32_t(buffer.size());
        BuildFileRecordPlist(record, buffer.data(), length);
        insert.Reset();
        insert.Bind(1, record.FileId().AfterFirst('/'));
        insert.Bind(2, record.Domain());
        insert.Bind(3, record.RelativePath());
        insert.Bind(4, (record.m_mode & 0xF000) == 0x4000 ? 2 : 1);
        insert.Bind(5, reinterpret_cast<const unsigned char*>(buffer.data()), length);
        insert.ExecuteUpdate();
    }
    insert.Finalize();
    db.Commit();
    db.Close();
}

namespace {

std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

void WriteText(const wxString& path, const std::string& text) {
    std::ofstream(path.ToStdString(), std::ios::binary) << text;
}

}  // namespace

void WriteBackupPlists(const wxString& folder, bool manifestDb) {
    WriteText(folder + "/Status.plist", Plist("<key>SnapshotState</key><string>finished</string>\n"));
    WriteText(folder + "/Info.plist",
              Plist(std::string("<key>Device Name</key><string>Bench</string>\n<key>Display Name</key>"
                                "<string>Bench</string>\n<key>Product Type</key><string>iPhone8,1</string>\n"
                                "<key>Product Version</key><string>") +
                    (manifestDb ? "12.4" : "9.3.5") +
                    "</string>\n<key>Last Backup Date</key><date>2019-09-14T08:30:00Z</date>\n"));
    std::string apps = "<key>Applications</key>\n<dict>\n";
    for (int i = 0; i < BenchAppCount; ++i)
        apps += "<key>com.example.app" + std::to_string(i) + "</key>\n<dict>\n<key>CFBundleIdentifier</key><string>"
                "com.example.app" + std::to_string(i) + "</string>\n<key>CFBundleVersion</key><string>1.0</string>\n"
                "</dict>\n";
    apps += "</dict>\n";
    WriteText(folder + "/Manifest.plist",
              Plist(apps + "<key>IsEncrypted</key><false/>\n<key>Version</key><string>" +
                    (manifestDb ? "10.0" : "9.1") + "</string>\n"));
}

}  // namespace bench
