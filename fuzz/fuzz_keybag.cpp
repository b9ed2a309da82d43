// The decoded BackupKeyBag of Manifest.plist (a buffer): parsed, its class keys unwrapped with a
// fixed password key, and file keys unwrapped with the last 40 or 72 bytes.
#include "backup/BackupDecrypter.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBackupDecrypter decrypter;
    if (decrypter.ParseKeybag(data, size)) {
        // The password derivation is tested elsewhere; here the key is fixed so each input is quick.
        std::memset(decrypter.m_key, 0x5a, sizeof decrypter.m_key);
        decrypter.UnwrapClassKeys();
        CBackupDecrypter copy(decrypter);
        unsigned char fileKey[32];
        for (const auto& cls : copy.m_classKeys) {
            for (uint32_t length : {40u, 72u})
                if (size >= length) copy.UnwrapFileKey(cls.classNumber, data + size - length, length, fileKey);
        }
        copy.UnwrapFileKey(12345, nullptr, 0, fileKey);
        copy.Clear();
    }
    fuzzing::TakeMessageCount();
    return 0;
}
