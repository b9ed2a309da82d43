/*
 * Turns a device's raw answers, and the names and paths built from them, into values a copy can
 * work with. Damaged numbers become 0, names that can't be addressed are dropped, and an
 * unreadable container answer counts as a refusal. The functions share no state and need no order
 * of calls. AfcDirectoryNames lets "." and ".." through while IsSafeDeviceName refuses them, so a
 * listed name still needs that check before DeviceChildPath joins it to a folder.
 */
#include "device/AfcReplies.h"

#include "backup/CompactText.h"
#include "backup/TextHelpers.h"
#include "device/engine/DeviceReplies.h"
#include "platform/TempFolder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A plain decimal number, optionally negative; false for anything else, an overflow included.
bool ParseDecimal(const char* text, int64_t& value) {
    if (!text) return false;
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    if (*p == '\0') return false;
    uint64_t magnitude = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = uint64_t(*p - '0');
        // Tested before the multiplication, so the magnitude can't pass the int64_t maximum,
        // 9223372036854775807. With 922337203685477580 read so far, a 7 is still accepted and an 8
        // is refused. The negation below therefore can't overflow either; the lowest int64_t value
        // is refused as the price.
        if (magnitude > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}


}  // namespace

void AfcInfoToStat(char** info, struct stat& st) {
    std::memset(&st, 0, sizeof st);
    if (!info) return;
    // The value is looked at after its key proved non-null, so the loop doesn't read past the end
    // mark of a list with an odd count.
    for (size_t i = 0; info[i] && info[i + 1]; i += 2) {
        const char* key = info[i];
        const char* value = info[i + 1];
        int64_t number = 0;
        if (std::strcmp(key, "st_ifmt") == 0) {
            st.st_mode = std::strcmp(value, "S_IFDIR") == 0 ? 0x4000 : 0;
        } else if (std::strcmp(key, "st_size") == 0) {
            // A negative size would turn into a huge count in every caller.
            st.st_size = ParseDecimal(value, number) && number >= 0 ? off_t(number) : 0;
        } else if (std::strcmp(key, "st_mtime") == 0) {
            // Whole seconds are kept: 1700000000999999999 becomes 1700000000.
            st.st_mtime = ParseDecimal(value, number) ? time_t(number / 1000000000) : 0;
        }
    }
}

std::vector<std::string> AfcDirectoryNames(char** list) {
    std::vector<std::string> names;
    if (!list) return names;
    // A second "." or ".." is skipped, while other repeated names are kept as the device sent
    // them.
    bool dot = false, dotDot = false;
    for (size_t i = 0; list[i]; ++i) {
        const std::string name = list[i];
        if (name == ".") {
            if (!dot) names.push_back(name);
            dot = true;
        } else if (name == "..") {
            if (!dotDot) names.push_back(name);
            dotDot = true;
        } else if (!name.empty() && name.find('/') == std::string::npos && compact::IsUtf8(name)) {
            names.push_back(name);
        }
    }
    return names;
}

bool IsSafeDeviceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    return compact::IsUtf8(name);
}

bool IsSafeDeviceName(const wxString& name) {
    // The length goes along with the bytes, so a NUL inside the name reaches the check instead of
    // cutting the name short before it.
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return IsSafeDeviceName(std::string(utf8.data(), utf8.length()));
}

wxString LocalNameOfDeviceName(const wxString& name) {
    wxString local;
    local.reserve(name.length());
    for (const wxUniChar c : name) local += IsNameControlCharacter(c) ? wxUniChar('_') : c;
    return platform::FitFileName(local);
}

std::string DeviceChildPath(const std::string& folder, const std::string& name) {
    // An empty folder gets the slash as well: "" and "a" give "/a", the same as "/" and "a".
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::vector<std::string> DeviceAncestorPaths(const std::string& path) {
    std::vector<std::string> ancestors;
    // Starting at 1 passes over the root's slash, and the look back at the character before skips
    // doubled ones: "/a//b" gives just "/a".
    for (size_t p = 1; p < path.size(); ++p)
        if (path[p] == '/' && path[p - 1] != '/') ancestors.push_back(path.substr(0, p));
    return ancestors;
}

std::string DeviceTemporaryName(const std::string& target, uint32_t tag) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", tag);
    // The name is shortened to leave room for the leading dot and the 13 bytes of the suffix, so
    // the temporary name still fits where a target of full length does. "/a/b.txt" with tag 0x1f
    // gives "/a/.b.txt.0000001f.tmp".
    return folder + "." + platform::FitFileNameBytes(name, platform::kMaxFileNameBytes - 1 - std::strlen(suffix)) +
           suffix;
}

bool HouseArrestRefusal(plist_t result, std::string& error) {
    if (!result || plist_get_node_type(result) != PLIST_DICT || PlistHoldsNul(result)) {
        error = "ERROR: \n";
        return true;
    }
    plist_t entry = plist_dict_get_item(result, "Error");
    if (!entry) return false;
    // The 16 bytes held back cover the 8 added here: seven of "ERROR: " and the line feed.
    error = "ERROR: " + CutUtf8(PlistStringValue(entry), DeviceErrorCapacity - 16) + "\n";
    return true;
}

uint64_t FileProducerBufferSize(uint64_t sizeMB) {
    // The limit joins the formula without a jump: 50 gives 51 / 2 = 25 MiB, the same as the fixed
    // size above it. A 7 MiB source gets 4 MiB, and an empty one still gets 1.
    if (sizeMB > 50) return 0x1900000;
    return std::max<uint64_t>(1, (sizeMB + 1) / 2) * MiB;
}

uint64_t FuseProducerBufferSize(uint64_t sizeMB) {
    // Same formula with a lower ceiling: 40 gives 20 MiB, which is also the fixed size.
    if (sizeMB > 40) return 0x1400000;
    return std::max<uint64_t>(1, (sizeMB + 1) / 2) * MiB;
}

wxString CopyProgressText(const wxString& prefix, uint64_t done, uint64_t total, uint64_t bytesPerSecond) {
    return prefix + FormatSize(done) + "\t/ " + FormatSize(total) + ",   " + FormatSize(bytesPerSecond) + "/s";
}

int CopyProgressPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    // A file that grew while it was copied may take the count past the total; a dialog's range
    // ends at 100.
    const unsigned __int128 percent = (unsigned __int128)done * 100 / total;
    // The product is taken in 128 bits because done * 100 would leave 64 bits at about 184
    // petabytes. Truncation keeps 100 for a finished copy: 299 of 300 gives 99.
    return percent > 100 ? 100 : int(percent);
}
