#pragma once
// What a restore may send of the restored backup, as its index describes it: each stored file's
// domain, path and size by its stored name. A file that differs from the index (a backup a tool
// left half-done, a file cut short) must not reach the device.
#include <cstdint>
#include <string>
#include <unordered_map>

struct EngineRun;

class RestoreIndex {
public:
    struct File {
        std::string domain;
        std::string path;
        uint64_t size = 0;
        bool encrypted = false;  // stored encrypted: its stored size is the padded one
    };

    // Reads folder's Manifest.mbdb or Manifest.db; false when neither can be read (an encrypted
    // Manifest.db among them), and nothing is then checked.
    bool Load(const std::string& folder);
    // The file stored under the name (40 hex digits), or null.
    const File* Find(const std::string& storedName) const;

private:
    std::unordered_map<std::string, File> m_files;
};

// Whether the local file that answers devicePath in a restore may be sent: true when the run has
// no index, the path names no indexed file, or the file matches its index. Otherwise the run is
// stopped with the file's domain and path in EngineErrorText, and errnum says why. empty is set
// when the index's file is an empty one the folder doesn't hold: it is sent as such.
bool mb2_restore_file_allowed(EngineRun& run, const std::string& devicePath, const std::string& local, int& errnum,
                              bool& empty);
