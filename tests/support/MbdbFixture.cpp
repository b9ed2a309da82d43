/*
 * Lays out backup manifests as strings of big-endian numbers and length-prefixed fields.
 * MbdbBuilder collects records and encodes them afresh on every call, so the mbdb bytes, the
 * offsets and the mbdx index always follow from the same list. The ID functions derive a stored
 * file's name from its domain and path, which links an index entry to the file that
 * WriteStoredFile puts on disk.
 */
#include "tests/support/MbdbFixture.h"

#include "backup/Digest.h"
#include "tests/support/TestFiles.h"

#include <wx/filename.h>

namespace testing_support {

MbdbRecordSpec MbdbRecordSpec::File(const std::string& domain, const std::string& path, uint64_t size) {
    MbdbRecordSpec record;
    record.domain = domain;
    record.path = path;
    record.size = size;
    // Filler of a SHA-1's length, unrelated to any content.
    record.digest = std::string(20, '\x11');
    record.mode = 0x81A4;
    return record;
}

MbdbRecordSpec MbdbRecordSpec::Folder(const std::string& domain, const std::string& path) {
    MbdbRecordSpec record;
    record.domain = domain;
    record.path = path;
    record.mode = 0x41ED;
    return record;
}

// High byte first: 0x81A4 is written as 81 A4.
void AppendU16(std::string& out, uint16_t value) {
    out.push_back(char(value >> 8));
    out.push_back(char(value & 0xFF));
}
void AppendU32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xFF));
}
void AppendU64(std::string& out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xFF));
}

namespace {
// A missing field and an empty one differ: the first is written as FF FF, the second as 00 00. A
// present field must therefore be shorter than 65535 bytes.
void AppendField(std::string& out, const std::optional<std::string>& field) {
    if (!field) {
        AppendU16(out, 0xFFFF);
        return;
    }
    AppendU16(out, uint16_t(field->size()));
    out += *field;
}
}  // namespace

// The order of the appends is the file format. From mode to the property count a record takes 40
// fixed bytes, so a file "a.txt" in HomeDomain with a 20-byte digest, no link, key or properties
// makes 12 + 7 + 2 + 22 + 2 + 40 = 85 bytes.
std::string EncodeRecord(const MbdbRecordSpec& r) {
    std::string out;
    AppendU16(out, uint16_t(r.domain.size()));
    out += r.domain;
    AppendU16(out, uint16_t(r.path.size()));
    out += r.path;
    AppendField(out, r.link);
    AppendField(out, r.digest);
    AppendField(out, r.key);
    AppendU16(out, r.mode);
    AppendU64(out, r.inode);
    AppendU32(out, r.userId);
    AppendU32(out, r.groupId);
    AppendU32(out, r.modifiedTime);
    AppendU32(out, r.statusChangeTime);
    AppendU32(out, r.birthTime);
    AppendU64(out, r.size);
    out.push_back(char(r.protectionClass));
    // The count is a single byte, so a record can carry at most 255 properties.
    out.push_back(char(r.properties.size()));
    for (const auto& [name, value] : r.properties) {
        AppendU16(out, uint16_t(name.size()));
        out += name;
        AppendU16(out, uint16_t(value.size()));
        out += value;
    }
    return out;
}

std::string RawFileId(const std::string& domain, const std::string& path) {
    const std::string text = domain + "-" + path;
    unsigned char digest[20];
    Sha1Buffer(text.data(), text.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), 20);
}

std::string HexFileId(const std::string& domain, const std::string& path) {
    const std::string raw = RawFileId(domain, path);
    return DigestToHex(reinterpret_cast<const unsigned char*>(raw.data()), 20).ToStdString();
}

MbdbBuilder& MbdbBuilder::Add(const MbdbRecordSpec& record) {
    m_records.push_back(record);
    return *this;
}

std::string MbdbBuilder::Bytes() const {
    std::string out = "mbdb";
    out.push_back('\x05');
    out.push_back('\x00');
    for (const auto& record : m_records) out += EncodeRecord(record);
    return out;
}

// Sums the encoded lengths: if the first record takes 85 bytes, the offsets begin 0, 85.
std::vector<uint32_t> MbdbBuilder::Offsets() const {
    std::vector<uint32_t> offsets;
    uint32_t offset = 0;
    for (const auto& record : m_records) {
        offsets.push_back(offset);
        offset += uint32_t(EncodeRecord(record).size());
    }
    return offsets;
}

std::string MbdbBuilder::MbdxBytes() const {
    std::string entries;
    uint32_t count = 0;
    const std::vector<uint32_t> offsets = Offsets();
    for (size_t i = 0; i < m_records.size(); ++i) {
        const auto& record = m_records[i];
        // Folders get no entry, but their bytes still count in offsets, which is why i runs over
        // all records.
        if ((record.mode & 0xF000) == 0x4000) continue;
        entries += RawFileId(record.domain, record.path);
        AppendU32(entries, offsets[i]);
        AppendU16(entries, record.mode);
        ++count;
    }
    std::string out = "mbdx";
    out.push_back('\x02');
    out.push_back('\x00');
    // The count precedes the entries, so these are gathered first; each takes 20 + 4 + 2 = 26
    // bytes.
    AppendU32(out, count);
    return out + entries;
}

bool MbdbBuilder::WriteTo(const wxString& folder, bool withMbdx) const {
    if (!WriteBytes(folder + "/Manifest.mbdb", Bytes())) return false;
    // Without withMbdx, a Manifest.mbdx already in the folder is left there.
    return !withMbdx || WriteBytes(folder + "/Manifest.mbdx", MbdxBytes());
}

wxString WriteStoredFile(const wxString& folder, const std::string& domain, const std::string& path,
                         const std::string& content, bool twoDigitFolder) {
    const std::string id = HexFileId(domain, path);
    wxString target = folder + "/";
    // An ID that begins with "3d" goes to folder/3d/ and keeps its full name there.
    if (twoDigitFolder) {
        target += wxString(id.substr(0, 2));
        wxFileName::Mkdir(target, 0755, wxPATH_MKDIR_FULL);
        target += "/";
    }
    target += wxString(id);
    // An empty string tells the caller that writing failed.
    return WriteBytes(target, content) ? target : wxString();
}

}  // namespace testing_support
