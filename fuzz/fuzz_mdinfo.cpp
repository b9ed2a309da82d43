// The .mdinfo property list of an iOS 3 stored file, read from the backup folder, with the
// Metadata blob inside it (encrypted when the file says so; the backup key is the fixtures'). The
// limit on its size is lowered so that inputs reach past it.
#include "backup/BackupRecords.h"
#include "backup/PlistLimits.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstring>

namespace {
const char kFileId[] = "0123456789abcdef0123456789abcdef01234567";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    PlistFileLimits limits;
    limits.fileMetadata = 2048;
    SetPlistFileLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wxString folder = fuzzing::EmptyFolder("mdinfo");
    fuzzing::WriteInput(wxString("mdinfo/") + kFileId + ".mdinfo", data, size);
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    std::memcpy(backup.m_decrypter.m_key, "0123456789abcdef0123456789abcdef", 32);
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetFileId(kFileId);
    backup.m_files.push_back(std::move(entry));
    backup.LoadFileMetadata(0);
    fuzzing::TakeMessageCount();
    return 0;
}
