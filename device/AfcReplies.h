#pragma once
// Readers of what a device's file service (AFC, house_arrest) answers, and the path and copy
// arithmetic around them. The library hands AFC answers over as null-terminated lists of texts
// split at NUL bytes; their content is outside input: numbers may be damaged, names may hold "/"
// or not be UTF-8, a container request may be refused in any shape. Nothing here talks to a
// device, so all of it is fuzzed.

#include <plist/plist.h>
#include <wx/string.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

// Fills st (zeroed first) from an information list (key, value, key, value ..., null-terminated):
// st_mode 0x4000 for "st_ifmt" "S_IFDIR" and 0 for any other type; st_size from "st_size" in
// bytes; st_mtime from "st_mtime" in nanoseconds. A number that is not plain decimal leaves its
// member 0; a key without a value ends the list.
void AfcInfoToStat(char** info, struct stat& st);

// The usable names of a folder listing, in the device's order: "." and ".." once each; names
// that are empty, hold "/" or are not valid UTF-8 are left out (they can't be addressed, and a
// "/" would reach outside the folder).
std::vector<std::string> AfcDirectoryNames(char** list);

// A device name that may become a path's last part, on the device or (through
// MakeValidFileName) on this computer: not empty, not "." or "..", without "/" or NUL, UTF-8.
bool IsSafeDeviceName(const std::string& name);
bool IsSafeDeviceName(const wxString& name);

// The name a device file or folder (a safe one) gets on this computer: control characters, which
// the device allows in names (IsNameControlCharacter: bidirectional ones too), as "_", the way
// MakeValidFileName replaces what a name may not hold.
wxString LocalNameOfDeviceName(const wxString& name);

// folder + "/" + name, without doubling the "/" of the root or of a folder ending in one.
std::string DeviceChildPath(const std::string& folder, const std::string& name);

// Every ancestor of a path, shortest first: "/a/b/c.txt" gives "/a" and "/a/b"; "/" alone none.
std::vector<std::string> DeviceAncestorPaths(const std::string& path);

// The name beside target that a copy writes before it renames it over target:
// "<folder>/.<name>.<tag in hex>.tmp".
std::string DeviceTemporaryName(const std::string& target, uint32_t tag);

// house_arrest's answer to a vend request: true when it is a refusal, with error set to
// "ERROR: <its Error text>\n". An answer that is not a dictionary, or holds a NUL byte in a text
// (libplist aborts on reading those), is a refusal too.
bool HouseArrestRefusal(plist_t result, std::string& error);

// The chunk size of a copy's producer from the source's size in whole MiB.
constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t FuseTransferBufferSize = 0x1900000;  // 25 MiB
uint64_t FileProducerBufferSize(uint64_t sizeMB);        // 25 MiB above 50, else max(1, (n+1)/2) MiB
uint64_t FuseProducerBufferSize(uint64_t sizeMB);        // 20 MiB above 40, else the same

// The progress of a batch: "<prefix><done>\t/ <total>,   <speed>/s" with the sizes as
// FormatSize writes them, and the percentage done (truncated; 0 for a total of 0).
wxString CopyProgressText(const wxString& prefix, uint64_t done, uint64_t total, uint64_t bytesPerSecond);
int CopyProgressPercent(uint64_t done, uint64_t total);
