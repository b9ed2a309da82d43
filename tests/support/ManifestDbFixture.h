#pragma once
// Builds Manifest.db as iOS 10 and later write it: the Files and Properties tables with their
// indexes, each row's file column a binary NSKeyedArchiver archive of one MBFile object laid out
// the way a device lays it out (made here with libplist, independently of the program's writer).

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The attributes of one MBFile archive. Optional objects are referred to through UIDs, as a
// device does.
struct MBFileSpec {
    std::string relativePath;
    uint16_t mode = 0x81A4;
    uint64_t inode = 12345;
    uint32_t userId = 501;
    uint32_t groupId = 501;
    uint32_t modifiedTime = 1500000000;
    uint32_t statusChangeTime = 1500000001;
    uint32_t birthTime = 1500000002;
    uint64_t size = 0;
    std::optional<int64_t> protectionClass = 3;     // nullopt: no ProtectionClass key
    std::optional<std::string> digest;               // "Digest" → a data object
    std::optional<std::string> extendedAttributes;   // "ExtendedAttributes" → a data object
    std::optional<std::string> target;               // "Target" → a string (links)
    std::optional<std::string> encryptionKey;        // "EncryptionKey" → {NS.data}
    bool flagsKey = true;                            // devices write "Flags" 0
};

// The archive in binary form.
std::string BuildMBFileArchive(const MBFileSpec& spec);
// The same archive as XML text (for tests that want to hand-edit an archive).
std::string BuildMBFileArchiveXml(const MBFileSpec& spec);

struct ManifestDbRow {
    std::string domain;
    std::string relativePath;
    std::optional<std::string> fileId;  // default: SHA-1 of "domain-relativePath"
    int flags = 1;                      // 1 file, 2 folder, 4 link
    std::string file;                   // the archive (any bytes for damaged rows)
    bool nullPath = false;              // store NULL as relativePath
};

class ManifestDbBuilder {
public:
    // A row with an archive built from spec (its relativePath comes from spec as well).
    ManifestDbBuilder& Add(const std::string& domain, const MBFileSpec& spec);
    ManifestDbBuilder& AddFile(const std::string& domain, const std::string& path, uint64_t size);
    ManifestDbBuilder& AddFolder(const std::string& domain, const std::string& path);
    ManifestDbBuilder& AddRow(const ManifestDbRow& row);

    // Creates the database at path (replacing a file there). False on any SQLite error.
    bool Write(const wxString& path) const;

    const std::vector<ManifestDbRow>& Rows() const { return m_rows; }

private:
    std::vector<ManifestDbRow> m_rows;
};

}  // namespace testing_support
