/*
 * Turns the property lists a device answers with into C++ values, readable text and app records,
 * treating each as outside input. The Plist...Value readers check a node's type first and give an
 * empty or zero value on a mismatch, so callers can pass a missing dictionary item directly. The
 * text renderers call each other recursively and add to one string through Append, which holds it
 * to a byte limit, while a depth count bounds the nesting. The app readers build on the value
 * readers and fill a list sorted by name.
 */
#include "device/engine/DeviceReplies.h"

#include "device/records/DeviceRecords.h"
#include "backup/TextHelpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Cuts to at most limit bytes without splitting a character. With "aé" (61 C3 A9) and limit 2,
// byte 2 is the continuation A9, so end steps back to 1, where C3 starts the character, and "a" is
// returned.
std::string CutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string PlistStringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    // Not plist_get_string_val: it aborts the process on a string with an embedded NUL, which a
    // binary reply can hold. The text ends at the first NUL, as a C string would.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::string();
    return std::string(value, strnlen(value, size_t(length)));
}

wxString PlistStringToWx(plist_t node) {
    const std::string text = PlistStringValue(node);
    return Utf8WithReplacements(text.data(), text.size());
}

// A missing node and one of another type both give 0, which a caller can't tell from a stored 0.
uint64_t PlistUintValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_UINT) return 0;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}

namespace {

// The first check also keeps limit - out.size() from wrapping below zero. A cut at a character
// boundary can leave out a little under limit, so a later, shorter piece may still fit.
void Append(std::string& out, const std::string& piece, size_t limit) {
    if (out.size() >= limit) return;
    if (out.size() + piece.size() <= limit) {
        out += piece;
        return;
    }
    out += CutUtf8(piece, limit - out.size());
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A result is cut at 255 bytes, so texts and keys from the device go to Append directly and only
// numbers are formatted here.
std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Seconds since 2001-01-01 as a local time text.
std::string FormatPlistDate(plist_t node) {
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // The offset is the 11323 days from 1970 to 2001 times 86400 seconds. It is added as time_t
    // because a large 32-bit sec would overflow.
    const time_t when = time_t(sec) + 978307200;
    struct tm local {};
    if (!localtime_r(&when, &local)) return "\n";
    char buffer[64];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &local) == 0) return "\n";
    return std::string(buffer) + "\n";
}

}  // namespace

// Scalars end their own line; a container breaks the line and puts its items one space deeper.
// From depth 0, a dictionary whose key B holds the array [7] gives an empty line, " B[1]: " and
// then "  0: 7". depth is raised only around the nested call, so the caller gets it back
// unchanged.
void PlistToText(plist_t node, std::string& out, int& depth, size_t limit) {
    if (!node || out.size() >= limit) return;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            Append(out, value ? "true\n" : "false\n", limit);
            break;
        }
        case PLIST_UINT:
            Append(out, Format("%llu\n", static_cast<unsigned long long>(PlistUintValue(node))), limit);
            break;
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            Append(out, Format("%f\n", value), limit);
            break;
        }
        case PLIST_STRING:
            Append(out, PlistStringValue(node) + "\n", limit);
            break;
        case PLIST_ARRAY:
            Append(out, "\n", limit);
            ++depth;
            PlistArrayToText(node, out, depth, limit);
            --depth;
            break;
        case PLIST_DICT:
            Append(out, "\n", limit);
            ++depth;
            PlistDictToText(node, out, depth, limit);
            --depth;
            break;
        case PLIST_DATE:
            Append(out, FormatPlistDate(node), limit);
            break;
        case PLIST_DATA:
            Append(out, "\n", limit);
            break;
        case PLIST_KEY:
            // A bare key node (a dictionary's keys are rendered by PlistDictToText) is left out:
            // libplist aborts when reading one that holds a NUL, which a damaged reply can.
            break;
        default:
            break;
    }
}

void PlistArrayToText(plist_t node, std::string& out, int& depth, size_t limit) {
    // Beyond the maximum depth a container adds nothing but the line break PlistToText already
    // wrote, which bounds the recursion on a deeply nested reply.
    if (!node || plist_get_node_type(node) != PLIST_ARRAY || depth > PlistTextMaxDepth) return;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count && out.size() < limit; ++i) {
        Append(out, std::string(size_t(std::max(depth, 0)), ' '), limit);
        Append(out, Format("%d: ", int(i)), limit);
        PlistToText(plist_array_get_item(node, i), out, depth, limit);
    }
}

void PlistDictToText(plist_t node, std::string& out, int& depth, size_t limit) {
    if (!node || plist_get_node_type(node) != PLIST_DICT || depth > PlistTextMaxDepth) return;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (!iter) return;
    while (out.size() < limit) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a copy to be freed here, while the value still belongs to the dictionary. A
        // null key marks the end.
        plist_dict_next_item(node, iter, &key, &value);
        if (!key) break;
        Append(out, std::string(size_t(std::max(depth, 0)), ' '), limit);
        Append(out, key, limit);
        free(key);
        if (value && plist_get_node_type(value) == PLIST_ARRAY)
            Append(out, Format("[%d]: ", int(plist_array_get_size(value))), limit);
        else
            Append(out, ": ", limit);
        PlistToText(value, out, depth, limit);
    }
    free(iter);
}

