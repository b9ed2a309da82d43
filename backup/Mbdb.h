#pragma once
// The file index of an indexed backup: Manifest.mbdb with Manifest.mbdx (iOS 4 to 9), or the
// Files table of Manifest.db (iOS 10 and later) read into the same records.

#include "backup/CompactText.h"

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MbdbReader;
namespace platform {
class AtomicFile;
}
namespace sqlite {
class Connection;
}
namespace ui {
class ProgressReporter;
}

// How many records or entries a long step of a load (the index read, the entries made from it,
// the file index, the sort) handles between two looks at the loading dialog's Cancel.
constexpr size_t kStopCheckInterval = size_t(1) << 16;

// How long one load of a backup's Manifest.db may read, and how often it pulses the loading
// dialog (where a Cancel stops it): a crafted index must not hold the program, or the other
// backups, for long. A row whose "file" archive or whose texts are longer than any a device
// writes (an MBFile record takes a few kilobytes, a path on the device at most one) is left out.
struct ManifestDbLimits {
    std::chrono::milliseconds timeLimit{120000};
    std::chrono::milliseconds pulseInterval{100};
    size_t fileRecordBytes = 256 * 1024;
    size_t rowTextBytes = 4096;
};
// A test seam; returns the limits it replaces.
ManifestDbLimits SetManifestDbLimits(const ManifestDbLimits& limits);

// Opens a Manifest.db (a backup's, or a private copy of one) on db with Connection::OpenIndex:
// nothing in its schema runs, every statement is bounded. Throws sqlite::Error when SQLite
// refuses; false (db closed) when it has a Files that is not a plain table with the columns the
// program uses.
bool OpenManifestDatabase(sqlite::Connection& db, const wxString& path, int flags);

// One extended attribute of an mbdb record; name and value kept as stored, without a NUL.
class CMbdbProperty {
public:
    CMbdbProperty() = default;
    virtual ~CMbdbProperty();
    CMbdbProperty(const CMbdbProperty&) = default;
    CMbdbProperty& operator=(const CMbdbProperty&) = default;

    // A heap copy (offered; nothing calls it).
    CMbdbProperty* Clone() const;

    uint16_t m_nameLength = 0;
    std::string m_name;
    uint16_t m_valueLength = 0;
    std::string m_value;
};

// One stored file, folder or link of the index. Its texts and byte fields are read and set only
// through the accessors (a backup holds hundreds of thousands of records, kept compact); a view
// returned by RawPath(), RawLink(), Digest() or Key() lasts until the record next changes.
class CMbdbFileInfo {
public:
    CMbdbFileInfo();
    virtual ~CMbdbFileInfo();
    CMbdbFileInfo(const CMbdbFileInfo& other);
    CMbdbFileInfo& operator=(const CMbdbFileInfo& other);
    CMbdbFileInfo(CMbdbFileInfo&&) noexcept;
    CMbdbFileInfo& operator=(CMbdbFileInfo&&) noexcept;

    // A heap copy owning copies of every buffer and property; the caller owns it.
    CMbdbFileInfo* Clone() const;

    // Setters of the Manifest.db archive keys; the values arrive at 64 bits.
    void SetBirth(int64_t value);             // birth time, low 32 bits
    void SetGroupId(int64_t value);           // group id, low 32 bits
    void SetInodeNumber(int64_t value);       // inode, all 64 bits
    void SetLastModified(int64_t value);      // modification time, low 32 bits
    void SetLastStatusChange(int64_t value);  // status-change time, low 32 bits
    void SetMode(int64_t value);              // mode, low 16 bits
    void SetProtectionClass(int64_t value);   // protection class, low 8 bits
    void SetUserId(int64_t value);            // user id, low 32 bits

    // The size in bytes this record takes in Manifest.mbdb.
    uint64_t EncodedSize() const;

