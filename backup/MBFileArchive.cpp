#include "backup/MBFileArchive.h"

#include "backup/Digest.h"
#include "backup/Mbdb.h"
#include "backup/PlistLimits.h"
#include "backup/PlistXml.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <limits>
#include <memory>
#include <string>

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// Digests are SHA-1 (20 bytes); anything above the record's buffer is damage.
constexpr uint64_t kMaxDigest = 128;

// The object a value stands for: a UID names an entry of $objects, anything else is itself.
// The XML form writes a UID as a dictionary holding only "CF$UID".
bool UidValue(plist_t value, uint64_t& uid) {
    if (!value) return false;
    if (plist_get_node_type(value) == PLIST_UID) {
        plist_get_uid_val(value, &uid);
        return true;
    }
    if (plist_get_node_type(value) != PLIST_DICT || plist_dict_get_size(value) != 1) return false;
    plist_t inner = plist_dict_get_item(value, "CF$UID");
    if (!inner || plist_get_node_type(inner) != PLIST_UINT) return false;
    plist_get_uint_val(inner, &uid);
    return true;
}

// Whether the record carries a digest to write (0xFFFF in a length means none).
bool HasStoredDigest(const CMbdbFileInfo& record) {
    return record.DigestLength() != 0 && record.DigestLength() != 0xFFFF && !record.Digest().empty();
}

// A reference to $objects[index] in the archive's own form.
plist_t NewUid(uint64_t index, bool binary) {
    if (binary) return plist_new_uid(index);
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CF$UID", plist_new_uint(index));
    return dict;
}

plist_t Resolve(plist_t objects, plist_t value) {
    uint64_t uid = 0;
    if (!UidValue(value, uid)) return value;
    if (uid >= plist_array_get_size(objects)) return nullptr;
    return plist_array_get_item(objects, uint32_t(uid));
}

// An integer value, sign included: libplist keeps the 64 bits of a negative number as stored.
bool IntegerValue(plist_t node, int64_t& value) {
    if (!node || plist_get_node_type(node) != PLIST_UINT) return false;
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    value = int64_t(raw);
    return true;
}

// The bytes as stored: libplist's copying getter aborts on a string with a NUL inside.
std::string StringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, size_t(length)) : std::string();
}

struct IntegerKey {
    const char* name;
    void (CMbdbFileInfo::*setter)(int64_t);
    int64_t low;
    int64_t high;
};

const IntegerKey kIntegerKeys[] = {
    {"Birth", &CMbdbFileInfo::SetBirth, std::numeric_limits<int32_t>::min(), UINT32_MAX},
    {"GroupID", &CMbdbFileInfo::SetGroupId, std::numeric_limits<int32_t>::min(), UINT32_MAX},
    {"InodeNumber", &CMbdbFileInfo::SetInodeNumber, std::numeric_limits<int64_t>::min(),
     std::numeric_limits<int64_t>::max()},
    {"LastModified", &CMbdbFileInfo::SetLastModified, std::numeric_limits<int32_t>::min(), UINT32_MAX},
    {"LastStatusChange", &CMbdbFileInfo::SetLastStatusChange, std::numeric_limits<int32_t>::min(), UINT32_MAX},
    {"Mode", &CMbdbFileInfo::SetMode, 0, 0xFFFF},
    {"ProtectionClass", &CMbdbFileInfo::SetProtectionClass, 0, 0xFF},
    {"UserID", &CMbdbFileInfo::SetUserId, std::numeric_limits<int32_t>::min(), UINT32_MAX},
};

constexpr std::string_view kObjectsKey = "$objects";
constexpr std::string_view kTopKey = "$top";

// The place of a file object's key: 0 to 7 those of kIntegerKeys, 8 "Size", 9 "Digest",
// 10 "$class", 11 any other. By length first: the reader meets a dozen keys in every record.
size_t FileKeyIndex(std::string_view name) {
    switch (name.size()) {
        case 4: return name == "Mode" ? 5 : name == "Size" ? 8 : 11;
        case 5: return name == "Birth" ? 0 : 11;
        case 6: return name == "UserID" ? 7 : name == "Digest" ? 9 : name == "$class" ? 10 : 11;
        case 7: return name == "GroupID" ? 1 : 11;
        case 11: return name == "InodeNumber" ? 2 : 11;
        case 12: return name == "LastModified" ? 3 : 11;
        case 15: return name == "ProtectionClass" ? 6 : 11;
        case 16: return name == "LastStatusChange" ? 4 : 11;
        default: return 11;
    }
}

