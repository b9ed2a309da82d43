#include "backup/PlistLimits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
struct Reader {
    const uint8_t* data;
    uint64_t objectsEnd;  // objects lie in [8, objectsEnd): the offset table follows them

    // Big-endian unsigned of width bytes at pos, or false when it doesn't fit below end.
    static bool Uint(const uint8_t* data, uint64_t end, uint64_t pos, unsigned width, uint64_t& out) {
        if (width == 0 || width > 8 || pos > end || end - pos < width) return false;
        out = 0;
        for (unsigned i = 0; i < width; ++i) out = (out << 8) | data[pos + i];
        return true;
    }

    // The element count of the object at pos with marker low nibble low; pos moves past it.
    bool Count(uint64_t& pos, unsigned low, uint64_t& count) const {
        if (low != 0x0f) {
            count = low;
            return true;
        }
        if (pos >= objectsEnd) return false;
        const uint8_t marker = data[pos++];
        if ((marker & 0xf0) != 0x10 || (marker & 0x0f) > 3) return false;
        const unsigned width = 1u << (marker & 0x0f);
        if (!Uint(data, objectsEnd, pos, width, count)) return false;
        pos += width;
        return true;
    }

    // Checks the object at offset; a container gives where its references start and how many, a
    // string or data the bytes libplist makes of it.
    bool Object(uint64_t offset, unsigned refSize, uint64_t& refs, uint64_t& refCount, uint64_t& payload) const {
        refCount = 0;
        payload = 0;
        if (offset < 8 || offset >= objectsEnd) return false;
        const uint8_t marker = data[offset];
        const unsigned type = marker >> 4, low = marker & 0x0f;
        uint64_t pos = offset + 1, count = 0, bytes = 0;
        switch (type) {
        case 0x0:
            return low == 0x0 || low == 0x8 || low == 0x9 || low == 0xf;
        case 0x1:  // integer of 1 to 16 bytes
            if (low > 4) return false;
            bytes = uint64_t(1) << low;
            break;
        case 0x2:  // real of 4 or 8 bytes
            if (low != 2 && low != 3) return false;
            bytes = uint64_t(1) << low;
            break;
        case 0x3:  // date
            if (low != 3) return false;
            bytes = 8;
            break;
        case 0x4:  // data
        case 0x5:  // ASCII string
        case 0x6:  // UTF-16 string
            if (!Count(pos, low, count)) return false;
            if (type == 0x6 && count > UINT64_MAX / 2) return false;
            bytes = type == 0x6 ? count * 2 : count;
            payload = type == 0x6 ? count * 3 : count;  // UTF-16 becomes up to 3 bytes of UTF-8 a unit
            break;
        case 0x8:  // UID
            bytes = uint64_t(low) + 1;
            break;
        case 0xa:  // array
        case 0xc:  // set
        case 0xd:  // dictionary: keys, then values
            if (!Count(pos, low, count)) return false;
            if (type == 0xd && count > UINT64_MAX / 2) return false;
            refCount = type == 0xd ? count * 2 : count;
            if (refCount > UINT64_MAX / refSize) return false;
            bytes = refCount * refSize;
            refs = pos;
            break;
        default:
            return false;
        }
        if (pos > objectsEnd || bytes > objectsEnd - pos) return false;
        // libplist turns a NUL unit into a NUL byte inside the string's length, and its getters
        // abort on that.
        if (type == 0x6)
            for (uint64_t i = 0; i < bytes; i += 2)
                if (data[pos + i] == 0 && data[pos + i + 1] == 0) return false;
        return true;
    }
};
}  // namespace

bool BinaryPlistWithinLimits(const void* bytes, uint64_t length, uint64_t maxNodes) {
    constexpr uint64_t kHeader = 8, kTrailer = 32;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (!data || length < kHeader + kTrailer || std::memcmp(data, "bplist00", 8) != 0) return false;

    const uint64_t trailer = length - kTrailer;
    const unsigned offsetSize = data[trailer + 6], refSize = data[trailer + 7];
    uint64_t objects = 0, top = 0, table = 0;
    if (!Reader::Uint(data, length, trailer + 8, 8, objects) || !Reader::Uint(data, length, trailer + 16, 8, top) ||
        !Reader::Uint(data, length, trailer + 24, 8, table))
        return false;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (objects == 0 || top >= objects || table < kHeader || table > trailer) return false;
    if (objects > (trailer - table) / offsetSize) return false;

    const Reader reader{data, table};
    const auto offsetOf = [&](uint64_t index, uint64_t& offset) {
        return Reader::Uint(data, trailer, table + index * offsetSize, offsetSize, offset);
    };

    // Walk the tree as the reader expands it: depth first, every reference followed.
    struct Level {
        uint64_t refs, count, next;
    };
    std::vector<Level> path;
    path.reserve(16);
    // What the parse builds stays a small multiple of the input: real files spend several bytes on
    // each node, and hold each string once.
    maxNodes = std::min(maxNodes, length / 4 + 4096);
    const uint64_t maxPayload = length * 2 + (uint64_t(1) << 20);
    uint64_t nodes = 0, payload = 0;
    uint64_t index = top;
    for (;;) {
        uint64_t offset = 0, refs = 0, count = 0, bytes = 0;
        if (!offsetOf(index, offset) || !reader.Object(offset, refSize, refs, count, bytes)) return false;
        if (++nodes > maxNodes || bytes > maxPayload - payload) return false;
        payload += bytes;
        if (count > 0) {
            if (path.size() + 1 >= kMaxPlistDepth) return false;
            path.push_back({refs, count, 0});
        }
        // The next reference to follow, climbing out of finished containers.
        while (!path.empty() && path.back().next == path.back().count) path.pop_back();
        if (path.empty()) return true;
        Level& level = path.back();
        if (!Reader::Uint(data, table, level.refs + level.next * refSize, refSize, index) || index >= objects)
            return false;
        ++level.next;
    }
}

