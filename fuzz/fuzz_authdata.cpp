// The AuthData of an iOS 3 backup's Manifest.plist (a buffer), checked against one password.
#include "backup/BackupDecrypter.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/buffer.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxMemoryBuffer authData;
    authData.AppendData(data, size);
    CBackupDecrypter decrypter;
    wxString errorText;
    fuzzing::AnswerPasswords({"password"});  // one try, then the prompt is cancelled
    UnlockOldBackup(decrypter, "iPhone", authData, errorText);
    fuzzing::AnswerPasswords({});
    fuzzing::TakeMessageCount();
    return 0;
}