void Replace(std::string& text, const char* placeholder, const std::string& value) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, std::strlen(placeholder), value);
}

std::string EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

const char kArchiveHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
    "<plist version=\"1.0\"><dict>"
    "<key>$archiver</key><string>NSKeyedArchiver</string>"
    "<key>$objects</key><array>"
    "<string>$null</string>"
    "<dict>"
    "<key>$class</key><dict><key>CF$UID</key><integer>{CLASS}</integer></dict>"
    "<key>Birth</key><integer>{BIRTH}</integer>"
    "{DIGESTKEY}"
    "<key>GroupID</key><integer>{GROUP}</integer>"
    "<key>InodeNumber</key><integer>{INODE}</integer>"
    "<key>LastModified</key><integer>{MODIFIED}</integer>"
    "<key>LastStatusChange</key><integer>{CHANGED}</integer>"
    "<key>Mode</key><integer>{MODE}</integer>"
    "<key>ProtectionClass</key><integer>4</integer>"
    "<key>RelativePath</key><dict><key>CF$UID</key><integer>2</integer></dict>"
    "<key>Size</key><integer>{SIZE}</integer>"
    "<key>UserID</key><integer>{USER}</integer>"
    "</dict>"
    "<string>{PATH}</string>"
    "{DIGEST}"
    "<dict><key>$classes</key><array><string>MBFile</string><string>NSObject</string></array>"
    "<key>$classname</key><string>MBFile</string></dict>"
    "</array>"
    "<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
    "<key>$version</key><integer>100000</integer>"
    "</dict></plist>";

}  // namespace

namespace {

// A binary property list read in place: the trailer, the offset table and each object's marker,
// every offset, count and reference checked against the bytes before it is used.
class BinaryPlist {
public:
    enum Type : uint8_t { kOther, kBool, kInt, kData, kAscii, kUid, kArray, kDict };
    struct Object {
        Type type = kOther;
        uint64_t count = 0;     // bytes of data or a string, elements of an array or a dict
        uint64_t content = 0;   // where the bytes or the references begin
        uint64_t value = 0;     // an integer's or a UID's value
    };

    BinaryPlist(const unsigned char* bytes, uint64_t length) : m_bytes(bytes), m_length(length) {}

    bool Open() {
        if (m_length < 8 + 32 || std::memcmp(m_bytes, "bplist00", 8) != 0) return false;
        const unsigned char* trailer = m_bytes + m_length - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objects = Number(trailer + 8, 8);
        m_top = Number(trailer + 16, 8);
        const uint64_t table = Number(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) return false;
        if (m_objects == 0 || m_objects > m_length || m_top >= m_objects) return false;
        if (table < 8 || table > m_length - 32 || m_objects > (m_length - 32 - table) / m_offsetSize) return false;
        m_table = table;
        return true;
    }

    uint64_t Count() const { return m_objects; }
    uint64_t Top() const { return m_top; }

    // Object index, when its marker and its extent lie within the objects' area.
    bool Read(uint64_t index, Object& out) const {
        if (index >= m_objects) return false;
        const uint64_t at = Number(m_bytes + m_table + index * m_offsetSize, m_offsetSize);
        if (at < 8 || at >= m_table) return false;
        const unsigned char marker = m_bytes[at];
        const unsigned kind = marker >> 4, info = marker & 0x0F;
        uint64_t p = at + 1;
        out = Object();
        switch (kind) {
            case 0x0:
                if (info != 0x8 && info != 0x9) return false;
                out.type = kBool;
                out.value = info == 0x9;
                return true;
            case 0x1: {
                if (info > 3) return false;  // 16-byte integers are left to libplist
                const uint64_t width = uint64_t(1) << info;
                if (width > m_table - p) return false;
                out.type = kInt;
                out.value = Number(m_bytes + p, size_t(width));
                return true;
            }
            case 0x8:
                if (info + 1u > 8 || info + 1u > m_table - p) return false;
                out.type = kUid;
                out.value = Number(m_bytes + p, info + 1u);
                return true;
            case 0x4:
            case 0x5:
            case 0xA:
            case 0xD: {
                uint64_t count = info;
                if (info == 0x0F && !ExtendedCount(p, count)) return false;
                const uint64_t unit = kind == 0xD ? 2 * m_refSize : kind == 0xA ? m_refSize : 1;
                if (count > (m_table - p) / unit) return false;
                out.type = kind == 0x4 ? kData : kind == 0x5 ? kAscii : kind == 0xA ? kArray : kDict;
                out.count = count;
                out.content = p;
                return true;
            }
            case 0x2:
            case 0x3: {
                // Reals and dates, read by nobody here: only their extent matters.
                if (info < 2 || info > 3 || (kind == 0x3 && info != 3)) return false;
                if ((uint64_t(1) << info) > m_table - p) return false;
                out.type = kOther;
                return true;
            }
            default: return false;  // null, fill, UTF-16, 16-byte integers and the rest: left to libplist
        }
    }

