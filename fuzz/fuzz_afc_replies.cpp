// What a device's file service answers, read the way the AFC layer reads it: the body of an AFC
// data reply split at its NUL bytes into the list the library hands over (an information list
// or a folder listing), and a house_arrest answer to a vend request.
#include "device/AfcReplies.h"
#include "fuzz/support/FuzzSupport.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The library's split: one text per NUL byte, a tail without a NUL dropped.
std::vector<std::string> SplitAtNul(const char* bytes, size_t size) {
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\0') continue;
        texts.emplace_back(bytes + start, i - start);
        start = i + 1;
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);

    std::vector<std::string> texts = SplitAtNul(bytes, size);
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);

    struct stat st;
    AfcInfoToStat(list.data(), st);
    if (st.st_mode != 0 && st.st_mode != 0x4000) std::abort();
    if (st.st_size < 0) std::abort();

    const std::vector<std::string> names = AfcDirectoryNames(list.data());
    int dots = 0;
    for (const std::string& name : names) {
        if (name == "." || name == "..") {
            ++dots;
            continue;
        }
        // Every other name can be used as the last part of a path, and stays inside its folder.
        if (!IsSafeDeviceName(name)) std::abort();
        const std::string child = DeviceChildPath("/Documents", name);
        if (child.compare(0, 11, "/Documents/") != 0 || child.find('/', 11) != std::string::npos) std::abort();
        for (const std::string& ancestor : DeviceAncestorPaths(child))
            if (ancestor != "/Documents") std::abort();
    }
    if (dots > 2) std::abort();

    plist_t reply = nullptr;
    if (size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
        plist_from_bin(bytes, uint32_t(size), &reply);
    else
        plist_from_xml(bytes, uint32_t(size), &reply);
    std::string error;
    const bool refused = HouseArrestRefusal(reply, error);
    if (refused && (error.compare(0, 7, "ERROR: ") != 0 || error.back() != '\n' || error.size() > 1024)) std::abort();
    if (!refused && !error.empty()) std::abort();
    if (reply) plist_free(reply);
    return 0;
}
