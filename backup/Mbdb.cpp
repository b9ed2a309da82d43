/*
 * Reads, holds and writes the index of a device backup, Manifest.mbdb with its companion
 * Manifest.mbdx, and hands over to the Manifest.db loader when there is no Manifest.mbdb. Loading
 * runs from MbdbReader through ReadRecord into a list of records, after which NameRecords hashes
 * domain and path into the names of the stored files. Writing goes the other way: EncodeMbdbRecord
 * turns a record into bytes, WriteIndexRecords fills temporary files, and these replace the old
 * ones on commit. Records remember where their digest, size and times lie in the file, so
 * TakePositions has to follow a rewrite of the loaded index. The lookup maps for entries and
 * owners are caches that are built on use and dropped or rebuilt when the lists change.
 */
#include "backup/Mbdb.h"

#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/StoredFiles.h"
#include "backup/TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/Processes.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Length that marks a field as absent. A length of 0 is different: the field is there but empty,
// and both forms survive reading and writing.
constexpr uint16_t kNone = 0xFFFF;
// Upper limits that ReadRecord tests before it reads a field's bytes; a length equal to the limit
// still passes. Going over one ends the load with an error instead of a large read from a damaged
// file.
constexpr uint16_t kMaxDomain = 2048;
constexpr uint16_t kMaxPath = 2048;
constexpr uint16_t kMaxLink = 10000;
// A link of 2048 to 10000 bytes is loaded and written back unchanged, but LinkTarget gives empty
// text for it.
constexpr uint16_t kMaxDecodedLink = 2047;
constexpr uint16_t kMaxDigest = 128;
constexpr uint16_t kMaxKey = 10000;

}  // namespace

// A buffered big-endian reader that knows where it is and whether the file has ended.
class MbdbReader {
public:
    // The reader doesn't own the file: the caller closes it, and must keep it open as long as the
    // reader is used.
    explicit MbdbReader(std::FILE* file) : m_file(file) {}

    // Counts the bytes handed out, not those read ahead into the buffer, so it is the true file
    // offset of the next field. The positions kept in the records rely on this.
    int64_t Position() const { return m_position; }
    // Has to look ahead to know the answer, so it may refill the buffer. It does so only when no
    // unread byte is left, because Fill overwrites what is there.
    bool AtEnd() {
        if (m_begin < m_end) return false;
        Fill();
        // A read error is no end of file: the record read after it fails with a message.
        return m_begin >= m_end && !std::ferror(m_file);
    }
    // Reads exactly count bytes; false (having taken what there was) when the file is shorter.
    bool Read(void* out, size_t count) {
        auto* target = static_cast<unsigned char*>(out);
        while (count > 0) {
            // A field may straddle two buffers: with 10 bytes left and 20 wanted, the loop copies
            // 10, refills, and copies the other 10.
            if (m_begin >= m_end && !Fill()) return false;
            const size_t take = std::min(count, size_t(m_end - m_begin));
            std::memcpy(target, m_begin, take);
            m_begin += take;
            m_position += int64_t(take);
            target += take;
            count -= take;
        }
        return true;
    }
    bool ReadBytes(std::string& out, size_t count) {
        // The string is sized before reading, so callers check the length against its limit first.
        // A count of 0 succeeds even at the end of the file.
        out.resize(count);
        return count == 0 || Read(&out[0], count);
    }
    template <typename T>
    bool ReadInt(T& value) {
        unsigned char bytes[sizeof(T)];
        if (!Read(bytes, sizeof(T))) return false;
        uint64_t v = 0;
        // Puts the value together from big-endian bytes whatever the machine's own order: 01 02
        // becomes (1 << 8) | 2 = 258.
        for (unsigned char b : bytes) v = (v << 8) | b;
        value = T(v);
        return true;
    }

private:
    // Replaces the whole buffer, so it may run only when everything in it is used up. False stands
    // for both the end of the file and a read error; AtEnd tells them apart with ferror.
    bool Fill() {
        const size_t got = std::fread(m_buffer, 1, sizeof(m_buffer), m_file);
        m_begin = m_buffer;
        m_end = m_buffer + got;
        return got > 0;
    }

    std::FILE* m_file;
    unsigned char m_buffer[1 << 16];
    // Both pointers start equal, which marks the buffer as empty and makes the first read call
    // Fill.
    unsigned char* m_begin = m_buffer;
    unsigned char* m_end = m_buffer;
    int64_t m_position = 0;
};

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The index files lie in the backup folder itself, and are read only as regular files there.
wxString FolderOf(const wxString& path) { return wxFileName(path).GetPath(); }

FilePtr OpenForReading(const wxString& path) {
    platform::Descriptor fd = platform::OpenFileBelow(FolderOf(path), path);
    if (!fd) return FilePtr();
    std::FILE* file = ::fdopen(fd.Get(), "rb");
    // After a successful fdopen the stream owns the descriptor, so it is released here. If fdopen
    // fails, the Descriptor still holds it and closes it. Callers look at errno after a null
    // result to choose their message.
    if (file) fd.Release();
    return FilePtr(file);
}

// Whether anything lies at path, a link too (so that it is refused, not passed over).
bool IndexFileThere(const wxString& path) {
    struct stat status;
    return platform::StatBelow(FolderOf(path), path, status);
}

// The folder's file of this name, in lower case when that exists (the name iTunes once used).
wxString PickIndexFile(const wxString& folderWithSeparator, const wxString& lowerName,
                       const wxString& name) {
    const wxString lower = folderWithSeparator + lowerName;
    if (IndexFileThere(lower)) return lower;
    return folderWithSeparator + name;
}

// High byte first, the order that ReadInt expects: version 0x0500 goes out as 05 00.
void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xFF));
}
void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

// A length-prefixed field: 0xFFFF alone for "none", else the buffer's own length and bytes.
void PutField(std::string& out, uint16_t length, std::string_view bytes) {
    if (length == kNone) {
        PutU16(out, kNone);
        return;
    }
    PutU16(out, uint16_t(bytes.size()));
    out.append(bytes);
}