    // Element i of an array, or key or value i of a dict.
    uint64_t Ref(const Object& container, uint64_t i) const {
        return Number(m_bytes + container.content + i * m_refSize, m_refSize);
    }
    uint64_t DictValue(const Object& dict, uint64_t i) const { return Ref(dict, dict.count + i); }
    std::string_view Text(const Object& o) const {
        return std::string_view(reinterpret_cast<const char*>(m_bytes) + o.content, size_t(o.count));
    }

    // The value of key in dict; false when absent, when a key isn't an ASCII string, or when the
    // key is there twice (which of two libplist would take is its own affair).
    bool Find(const Object& dict, std::string_view key, uint64_t& value, bool& found) const {
        found = false;
        for (uint64_t i = 0; i < dict.count; ++i) {
            Object k;
            if (!Read(Ref(dict, i), k) || k.type != kAscii) return false;
            if (Text(k) != key) continue;
            if (found) return false;
            found = true;
            value = DictValue(dict, i);
        }
        return true;
    }

private:
    static uint64_t Number(const unsigned char* p, size_t width) {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
        return v;
    }
    bool ExtendedCount(uint64_t& p, uint64_t& count) const {
        if (p >= m_table) return false;
        const unsigned char marker = m_bytes[p];
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) return false;
        const uint64_t width = uint64_t(1) << (marker & 0x0F);
        if (width > m_table - p - 1) return false;
        count = Number(m_bytes + p + 1, size_t(width));
        p += 1 + width;
        return true;
    }

    const unsigned char* m_bytes;
    uint64_t m_length;
    uint64_t m_table = 0;
    uint64_t m_objects = 0;
    uint64_t m_top = 0;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
};

}  // namespace

bool ReadBinaryFileRecord(const void* bytes, int32_t length, CMbdbFileInfo& record) {
    if (!bytes || length <= 0) return false;
    BinaryPlist reader(static_cast<const unsigned char*>(bytes), uint64_t(length));
    if (!reader.Open()) return false;
    using Object = BinaryPlist::Object;
    Object root, objects, top;
    if (!reader.Read(reader.Top(), root) || root.type != BinaryPlist::kDict) return false;
    // One walk over the top keys finds both; a key there twice is left to libplist.
    uint64_t objectsAt = 0, topAt = 0;
    bool objectsFound = false, topFound = false;
    for (uint64_t i = 0; i < root.count; ++i) {
        Object key;
        if (!reader.Read(reader.Ref(root, i), key) || key.type != BinaryPlist::kAscii) return false;
        const std::string_view name = reader.Text(key);
        bool* found = name == kObjectsKey ? &objectsFound : name == kTopKey ? &topFound : nullptr;
        if (!found) continue;
        if (*found) return false;
        *found = true;
        (found == &objectsFound ? objectsAt : topAt) = reader.DictValue(root, i);
    }
    if (!objectsFound || !reader.Read(objectsAt, objects) || objects.type != BinaryPlist::kArray) return false;
    if (!topFound || !reader.Read(topAt, top) || top.type != BinaryPlist::kDict) return false;
    uint64_t at = 0;
    bool found = false;
    Object uid;
    if (!reader.Find(top, "root", at, found) || !found || !reader.Read(at, uid) || uid.type != BinaryPlist::kUid)
        return false;
    // $objects[uid] and the other references: a UID names an element of $objects.
    auto resolve = [&](uint64_t index, Object& out) {
        if (!reader.Read(index, out)) return false;
        if (out.type != BinaryPlist::kUid) return true;
        return out.value < objects.count && reader.Read(reader.Ref(objects, out.value), out);
    };
    Object file;
    if (uid.value >= objects.count || !reader.Read(reader.Ref(objects, uid.value), file) ||
        file.type != BinaryPlist::kDict || file.count == 0)
        return false;

    // Values first, the record only once all of them read; one walk over the file object's keys.
    constexpr size_t kSizeKey = 8;  // after the eight of kIntegerKeys
    constexpr size_t kDigestKey = 9;
    constexpr size_t kClassKey = 10;
    int64_t values[9];
    bool present[11] = {};
    std::string_view digest;
    for (uint64_t i = 0; i < file.count; ++i) {
        Object key;
        if (!reader.Read(reader.Ref(file, i), key) || key.type != BinaryPlist::kAscii) return false;
        const size_t k = FileKeyIndex(reader.Text(key));
        if (k > kClassKey) continue;
        if (present[k]) return false;  // a key twice: libplist decides
        present[k] = true;
        Object value;
        if (!resolve(reader.DictValue(file, i), value)) return false;
        if (k == kClassKey) {
            // An object of another class is not a file record, whatever keys it holds.
            Object name;
            if (value.type != BinaryPlist::kDict || !reader.Find(value, "$classname", at, found) || !found ||
                !reader.Read(at, name) || name.type != BinaryPlist::kAscii || reader.Text(name) != "MBFile")
                return false;
            continue;
        }
        if (k == kDigestKey) {
            if (value.type != BinaryPlist::kData || value.count > 128) return false;
            digest = reader.Text(value);
            continue;
        }
        if (value.type != BinaryPlist::kInt) return false;
        const int64_t v = int64_t(value.value);
        const int64_t low = k == kSizeKey ? 0 : kIntegerKeys[k].low;
        const int64_t high = k == kSizeKey ? INT64_MAX : kIntegerKeys[k].high;
        if (v < low || v > high) return false;
        values[k] = v;
    }
    const bool hasDigest = present[kDigestKey];

    size_t k = 0;
    for (const IntegerKey& key : kIntegerKeys) {
        if (present[k]) (record.*key.setter)(values[k]);
        ++k;
    }
    if (present[kSizeKey]) record.m_size = uint64_t(values[kSizeKey]);
    record.SetDigest(hasDigest ? uint16_t(digest.size()) : 0, digest);
    return true;
}

