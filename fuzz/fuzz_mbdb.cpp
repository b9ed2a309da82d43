// Manifest.mbdb of an indexed backup, read from the backup folder into the entry list.
#include "backup/BackupRecords.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The folder is emptied once per process; after that each input overwrites the same
    // Manifest.mbdb in it.
    static const wxString folder = fuzzing::EmptyFolder("mbdb");
    fuzzing::WriteInput("mbdb/Manifest.mbdb", data, size);
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    backup.m_indexed = true;
    if (backup.BuildEntriesFromIndex()) {
        for (const auto& record : backup.m_mbdb.m_records) {
            // EncodedSize() must predict the encoder's output to the byte for each record read, so
            // a change to one has to be matched in the other.
            const std::string encoded = EncodeMbdbRecord(*record, 0, nullptr, nullptr, nullptr);
            if (encoded.size() != record->EncodedSize()) std::abort();
        }
        fuzzing::CheckFolderListings(backup);
    }
    fuzzing::TakeMessageCount();
    return 0;
}
