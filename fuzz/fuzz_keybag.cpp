// The decoded BackupKeyBag of Manifest.plist (a buffer), parsed and unlocked, then file keys
// unwrapped. The input is the keybag followed by 72 bytes of wrapped file key (an asymmetric
// class uses all 72, a symmetric one the last 40).
#include "backup/BackupDecrypter.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstring>

namespace {
constexpr size_t kWrapped = 72;

// The count the derivation will use: the last ITER entry's, as the reader takes it.
uint32_t Iterations(const CBackupDecrypter& decrypter) {
    uint32_t iterations = 0;
    for (const auto& entry : decrypter.m_entries) {
        if (!entry.HasTag("ITER")) continue;
        if (entry.length != 4) return 0;
        iterations = entry.number;
    }
    return iterations;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t tail = size >= kWrapped ? kWrapped : 0;
    const uint8_t* wrapped = data + size - tail;
    CBackupDecrypter decrypter;
    if (decrypter.ParseKeybag(data, size - tail)) {
        // The fixtures' password with their few rounds unlocks for real; a keybag asking for more
        // rounds gets a fixed key instead, so every input stays quick.
        const uint32_t iterations = Iterations(decrypter);
        if (iterations == 0 || iterations > 16 || !decrypter.DeriveKeybagKey("password"))
            std::memset(decrypter.m_key, 0x5a, sizeof decrypter.m_key);
        decrypter.UnwrapClassKeys();
        CBackupDecrypter copy(decrypter);
        unsigned char fileKey[32];
        for (const auto& cls : copy.m_classKeys) {
            if (tail) {
                copy.UnwrapFileKey(cls.classNumber, wrapped, kWrapped, fileKey);
                copy.UnwrapFileKey(cls.classNumber, wrapped + 32, 40, fileKey);
            }
            copy.UnwrapFileKey(cls.classNumber, nullptr, 40, fileKey);
        }
        copy.UnwrapFileKey(12345, nullptr, 0, fileKey);
        copy.Clear();
    }
    fuzzing::TakeMessageCount();
    return 0;
}
