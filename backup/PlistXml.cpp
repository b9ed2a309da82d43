/*
 * Turns property lists of either form into one NUL-terminated XML text held in m_xml, and writes
 * XML back as XML or binary through a libplist tree. A load reads the bytes, tests them for the
 * binary magic, then either converts them or copies them as they stand; the pointer it returns
 * dies with the next load or Free on the same object. Saving and converting go the other way:
 * limit check, parse, WriteTree, output. The remaining functions clean up text for XML readers and
 * search tinyxml2 and wx trees through one shared template.
 */
#include "backup/PlistXml.h"

#include "backup/PlistLimits.h"
#include "backup/StoredFiles.h"
#include "backup/TextHelpers.h"

#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/xml/xml.h>

#include <plist/plist.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
const char kBinaryMagic[] = "bplist00";

// The length is tested first because memcmp reads eight bytes; anything shorter counts as text.
bool IsBinary(const void* bytes, uint64_t length) {
    return length >= 8 && std::memcmp(bytes, kBinaryMagic, 8) == 0;
}

// Frees a whole tree on every way out of a function. Child nodes belong to their parent, so only a
// root may be held this way.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The caller must know that count bytes are readable. Bytes 01 02 give 258; beyond eight bytes the
// leading ones would be shifted out.
uint64_t BigEndian(const unsigned char* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Where a binary plist's UTF-16 texts hold a surrogate without its partner: the offsets of those
// code units. libplist drops them; they are read as U+FFFD, as the databases' texts are.
std::vector<size_t> LoneSurrogates(const unsigned char* data, uint64_t size) {
    std::vector<size_t> lone;
    // Without room for the 8-byte header and the 32-byte trailer there is no trailer to read.
    if (size < 8 + 32) return lone;
    const unsigned char* trailer = data + size - 32;
    const size_t offsetSize = trailer[6];
    const uint64_t objects = BigEndian(trailer + 8, 8), table = BigEndian(trailer + 24, 8);
    const uint64_t end = size - 32;  // no object lies in the trailer
    // table is compared with end before the subtraction, which would otherwise wrap, and the
    // division stands in for objects * offsetSize, which could overflow. A table of 100 bytes with
    // 2-byte offsets holds at most 50 objects.
    if (offsetSize < 1 || offsetSize > 8 || table >= end || objects > (end - table) / offsetSize) return lone;
    uint64_t budget = end / 2;  // code units all the file's texts can hold
    for (uint64_t i = 0; i < objects; ++i) {
        // The loop follows the offset table, so it also meets objects that no reference from the
        // top reaches and that the limit check therefore did not visit. That is why their ranges
        // are tested again here.
        const uint64_t at = BigEndian(data + table + i * offsetSize, offsetSize);
        if (at >= end || (data[at] & 0xF0) != 0x60) continue;
        uint64_t count = data[at] & 0x0F, from = at + 1;
        // A low nibble of 15 says that the count follows as an integer object. For 6F 11 01 00 the
        // width is 1 << 1 = 2, the count 256, and from ends at at + 4, the first code unit.
        if (count == 0x0F) {
            if (from >= end || (data[from] & 0xF0) != 0x10 || (data[from] & 0x0F) > 3) continue;
            const size_t width = size_t(1) << (data[from] & 0x0F);
            if (end - from - 1 < width) continue;
            count = BigEndian(data + from + 1, width);
            from += 1 + width;
        }
        // from is at most end here, and halving the room instead of doubling count keeps a huge
        // count from overflowing.
        if (count > (end - from) / 2) continue;
        // Texts of one file never overlap: offsets that make them do end the search.
        if (count > budget) break;
        // Spending the budget on each text keeps the total work in proportion to the file's size,
        // even when many table entries point at the same long text.
        budget -= count;
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t unit = BigEndian(data + from + 2 * k, 2);
            if (unit < 0xD800 || unit > 0xDFFF) continue;
            // A high surrogate needs a low one right after it. D83D DE00 is a pair and both units
            // are passed over; in D83D 0041 only D83D is noted, and 0041 is looked at next.
            const bool paired =
                unit < 0xDC00 && k + 1 < count && (BigEndian(data + from + 2 * k + 2, 2) & 0xFC00) == 0xDC00;
            if (paired)
                ++k;
            else
                lone.push_back(size_t(from + 2 * k));
        }
    }
    return lone;
}