// Gives the domain's bytes as the file held them. A domain that wasn't UTF-8 was read as Latin-1,
// where one byte is one character, so encoding it as Latin-1 restores the same bytes; UTF-8 would
// change them and no longer agree with the hashed file name.
std::string DomainBytes(const CMbdbFileInfo& record) {
    if (record.m_domainLatin1) {
        const wxCharBuffer latin1 = record.Domain().mb_str(wxConvISO8859_1);
        return std::string(latin1.data(), latin1.length());
    }
    return std::string(record.SharedDomain().Utf8());
}

// Where the damaged record begins, as the other messages of the reader give positions.
wxString CantReadMbdb(int64_t position) {
    return _("Can't read MBDB file.") + wxString::Format(wxS(" (at %X)"), unsigned(position));
}

wxString MbdbHeaderError(const wxString& path) {
    return wxString::Format(
        _("Invalid MBDB file:\n%s\n\nPlease re-backup your iPod/iPhone:\n1.Run iTunes and connect your "
          "iPod/iPhone to computer.\n2.Right click your iPod/iPhone name in left pane of iTunes.\n3.Exit "
          "iTunes and run Tolvane again."),
        path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

CMbdbProperty::~CMbdbProperty() = default;
// The caller owns the copy, here and in the other Clone methods.
CMbdbProperty* CMbdbProperty::Clone() const { return new CMbdbProperty(*this); }

CMbdbFileInfo::CMbdbFileInfo() = default;
CMbdbFileInfo::~CMbdbFileInfo() = default;
CMbdbFileInfo::CMbdbFileInfo(CMbdbFileInfo&&) noexcept = default;
CMbdbFileInfo& CMbdbFileInfo::operator=(CMbdbFileInfo&&) noexcept = default;

// Written out because m_rare is a unique_ptr, which has no copy of its own: the copy gets a
// separate Rare, so changing one record never reaches the other. A field added to the class must
// be added here too, or copies and clones lose it; the two arrays are copied in the body.
CMbdbFileInfo::CMbdbFileInfo(const CMbdbFileInfo& other)
    : m_mode(other.m_mode),
      m_groupId(other.m_groupId),
      m_userId(other.m_userId),
      m_modifiedTime(other.m_modifiedTime),
      m_statusChangeTime(other.m_statusChangeTime),
      m_birthTime(other.m_birthTime),
      m_size(other.m_size),
      m_protectionClass(other.m_protectionClass),
      m_propertyCount(other.m_propertyCount),
      m_inode(other.m_inode),
      m_digestPosition(other.m_digestPosition),
      m_sizePosition(other.m_sizePosition),
      m_timesPosition(other.m_timesPosition),
      m_new(other.m_new),
      m_unknownDomain(other.m_unknownDomain),
      m_domainLatin1(other.m_domainLatin1),
      m_domain(other.m_domain),
      m_rawPath(other.m_rawPath),
      m_key(other.m_key),
      m_rare(other.m_rare ? std::make_unique<Rare>(*other.m_rare) : nullptr),
      m_linkLength(other.m_linkLength),
      m_digestLength(other.m_digestLength),
      m_keyLength(other.m_keyLength),
      m_idForm(other.m_idForm),
      m_digestHeld(other.m_digestHeld),
      m_linkText(other.m_linkText),
      m_rawPathUtf8(other.m_rawPathUtf8) {
    std::memcpy(m_id, other.m_id, sizeof m_id);
    std::memcpy(m_digest, other.m_digest, sizeof m_digest);
}

CMbdbFileInfo& CMbdbFileInfo::operator=(const CMbdbFileInfo& other) {
    // The copy is made in full before it is moved in, so an exception while copying leaves this
    // record as it was.
    if (this != &other) *this = CMbdbFileInfo(other);
    return *this;
}

CMbdbFileInfo* CMbdbFileInfo::Clone() const { return new CMbdbFileInfo(*this); }

// The seldom used fields sit in a block of their own that is made at the first write, which keeps
// ordinary records small. Readers must therefore take a null m_rare to mean that these fields are
// empty.
CMbdbFileInfo::Rare& CMbdbFileInfo::RareFields() {
    if (!m_rare) m_rare = std::make_unique<Rare>();
    return *m_rare;
}

// Longer paths are reported as 0xFFFF rather than wrapping around: 65536 bytes would otherwise
// look like an empty path.
uint16_t CMbdbFileInfo::PathLength() const { return uint16_t(std::min<size_t>(m_rawPath.View().size(), 0xFFFF)); }

void CMbdbFileInfo::SetRelativePath(const wxString& path) {
    m_rawPath = compact::SharedText(compact::Utf8Of(path));
    m_rawPathUtf8 = true;
}

// Takes the bytes as stored, UTF-8 or not, and notes which they are. They must stay unchanged
// because the name of the stored file is a hash over them.
void CMbdbFileInfo::SetRawPath(std::string_view bytes) {
    m_rawPath = compact::SharedText(bytes);
    m_rawPathUtf8 = compact::IsUtf8(bytes);
}

// An ID that ParseId can't hold as 20 bytes has the form Other and lives as text in the rare
// fields. Other IDs are turned back into text from the bytes in their own form.
wxString CMbdbFileInfo::FileId() const {
    if (m_idForm == compact::IdForm::Other) return m_rare ? m_rare->fileIdText : wxString();
    return compact::IdText(m_id, m_idForm);
}

void CMbdbFileInfo::SetFileIdBytes(const unsigned char bytes[20], compact::IdForm form) {
    // A link text that was the old ID keeps what it said.
    if (m_linkText == LinkText::FileId) SetLinkTarget(LinkTarget());
    std::memcpy(m_id, bytes, sizeof m_id);
    m_idForm = form;
}

void CMbdbFileInfo::SetFileId(const wxString& fileId) {
    unsigned char bytes[20] = {};
    const compact::IdForm form = compact::ParseId(fileId, bytes);
    SetFileIdBytes(bytes, form);
    // The form decides where FileId looks, so the text is stored only for Other. For the other
    // forms, text left by an earlier ID is cleared.
    if (form == compact::IdForm::Other) {
        RareFields().fileIdText = fileId;
    } else if (m_rare) {
        m_rare->fileIdText.clear();
    }
}

// The view points into the record and holds only until the link is set again or the record goes
// away.
std::string_view CMbdbFileInfo::RawLink() const { return m_rare ? std::string_view(m_rare->link) : std::string_view(); }

// The text comes from one of three places: Own is text stored separately, FileId is the record's
// ID written as plain hex, and FromLink decodes the raw link bytes. An absent link or one too long
// to decode gives an empty string.
wxString CMbdbFileInfo::LinkTarget() const {
    switch (m_linkText) {
        case LinkText::Own: return m_rare ? m_rare->linkTarget : wxString();
        case LinkText::FileId: return compact::IdText(m_id, compact::IdForm::Hex);
        case LinkText::FromLink: break;
    }
    const std::string_view raw = RawLink();
    return m_linkLength != kNone && raw.size() <= kMaxDecodedLink ? compact::DecodeStored(raw) : wxString();
}

void CMbdbFileInfo::SetLink(uint16_t length, std::string_view bytes) {
    m_linkLength = length;
    // A record without link bytes gets no Rare block just for this. If the block exists, it is
    // written even with empty bytes, so that an earlier link doesn't stay behind.
    if (!bytes.empty() || m_rare) {
        Rare& rare = RareFields();
        rare.link.assign(bytes.data(), bytes.size());
        rare.linkTarget.clear();
    }
    m_linkText = LinkText::FromLink;
}

void CMbdbFileInfo::SetLinkTarget(const wxString& text) {
    // Manifest.db rows keep their fileID here: as a rule the record's own ID, held once.
    const bool idForm = m_idForm == compact::IdForm::Hex || m_idForm == compact::IdForm::TwoDigitFolder;
    // Switching to FromLink first makes the LinkTarget call in the next line answer from the raw
    // link bytes. If that already gives the wanted text, nothing more has to be stored.
    m_linkText = LinkText::FromLink;
    if (text == LinkTarget()) {
        if (m_rare) m_rare->linkTarget.clear();
        return;
    }
    if (idForm && text == compact::IdText(m_id, compact::IdForm::Hex)) {
        m_linkText = LinkText::FileId;
        if (m_rare) m_rare->linkTarget.clear();
        return;
    }
    // Last resort: the text is neither what the raw link says nor the record's ID, so it needs a
    // string of its own.
    RareFields().linkTarget = text;
    m_linkText = LinkText::Own;
}

// Does the same as SetLinkTarget but compares the digits directly, so the common case of the
// record's own ID builds no wxString. Only lower-case digits match here, for example byte 0xA3
// against "a3"; other text takes the longer way at the end.
void CMbdbFileInfo::SetLinkTargetUtf8(std::string_view utf8) {
    const bool idForm = m_idForm == compact::IdForm::Hex || m_idForm == compact::IdForm::TwoDigitFolder;
    if (idForm && utf8.size() == 40) {
        static const char hex[] = "0123456789abcdef";
        bool same = true;
        for (size_t i = 0; i < 20 && same; ++i)
            same = utf8[2 * i] == hex[m_id[i] >> 4] && utf8[2 * i + 1] == hex[m_id[i] & 0x0F];
        if (same) {
            m_linkText = LinkText::FileId;
            if (m_rare) m_rare->linkTarget.clear();
            return;
        }
    }
    SetLinkTarget(Utf8WithReplacements(utf8.data(), utf8.size()));
}

std::string_view CMbdbFileInfo::Digest() const {
    // m_digestHeld is the number of bytes in m_digest, or the mark kDigestAside when the digest
    // was too long for the array and lies in the rare fields.
    if (m_digestHeld == kDigestAside) return m_rare ? std::string_view(m_rare->digest) : std::string_view();
    return std::string_view(reinterpret_cast<const char*>(m_digest), m_digestHeld);
}

// The length is kept beside the bytes because 0xFFFF and 0 both come with no bytes, yet mean an
// absent digest and an empty one.
void CMbdbFileInfo::SetDigest(uint16_t length, std::string_view bytes) {
    m_digestLength = length;
    if (bytes.size() <= sizeof m_digest) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(m_digest, bytes.data(), bytes.size());
        m_digestHeld = uint8_t(bytes.size());
        if (m_rare) m_rare->digest.clear();
    } else {
        RareFields().digest.assign(bytes.data(), bytes.size());
        m_digestHeld = kDigestAside;
    }
}

const std::vector<CMbdbProperty>& CMbdbFileInfo::Properties() const {
    // Shared by the records without a Rare block. It is never deleted, so a returned reference
    // stays good even while the program shuts down.
    static const std::vector<CMbdbProperty>* none = new std::vector<CMbdbProperty>;
    return m_rare ? m_rare->properties : *none;
}

void CMbdbFileInfo::SetProperties(std::vector<CMbdbProperty> properties) {
    // With no properties and no Rare block there is nothing to store or clear. If the block
    // exists, an empty list still has to replace the old one.
    if (properties.empty() && !m_rare) return;
    RareFields().properties = std::move(properties);
}

// These setters take wide integers and keep only the low bits that the field in the index has room
// for: SetProtectionClass(257) stores 1, and SetMode keeps the low 16 bits.
void CMbdbFileInfo::SetBirth(int64_t value) { m_birthTime = uint32_t(value); }
void CMbdbFileInfo::SetGroupId(int64_t value) { m_groupId = uint32_t(value); }
void CMbdbFileInfo::SetInodeNumber(int64_t value) { m_inode = uint64_t(value); }
void CMbdbFileInfo::SetLastModified(int64_t value) { m_modifiedTime = uint32_t(value); }
void CMbdbFileInfo::SetLastStatusChange(int64_t value) { m_statusChangeTime = uint32_t(value); }
void CMbdbFileInfo::SetMode(int64_t value) { m_mode = uint16_t(value); }
void CMbdbFileInfo::SetProtectionClass(int64_t value) { m_protectionClass = uint8_t(value); }
void CMbdbFileInfo::SetUserId(int64_t value) { m_userId = uint32_t(value); }

// Adds up the layout that EncodeMbdbRecord writes, so a change to one needs the same change in the
// other. A record with a domain of 10 bytes, an empty path, no link, digest, key or properties
// takes 2 + 10 + 2 + 2 + 2 + 2 + 40 = 60 bytes.
uint64_t CMbdbFileInfo::EncodedSize() const {
    auto field = [](uint16_t length, std::string_view bytes) {
        return 2 + (length == kNone ? 0 : bytes.size());
    };
    uint64_t size = 2 + DomainBytes(*this).size() + 2 + RawPath().size();
    size += field(m_linkLength, RawLink()) + field(m_digestLength, Digest()) + field(m_keyLength, Key());
    // The fixed part: mode 2, inode 8, user 4, group 4, three times 12, size 8, protection class 1
    // and property count 1.
    size += 40;
    for (const auto& property : Properties()) size += 4 + property.m_name.size() + property.m_value.size();
    return size;
}

// The order of the calls is the file format and must mirror ReadRecord. start is the record's
// offset in the whole file, so the positions given back are file offsets; a null pointer skips
// that position.
std::string EncodeMbdbRecord(const CMbdbFileInfo& record, int64_t start, int64_t* digestPosition,
                             int64_t* sizePosition, int64_t* timesPosition) {
    std::string out;
    const std::string domain = DomainBytes(record);
    PutU16(out, uint16_t(domain.size()));
    out.append(domain);
    PutU16(out, uint16_t(record.RawPath().size()));
    out.append(record.RawPath());
    PutField(out, record.LinkLength(), record.RawLink());
    // The 2 steps over the digest's own length prefix to its first byte. For a record at 6 with a
    // domain of 10 bytes, an empty path and no link, 16 bytes come before it, which gives 6 + 16 +
    // 2 = 24.
    if (digestPosition) *digestPosition = start + int64_t(out.size()) + 2;
    PutField(out, record.DigestLength(), record.Digest());
    PutField(out, record.KeyLength(), record.Key());
    PutU16(out, record.m_mode);
    PutU64(out, record.m_inode);
    PutU32(out, record.m_userId);
    PutU32(out, record.m_groupId);
    // Points at the modified time, the first of the three times, which is the one UpdateRecord
    // patches.
    if (timesPosition) *timesPosition = start + int64_t(out.size());
    PutU32(out, record.m_modifiedTime);
    PutU32(out, record.m_statusChangeTime);
    PutU32(out, record.m_birthTime);
    if (sizePosition) *sizePosition = start + int64_t(out.size());
    PutU64(out, record.m_size);
    out.push_back(char(record.m_protectionClass));
    // The count always matches the properties written, whatever the field says.
    const size_t count = std::min<size_t>(record.Properties().size(), 255);
    out.push_back(char(count));
    for (size_t i = 0; i < count; ++i) {
        const auto& property = record.Properties()[i];
        PutU16(out, uint16_t(property.m_name.size()));
        out.append(property.m_name);
        PutU16(out, uint16_t(property.m_value.size()));
        out.append(property.m_value);
    }
    return out;
}

CMbdxFileInfo::~CMbdxFileInfo() = default;
CMbdxFileInfo* CMbdxFileInfo::Clone() const { return new CMbdxFileInfo(*this); }
wxString CMbdxFileInfo::FileId() const { return DigestToHex(m_rawId, 20); }

// ---------------------------------------------------------------------------------------------
// Manifest.mbdx

CMbdx::~CMbdx() = default;

CMbdx::CMbdx(const CMbdx& other) { *this = other; }

CMbdx& CMbdx::operator=(const CMbdx& other) {
    if (this == &other) return *this;
    m_path = other.m_path;
    std::copy(std::begin(other.m_magic), std::end(other.m_magic), m_magic);
    m_version = other.m_version;
    m_count = other.m_count;
    m_entries.clear();
    m_entries.reserve(other.m_entries.size());
    for (const auto& entry : other.m_entries) m_entries.emplace_back(entry->Clone());
    // The lookup map isn't copied; it starts empty and FindEntry builds it for the copied entries
    // when it is first needed.
    m_byId.clear();
    m_byIdCount = 0;
    return *this;
}

// Returns false without a message when the file isn't there or its entries end early, and with one
// when it can't be opened or its header is wrong. m_path is set only after the last entry was
// read.
bool CMbdx::Load(const wxString& folder) {
    const wxString path = PickIndexFile(WithTrailingSeparator(folder), wxS("manifest.mbdx"), wxS("Manifest.mbdx"));
    if (!IndexFileThere(path)) return false;
    FilePtr file = OpenForReading(path);
    if (!file) {
        ui::ShowMessage(errno == ELOOP || errno == EINVAL ? DamagedBackupFileText(path)
                                                          : wxS("Can't open MBDX file:\n") + path);
        return false;
    }
    MbdbReader reader(file.get());
    char magic[4] = {};
    if (!reader.Read(magic, 4) || std::memcmp(magic, "mbdx", 4) != 0) {
        ui::ShowMessage(_("Invalid MBDX file:\n") + path);
        return false;
    }
    std::memcpy(m_magic, magic, 4);
    m_magic[4] = '\0';
    unsigned char version[2] = {};
    const bool haveVersion = reader.Read(version, 2);
    m_version = uint16_t((version[0] << 8) | version[1]);
    if (!haveVersion || version[0] != 0x02 || version[1] != 0x00) {
        ui::ShowMessage(wxS("Unsupport MBDX version:\n") + wxString::Format(wxS("%04X"), unsigned(m_version)));
        return false;
    }
    if (!reader.ReadInt(m_count)) return false;
    // A damaged count must not reserve more than the file can hold.
    const wxULongLong fileSize = wxFileName::GetSize(path);
    // The header takes 10 bytes (magic 4, version 2, count 4) and an entry 26 (ID 20, offset 4,
    // mode 2). A file of 1310 bytes has room for (1310 - 10) / 26 = 50 entries, so no more are
    // reserved even if the count claims millions.
    const uint64_t fitting = fileSize == wxInvalidSize ? 0 : (fileSize.GetValue() - 10) / 26;
    m_entries.reserve(size_t(std::min<uint64_t>(m_count, fitting)));
    for (uint32_t i = 0; i < m_count; ++i) {
        auto entry = std::make_unique<CMbdxFileInfo>();
        // The loop trusts the count, so a file with fewer entries than it announces runs out here
        // and fails.
        if (!reader.Read(entry->m_rawId, 20) || !reader.ReadInt(entry->m_offset) ||
            !reader.ReadInt(entry->m_mode))
            return false;
        m_entries.push_back(std::move(entry));
    }
    m_path = path;
    return true;
}

void CMbdx::RemoveNewEntries() {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const std::unique_ptr<CMbdxFileInfo>& e) { return e->m_new; }),
                    m_entries.end());
    // The map holds indexes into m_entries, and these shift when entries are removed, so it has to
    // be built anew.
    m_byId.clear();
    m_byIdCount = 0;
}

