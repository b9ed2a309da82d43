#pragma once
// Temporary copies of the device databases a backup stores, made whole from their write-ahead
// logs and written back with them.

#include <wx/string.h>

#include <array>
#include <cstdint>

class CBackupDeviceInfo;

// A temporary copy of the stored database at key (see ExtractBackupFile) with the newest rows of
// its write-ahead log: when the backup also holds key + "-wal", that log is extracted beside the
// copy and checkpointed into it, so the copy is one whole file. Any other file comes back as
// ExtractBackupFile makes it. Empty after a reported failure.
wxString ExtractBackupDatabase(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup);

// Writes the edited copy back as UpdateBackupFile does, then empties the stored key + "-wal"
// when the backup holds one: the copy has that log's rows already, and a device that found the
// old log beside the new file would replay it over the edit. True when both were written.
bool UpdateBackupDatabase(CBackupDeviceInfo& backup, const wxString& localPath, const wxString& storedPath,
                          const wxString& key);

// Removes a temporary database copy with its journal, log and shared-memory files; says nothing
// about files that are already gone.
void RemoveDatabaseCopy(const wxString& path);

// The stored file at storedPath and the backup's key + "-wal" as they stand (identity, size and
// times, nothing read): a copy made when the stamp was taken is still the stored database while
// the stamp stays equal. Every write-back renames a new file in, so it changes the stamp.
struct StoredFileStamp {
    std::array<int64_t, 8> data{};
    std::array<int64_t, 8> log{};
    bool operator==(const StoredFileStamp& other) const { return data == other.data && log == other.log; }
    bool operator!=(const StoredFileStamp& other) const { return !(*this == other); }
};
StoredFileStamp StampStoredDatabase(CBackupDeviceInfo& backup, const wxString& storedPath, const wxString& key);