// The XML text of a binary plist as a NUL-terminated malloc'd copy, or null.
char* BinaryToXml(const void* bytes, uint64_t length, PlistKind kind) {
    // libplist takes a 32-bit length, so a longer input must be refused before the cast. The node
    // limit of the kind applies here, which may be tighter than the general one plist_from_bin
    // applies.
    if (length > UINT32_MAX || !BinaryPlistWithinLimits(bytes, length, MaxPlistNodes(kind))) return nullptr;
    // Declared at function level because bytes may point into it until the parse is done.
    std::string mended;
    const std::vector<size_t> lone = LoneSurrogates(static_cast<const unsigned char*>(bytes), length);
    if (!lone.empty()) {
        mended.assign(static_cast<const char*>(bytes), size_t(length));
        for (const size_t at : lone) {
            // FF FD is U+FFFD in big-endian UTF-16. It takes the same two bytes as the surrogate,
            // so the counts and offsets in the file stay right.
            mended[at] = '\xFF';
            mended[at + 1] = '\xFD';
        }
        bytes = mended.data();
    }
    plist_t root = nullptr;
    plist_from_bin(static_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    if (!root) return nullptr;
    PlistNode tree(root);
    char* xml = nullptr;
    uint32_t xmlLength = 0;
    plist_to_xml(root, &xml, &xmlLength);
    if (!xml || xmlLength == 0) {
        if (xml) plist_to_xml_free(xml);
        return nullptr;
    }
    // m_xml is released with std::free, while libplist's buffer has its own release function, so
    // the text moves to a malloc'd block with room for the NUL.
    char* copy = static_cast<char*>(std::malloc(size_t(xmlLength) + 1));
    if (copy) {
        std::memcpy(copy, xml, xmlLength);
        copy[xmlLength] = '\0';
    }
    plist_to_xml_free(xml);
    return copy;
}

char* CopyWithNul(const void* bytes, uint64_t length) {
    char* copy = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, bytes, size_t(length));
    copy[length] = '\0';
    return copy;
}

// A tree written in one form; empty when the writer yields nothing.
struct Written {
    char* bytes = nullptr;
    uint32_t length = 0;
    bool xml = false;
    // The release function must match the writer, so xml has to be set before bytes is filled.
    // Pass this struct by reference: a copy would release the same bytes twice.
    ~Written() {
        if (bytes) xml ? plist_to_xml_free(bytes) : plist_to_bin_free(bytes);
    }
};

// Whether item is a UID in the XML form (a dictionary holding only "CF$UID"); its value in value.
bool XmlUidValue(plist_t item, uint64_t& value) {
    // A dictionary with a second key beside "CF$UID" is ordinary data and stays one. value is
    // written only when the answer is true.
    if (plist_get_node_type(item) != PLIST_DICT || plist_dict_get_size(item) != 1) return false;
    plist_t uid = plist_dict_get_item(item, "CF$UID");
    if (!uid || plist_get_node_type(uid) != PLIST_UINT) return false;
    plist_get_uint_val(uid, &value);
    return true;
}

