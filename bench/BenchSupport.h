#pragma once
// What the benchmarks share: generated backup indexes of any size and the process's memory figures.

#include "backup/Mbdb.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;

namespace bench {

// The count an environment variable gives, or fallback when it is unset or not positive.
int CountFromEnvironment(const char* name, int fallback);

// Runs sql on a generated database; a failure ends the run, whose data would be wrong.
void ExecOrAbort(sqlite3* db, const std::string& sql);

// Steps every row of sql on db, touching each column's bytes (a floor's read); their sum.
size_t ScanRows(sqlite3* db, const char* sql);

// The peak resident memory of one measured step, in bytes, from construction on. Freed memory
// goes back to the system first, so the peak counts that step alone (Linux: VmRSS, VmHWM).
class PeakMemory {
public:
    PeakMemory();
    long Bytes() const;

private:
    long m_before;
};

// A generated backup, shaped as a phone's: 562 domains (the system's, system containers and
// shared groups, and the apps', app groups' and plug-ins' of BenchAppCount apps), each with its
// root row and every folder above a file as a row of its own, paths of real lengths and depths,
// folders of a few files and a few large ones. The records come domain by domain, each domain's
// folder before what lies in it, as a device writes them.
constexpr int BenchAppCount = 250;

struct GeneratedRecord {
    int64_t index = 0;   // 0 .. count-1
    std::string domain;
    std::string path;    // relative path, UTF-8; empty for the domain's root
    bool folder = false;
};

// Visits the records 0..count-1 of the backup of count records, in order.
void ForEachRecord(int64_t count, const std::function<void(const GeneratedRecord&)>& visit);

// The record as stored: its file ID ("xx/id" in the database layout), mode, times, size, digest.
CMbdbFileInfo MakeRecord(const GeneratedRecord& record, bool database);

// Folders every generated backup of at least 100,000 records holds: one of 10,000 files, one of
// 32 subfolders ("domain/relative path").
extern const char* const LargeFolder;
constexpr int LargeFolderFiles = 10000;
extern const char* const WideFolder;
constexpr int WideFolderFolders = 32;

// Manifest.mbdb with Manifest.mbdx, or Manifest.db (with a device's tables and indexes), of the
// records of a backup of count records in folder (created as needed).
void WriteMbdbIndex(const wxString& folder, int64_t count);
void WriteManifestDb(const wxString& folder, int64_t count);

// Status.plist, Info.plist (iOS 9.3.5 or 14.4) and Manifest.plist listing the BenchAppCount apps,
// so that the folder loads as a whole backup.
void WriteBackupPlists(const wxString& folder, bool manifestDb);

}  // namespace bench
