// An old-format (iOS 3) encrypted blob in memory: its 68-byte header, then the data.
#include "backup/BackupDecrypter.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBackupDecrypter decrypter;
    std::memcpy(decrypter.m_key, "0123456789abcdef0123456789abcdef", 32);  // the fixtures' backup key
    // Exactly the room the caller gives: the blob's length less its header.
    const size_t room = size >= OldBlobHeaderLength ? size - OldBlobHeaderLength : 0;
    std::unique_ptr<unsigned char[]> output(new unsigned char[room]);
    decrypter.DecryptOldBlob(data, size, output.get());
    fuzzing::TakeMessageCount();
    return 0;
}
