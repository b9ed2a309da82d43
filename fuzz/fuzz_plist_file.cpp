// A property-list file (Info.plist, Status.plist, Manifest.plist, an iOS 3 .mdinfo) read from disk;
// the limit on its size is lowered so that inputs reach past it.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kLimit = 2048;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    PlistFileLimits limits;
    limits.other = kLimit;
    SetPlistFileLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = fuzzing::WriteInput("Info.plist", data, size);
    CPlistXml plist;
    uint32_t format = 0;
    const char* xml = plist.LoadPlistAsXml(path, &format);
    const bool binary = size >= 8 && std::memcmp(data, "bplist00", 8) == 0;
    const int messages = fuzzing::TakeMessageCount();
    if (size == 0 || size > kLimit) {
        if (xml || messages != 1) std::abort();  // "File is empty.", or too large to be read
        return 0;
    }
    if (messages != 0) std::abort();
    if (format != (binary ? PlistFormatBinary : PlistFormatXml)) std::abort();
    if (!binary && (!xml || std::memcmp(xml, data, size) != 0 || xml[size] != '\0')) std::abort();
    if (xml && std::strlen(xml) == 0 && binary) std::abort();
    return 0;
}
