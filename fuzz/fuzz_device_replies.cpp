// What a device answers, read the way the device session reads it: a property-list reply in
// either form, rendered as text (battery, domains), dumped as a value of the wrong type, and
// taken as an installation-proxy listing of apps and of their sizes.
#include "device/records/DeviceRecords.h"
#include "device/engine/DeviceReplies.h"
#include "fuzz/support/FuzzSupport.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    plist_t reply = nullptr;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
        plist_from_bin(bytes, uint32_t(size), &reply);
    else
        plist_from_xml(bytes, uint32_t(size), &reply);
    if (!reply) return 0;
    // The session refuses such replies before walking them (libplist would abort).
    if (PlistHoldsNul(reply)) {
        plist_free(reply);
        return 0;
    }

    std::string text;
    int depth = 0;
    PlistToText(reply, text, depth);
    if (depth != 0 || text.size() > DeviceTextCapacity - 1) std::abort();
    text.clear();
    PlistDictToText(reply, text, depth, 200);
    PlistArrayToText(reply, text, depth, 200);
    if (text.size() > 200 || CutUtf8(text, 200) != text) std::abort();
    PlistStringToWx(reply);
    PlistDump(reply);

    DeviceAppList apps;
    std::string error;
    const int listed = ReadDeviceApps(reply, apps, error);
    if (listed >= 0 && uint64_t(listed) != apps.count) std::abort();
    if (listed < 0 && error.empty()) std::abort();
    for (uint64_t i = 1; i < apps.count; ++i)
        if (CompareDeviceApps(apps.items[i - 1], apps.items[i]) > 0) std::abort();
    if (plist_get_node_type(reply) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(reply); ++i) {
            wxString id;
            uint64_t appSize = 0, dataSize = 0;
            if (ReadAppSize(plist_array_get_item(reply, i), id, appSize, dataSize) && id.empty()) std::abort();
        }
    }
    plist_free(reply);
    return 0;
}