// The XML form writes a UID as a dictionary holding only "CF$UID"; the binary form has a type of
// its own for it, so keyed archives keep their references across a conversion.
void RestoreUids(plist_t node) {
    // Recursion goes one call deep per level, which the limit check before the parse bounds. A
    // node is replaced through its parent, so the root itself is never turned into a UID.
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            plist_t item = plist_array_get_item(node, i);
            uint64_t value = 0;
            if (XmlUidValue(item, value)) {
                // Setting the item frees the dictionary it replaces, so item must not be used
                // afterwards.
                plist_array_set_item(node, plist_new_uid(value), i);
            } else {
                RestoreUids(item);
            }
        }
    } else if (type == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Replacements are collected here and made after the loop, because setting an item while
        // the iterator is in use would change the dictionary under it.
        std::vector<std::pair<std::string, uint64_t>> uids;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            uint64_t value = 0;
            if (XmlUidValue(item, value)) {
                uids.emplace_back(key, value);
            } else {
                RestoreUids(item);
            }
            std::free(key);
        }
        std::free(it);
        for (const auto& [key, value] : uids) plist_dict_set_item(node, key.c_str(), plist_new_uid(value));
    }
}

// Any format other than PlistFormatXml gives binary. In that case the caller's tree is changed, as
// its UID dictionaries are replaced in place.
void WriteTree(plist_t root, uint32_t format, Written& out) {
    out.xml = format == PlistFormatXml;
    if (!out.xml) RestoreUids(root);
    if (out.xml)
        plist_to_xml(root, &out.bytes, &out.length);
    else
        plist_to_bin(root, &out.bytes, &out.length);
}

// Depth-first search in document order: siblings by loop, children by recursion, so long sibling
// lists cost no stack. depth is back at its old value after each descent. With maxDepth 0 and
// depth starting at 0, the top elements and their children are searched; each further unit adds
// one level.
template <typename Element, typename Next, typename Child, typename Match>
Element* Search(Element* first, uint64_t& depth, uint64_t maxDepth, Next next, Child child, Match match) {
    for (Element* e = first; e; e = next(e)) {
        if (match(e)) return e;
        if (depth <= maxDepth) {
            ++depth;
            Element* found = Search(child(e), depth, maxDepth, next, child, match);
            --depth;
            if (found) return found;
        }
    }
    return nullptr;
}
}  // namespace

namespace {
// The characters XML 1.0 allows: zero, most control characters, surrogates, U+FFFE and U+FFFF fall
// outside.
bool IsXmlCharacter(uint64_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Returns UTF-8 text in which characters XML forbids, written raw or as numeric references, have
// become U+FFFD. Text that starts with a UTF-16 byte order mark comes back unchanged.
std::string ReadableXmlText(const char* bytes, size_t length) {
    std::string text;
    const bool utf16 =
        length >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
    if (utf16)
        text.assign(bytes, length);
    else
        AppendDeviceTextUtf8(text, std::string_view(bytes, length));
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    // Zero for UTF-16 skips the loop, whose byte tests hold for UTF-8 only.
    const size_t n = utf16 ? 0 : text.size();
    size_t kept = 0;  // text[kept, i) is still to be copied
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t skip = 0;
        const char* instead = kReplacement;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            skip = 1;
        } else if (c == 0xEF && i + 2 < n && text[i + 1] == '\xBF' &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            // EF BF BE and EF BF BF are U+FFFE and U+FFFF in UTF-8.
            skip = 3;
        } else if (c == '&' && i + 2 < n && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x';
            // Reading at most nine digits keeps value from overflowing; a longer reference has no
            // ';' at j and is left alone. For "&#x1F;" the value is 31, which is no XML character,
            // so skip becomes 6 and the whole reference is replaced.
            size_t j = i + 2 + (hex ? 1 : 0), digits = 0;
            uint64_t value = 0;
            for (int d; j < n && digits < 9 && (d = DigitValue(text[j], hex)) >= 0; ++j, ++digits)
                value = value * (hex ? 16 : 10) + uint64_t(d);
            if (digits > 0 && j < n && text[j] == ';' && !IsXmlCharacter(value)) {
                skip = j + 1 - i;
                instead = "&#xFFFD;";
            }
        }
        if (skip == 0) continue;
        out.append(text, kept, i - kept);
        out += instead;
        // The loop's own step adds the last one, so the next round starts just past the replaced
        // bytes.
        i += skip - 1;
        kept = i + 1;
    }
    // A replacement leaves kept at 1 or more, so zero means nothing was changed and out is still
    // empty.
    if (kept == 0) return text;
    out.append(text, kept, std::string::npos);
    return out;
}