    // Decoded from UTF-8 (Latin-1 when the bytes aren't UTF-8; m_domainLatin1 then says so).
    const wxString& Domain() const { return m_domain.Text(); }
    void SetDomain(const wxString& domain) { m_domain = compact::Domain(domain); }
    const compact::Domain& SharedDomain() const { return m_domain; }
    void SetDomain(compact::Domain domain) { m_domain = std::move(domain); }
    // The path bytes as stored (UTF-8 as a rule), their count, and their text.
    std::string_view RawPath() const { return m_rawPath.View(); }
    uint16_t PathLength() const;
    wxString RelativePath() const { return compact::DecodeStored(m_rawPath.View()); }
    // The path as text; the raw bytes become its UTF-8.
    void SetRelativePath(const wxString& path);
    // The path as stored bytes; the text is their UTF-8 reading (Latin-1 when they aren't UTF-8).
    void SetRawPath(std::string_view bytes);
    // The stored bytes, to share, and whether they are UTF-8 (so that the text gives them back).
    const compact::SharedText& SharedRawPath() const { return m_rawPath; }
    bool RawPathIsUtf8() const { return m_rawPathUtf8; }
    // BackupFileId; "xx/" + the 40 digits in the Manifest.db layout.
    wxString FileId() const;
    void SetFileId(const wxString& fileId);
    // The same as bytes, when the ID has one of the two forms (compact::IdForm).
    const unsigned char* FileIdBytes() const { return m_id; }
    compact::IdForm FileIdForm() const { return m_idForm; }
    void SetFileIdBytes(const unsigned char bytes[20], compact::IdForm form);
    // Link target: length (0xFFFF: none), bytes as stored, and text (decoded when at most 2047
    // bytes). In Manifest.db the text is the row's fileID and the length 0.
    uint16_t LinkLength() const { return m_linkLength; }
    std::string_view RawLink() const;
    wxString LinkTarget() const;
    // Sets length and bytes, and the text from the bytes.
    void SetLink(uint16_t length, std::string_view bytes);
    void SetLinkTarget(const wxString& text);
    // The same from UTF-8 bytes (a Manifest.db row's fileID: the record's own ID as a rule).
    void SetLinkTargetUtf8(std::string_view utf8);
    // Digest: length (0xFFFF: none) and at most 128 bytes.
    uint16_t DigestLength() const { return m_digestLength; }
    std::string_view Digest() const;
    void SetDigest(uint16_t length, std::string_view bytes);
    // The wrapped file key of an encrypted backup: length (0xFFFF: none, 0: empty) and bytes.
    uint16_t KeyLength() const { return m_keyLength; }
    std::string_view Key() const { return m_key.View(); }
    void SetKey(uint16_t length, std::string_view bytes) {
        m_keyLength = length;
        m_key = compact::SharedText(bytes);
    }
    // The extended attributes, in stored order.
    const std::vector<CMbdbProperty>& Properties() const;
    void SetProperties(std::vector<CMbdbProperty> properties);

    uint16_t m_mode = 0;        // 0x4000 folder, 0x8000 file, 0xA000 link in the top four bits
    uint32_t m_groupId = 0;
    uint32_t m_userId = 0;
    uint32_t m_modifiedTime = 0;
    uint32_t m_statusChangeTime = 0;
    uint32_t m_birthTime = 0;
    uint64_t m_size = 0;
    uint8_t m_protectionClass = 0;
    uint8_t m_propertyCount = 0;   // as stored; the writer counts the properties it writes
    uint64_t m_inode = 0;
    int64_t m_digestPosition = 0;  // file position of the first digest byte in Manifest.mbdb
    int64_t m_sizePosition = 0;    // of the size field
    int64_t m_timesPosition = 0;   // of the modification time
    bool m_new = false;            // added by the import in progress
    // The domain isn't one the program knows: kept and written back, never shown.
    bool m_unknownDomain = false;
    // The domain bytes weren't UTF-8 and were widened one byte per character; written back so.
    bool m_domainLatin1 = false;

private:
    // What few records have: a link, a long digest, extended attributes, a text kept aside.
    struct Rare {
        std::string link;
        std::string digest;             // a digest longer than the one held inline
        std::vector<CMbdbProperty> properties;
        wxString linkTarget;            // when it isn't the link's reading or the file ID
        wxString fileIdText;            // an ID of neither form
    };
    Rare& RareFields();

