#pragma once
// What a restore may send of the restored backup, as its index describes it: each stored file's
// domain, path and size by its file ID. A file that differs from the index (a backup a tool left
// half-done, a file cut short) must not reach the device. A partial restore's lists lie in a
// folder of their own, whose reduced index names only the chosen files, while the stored files
// are read from the backup itself: a device asking for any other file of it is refused it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct EngineRun;

class RestoreIndex {
public:
    struct File {
        std::string domain;
        std::string path;
        uint64_t size = 0;
        bool encrypted = false;  // stored encrypted: its stored size is the padded one
    };

    // Reads folder's Manifest.mbdb or Manifest.db (regular files only); false with the reason
    // when neither can be read (an encrypted Manifest.db among them).
    bool Load(const std::string& folder, std::string& reason);
    // Enters a file under its 20-byte ID.
    void Add(const std::string& id, File file);
    // Every file a Load reads from a Manifest.db, which keeps no keys, is taken as stored
    // encrypted (the index of an encrypted backup of iOS 10.0 or 10.1).
    void SetAllEncrypted(bool all) { m_allEncrypted = all; }
    // The files by the 20 bytes of their IDs.
    const std::unordered_map<std::string, File>& Files() const { return m_files; }
    // The file stored under the name (40 hex digits, or "xx/" and them), or null.
    const File* Find(const std::string& storedName) const;
    // Whether a download path, split into its elements ("<identifier>/ab/<id>" or
    // "<identifier>/<id>"), names one of the files.
    bool Holds(const std::vector<std::string>& elements) const;

private:
    std::unordered_map<std::string, File> m_files;  // by the 20 bytes of the ID
    bool m_allEncrypted = false;
};

// Reads the index of a restore's backup folder into run.restoreIndex. An index that can't be read
// ends the run (false, the text in EngineErrorText), except for a whole restore of an encrypted
// backup (run.backupEncrypted), whose index is encrypted itself: it goes on without one.
bool mb2_load_restore_index(EngineRun& run);

// Checks, before anything is asked of the device, every stored file the restore may send, as far
// as it can be known: with an index, each file it names (plain: its size; encrypted: exactly the
// padded size of it); without one, every stored file in the folders of two digits (a regular
// file, never a link, of whole AES blocks and more than none). false stops the run with the
// file's domain and path (its stored name without an index) in EngineErrorText.
bool mb2_check_restore_files(EngineRun& run);

// Whether the local file that answers devicePath in a restore may be sent: true when the path
// names no file the run knows of, or the file is still as mb2_check_restore_files found it.
// Otherwise the run is stopped as there, and errnum says why. empty is set when the index's file
// is an empty one the folder doesn't hold: it is sent as such.
bool mb2_restore_file_allowed(EngineRun& run, const std::string& devicePath, const std::string& local, int& errnum,
                              bool& empty);
