// An app's iTunesMetadata.plist stored in a backup (either form), read for the purchase details.
#include "backup/BackupRecords.h"
#include "fuzz/support/FuzzSupport.h"

namespace {
// Used both as the name of the file written and as the entry's id; the two must match for the
// entry to refer to the input.
const char kFileId[] = "89abcdef0123456789abcdef0123456789abcdef";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Being static, the folder is prepared on the first input only; later inputs reuse the same
    // file name.
    static const wxString folder = fuzzing::EmptyFolder("app");
    fuzzing::WriteInput(wxString("app/") + kFileId, data, size);
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    backup.m_indexed = true;
    CBackupFileInfo entry;
    entry.SetFileId(kFileId);
    entry.SetHasMdinfo(true);
    CBackupAppInfo app;
    backup.ReadAppMetadata(app, entry);
    fuzzing::TakeMessageCount();
    return 0;
}