// One pass over the input, so the ampersands written as part of a replacement are not escaped
// again. Quotes pass through unchanged, which suits text between tags but not attribute values.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Converts the whole tree to XML on each call, so the cost grows with the message. A null node, or
// one that yields no XML, gives false.
bool PlistHoldsNul(plist_t node) {
    if (!node) return false;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // The XML writer copies texts whole, so a NUL inside one shows up in the output; data values
    // are written in base64 and never do.
    const bool holds = xml && std::memchr(xml, '\0', length) != nullptr;
    free(xml);
    return holds;
}

// Shows the value twice in brackets, as XML and as the hex digits of its binary form; a null node
// leaves both pairs empty. The XML isn't limited here, and when it alone passes the cap no hex
// follows.
std::string PlistDump(plist_t node) {
    std::string dump = "\n[";
    char* xml = nullptr;
    uint32_t xmlLength = 0;
    if (node) plist_to_xml(node, &xml, &xmlLength);
    if (xml) dump.append(xml, xmlLength);
    free(xml);
    dump += "]\n[";
    char* bin = nullptr;
    uint32_t binLength = 0;
    if (node) plist_to_bin(node, &bin, &binLength);
    // Only as much as an error text can hold: the dump of a huge value is cut anyway.
    for (uint32_t i = 0; bin && i < binLength && dump.size() < DeviceErrorCapacity * 2; ++i) {
        char hex[4];
        // Without the cast a byte such as E9 could be sign-extended to FFFFFFE9 where char is
        // signed.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bin[i]));
        dump += hex;
    }
    free(bin);
    return dump + "]\n";
}

int CompareDeviceApps(const DeviceAppInfo* a, const DeviceAppInfo* b) {
    const int order = a->name.compare(b->name);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Only the pointers in the list are reordered. Apps of equal name may end up in either order, as
// std::sort isn't stable.
void SortDeviceApps(DeviceAppList& apps) {
    std::sort(apps.items, apps.items + apps.count, [](const DeviceAppInfo* a, const DeviceAppInfo* b) {
        return CompareDeviceApps(a, b) < 0;
    });
}

// The caller owns the returned app. On null, error holds the reason; on success error isn't
// touched. Only the bundle identifier is required: a missing name falls back to it, the short
// version to the bundle version, and missing sizes become 0.
DeviceAppInfo* ReadDeviceApp(plist_t item, std::string& error) {
    if (!item || plist_get_node_type(item) != PLIST_DICT) {
        error = "ERROR: Failed to get APPID!\n";
        return nullptr;
    }
    const wxString bundleId = PlistStringToWx(plist_dict_get_item(item, "CFBundleIdentifier"));
    if (bundleId.empty()) {
        error = "ERROR: Failed to get APPID!\n";
        return nullptr;
    }
    auto* app = new DeviceAppInfo;
    app->bundleId = bundleId;
    app->name = PlistStringToWx(plist_dict_get_item(item, "CFBundleDisplayName"));
    if (app->name.empty()) app->name = bundleId;
    app->version = PlistStringToWx(plist_dict_get_item(item, "CFBundleShortVersionString"));
    if (app->version.empty()) app->version = PlistStringToWx(plist_dict_get_item(item, "CFBundleVersion"));
    plist_t sharing = plist_dict_get_item(item, "UIFileSharingEnabled");
    if (sharing && plist_get_node_type(sharing) == PLIST_BOOLEAN) {
        uint8_t value = 0;
        plist_get_bool_val(sharing, &value);
        app->fileSharing = value != 0;
    }
    app->appSize = PlistUintValue(plist_dict_get_item(item, "StaticDiskUsage"));
    app->dataSize = PlistUintValue(plist_dict_get_item(item, "DynamicDiskUsage"));
    plist_t artwork = plist_dict_get_item(item, "iTunesArtwork");
    if (artwork && plist_get_node_type(artwork) == PLIST_DATA) {
        char* data = nullptr;
        uint64_t length = 0;
        // The library hands out a copy of the data, which is freed below even when it is empty and
        // no icon was set.
        plist_get_data_val(artwork, &data, &length);
        if (data && length > 0) app->SetIcon(data, size_t(length));
        free(data);
    }
    return app;
}

// Returns the number of apps, 0 for an empty array, or -1 with error set. A reply that isn't an
// array leaves apps as it was, because the check comes before Clear.
int ReadDeviceApps(plist_t result, DeviceAppList& apps, std::string& error) {
    if (!result || plist_get_node_type(result) != PLIST_ARRAY) {
        error = "ERROR: instproxy_browse returnd an invalid plist!\n";
        return -1;
    }
    apps.Clear();
    const uint32_t count = plist_array_get_size(result);
    int outcome = int(count);
    for (uint32_t i = 0; i < count; ++i) {
        DeviceAppInfo* app = ReadDeviceApp(plist_array_get_item(result, i), error);
        if (!app) {
            // One unreadable item ends the reading, but the apps before it stay in the list and
            // are still sorted: with the third of five bad, the result is -1 and apps holds two.
            outcome = -1;
            break;
        }
        apps.Append(app);
    }
    SortDeviceApps(apps);
    return outcome;
}

// On false bundleId is empty and the two sizes keep what the caller had in them. On true a size
// the device left out is 0.
bool ReadAppSize(plist_t item, wxString& bundleId, uint64_t& appSize, uint64_t& dataSize) {
    bundleId = item && plist_get_node_type(item) == PLIST_DICT
                   ? PlistStringToWx(plist_dict_get_item(item, "CFBundleIdentifier"))
                   : wxString();
    if (bundleId.empty()) return false;
    appSize = PlistUintValue(plist_dict_get_item(item, "StaticDiskUsage"));
    dataSize = PlistUintValue(plist_dict_get_item(item, "DynamicDiskUsage"));
    return true;
}