bool ParseFileRecordPlist(const void* bytes, int32_t length, CMbdbFileInfo& record) {
    return ReadBinaryFileRecord(bytes, length, record) || ParseFileRecordPlistTree(bytes, length, record);
}

bool ParseFileRecordPlistTree(const void* bytes, int32_t length, CMbdbFileInfo& record) {
    if (!bytes || length <= 0) return false;
    // A row's archive is outside input like any other: refused when libplist couldn't take it safely.
    if (!PlistWithinLimits(bytes, uint64_t(length))) return false;
    plist_t root = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), uint32_t(length), &root);
    if (!root) return false;
    PlistNode tree(root);
    if (plist_get_node_type(root) != PLIST_DICT) return false;

    plist_t objects = plist_dict_get_item(root, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return false;
    // The file object is the one $top names; an archive without it isn't one.
    plist_t top = plist_dict_get_item(root, "$top");
    if (!top || plist_get_node_type(top) != PLIST_DICT) return false;
    plist_t topRoot = plist_dict_get_item(top, "root");
    uint64_t rootIndex = 0;
    if (!UidValue(topRoot, rootIndex)) return false;
    plist_t file = Resolve(objects, topRoot);
    if (!file || plist_get_node_type(file) != PLIST_DICT || plist_dict_get_size(file) == 0) return false;

    // An object of another class is not a file record, whatever keys it holds.
    if (plist_t classRef = plist_dict_get_item(file, "$class")) {
        plist_t description = Resolve(objects, classRef);
        if (!description || plist_get_node_type(description) != PLIST_DICT) return false;
        if (StringValue(plist_dict_get_item(description, "$classname")) != "MBFile") return false;
    }

    for (const IntegerKey& key : kIntegerKeys) {
        plist_t item = plist_dict_get_item(file, key.name);
        if (!item) continue;
        int64_t value = 0;
        if (!IntegerValue(Resolve(objects, item), value) || value < key.low || value > key.high) return false;
        (record.*key.setter)(value);
    }
    if (plist_t item = plist_dict_get_item(file, "Size")) {
        int64_t value = 0;
        if (!IntegerValue(Resolve(objects, item), value) || value < 0) return false;
        record.m_size = uint64_t(value);
    }

    record.SetDigest(0, {});
    if (plist_t item = plist_dict_get_item(file, "Digest")) {
        plist_t data = Resolve(objects, item);
        if (!data || plist_get_node_type(data) != PLIST_DATA) return false;
        uint64_t size = 0;
        const char* digest = plist_get_data_ptr(data, &size);
        if (size > kMaxDigest) return false;
        record.SetDigest(uint16_t(digest ? size : 0), std::string_view(digest ? digest : "", digest ? size_t(size) : 0));
    }
    return true;
}

