// A property-list file (Info.plist, Status.plist, Manifest.plist, an iOS 3 .mdinfo) read from disk.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = fuzzing::WriteInput("Info.plist", data, size);
    CPlistXml plist;
    uint32_t format = 0;
    const char* xml = plist.LoadPlistAsXml(path, &format);
    const bool binary = size >= 8 && std::memcmp(data, "bplist00", 8) == 0;
    const int messages = fuzzing::TakeMessageCount();
    if (size == 0) {
        if (xml || messages != 1) std::abort();  // "File is empty."
        return 0;
    }
    if (messages != 0) std::abort();
    if (format != (binary ? PlistFormatBinary : PlistFormatXml)) std::abort();
    if (!binary && (!xml || std::memcmp(xml, data, size) != 0 || xml[size] != '\0')) std::abort();
    if (xml && std::strlen(xml) == 0 && binary) std::abort();
    return 0;
}
