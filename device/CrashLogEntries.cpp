#include "device/CrashLogEntries.h"

#include "backup/TextHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A decimal byte count as the device writes it; false for anything else.
bool ReadSize(const char* text, uint64_t& size) {
    if (!text || !*text) return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || !end || *end) return false;
    size = value;
    return true;
}

}  // namespace

std::string CrashLogLocalName(const std::string& name) {
    std::string local = name;
    for (char& c : local)
        if (c == ':') c = '-';
    const size_t dot = local.rfind('.');
    if (dot != std::string::npos && local.compare(dot, 7, ".synced") == 0) local.erase(dot);
    // After the cut "...synced" is ".."; such a name is no entry of the folder.
    if (local.empty() || local == "." || local == ".." || local.find('/') != std::string::npos) return std::string();
    const wxString valid = MakeValidFileName(Utf8WithReplacements(local.data(), local.size()));
    const wxScopedCharBuffer bytes = valid.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

CrashLogEntryInfo ReadCrashLogEntryInfo(char** info) {
    CrashLogEntryInfo entry;
    if (!info) return entry;
    for (size_t i = 0; info[i] && info[i + 1]; i += 2) {
        const char* key = info[i];
        const char* value = info[i + 1];
        if (std::strcmp(key, "st_size") == 0) {
            // The last one counts; one that can't be read leaves no size.
            entry.sized = ReadSize(value, entry.size);
            if (!entry.sized) entry.size = 0;
        } else if (std::strcmp(key, "st_ifmt") == 0)
            entry.type = value;
        else if (std::strcmp(key, "LinkTarget") == 0)
            entry.link = true;
    }
    return entry;
}
