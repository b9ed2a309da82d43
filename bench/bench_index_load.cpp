// Loading a backup's file index: Manifest.mbdb with Manifest.mbdx, and Manifest.db, from a
// generated index, into entries and the file index. Prints records per second and the peak
// memory of one load.

#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "platform/TempFolder.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/wxsqlite3.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

platform::PrivateTempFolder g_root;

// Peak resident memory since the last reset, in bytes (Linux keeps it in VmHWM).
long PeakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
}
long CurrentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
}
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Records spread over a few domains and folders, as a phone's backup is.
CMbdbFileInfo MakeRecord(int64_t i, bool database) {
    static const char* const domains[] = {"HomeDomain", "MediaDomain", "CameraRollDomain", "AppDomain-com.example.app",
                                          "AppDomainGroup-group.com.example"};
    CMbdbFileInfo record;
    record.m_domain = domains[i % 5];
    record.m_relativePath = wxString::Format("Library/Folder%03d/Sub%02d/file%07lld.dat", int(i % 997),
                                             int(i % 13), static_cast<long long>(i));
    const wxScopedCharBuffer raw = record.m_relativePath.utf8_str();
    record.m_rawPath.assign(raw.data(), raw.length());
    record.m_pathLength = uint16_t(raw.length());
    record.m_fileId = BackupFileId(record.m_domain, record.m_relativePath);
    if (database) record.m_fileId = record.m_fileId.Left(2) + "/" + record.m_fileId;
    record.m_linkLength = 0xFFFF;
    record.m_digestLength = 20;
    record.m_digest.assign(20, char(i));
    record.m_keyLength = 0xFFFF;
    record.m_mode = 0x81A4;
    record.m_inode = uint64_t(i + 1000);
    record.m_userId = record.m_groupId = 501;
    record.m_modifiedTime = record.m_statusChangeTime = record.m_birthTime = 1500000000u + uint32_t(i);
    record.m_size = uint64_t(i % 100000);
    record.m_protectionClass = 3;
    return record;
}

wxString Folder(const char* layout, int64_t count) {
    return g_root.Path() + wxString::Format("/%s-%lld", layout, static_cast<long long>(count));
}

void GenerateMbdb(int64_t count) {
    const wxString folder = Folder("mbdb", count);
    if (wxFileName::FileExists(folder + "/Manifest.mbdb")) return;
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    CMbdb index;
    memcpy(index.m_magic, "mbdb", 5);
    index.m_version = 0x0500;
    memcpy(index.m_mbdx.m_magic, "mbdx", 5);
    index.m_mbdx.m_version = 0x0200;
    for (int64_t i = 0; i < count; ++i) {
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
}

void GenerateManifestDb(int64_t count) {
    const wxString folder = Folder("db", count);
    if (wxFileName::FileExists(folder + "/Manifest.db")) return;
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
        insert.Bind(1, record.m_fileId.AfterFirst('/'));
        insert.Bind(2, record.m_domain);
        insert.Bind(3, record.m_relativePath);
        insert.Bind(4, reinterpret_cast<const unsigned char*>(buffer.data()), length);
        insert.ExecuteUpdate();
    }
    insert.Finalize();
    db.Commit();
    db.Close();
}

void LoadIndex(benchmark::State& state, const char* layout) {
    const int64_t count = state.range(0);
    const wxString folder = Folder(layout, count);
    long peak = 0;
    for (auto _ : state) {
        // Freed memory goes back to the system first, so the peak counts this load alone.
        malloc_trim(0);
        const long before = CurrentBytes();
        ResetPeak();
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_indexed = true;
        if (!backup.BuildEntriesFromIndex()) state.SkipWithError(backup.m_errorText.utf8_str());
        backup.RebuildFileIndex();
        benchmark::DoNotOptimize(backup.m_fileIndex.size());
        if (int64_t(backup.m_files.size()) != count) state.SkipWithError("wrong entry count");
        peak = std::max(peak, PeakBytes() - before);
    }
    state.counters["records/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
    state.counters["bytes/record"] = double(peak) / double(count);
}

void BM_LoadMbdb(benchmark::State& state) { LoadIndex(state, "mbdb"); }
void BM_LoadManifestDb(benchmark::State& state) { LoadIndex(state, "db"); }

BENCHMARK(BM_LoadMbdb)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManifestDb)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    for (int64_t count : {100000, 300000}) {
        GenerateMbdb(count);
        GenerateManifestDb(count);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_root.Remove();
    return 0;
}