CPlistXml::~CPlistXml() { Free(); }

// Clearing the pointer lets a load and the destructor call this again without a double free.
void CPlistXml::Free() {
    std::free(m_xml);
    m_xml = nullptr;
}

wxString PlistTooLargeText(const wxString& path, uint64_t limit) {
    return wxString::Format(_("The property list is larger than any of its kind (more than %s); it was not read:\n"),
                            FormatSize(limit)) +
           path;
}

// A missing file gives null without a message. formatOut is written only after the bytes have been
// read, so earlier failures leave the caller's value; a binary file that can't be converted still
// sets it and returns null.
const char* CPlistXml::LoadPlistAsXml(const wxString& path, uint32_t* formatOut, const wxString& backupFolder,
                                      PlistKind kind) {
    Free();
    wxFile file;
    if (backupFolder.empty()) {
        if (path.empty() || !wxFileName::FileExists(path)) return nullptr;
        if (!file.Open(path, wxFile::read)) {
            ui::ShowMessage("Can't open file:\n" + path);
            return nullptr;
        }
    } else {
        struct stat status;
        // Only ENOENT counts as missing; other errors go on to OpenBackupFile. errno is read
        // directly after the call that set it.
        if (path.empty() || (!platform::StatBelow(backupFolder, path, status) && errno == ENOENT)) return nullptr;
        if (!OpenBackupFile(backupFolder, path, file)) return nullptr;
    }
    // The size of the file opened, so that the file read is the file measured.
    struct stat opened;
    const wxFileOffset length = ::fstat(file.fd(), &opened) == 0 ? wxFileOffset(opened.st_size) : file.Length();
    // Also catches a negative length, which the cast to unsigned below would turn into a huge one.
    if (length <= 0) {
        ui::ShowMessage(_("File is empty."));
        return nullptr;
    }
    if (uint64_t(length) > MaxPlistFileBytes(kind)) {
        ui::ShowMessage(PlistTooLargeText(path, MaxPlistFileBytes(kind)));
        return nullptr;
    }
    std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::malloc(size_t(length))), &std::free);
    if (!buffer) {
        ui::ShowMessage("Out of memory when reading:\n" + path);
        return nullptr;
    }
    // A short read is a failure too, for instance when the file shrank after it was measured.
    if (file.Read(buffer.get(), size_t(length)) != static_cast<ssize_t>(length)) {
        ui::ShowMessage("Can't read file:\n" + path);
        return nullptr;
    }
    if (IsBinary(buffer.get(), uint64_t(length))) {
        if (formatOut) *formatOut = PlistFormatBinary;
        m_xml = BinaryToXml(buffer.get(), uint64_t(length), kind);
    } else {
        if (formatOut) *formatOut = PlistFormatXml;
        m_xml = CopyWithNul(buffer.get(), uint64_t(length));
    }
    return m_xml;
}

// Free runs before bytes is read, so bytes must not point into text that this object returned
// earlier. Failures give null without a message.
const char* CPlistXml::LoadFromBuffer(const void* bytes, uint64_t length) {
    Free();
    if (!bytes || length == 0) return nullptr;
    m_xml = IsBinary(bytes, length) ? BinaryToXml(bytes, length, PlistKind::Other) : CopyWithNul(bytes, length);
    return m_xml;
}

