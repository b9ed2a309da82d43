// Manifest.db of an iOS 10+ backup: an SQLite file whose Files rows are read into the entry list.
// By the input's length, some inputs are read with the limits on a row's archive and texts lowered
// so far that the seeds' rows reach past them.
#include "backup/BackupRecords.h"
#include "backup/Mbdb.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString folder = fuzzing::EmptyFolder("db");  // no journal of a previous input stays
    fuzzing::WriteInput("db/Manifest.db", data, size);
    ManifestDbLimits limits;
    if (size % 3 == 1) limits.fileRecordBytes = 200;
    if (size % 3 == 2) limits.rowTextBytes = 12;
    const ManifestDbLimits previous = SetManifestDbLimits(limits);
    {
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_indexed = true;
        if (backup.BuildEntriesFromIndex()) fuzzing::CheckFolderListings(backup);
    }
    SetManifestDbLimits(previous);
    fuzzing::TakeMessageCount();
    return 0;
}
