// The decoded Metadata blob of an iOS 3 stored file (a buffer); the first byte says whether the
// file is encrypted (an old-format blob under the fixtures' backup key) or a plain property list.
#include "backup/BackupRecords.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/buffer.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CBackupDeviceInfo backup;
    std::memcpy(backup.m_decrypter.m_key, "0123456789abcdef0123456789abcdef", 32);
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetFileId("0123456789abcdef0123456789abcdef01234567");
    entry->SetEncrypted(data[0] & 1);
    backup.m_files.push_back(std::move(entry));
    wxMemoryBuffer metadata;
    metadata.AppendData(data + 1, size - 1);
    backup.ParseFileMetadata(metadata, 0);
    fuzzing::TakeMessageCount();
    return 0;
}
