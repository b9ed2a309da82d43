#pragma once
// What the crash-log copier reads from the device's answers, free of the device library: the
// local name of an entry and the fields of its file information. Fuzzed.

#include <cstdint>
#include <string>

// The local name of a device entry: ":" becomes "-", a name whose last "." begins ".synced" is
// cut there, then the characters a file name can't hold become "_". Empty when the cut name is
// no name of an entry in the folder ("", "." or "..": "...synced" would be the folder above).
std::string CrashLogLocalName(const std::string& name);

// The fields of an AFC file-information list (key, value, ..., null-terminated) the copier uses.
struct CrashLogEntryInfo {
    std::string type;    // "st_ifmt": "S_IFREG", "S_IFDIR" ...
    uint64_t size = 0;   // "st_size", when sized
    bool sized = false;  // a plain decimal size was given
    bool link = false;   // "LinkTarget" was given
};
CrashLogEntryInfo ReadCrashLogEntryInfo(char** info);