    enum class LinkText : uint8_t { FromLink, Own, FileId };
    static constexpr uint8_t kDigestAside = 0xFF;

    compact::Domain m_domain;
    compact::SharedText m_rawPath;
    compact::SharedText m_key;
    std::unique_ptr<Rare> m_rare;
    unsigned char m_id[20] = {};
    unsigned char m_digest[20] = {};
    uint16_t m_linkLength = 0xFFFF;
    uint16_t m_digestLength = 0xFFFF;
    uint16_t m_keyLength = 0xFFFF;
    compact::IdForm m_idForm = compact::IdForm::None;
    uint8_t m_digestHeld = 0;           // digest bytes held inline, or kDigestAside
    LinkText m_linkText = LinkText::FromLink;
    bool m_rawPathUtf8 = true;
};

// One entry of Manifest.mbdx.
class CMbdxFileInfo {
public:
    CMbdxFileInfo() = default;
    virtual ~CMbdxFileInfo();
    CMbdxFileInfo(const CMbdxFileInfo&) = default;
    CMbdxFileInfo& operator=(const CMbdxFileInfo&) = default;

    // A heap copy; the caller owns it.
    CMbdxFileInfo* Clone() const;

    // The 40 lower-case hex digits of m_rawId.
    wxString FileId() const;

    unsigned char m_rawId[20] = {};
    uint32_t m_offset = 0;       // record position in Manifest.mbdb after its 6-byte header
    uint16_t m_mode = 0;
    bool m_new = false;          // added by the import in progress
};

// Manifest.mbdx in memory.
class CMbdx {
public:
    CMbdx() = default;
    virtual ~CMbdx();
    CMbdx(const CMbdx& other);
    CMbdx& operator=(const CMbdx& other);

    // Reads folder/Manifest.mbdx (or manifest.mbdx); false without a message when there is none.
    bool Load(const wxString& folder);
    // Deletes the entries added by an import, keeping the order of the others.
    void RemoveNewEntries();
    // Clears the new flag of every entry.
    void ClearNewFlags();
    // The entry with this file ID (40 hex digits, or its 20 bytes), or null; a hash look-up.
    const CMbdxFileInfo* FindEntry(const wxString& fileId) const;
    const CMbdxFileInfo* FindEntry(const unsigned char id[20]) const;

    wxString m_path;
    char m_magic[5] = {};
    uint16_t m_version = 0;
    uint32_t m_count = 0;
    std::vector<std::unique_ptr<CMbdxFileInfo>> m_entries;

private:
    // File ID to position, built when needed and again when the entries have changed.
    mutable std::unordered_map<std::string_view, size_t> m_byId;  // keys are the entries' own bytes
    mutable size_t m_byIdCount = 0;
};

// The whole index of one backup, in either layout.
class CMbdb {
public:
    CMbdb() = default;
    virtual ~CMbdb();
    CMbdb(const CMbdb& other);
    CMbdb& operator=(const CMbdb& other);

    // Loads folder's Manifest.mbdb (with Manifest.mbdx), else its Manifest.db; reason in errorText.
    // A Manifest.mbdb that holds no record, ends inside one, or ends before a stored file that
    // Manifest.mbdx places in it is refused ("Can't read MBDB file." with the position).
    // progress, when given, is pulsed while Manifest.db is read; its Cancel stops the load.
    bool Load(const wxString& folder, wxString& errorText, ui::ProgressReporter* progress = nullptr);
    // Reads the Files table of folder's Manifest.db, opened read-only; reason in errorText. A
    // database whose Files is not a plain table of the expected columns is refused as damaged.
    bool LoadManifestDb(const wxString& folder, wxString& errorText, ui::ProgressReporter* progress = nullptr);
    // Writes Manifest.mbdb (and Manifest.mbdx when it was loaded) with the records of the keys
    // ("domain:relativePath") into folder.
    bool Write(const wxString& folder, const std::vector<wxString>& keys);
    // The owner of the nearest listed folder of "domain/relativePath"; 501 and 501 when none.
    void FindOwnerIds(const wxString& path, uint32_t& groupId, uint32_t& userId) const;
    // Clears the new flags of records and mbdx entries and the index-files-rewritten flag.
    void ClearNewFlags();
    // Checks every stored file against its 20-byte digest; false after any message.
    bool VerifyDigests();
    // Removes the records of the keys ("domain:relativePath"); unmatched keys stay in the list.
    bool DeleteRecords(std::vector<wxString>& keys);
    // Brings record index up to date after its stored file was rewritten.
    bool UpdateRecord(uint64_t index, uint32_t modifiedTime);
    // Writes the records an import added.
    bool InsertNewRecords();
    // Drops the records an import added and puts the index files back.
    void RollbackNewRecords();