namespace {
// Position just past the first occurrence of token at or after pos, or length when there is none.
uint64_t Past(const char* text, uint64_t length, uint64_t pos, const char* token) {
    const size_t n = std::strlen(token);
    for (; pos + n <= length; ++pos)
        if (std::memcmp(text + pos, token, n) == 0) return pos + n;
    return length;
}

bool StartsWith(const char* text, uint64_t length, uint64_t pos, const char* token) {
    const size_t n = std::strlen(token);
    return length - pos >= n && std::memcmp(text + pos, token, n) == 0;
}

bool XmlWithinLimits(const char* text, uint64_t length) {
    // Every object is an element, and the plist root is one more.
    const uint64_t limit = uint64_t(kMaxPlistDepth) + 1;
    uint64_t depth = 0;
    uint64_t pos = 0;
    while (pos < length) {
        if (text[pos] != '<') {
            ++pos;
            continue;
        }
        if (StartsWith(text, length, pos, "<!--")) {
            pos = Past(text, length, pos + 4, "-->");
        } else if (StartsWith(text, length, pos, "<![CDATA[")) {
            pos = Past(text, length, pos + 9, "]]>");
        } else if (StartsWith(text, length, pos, "<?")) {
            pos = Past(text, length, pos + 2, "?>");
        } else if (StartsWith(text, length, pos, "<!")) {
            pos = Past(text, length, pos + 2, ">");
        } else if (StartsWith(text, length, pos, "</")) {
            if (depth > 0) --depth;
            pos = Past(text, length, pos + 2, ">");
        } else {
            // An opening tag; it stays open unless it ends in "/>".
            uint64_t end = pos + 1;
            while (end < length && text[end] != '>' && text[end] != '<') ++end;
            const bool empty = end < length && text[end] == '>' && text[end - 1] == '/';
            if (!empty && ++depth > limit) return false;
            pos = end < length && text[end] == '>' ? end + 1 : end;
        }
    }
    return true;
}

bool BracketsWithinLimits(const char* text, uint64_t length) {
    uint64_t depth = 0;
    char quote = 0;
    for (uint64_t pos = 0; pos < length; ++pos) {
        const char c = text[pos];
        if (quote) {
            if (c == '\\')
                ++pos;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{' || c == '(') {
            if (++depth > kMaxPlistDepth) return false;
        } else if ((c == ']' || c == '}' || c == ')') && depth > 0) {
            --depth;
        }
    }
    return true;
}
}  // namespace

bool TextPlistWithinLimits(const char* text, uint64_t length) {
    if (!text || std::memchr(text, '\0', size_t(length)) != nullptr) return false;
    uint64_t first = 0;
    while (first < length && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' ||
                              text[first] == '\n'))
        ++first;
    if (first < length && text[first] != '<') return BracketsWithinLimits(text, length) && XmlWithinLimits(text, length);
    return XmlWithinLimits(text, length);
}

namespace {
PlistFileLimits g_fileLimits;
}  // namespace

uint64_t MaxPlistFileBytes(PlistKind kind) {
    switch (kind) {
        case PlistKind::Status: return g_fileLimits.status;
        case PlistKind::Manifest: return g_fileLimits.manifest;
        case PlistKind::Info: return g_fileLimits.info;
        case PlistKind::FileMetadata: return g_fileLimits.fileMetadata;
        case PlistKind::FileData: return g_fileLimits.fileData;
        case PlistKind::Other: break;
    }
    return g_fileLimits.other;
}

uint64_t MaxPlistNodes(PlistKind kind) {
    switch (kind) {
        case PlistKind::Status: return uint64_t(64) << 10;
        case PlistKind::Manifest: return kMaxPlistNodes;
        case PlistKind::Info: return uint64_t(1) << 20;
        case PlistKind::FileMetadata: return uint64_t(64) << 10;
        case PlistKind::FileData: return uint64_t(1) << 20;
        case PlistKind::Other: break;
    }
    return kMaxPlistNodes;
}

PlistFileLimits SetPlistFileLimits(const PlistFileLimits& limits) {
    const PlistFileLimits previous = g_fileLimits;
    g_fileLimits = limits;
    return previous;
}

bool PlistWithinLimits(const void* bytes, uint64_t length, uint64_t maxNodes) {
    if (!bytes) return false;
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0) return BinaryPlistWithinLimits(bytes, length, maxNodes);
    return TextPlistWithinLimits(static_cast<const char*>(bytes), length);
}
