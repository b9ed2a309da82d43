// The single-file .mdbackup form of an iOS 3 stored file: its "Data" value written out whole.
#include "backup/PerFileLayout.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/filename.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = fuzzing::WriteInput("file.mdbackup", data, size);
    const wxString out = fuzzing::WorkFolder() + "/file.out";
    ReadMdbackupData(path, out);
    wxRemoveFile(out);
    fuzzing::TakeMessageCount();
    return 0;
}