bool CPlistXml::SavePlistFile(const wxString& path, const void* data, int32_t length, uint32_t format,
                              const wxString& backupFolder) {
    // Null data means an empty file, which needs no parse.
    if (!data) {
        if (!platform::WriteFileAtomically(path, "", 0, backupFolder)) {
            ui::ShowMessage("Can't open file for write:\n" + path);
            return false;
        }
        return true;
    }
    // The tree is parsed and written to memory before the target is opened, so an invalid plist
    // never touches the file on disk. A negative length counts as zero and is reported as invalid.
    plist_t root = nullptr;
    const char* bytes = static_cast<const char*>(data);
    const uint64_t size = length > 0 ? uint64_t(length) : 0;
    if (size > 0 && PlistWithinLimits(bytes, size)) plist_from_memory(bytes, uint32_t(size), &root);
    if (!root) {
        ui::ShowMessage("Can't save file, invalid plist:" + path);
        return false;
    }
    PlistNode tree(root);
    Written out;
    WriteTree(root, format, out);
    if (!out.bytes || out.length == 0) {
        ui::ShowMessage((out.xml ? "Can't save file:" : "Can't save file, invalid plist:") + path);
        return false;
    }
    platform::AtomicFile file;
    if (!file.Open(path, backupFolder)) {
        // errno must be examined before any other call can change it.
        ui::ShowMessage(errno == ELOOP || errno == EINVAL ? DamagedBackupFileText(path)
                                                          : "Can't open file for write:\n" + path);
        return false;
    }
    // Commit is reached only when all the bytes were written.
    if (!file.Write(out.bytes, out.length) || !file.Commit()) {
        ui::ShowMessage("Can't save file:" + path);
        return false;
    }
    return true;
}

// Returns the number of bytes put into dst, without a terminator, or 0 on failure with dst
// untouched. Input that is already binary is refused as invalid.
int32_t CPlistXml::ConvertPlist(void* dst, uint32_t dstSize, const char* xml, int32_t xmlLength,
                                uint32_t format) {
    if (!xml) return 0;
    plist_t root = nullptr;
    if (xmlLength > 0 && !IsBinary(xml, uint64_t(xmlLength)) && TextPlistWithinLimits(xml, uint64_t(xmlLength)))
        plist_from_xml(xml, uint32_t(xmlLength), &root);
    if (!root) {
        ui::ShowMessage("Invalid plist.");
        return 0;
    }
    PlistNode tree(root);
    Written out;
    WriteTree(root, format, out);
    if (!out.bytes || out.length == 0) return 0;
    // A result of exactly dstSize bytes still fits; the second test keeps the length within the
    // signed return type.
    if (out.length > dstSize || out.length > INT32_MAX) {
        ui::ShowMessage("Out of memory when convert plist.");
        return 0;
    }
    std::memcpy(dst, out.bytes, out.length);
    return int32_t(out.length);
}

// A null or empty text matches any element of that name.
tinyxml2::XMLElement* FindXmlElement(tinyxml2::XMLDocument& document, const char* name,
                                     const char* text, uint64_t maxDepth) {
    const bool anyText = !text || !*text;
    uint64_t depth = 0;
    return Search(
        document.FirstChildElement(), depth, maxDepth,
        [](tinyxml2::XMLElement* e) { return e->NextSiblingElement(); },
        [](tinyxml2::XMLElement* e) { return e->FirstChildElement(); },
        [&](tinyxml2::XMLElement* e) {
            if (std::strcmp(e->Name(), name) != 0) return false;
            if (anyText) return true;
            const char* own = e->GetText();
            // GetText gives null for an element that doesn't begin with text, such as an empty
            // one.
            return own && std::strcmp(own, text) == 0;
        });
}

// Here an empty text is no wildcard: it matches only nodes whose content is empty.
wxXmlNode* FindXmlNode(wxXmlDocument& document, const wxString& name, const wxString& text,
                       uint64_t maxDepth) {
    uint64_t depth = 0;
    return Search(
        document.GetRoot(), depth, maxDepth, [](wxXmlNode* n) { return n->GetNext(); },
        [](wxXmlNode* n) { return n->GetChildren(); },
        [&](wxXmlNode* n) {
            // wx keeps text and comments as nodes among the elements, so the type is tested as
            // well as the name.
            return n->GetType() == wxXML_ELEMENT_NODE && n->GetName() == name &&
                   n->GetNodeContent() == text;
        });
}

bool IsITunesInstalled() { return true; }