void CMbdx::ClearNewFlags() {
    for (auto& entry : m_entries) entry->m_new = false;
}

const CMbdxFileInfo* CMbdx::FindEntry(const wxString& fileId) const {
    unsigned char id[20];
    // Only the plain hex form names an entry; an ID in another form is reported as not found.
    if (compact::ParseId(fileId, id) != compact::IdForm::Hex) return nullptr;
    return FindEntry(id);
}

// Looks the ID up in a map that is built when needed, so this const method changes the cache and
// mustn't run on two threads at once. The returned pointer belongs to m_entries and holds only
// while that entry stays in the list.
const CMbdxFileInfo* CMbdx::FindEntry(const unsigned char id[20]) const {
    auto key = [](const unsigned char* raw) { return std::string_view(reinterpret_cast<const char*>(raw), 20); };
    auto rebuild = [&]() {
        m_byId.clear();
        m_byId.reserve(m_entries.size());
        // The first entry of an ID wins, as a walk from the front would find it.
        for (size_t i = 0; i < m_entries.size(); ++i) m_byId.emplace(key(m_entries[i]->m_rawId), i);
        m_byIdCount = m_entries.size();
    };
    // A different number of entries shows that some were added or removed since the map was made.
    if (m_byIdCount != m_entries.size() || m_byId.empty()) rebuild();
    auto found = m_byId.find(key(id));
    if (found != m_byId.end() &&
        (found->second >= m_entries.size() || std::memcmp(m_entries[found->second]->m_rawId, id, 20) != 0)) {
        // The entries changed in place since the map was made.
        rebuild();
        found = m_byId.find(key(id));
    }
    // Reached with a result only when the entry found carries this ID, either checked above or
    // freshly mapped.
    if (found == m_byId.end()) return nullptr;
    return m_entries[found->second].get();
}

