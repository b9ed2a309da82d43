// HEIC pictures from a backup, converted for the preview the way the program does: from a file,
// to a JPEG file that must either be written whole or not be there at all.
#include "fuzz/support/FuzzSupport.h"
#include "media/heic/HeicToJpeg.h"

#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    heif_init(nullptr);  // keeps the plugins loaded between runs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString input = fuzzing::WriteInput("in.heic", data, size);
    const wxString output = fuzzing::WorkFolder() + "/out.jpg";
    wxRemoveFile(output);
    const int result = ConvertHeicToJpeg(input.fn_str(), output.fn_str());
    if (result != 0 && result != 1 && result != -1) std::abort();
    if ((result == 0) != wxFileName::FileExists(output)) std::abort();
    return 0;
}
