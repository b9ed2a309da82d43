// Text handed to the writers: SavePlistFile (any form libplist reads, written atomically) and
// ConvertPlist (XML text into a caller's buffer). The first byte picks the form and buffer size.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/file.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
std::string ReadAll(const wxString& path) {
    wxFile file(path);
    std::string bytes(size_t(file.Length()), '\0');
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const uint32_t format = (control & 1) ? PlistFormatBinary : PlistFormatXml;
    ++data;
    --size;

    // A failed save leaves the old file as it was.
    static const char kOld[] = "old contents";
    const wxString path = fuzzing::WriteInput("Manifest.plist", reinterpret_cast<const uint8_t*>(kOld),
                                              sizeof kOld - 1);
    // Exactly the bytes, nothing readable past them; never null (null data means "write nothing").
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size) std::memcpy(copy.get(), data, size);
    const bool saved = CPlistXml::SavePlistFile(path, copy.get(), int32_t(size), format);
    const std::string written = ReadAll(path);
    if (saved) {
        if (written.empty()) std::abort();
        if (format == PlistFormatBinary && written.compare(0, 8, "bplist00") != 0) std::abort();
    } else if (written != kOld) {
        std::abort();
    }

    // Buffers from tiny to ample; the result never exceeds the room given.
    static const uint32_t kSizes[] = {0, 1, 8, 64, 4096, 65536};
    const uint32_t room = kSizes[(control >> 1) % (sizeof kSizes / sizeof kSizes[0])];
    std::unique_ptr<char[]> dst(new char[room]);  // exactly the room: a write past it is caught
    const int32_t n = CPlistXml::ConvertPlist(dst.get(), room, reinterpret_cast<const char*>(copy.get()),
                                              int32_t(size), format);
    if (n < 0 || uint32_t(n) > room) std::abort();
    if (n > 0 && format == PlistFormatBinary && (n < 8 || std::memcmp(dst.get(), "bplist00", 8) != 0))
        std::abort();
    fuzzing::TakeMessageCount();
    return 0;
}