// ---------------------------------------------------------------------------------------------
// Manifest.mbdb

CMbdb::~CMbdb() = default;

CMbdb::CMbdb(const CMbdb& other) { *this = other; }

CMbdb& CMbdb::operator=(const CMbdb& other) {
    if (this == &other) return *this;
    m_mbdxPath = other.m_mbdxPath;
    m_mbdbPath = other.m_mbdbPath;
    std::copy(std::begin(other.m_magic), std::end(other.m_magic), m_magic);
    m_version = other.m_version;
    m_records.clear();
    m_records.reserve(other.m_records.size());
    for (const auto& record : other.m_records) m_records.emplace_back(record->Clone());
    m_folder = other.m_folder;
    m_mbdx = other.m_mbdx;
    m_mbdxLoaded = other.m_mbdxLoaded;
    m_indexFilesRewritten = other.m_indexFilesRewritten;
    m_fromManifestDb = other.m_fromManifestDb;
    m_unknownDomainCount = other.m_unknownDomainCount;
    // The owner map belongs to the other object's records as they were scanned; this one starts
    // from zero and FindOwnerIds fills it again.
    m_ownerIndex.clear();
    m_ownerScanned = 0;
    return *this;
}

// Appends the records to m_records and names them once all are read. The path of the index is
// stored only at the very end, after the check against Manifest.mbdx, so a failed load doesn't set
// it. Failures in Manifest.mbdb go to errorText and are not shown here.
bool CMbdb::Load(const wxString& folder, wxString& errorText, ui::ProgressReporter* progress) {
    m_fromManifestDb = false;
    m_folder = WithTrailingSeparator(folder);
    // A missing or unreadable Manifest.mbdx doesn't stop the load; the flag only decides whether
    // it is checked below and written along later.
    m_mbdxLoaded = m_mbdx.Load(folder);

    const wxString path = PickIndexFile(m_folder, wxS("manifest.mbdb"), wxS("Manifest.mbdb"));
    if (!IndexFileThere(path)) return LoadManifestDb(folder, errorText, progress);
    FilePtr file = OpenForReading(path);
    if (!file) {
        errorText = UnreadableBackupFileText(path, errno);
        return false;
    }

    MbdbReader reader(file.get());
    char magic[4] = {};
    const bool haveMagic = reader.Read(magic, 4);
    // Magic and version are kept in the object because WriteIndexRecords puts them back at the
    // head of a rewritten file.
    std::memcpy(m_magic, magic, 4);
    m_magic[4] = '\0';
    if (!haveMagic || std::memcmp(magic, "mbdb", 4) != 0) {
        errorText = MbdbHeaderError(path);
        return false;
    }
    unsigned char version[2] = {};
    const bool haveVersion = reader.Read(version, 2);
    m_version = uint16_t((version[0] << 8) | version[1]);
    if (!haveVersion || version[0] != 0x05 || version[1] != 0x00) {
        errorText = _("Unsupport MBDB version:\n") + wxString::Format(wxS("%04X"), unsigned(m_version));
        return false;
    }

    // A device writes at least the root of one domain: an index without a record is cut short.
    if (reader.AtEnd()) {
        errorText = CantReadMbdb(reader.Position());
        return false;
    }
    const size_t firstRecord = m_records.size();
    CMbdbFileInfo record;
    for (;;) {
        // A phone's index holds a million records: the loading dialog's Cancel is heard as it goes.
        if (progress && m_records.size() % kStopCheckInterval == 0 && progress->WasCancelled()) {
            errorText = _("Loading the backup was cancelled.");
            return false;
        }
        // The record was moved into the list in the round before, so it is reset here; otherwise
        // values of the last record could show in fields that ReadRecord leaves alone, such as the
        // digest position.
        record = CMbdbFileInfo();
        const RecordRead got = ReadRecord(reader, record, errorText);
        if (got == RecordRead::Complete) break;
        if (got == RecordRead::Failed) return false;
        if (record.m_unknownDomain) ++m_unknownDomainCount;
        m_records.push_back(std::make_unique<CMbdbFileInfo>(std::move(record)));
    }
    // Begins at the first record of this load, so records that were in the list before keep their
    // names.
    NameRecords(firstRecord);
    // A file cut right at a record boundary reads as a shorter index; the stored files that
    // Manifest.mbdx places beyond its end show that it is not.
    const uint64_t recordBytes = uint64_t(reader.Position()) - 6;
    // Entry offsets count from behind the 6-byte header. In a file of 1006 bytes the records fill
    // 1000, so an entry at 1000 or beyond points to a record that the file no longer holds.
    if (m_mbdxLoaded) {
        for (const auto& entry : m_mbdx.m_entries) {
            if (entry->m_offset >= recordBytes) {
                errorText = CantReadMbdb(reader.Position());
                return false;
            }
        }
    }

    m_mbdbPath = path;
    m_mbdxPath = m_mbdx.m_path;
    return true;
}

