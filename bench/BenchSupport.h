#pragma once
// What the benchmarks share: generated backup indexes of any size and the process's memory figures.

#include "backup/Mbdb.h"

#include <wx/string.h>

#include <cstdint>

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

// Record i of a generated backup, spread over a few domains and folders as a phone's backup is.
// database: the file id carries its two-digit folder ("xx/id"), as Manifest.db backups store it.
const char* RecordDomain(int64_t i);
wxString RecordPath(int64_t i);
CMbdbFileInfo MakeRecord(int64_t i, bool database);

// Manifest.mbdb with Manifest.mbdx, or Manifest.db (with a device's indexes), of records 0..count-1
// in folder (created as needed).
void WriteMbdbIndex(const wxString& folder, int64_t count);
void WriteManifestDb(const wxString& folder, int64_t count);

}  // namespace bench
