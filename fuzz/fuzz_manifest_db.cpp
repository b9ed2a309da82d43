// Manifest.db of an iOS 10+ backup: an SQLite file whose Files rows are read into the entry list.
#include "backup/BackupRecords.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString folder = fuzzing::EmptyFolder("db");  // no journal of a previous input stays
    fuzzing::WriteInput("db/Manifest.db", data, size);
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    backup.m_indexed = true;
    if (backup.BuildEntriesFromIndex()) fuzzing::CheckFolderListings(backup);
    fuzzing::TakeMessageCount();
    return 0;
}