void CMbdb::NameRecords(size_t first) {
    // The digest of "domain-relativePath" of every record from first whose domain is UTF-8.
    const size_t count = m_records.size() > first ? m_records.size() - first : 0;
    // Below 50000 records one thread does the work; above that one to four share it, depending on
    // the cores.
    const size_t threads = count < 50000 ? 1 : std::clamp<size_t>(platform::UsableCores(), 1, 4);
    const auto nameShare = [&](size_t t) {
        std::string named;
        // Cuts the records into adjoining ranges without overlap, so the threads need no lock.
        // With first 0, 100000 records and four threads, share 1 covers 25000 to 49999.
        for (size_t i = first + count * t / threads, end = first + count * (t + 1) / threads; i < end; ++i) {
            CMbdbFileInfo& record = *m_records[i];
            // These got their name in ReadRecord, from the bytes as stored. Here only the
            // converted UTF-8 form is at hand, which would give another hash.
            if (record.m_domainLatin1) continue;
            named.assign(record.SharedDomain().Utf8());
            named += '-';
            named += record.RawPath();
            unsigned char digest[20];
            Sha1Buffer(named.data(), named.size(), digest);
            record.SetFileIdBytes(digest, compact::IdForm::Hex);
        }
    };
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads; ++t) running.emplace_back(nameShare, t);
    // The calling thread takes share 0 itself. The others use variables of this function by
    // reference, so they must be joined before it returns.
    nameShare(0);
    for (std::thread& thread : running) thread.join();
}

