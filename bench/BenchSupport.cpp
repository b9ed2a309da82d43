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

const char* RecordDomain(int64_t i) {
    static const char* const domains[] = {"HomeDomain", "MediaDomain", "CameraRollDomain",
                                          "AppDomain-com.example.app", "AppDomainGroup-group.com.example"};
    return domains[i % 5];
}

wxString RecordPath(int64_t i) {
    return wxString::Format("Library/Folder%03d/Sub%02d/file%07lld.dat", int(i % 997), int(i % 13),
                            static_cast<long long>(i));
}

CMbdbFileInfo MakeRecord(int64_t i, bool database) {
    CMbdbFileInfo record;
    record.SetDomain(RecordDomain(i));
    record.SetRelativePath(RecordPath(i));
    record.SetFileId(BackupFileId(record.Domain(), record.RelativePath()));
    if (database) record.SetFileId(record.FileId().Left(2) + "/" + record.FileId());
    record.SetDigest(20, std::string(20, char(i)));
    record.m_mode = 0x81A4;
    record.m_inode = uint64_t(i + 1000);
    record.m_userId = record.m_groupId = 501;
    record.m_modifiedTime = record.m_statusChangeTime = record.m_birthTime = 1500000000u + uint32_t(i);
    record.m_size = uint64_t(i % 100000);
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
    wxSQLite3Statement insert = db.PrepareStatement("INSERT INTO Files VALUES (?, ?, ?, 1, ?)");
    std::vector<char> buffer(4096);
    for (int64_t i = 0; i < count; ++i) {
        const CMbdbFileInfo record = MakeRecord(i, true);
        int32_t length = int32_t(buffer.size());
        BuildFileRecordPlist(record, buffer.data(), length);
        insert.Reset();
        insert.Bind(1, record.FileId().AfterFirst('/'));
        insert.Bind(2, record.Domain());
        insert.Bind(3, record.RelativePath());
        insert.Bind(4, reinterpret_cast<const unsigned char*>(buffer.data()), length);
        insert.ExecuteUpdate();
    }
    insert.Finalize();
    db.Commit();
    db.Close();
}

}  // namespace bench
