#pragma once
// The file trees of a simulated device, read and written from a test through the simulator's
// control socket (its AFC roots: "media", "crashreports", "container:<bundle id>"; see
// docs/device-simulator.md). What the program wrote over AFC is checked here byte for byte.

#include "tests/support/DeviceSimulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SimulatedFile {
    bool exists = false;
    std::string type;                // "file", "dir" or "link"
    uint64_t size = 0;
    std::string sha256;              // of a file's bytes, in hex
    std::string data;                // a file's bytes (when asked for)
    std::vector<std::string> names;  // a folder's entries
};

// The entry at path of a root of the device udid.
SimulatedFile ReadSimulatedFile(DeviceSimulator& simulator, const std::string& udid, const std::string& root,
                                const std::string& path, bool withData = true);
// Puts an entry there, its folders made as needed: entryJson as in a script's "afc" trees
// ("\"text\"", "{\"size\": 100}", "{\"dir\": true}", "{\"link\": \"/a\"}").
bool WriteSimulatedFile(DeviceSimulator& simulator, const std::string& udid, const std::string& root,
                        const std::string& path, const std::string& entryJson);
// Every path of a root, folders before their contents.
std::vector<std::string> ListSimulatedFiles(DeviceSimulator& simulator, const std::string& udid,
                                            const std::string& root);
// How many files the device holds open for the host.
size_t OpenSimulatedHandles(DeviceSimulator& simulator, const std::string& udid);

// One item a simulated device backs up (its own content, as its backups hold it).
struct BackedUpItem {
    std::string domain;
    std::string path;
    std::string type;    // "file", "dir" or "link"
    std::string fileId;  // SHA-1 of "domain-path"
    uint64_t size = 0;
    std::string sha256;  // a file's bytes, in hex
    std::string target;  // a link's
    uint64_t protectionClass = 0;
};
// Everything the device udid would back up now.
std::vector<BackedUpItem> SimulatedBackupContent(DeviceSimulator& simulator, const std::string& udid);
// A file of the device's backup content changes (entryJson as in a script; "null" removes it).
bool ChangeSimulatedBackupFile(DeviceSimulator& simulator, const std::string& udid, const std::string& domain,
                               const std::string& path, const std::string& entryJson);

// The SHA-256 of bytes in hex, as the simulator reports it.
std::string Sha256Hex(const std::string& bytes);

}  // namespace testing_support