// Reads one record, field by field in the order of the file. Complete means that the file ended
// before the record began, Added that all of it was read, and Failed that errorText says why not.
// The record isn't put into the list here; Load does that.
CMbdb::RecordRead CMbdb::ReadRecord(MbdbReader& reader, CMbdbFileInfo& record, wxString& errorText) const {
    const CMbdbFileInfo* last = m_records.empty() ? nullptr : m_records.back().get();
    // The index ends cleanly only between records: one cut anywhere inside is damage, so that a
    // truncated file never loads as a smaller backup.
    const int64_t start = reader.Position();
    // Reports where the record begins, not where the reading stopped.
    auto cantRead = [&errorText, start]() {
        errorText = CantReadMbdb(start);
        return RecordRead::Failed;
    };
    auto readLength = [&reader](uint16_t& length) { return reader.ReadInt(length); };

    if (reader.AtEnd()) return RecordRead::Complete;
    uint16_t domainLength = 0;
    if (!readLength(domainLength)) return cantRead();
    if (domainLength == 0 || domainLength > kMaxDomain) {
        // An oversized length means the file is out of step; nothing after it can be trusted.
        errorText = wxString::Format(_("Invalid domain size at %X."), unsigned(reader.Position()));
        return RecordRead::Failed;
    }
    // Scratch buffers that keep their room from record to record.
    thread_local std::string domain, bytes;
    if (!reader.ReadBytes(domain, domainLength)) return cantRead();
    // Reusing the domain of the record before saves a new object and the UTF-8 check. A Latin-1
    // domain is left out because its UTF-8 form isn't what the file holds.
    if (last && !last->m_domainLatin1 && last->SharedDomain().Utf8() == domain) {
        record.SetDomain(last->SharedDomain());  // records come grouped by domain
    } else if (compact::IsUtf8(domain)) {
        record.SetDomain(compact::Domain::FromUtf8(domain));
    } else {
        // Latin-1 has a character for each byte value, so this conversion always works. The flag
        // lets DomainBytes find the way back.
        record.SetDomain(wxString(domain.data(), wxConvISO8859_1, domain.size()));
        record.m_domainLatin1 = true;
    }

    uint16_t pathLength = 0;
    if (!readLength(pathLength)) return cantRead();
    if (pathLength > kMaxPath) {
        if (last)
            errorText = wxString::Format(_("Invalid name size [%X] at [%X]:\nPrev Domain:%s\nPrev Path:%s"),
                                         unsigned(pathLength), unsigned(reader.Position()),
                                         last->Domain(), last->RelativePath());
        else
            errorText = wxString::Format(_("Invalid name size [%X] at [%X]."), unsigned(pathLength),
                                         unsigned(reader.Position()));
        return RecordRead::Failed;
    }
    if (!reader.ReadBytes(bytes, pathLength)) return cantRead();
    record.SetRawPath(bytes);
    // The stored name hashes the bytes as stored, so a domain that isn't UTF-8 keeps its file.
    // A UTF-8 domain's bytes are the record's own: its name is worked out once the whole index is
    // read (NameRecords), on a few threads.
    if (record.m_domainLatin1) {
        // The name is built in the domain buffer itself to save a copy. From here on domain no
        // longer holds the domain alone, so nothing below may use it as such.
        std::string& named = domain;
        named += '-';
        named += bytes;
        unsigned char digest[20];
        Sha1Buffer(named.data(), named.size(), digest);
        record.SetFileIdBytes(digest, compact::IdForm::Hex);
    }
    record.m_unknownDomain = !record.SharedDomain().Accepted();

    uint16_t linkLength = 0;
    if (!readLength(linkLength)) return cantRead();
    // The buffer still holds the path. Without clearing it, an absent link would be given the
    // path's bytes; the digest and key below need the same.
    bytes.clear();
    if (linkLength != kNone) {
        if (linkLength > kMaxLink) {
            errorText = wxString::Format(_("Too big link path (%ld)."), long(linkLength));
            return RecordRead::Failed;
        }
        if (!reader.ReadBytes(bytes, linkLength)) return cantRead();
    }
    record.SetLink(linkLength, bytes);

    uint16_t digestLength = 0;
    if (!readLength(digestLength)) return cantRead();
    bytes.clear();
    if (digestLength != kNone) {
        if (digestLength > kMaxDigest) {
            errorText = wxString::Format(_("Too big digest at %X."), unsigned(reader.Position()));
            if (last) errorText += wxS("\nPrev Domain:") + last->Domain() + wxS("\nPrev Path:") + last->RelativePath();
            return RecordRead::Failed;
        }
        // Taken after the length prefix, so it points at the first digest byte, where UpdateRecord
        // writes a new SHA-1. A record without a digest keeps the default position.
        record.m_digestPosition = reader.Position();
        if (!reader.ReadBytes(bytes, digestLength)) return cantRead();
    }
    record.SetDigest(digestLength, bytes);

    uint16_t keyLength = 0;
    if (!readLength(keyLength)) return cantRead();
    bytes.clear();
    if (keyLength != kNone) {
        if (keyLength > kMaxKey) {
            errorText = wxString::Format(_("Too big pre2 (%04X) at %X."), unsigned(keyLength),
                                         unsigned(reader.Position()));
            return RecordRead::Failed;
        }
        if (!reader.ReadBytes(bytes, keyLength)) return cantRead();
    }
    record.SetKey(keyLength, bytes);

    if (!readLength(record.m_mode)) return cantRead();

    if (!reader.ReadInt(record.m_inode) || !reader.ReadInt(record.m_userId) || !reader.ReadInt(record.m_groupId))
        return cantRead();
    // Noted for UpdateRecord, which patches the modified time here and the file size at the
    // position taken below, without reading the records again.
    record.m_timesPosition = reader.Position();
    if (!reader.ReadInt(record.m_modifiedTime) || !reader.ReadInt(record.m_statusChangeTime) ||
        !reader.ReadInt(record.m_birthTime))
        return cantRead();
    record.m_sizePosition = reader.Position();
    if (!reader.ReadInt(record.m_size) || !reader.ReadInt(record.m_protectionClass) ||
        !reader.ReadInt(record.m_propertyCount))
        return cantRead();

    std::vector<CMbdbProperty> properties(record.m_propertyCount);
    for (auto& property : properties) {
        if (!reader.ReadInt(property.m_nameLength) || !reader.ReadBytes(property.m_name, property.m_nameLength) ||
            !reader.ReadInt(property.m_valueLength) || !reader.ReadBytes(property.m_value, property.m_valueLength))
            return cantRead();
    }
    record.SetProperties(std::move(properties));
    return RecordRead::Added;
}

