#pragma once
// Writes Manifest.mbdb and Manifest.mbdx byte by byte, as iOS 4 to 9 devices lay them out, so
// that tests (and sample backups) read what a device would have written. Tests that need damaged
// files take Bytes() and cut or patch it.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One record; a field left as nullopt is written as "none" (length 0xFFFF).
struct MbdbRecordSpec {
    std::string domain = "HomeDomain";
    std::string path;  // UTF-8
    std::optional<std::string> link;
    std::optional<std::string> digest;
    std::optional<std::string> key;
    uint16_t mode = 0x81A4;
    uint64_t inode = 1;
    uint32_t userId = 501;
    uint32_t groupId = 501;
    uint32_t modifiedTime = 1400000000;
    uint32_t statusChangeTime = 1400000001;
    uint32_t birthTime = 1400000002;
    uint64_t size = 0;
    uint8_t protectionClass = 4;
    std::vector<std::pair<std::string, std::string>> properties;

    // Convenience forms of the common kinds.
    static MbdbRecordSpec File(const std::string& domain, const std::string& path, uint64_t size);
    static MbdbRecordSpec Folder(const std::string& domain, const std::string& path);
};

// Big-endian appends, for hand-made damaged files.
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
void AppendU64(std::string& out, uint64_t value);

// The bytes of one record.
std::string EncodeRecord(const MbdbRecordSpec& record);
// The 20 raw bytes of a record's stored name (SHA-1 of "domain-path").
std::string RawFileId(const std::string& domain, const std::string& path);
// The same as 40 lower-case hex digits.
std::string HexFileId(const std::string& domain, const std::string& path);

class MbdbBuilder {
public:
    MbdbBuilder& Add(const MbdbRecordSpec& record);

    // Manifest.mbdb: "mbdb", 05 00, the records.
    std::string Bytes() const;
    // Manifest.mbdx: "mbdx", 02 00, the count, one entry per record whose mode isn't a folder
    // (devices index the stored files only), with each record's offset after the mbdb header.
    std::string MbdxBytes() const;
    // Offsets of the records after the 6-byte mbdb header.
    std::vector<uint32_t> Offsets() const;

    // Writes Manifest.mbdb (and Manifest.mbdx when withMbdx) into folder.
    bool WriteTo(const wxString& folder, bool withMbdx = true) const;

    const std::vector<MbdbRecordSpec>& Records() const { return m_records; }

private:
    std::vector<MbdbRecordSpec> m_records;
};

// Writes a stored file's content under its name in folder: "id" for Manifest.mbdb backups,
// "xx/id" (created as needed) when twoDigitFolder, as in Manifest.db backups. The full path.
wxString WriteStoredFile(const wxString& folder, const std::string& domain, const std::string& path,
                         const std::string& content, bool twoDigitFolder);

}  // namespace testing_support