    wxString m_mbdxPath;        // Manifest.mbdx path once Manifest.mbdb is loaded
    wxString m_mbdbPath;        // the loaded Manifest.mbdb, or the Manifest.db the reader found
    char m_magic[5] = {};
    uint16_t m_version = 0;
    std::vector<std::unique_ptr<CMbdbFileInfo>> m_records;
    wxString m_folder;          // the backup folder, ending with a separator
    CMbdx m_mbdx;
    bool m_mbdxLoaded = false;
    bool m_indexFilesRewritten = false;
    bool m_fromManifestDb = false;
    // Records kept although their domain is unknown (they get no entry).
    uint64_t m_unknownDomainCount = 0;

    // Opens the Manifest.db this index was loaded from, read-write and never creating it; false
    // (db closed) when the index isn't from a database or the file is gone or won't open.
    bool OpenManifestDbForEdit(sqlite::Connection& db) const;

    // Writes the records that include accepts to mbdbPath, and their index to mbdxPath unless
    // it is empty, each through a temporary file renamed over the old one. With updatePositions
    // the records learn where their digest, size and times now lie.
    bool WriteIndexFiles(const wxString& mbdbPath, const wxString& mbdxPath,
                         const std::function<bool(const CMbdbFileInfo&)>& include, bool updatePositions);

    // Where a written record's digest, size field and modification time lie in the new file.
    struct RecordPositions {
        int64_t digest = 0, size = 0, times = 0;
    };
    // The one writer of both index files: the header and the records that include (by position)
    // accepts into mbdb, and their Manifest.mbdx (header, count, one entry per listed record
    // with its offset after the mbdb header) into mbdx unless it is null. positions, when given,
    // receives each written record's positions by record index. False when a write failed.
    bool WriteIndexRecords(platform::AtomicFile& mbdb, platform::AtomicFile* mbdx,
                           const std::function<bool(size_t)>& include,
                           std::vector<RecordPositions>* positions) const;
    // The records that include accepts learn their positions in the files just written.
    void TakePositions(const std::vector<RecordPositions>& positions, const std::function<bool(size_t)>& include);

private:
    enum class RecordRead { Added, Complete, Failed };
    // FindOwnerIds' map from "domain/relativePath" to the first record of size 0 there.
    mutable std::unordered_map<wxString, size_t> m_ownerIndex;
    mutable size_t m_ownerScanned = 0;
    RecordRead ReadRecord(MbdbReader& reader, CMbdbFileInfo& record, wxString& errorText) const;
    // The stored names of the records from first whose domains are UTF-8 (ReadRecord leaves them).
    void NameRecords(size_t first);
};

// One record in the Manifest.mbdb format, starting at file position start; the positions of its
// digest bytes, size field and modification time come back through the pointers (may be null).
std::string EncodeMbdbRecord(const CMbdbFileInfo& record, int64_t start, int64_t* digestPosition,
                             int64_t* sizePosition, int64_t* timesPosition);

// The folder with "/" appended unless it already ends in "/" or "\".
wxString WithTrailingSeparator(const wxString& folder);
// The folder without its trailing "/" and "\" characters (a lone "/" stays).
wxString WithoutTrailingSeparators(wxString folder);