// Writes the chosen records to files that are already open and leaves the commit to the caller, so
// a false result hasn't touched the real index. positions runs parallel to m_records, and records
// left out keep default values there. A null mbdx writes Manifest.mbdb alone.
bool CMbdb::WriteIndexRecords(platform::AtomicFile& mbdb, platform::AtomicFile* mbdx,
                              const std::function<bool(size_t)>& include,
                              std::vector<RecordPositions>* positions) const {
    std::string block(m_magic, 4);
    PutU16(block, m_version);
    const size_t head = block.size();
    std::string mbdxBytes(m_mbdx.m_magic, 4);
    PutU16(mbdxBytes, m_mbdx.m_version);
    // Holds the place of the entry count, which is known only after the last record.
    PutU32(mbdxBytes, 0);
    if (positions) positions->assign(m_records.size(), RecordPositions());

    // Records go out in blocks so that a large index never sits in memory twice. An mbdx entry
    // holds its record's offset after the 6-byte header, as devices write it.
    uint64_t offset = 0;
    uint32_t count = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!include(i)) continue;
        const CMbdbFileInfo& record = *m_records[i];
        RecordPositions at;
        // The first record starts at 6 in the file but at offset 0 in Manifest.mbdx. If it takes
        // 60 bytes, the second one has 66 and 60.
        const std::string bytes = EncodeMbdbRecord(record, int64_t(head + offset), &at.digest, &at.size, &at.times);
        if (positions) (*positions)[i] = at;
        block.append(bytes);
        // A record gets an entry only when its mode isn't 0 and the loaded Manifest.mbdx knows its
        // ID. The entry keeps its ID and mode; the offset is the new one.
        if (mbdx && record.m_mode != 0) {
            const bool hasId = record.FileIdForm() == compact::IdForm::Hex;
            if (const CMbdxFileInfo* entry = hasId ? m_mbdx.FindEntry(record.FileIdBytes()) : nullptr) {
                mbdxBytes.append(reinterpret_cast<const char*>(entry->m_rawId), 20);
                PutU32(mbdxBytes, uint32_t(offset));
                PutU16(mbdxBytes, entry->m_mode);
                ++count;
            }
        }
        offset += bytes.size();
        // A block is written once it reaches 1 MiB. The header is part of the first block, so it
        // reaches the file ahead of the records.
        if (block.size() >= (1u << 20)) {
            if (!mbdb.Write(block.data(), block.size())) return false;
            block.clear();
        }
    }
    // Writes what is left since the last full block; when no record was chosen, this is the header
    // alone.
    if (!mbdb.Write(block.data(), block.size())) return false;
    if (!mbdx) return true;
    // The count sits at bytes 6 to 9, behind magic and version: 258 entries are stored as 00 00 01
    // 02.
    for (int i = 0; i < 4; ++i) mbdxBytes[6 + size_t(i)] = char((count >> (24 - 8 * i)) & 0xFF);
    return mbdx->Write(mbdxBytes.data(), mbdxBytes.size());
}

// Call this only after the commit, with the same choice of records as the write and before any
// record leaves m_records, since both lists are matched by index.
void CMbdb::TakePositions(const std::vector<RecordPositions>& positions, const std::function<bool(size_t)>& include) {
    for (size_t i = 0; i < m_records.size() && i < positions.size(); ++i) {
        if (!include(i)) continue;
        CMbdbFileInfo& record = *m_records[i];
        // Without a digest the computed position lies past the absent field's prefix and points at
        // no digest, so it isn't taken over.
        if (record.DigestLength() != kNone) record.m_digestPosition = positions[i].digest;
        record.m_sizePosition = positions[i].size;
        record.m_timesPosition = positions[i].times;
    }
}