bool BuildFileRecordPlist(const CMbdbFileInfo& record, void* buffer, int32_t& length) {
    const bool hasDigest = HasStoredDigest(record);
    std::string xml = kArchiveHead;
    Replace(xml, "{CLASS}", hasDigest ? "4" : "3");
    Replace(xml, "{BIRTH}", std::to_string(record.m_birthTime));
    Replace(xml, "{DIGESTKEY}", hasDigest ? "<key>Digest</key><dict><key>CF$UID</key><integer>3</integer></dict>" : "");
    Replace(xml, "{GROUP}", std::to_string(record.m_groupId));
    Replace(xml, "{INODE}", std::to_string(record.m_inode));
    Replace(xml, "{MODIFIED}", std::to_string(record.m_modifiedTime));
    Replace(xml, "{CHANGED}", std::to_string(record.m_statusChangeTime));
    Replace(xml, "{MODE}", std::to_string(record.m_mode));
    Replace(xml, "{SIZE}", std::to_string(record.m_size));
    Replace(xml, "{USER}", std::to_string(record.m_userId));
    std::string digest;
    if (hasDigest) {
        const size_t used = std::min<size_t>(record.Digest().size(), record.DigestLength());
        std::string encoded((used + 2) / 3 * 4 + 4, '\0');
        encoded.resize(Base64Encode(&encoded[0], encoded.size(), record.Digest().data(), used));
        digest = "<data>" + encoded + "</data>";
    }
    Replace(xml, "{DIGEST}", digest);
    // The path goes in last: a name that holds a placeholder's text must stay as it is.
    const wxString relativePath = record.RelativePath();
    const wxScopedCharBuffer path = relativePath.utf8_str();
    Replace(xml, "{PATH}", EscapeText(std::string(path.data(), path.length())));

    if (!buffer || length <= 0) return false;
    const int32_t written = CPlistXml::ConvertPlist(buffer, uint32_t(length), xml.data(), int32_t(xml.size()),
                                                    PlistFormatBinary);
    if (written == 0) return false;
    length = written;
    return true;
}

bool PatchFileRecordPlist(const void* bytes, int32_t length, const CMbdbFileInfo& record, std::string& out) {
    if (!bytes || length <= 0) return false;
    const bool binary = length >= 6 && std::memcmp(bytes, "bplist", 6) == 0;
    plist_t rootNode = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), uint32_t(length), &rootNode);
    if (!rootNode) return false;
    PlistNode root(rootNode);
    if (plist_get_node_type(rootNode) != PLIST_DICT) return false;
    plist_t objects = plist_dict_get_item(rootNode, "$objects");
    plist_t top = plist_dict_get_item(rootNode, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return false;
    uint64_t fileIndex = 0;
    if (!UidValue(plist_dict_get_item(top, "root"), fileIndex) || fileIndex >= plist_array_get_size(objects)) return false;
    plist_t file = plist_array_get_item(objects, uint32_t(fileIndex));
    if (!file || plist_get_node_type(file) != PLIST_DICT) return false;

    plist_dict_set_item(file, "LastModified", plist_new_uint(record.m_modifiedTime));
    plist_dict_set_item(file, "Size", plist_new_uint(record.m_size));
    if (HasStoredDigest(record)) {
        plist_t data = plist_new_data(record.Digest().data(), record.Digest().size());
        uint64_t digestIndex = 0;
        plist_t current = plist_dict_get_item(file, "Digest");
        if (current && UidValue(current, digestIndex) && digestIndex < plist_array_get_size(objects) &&
            digestIndex != fileIndex) {
            plist_array_set_item(objects, data, uint32_t(digestIndex));
        } else if (current && plist_get_node_type(current) == PLIST_DATA) {
            plist_dict_set_item(file, "Digest", data);
        } else {
            // The data object joins $objects, referred to as the device refers to its digests.
            plist_array_append_item(objects, data);
            plist_dict_set_item(file, "Digest", NewUid(plist_array_get_size(objects) - 1, binary));
        }
    }

    char* text = nullptr;
    uint32_t size = 0;
    if (binary)
        plist_to_bin(rootNode, &text, &size);
    else
        plist_to_xml(rootNode, &text, &size);
    if (!text) return false;
    out.assign(text, size);
    std::free(text);
    // The result must still read as the record it describes.
    CMbdbFileInfo check;
    return ParseFileRecordPlist(out.data(), int32_t(out.size()), check);
}
