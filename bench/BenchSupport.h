#pragma once
// What the benchmarks share: generated backup indexes of any size and the process's memory figures.

#include "backup/Mbdb.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

namespace bench {

// The peak resident memory of one measured step, in bytes, from construction on. Freed memory
// goes back to the system first, so the peak counts that step alone (Linux: VmRSS, VmHWM).
class PeakMemory {
public:
    PeakMemory();
    long Bytes() const;

private:
    long m_before;
};

// Record i of a generated backup, shaped as a phone's: a few hundred domains (the system's,
// and apps', app groups' and plug-ins' of BenchAppCount apps), paths of real lengths and depths,
// every twentieth record the folder of the nineteen files after it.
// database: the file id carries its two-digit folder ("xx/id"), as Manifest.db backups store it.
constexpr int BenchAppCount = 250;
std::string RecordDomain(int64_t i);
wxString RecordPath(int64_t i);
CMbdbFileInfo MakeRecord(int64_t i, bool database);

// Manifest.mbdb with Manifest.mbdx, or Manifest.db (with a device's indexes), of records 0..count-1
// in folder (created as needed).
void WriteMbdbIndex(const wxString& folder, int64_t count);
void WriteManifestDb(const wxString& folder, int64_t count);

// Status.plist, Info.plist (iOS 9.3.5 or 12.4) and Manifest.plist listing the BenchAppCount apps,
// so that the folder loads as a whole backup.
void WriteBackupPlists(const wxString& folder, bool manifestDb);

}  // namespace bench