// Writes both files through temporary ones, each confined to the folder of its own path; an empty
// mbdxPath leaves Manifest.mbdx out. updatePositions is for a rewrite of the index this object was
// loaded from. For a copy written elsewhere it must be false, or later patches would use offsets
// of the wrong file.
bool CMbdb::WriteIndexFiles(const wxString& mbdbPath, const wxString& mbdxPath,
                            const std::function<bool(const CMbdbFileInfo&)>& include, bool updatePositions) {
    platform::AtomicFile mbdb;
    if (!mbdb.Open(mbdbPath, FolderOf(mbdbPath))) {
        ui::ShowMessage(_("Can't open MBDB file for writing.\n"));
        return false;
    }
    platform::AtomicFile mbdx;
    if (!mbdxPath.empty() && !mbdx.Open(mbdxPath, FolderOf(mbdxPath))) {
        ui::ShowMessage(_("Can't open MBDX file for writing.\n"));
        return false;
    }
    const auto included = [&](size_t i) { return include(*m_records[i]); };
    std::vector<RecordPositions> positions;
    const bool ok = WriteIndexRecords(mbdb, mbdxPath.empty() ? nullptr : &mbdx, included, &positions);
    // Manifest.mbdx first: a reader that finds the new Manifest.mbdb finds its index beside it.
    if (!ok || (!mbdxPath.empty() && !mbdx.Commit()) || !mbdb.Commit()) {
        ui::ShowMessage(_("Can't open MBDB file for writing.\n"));
        return false;
    }
    if (updatePositions) TakePositions(positions, included);
    return true;
}

// Writes an index of the chosen records into another folder and leaves the records in memory as
// they are. Keys have the form "domain:relativePath"; a key without a record is passed over, and
// if several records share a key, all of them are written.
bool CMbdb::Write(const wxString& folder, const std::vector<wxString>& keys) {
    std::unordered_set<wxString> wanted(keys.begin(), keys.end());
    const wxString base = folder;
    const wxString mbdbPath = base + wxS("/Manifest.mbdb");
    const wxString mbdxPath = m_mbdxLoaded ? base + wxS("/Manifest.mbdx") : wxString();
    return WriteIndexFiles(
        mbdbPath, mbdxPath,
        [&wanted](const CMbdbFileInfo& record) {
            return wanted.count(record.Domain() + wxS(":") + record.RelativePath()) > 0;
        },
        false);
}

// Finds the owner for a new file from the nearest record of size 0 at the path or above it, given
// as "domain/relativePath". "HomeDomain/Library/SMS/a.db" is tried first, then
// "HomeDomain/Library/SMS", then "HomeDomain/Library"; a name without a slash ends the search. If
// nothing matches, both IDs stay 501.
void CMbdb::FindOwnerIds(const wxString& path, uint32_t& groupId, uint32_t& userId) const {
    groupId = 501;
    userId = 501;
    if (path.Find('/') == wxNOT_FOUND) return;
    auto keyOf = [](const CMbdbFileInfo& record) {
        return record.PathLength() == 0 ? record.Domain() : record.Domain() + wxS("/") + record.RelativePath();
    };
    // Records of size 0 by key, first of a key winning as a walk from the front would find it.
    // Appended records are added as they come; a removal or an edit in place shows as an entry
    // that no longer matches, and the map is built again.
    auto extend = [&]() {
        // Fewer records than were scanned means that some were removed, so the indexes in the map
        // can't be relied on.
        if (m_ownerScanned > m_records.size()) {
            m_ownerIndex.clear();
            m_ownerScanned = 0;
        }
        for (; m_ownerScanned < m_records.size(); ++m_ownerScanned) {
            const CMbdbFileInfo& record = *m_records[m_ownerScanned];
            // emplace leaves an existing key alone, which is what makes the first record of a key
            // win.
            if (record.m_size == 0) m_ownerIndex.emplace(keyOf(record), m_ownerScanned);
        }
    };
    extend();
    bool rebuilt = false;
    wxString candidate = path;
    while (candidate.Find('/') != wxNOT_FOUND) {
        auto found = m_ownerIndex.find(candidate);
        if (found != m_ownerIndex.end()) {
            const size_t at = found->second;
            const bool valid = at < m_records.size() && m_records[at]->m_size == 0 && keyOf(*m_records[at]) == candidate;
            // A stale entry leads to a full rebuild and a second look at the same candidate. The
            // flag limits this to once per call, so the loop can't go round forever.
            if (!valid && !rebuilt) {
                m_ownerIndex.clear();
                m_ownerScanned = 0;
                extend();
                rebuilt = true;
                continue;
            }
            if (valid) {
                groupId = m_records[at]->m_groupId;
                userId = m_records[at]->m_userId;
                return;
            }
        }
        candidate = candidate.BeforeLast('/');
    }
}

// Makes the import final: afterwards RollbackNewRecords finds no new record to remove and doesn't
// bring back the ".bak" copies.
void CMbdb::ClearNewFlags() {
    for (auto& record : m_records) record->m_new = false;
    m_mbdx.ClearNewFlags();
    m_indexFilesRewritten = false;
}

// Hashes the stored file of each record with a 20-byte digest and skips the rest. It goes on after
// a mismatch or an unreadable file, shows a message for each, and returns false if there was at
// least one.
bool CMbdb::VerifyDigests() {
    bool allGood = true;
    for (const auto& record : m_records) {
        if (record->DigestLength() != 20 || record->Digest().size() != 20) continue;
        const wxString path = m_folder + record->FileId();
        unsigned char digest[20];
        if (!Sha1FileDigest(path, digest, m_folder)) {
            ui::ShowMessage(wxS("Can't hash file:") + path);
            allGood = false;
        } else if (std::memcmp(digest, record->Digest().data(), 20) != 0) {
            ui::ShowMessage(wxS("Invalid hash:") + path + wxS("\n") + record->Domain() + wxS("\n") +
                            record->RelativePath());
            allGood = false;
        }
    }
    return allGood;
}

wxString WithTrailingSeparator(const wxString& folder) {
    // A backslash at the end counts as a separator too, so no second one is added.
    if (folder.EndsWith(wxS("/")) || folder.EndsWith(wxS("\\"))) return folder;
    return folder + wxS("/");
}

// Removes separators until one character is left, so "/a//" becomes "/a" while the root "/" stays.
wxString WithoutTrailingSeparators(wxString folder) {
    while (folder.length() > 1 && (folder.EndsWith(wxS("/")) || folder.EndsWith(wxS("\\")))) folder.RemoveLast();
    return folder;
}
