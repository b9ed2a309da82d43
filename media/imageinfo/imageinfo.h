/*
 * Identifies an image by running small detectors, each of which checks a signature or header
 * fields and works out the pixel size. parse is the way in, over a read callback or a path: it
 * tries the caller's likely formats first and then the detector table in order. All detectors of
 * one call share a ReadInterface, which keeps the head of the file in memory so that repeated
 * short reads don't go back to the callback. A detector leaves its ImageInfo untouched until it
 * accepts the file, and Found then fills it in. Formats that share a detector share a group
 * number, which keeps that detector from running twice.
 */
#pragma once
// imageinfo: the format and pixel size of an image file from a few header bytes, without
// decoding pixels. Header-only, standard library only.
//
// Every read is bounded by the file's length in every build: a detector that asks for bytes the
// file does not hold gets nothing and refuses the file. Offsets and lengths taken from the file
// are added in 64-bit arithmetic, and box reads of HEIF files are capped.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace imageinfo {

// The values are positions: TextOf indexes its table by them and RowOf indexes the detector table
// by value - 1. A new format needs a row at the matching place in both tables and a higher
// kDetectorCount.
enum class Format : int32_t {
    Unknown = 0,
    Avif,
    Bmp,
    Cur,
    Dds,
    Gif,
    Hdr,
    Heic,
    Icns,
    Ico,
    J2k,
    Jp2,
    Jph,
    Jpx,
    Jpeg,
    Ktx,
    Png,
    Psd,
    Qoi,
    Tiff,
    Webp,
    Tga,
};

// -1 means that no size was found, as in the result of a failed probe.
struct Size {
    int64_t width = -1;
    int64_t height = -1;
};

enum Error : int32_t { NoError = 0, UnrecognizedFormat = 1 };

// The text pointers refer to string literals, so they stay valid in copies and need no freeing.
// For an icon container, size holds the first image of an ICO or CUR but the largest of an ICNS.
struct ImageInfo {
    Format format = Format::Unknown;
    const char* ext = "";
    const char* fullExt = "";
    const char* mimetype = "";
    Size size;
    std::vector<std::pair<int64_t, int64_t>> entrySizes;  // one per image of an icon container
    int32_t error = NoError;
};

// Reads bytes of one file; false when the bytes could not all be read.
using ReadFunction = std::function<bool(void* buffer, int64_t offset, int64_t size)>;
using Buffer = std::shared_ptr<std::vector<unsigned char>>;

// Both methods move the position of the one stream, so calls on the same reader must not overlap.
class FilePathReader {
public:
    explicit FilePathReader(const std::string& path) : m_file(path, std::ios::binary) {}

    int64_t size() {
        if (!m_file.is_open()) return 0;
        // An earlier read that ran into the end leaves the fail bit set, and seekg would then do
        // nothing.
        m_file.clear();
        m_file.seekg(0, std::ios::end);
        const std::streamoff end = m_file.tellg();
        return end > 0 ? static_cast<int64_t>(end) : 0;
    }

    bool read(void* buffer, int64_t offset, int64_t size) {
        if (!m_file.is_open()) return false;
        m_file.clear();
        m_file.seekg(offset, std::ios::beg);
        m_file.read(static_cast<char*>(buffer), size);
        // A short read counts as a failure, even though part of the buffer has been filled by
        // then.
        return m_file.gcount() == size;
    }

private:
    std::ifstream m_file;
};

namespace detail {

constexpr int64_t kHeadSize = 1024;
constexpr int64_t kHeifBoxCap = 1 << 20;  // ftyp and meta are a few kilobytes in real files

class ReadInterface {
public:
    // Loads up to 1024 bytes at once. If that read fails the head stays empty and later reads go
    // straight to the callback.
    ReadInterface(ReadFunction read, int64_t length) : m_read(std::move(read)), m_length(length) {
        const int64_t headSize = length < kHeadSize ? length : kHeadSize;
        if (headSize > 0) {
            m_head.resize(static_cast<size_t>(headSize));
            if (!m_read(m_head.data(), 0, headSize)) m_head.clear();
        }
    }

    int64_t length() const { return m_length; }

    // size bytes from offset, or null when the range leaves the file or the read fails.
    Buffer read(int64_t offset, int64_t size) const {
        // Subtracting instead of adding offset and size avoids overflow: offset is known to be at
        // most m_length here, so the difference can't be negative.
        if (offset < 0 || size < 0 || offset > m_length || size > m_length - offset) return nullptr;
        auto buffer = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(size));
        if (size == 0) return buffer;
        const int64_t head = static_cast<int64_t>(m_head.size());
        // Never more than size, so the compiler sees every copy fit the buffer.
        const int64_t inHead = offset < head ? std::min(size, head - offset) : 0;
        unsigned char* out = buffer->data();
        if (inHead == size) {
            std::memcpy(out, m_head.data() + offset, static_cast<size_t>(size));
        } else if (inHead > 255) {
            // A range that runs past the head is stitched together only when more than 255 of its
            // bytes are cached. read(500, 1000) copies 524 bytes and fetches 476 from offset 1024;
            // read(1000, 100) has just 24 cached and is fetched whole.
            std::memcpy(out, m_head.data() + offset, static_cast<size_t>(inHead));
            if (!m_read(out + inHead, head, size - inHead)) return nullptr;
        } else if (!m_read(out, offset, size)) {
            return nullptr;
        }
        return buffer;
    }

private:
    ReadFunction m_read;
    int64_t m_length;
    std::vector<unsigned char> m_head;
};

// These helpers build numbers byte by byte, so they work at any alignment and on any host byte
// order. They check no bounds: the caller must have read enough bytes. The bytes 34 12 give 0x1234
// here and 0x3412 in Be16.
inline uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le24(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Le32(const unsigned char* p) {
    return Le24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint16_t U16(const unsigned char* p, bool little) { return little ? Le16(p) : Be16(p); }
inline uint32_t U32(const unsigned char* p, bool little) { return little ? Le32(p) : Be32(p); }
// Compares as many bytes as text has before its terminator, so p must hold that many. A signature
// with a zero byte inside would be cut short here, which is why TIFF and the TGA footer use
// memcmp.
inline bool Is(const unsigned char* p, const char* text) {
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

struct FormatText {
    const char* ext;
    const char* fullExt;
    const char* mimetype;
};

// The rows follow the order of Format, with the empty row for Unknown; a value outside the table
// gets that row too.
inline const FormatText& TextOf(Format format) {
    static const FormatText texts[] = {
        {"", "", ""},
        {"avif", "avif", "image/avif"},
        {"bmp", "bmp", "image/bmp"},
        {"cur", "cur", "image/cur"},
        {"dds", "dds", "image/dds"},
        {"gif", "gif", "image/gif"},
        {"hdr", "hdr", "image/vnd.radiance"},
        {"heic", "heic", "image/heic"},
        {"icns", "icns", "image/icns"},
        {"ico", "ico", "image/ico"},
        {"j2k", "j2k", "image/j2k"},
        {"jp2", "jp2", "image/jp2"},
        {"jph", "jph", "image/jph"},
        {"jpx", "jpx", "image/jpx"},
        {"jpg", "jpeg", "image/jpeg"},
        {"ktx", "ktx", "image/ktx"},
        {"png", "png", "image/png"},
        {"psd", "psd", "image/psd"},
        {"qoi", "qoi", "image/qoi"},
        {"tiff", "tiff", "image/tiff"},
        {"webp", "webp", "image/webp"},
        {"tga", "tga", "image/tga"},
    };
    const auto index = static_cast<size_t>(format);
    return index < sizeof texts / sizeof texts[0] ? texts[index] : texts[0];
}

// Always returns true so that a detector can end with it. The size is stored unchecked, and a
// caller that needs a positive one must test for it, as SidesWithinBounds does.
inline bool Found(ImageInfo& info, Format format, int64_t width, int64_t height) {
    const FormatText& text = TextOf(format);
    info.format = format;
    info.ext = text.ext;
    info.fullExt = text.fullExt;
    info.mimetype = text.mimetype;
    info.size = {width, height};
    info.error = NoError;
    return true;
}

using Detector = bool (*)(const ReadInterface&, int64_t, ImageInfo&);

inline bool DetectBmp(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 26) return false;
    const Buffer b = ri.read(0, 26);
    if (!b || !Is(b->data(), "BM")) return false;
    const int32_t width = static_cast<int32_t>(Le32(b->data() + 18));
    const int32_t height = static_cast<int32_t>(Le32(b->data() + 22));
    // A negative height marks rows stored from the top down, and only its magnitude is the size:
    // -480 gives 480. Widening before the negation keeps the smallest 32-bit value from
    // overflowing.
    const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    return Found(info, Format::Bmp, width, h);
}

inline bool DetectDds(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 20) return false;
    const Buffer b = ri.read(0, 20);
    if (!b || !Is(b->data(), "DDS ")) return false;
    // DDS stores the height before the width, hence the swapped offsets.
    return Found(info, Format::Dds, Le32(b->data() + 16), Le32(b->data() + 12));
}

inline bool DetectGif(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 10) return false;
    const Buffer b = ri.read(0, 10);
    if (!b || !(Is(b->data(), "GIF87a") || Is(b->data(), "GIF89a"))) return false;
    return Found(info, Format::Gif, Le16(b->data() + 6), Le16(b->data() + 8));
}

inline bool DetectKtx(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    static const unsigned char kSignature[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                                 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    if (length < 44) return false;
    const Buffer b = ri.read(0, 44);
    if (!b || std::memcmp(b->data(), kSignature, 12) != 0) return false;
    return Found(info, Format::Ktx, Le32(b->data() + 36), Le32(b->data() + 40));
}

inline bool DetectPsd(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 22) return false;
    const Buffer b = ri.read(0, 22);
    // Bytes 4 and 5 are the version, and only version 1 is accepted. As in DDS, the height comes
    // before the width.
    if (!b || !Is(b->data(), "8BPS") || (*b)[4] != 0 || (*b)[5] != 1) return false;
    return Found(info, Format::Psd, Be32(b->data() + 18), Be32(b->data() + 14));
}

inline bool DetectQoi(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 12) return false;
    const Buffer b = ri.read(0, 12);
    if (!b || !Is(b->data(), "qoif")) return false;
    return Found(info, Format::Qoi, Be32(b->data() + 4), Be32(b->data() + 8));
}

inline bool DetectJ2k(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 16) return false;
    const Buffer b = ri.read(0, 16);
    if (!b) return false;
    const unsigned char* p = b->data();
    if (p[0] != 0xFF || p[1] != 0x4F || p[2] != 0xFF || p[3] != 0x51) return false;
    // The segment's length counts itself but not the two 2-byte markers before it, so the header
    // ends at 4 plus that length.
    if (length < 4 + static_cast<int64_t>(Be16(p + 4))) return false;
    return Found(info, Format::J2k, Be32(p + 8), Be32(p + 12));
}

// The first chunk's type sits at 12, after the 8-byte signature and the 4-byte chunk length.
// Apple's variant puts a CgBI chunk with 4 bytes of data in front, which moves IHDR from 12 to 28
// and the width from 16 to 32. Reading up to 40 bytes covers both layouts.
inline bool DetectPng(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 24) return false;
    const Buffer b = ri.read(0, length < 40 ? length : 40);
    if (!b) return false;
    const unsigned char* p = b->data();
    if (p[0] != 0x89 || p[1] != 'P' || p[2] != 'N' || p[3] != 'G') return false;
    if (Is(p + 12, "IHDR")) return Found(info, Format::Png, Be32(p + 16), Be32(p + 20));
    if (length >= 40 && Is(p + 12, "CgBI") && Is(p + 28, "IHDR"))
        return Found(info, Format::Png, Be32(p + 32), Be32(p + 36));
    return false;
}

// The three kinds of first chunk store the size differently, and each branch checks that the file
// is long enough for its own fields before it reads them.
inline bool DetectWebp(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 16) return false;
    const Buffer b = ri.read(0, length < 30 ? length : 30);
    if (!b) return false;
    const unsigned char* p = b->data();
    if (!Is(p, "RIFF") || !Is(p + 8, "WEBP")) return false;
    if (Is(p + 12, "VP8 ")) {
        if (length < 30) return false;
        // Only the low 14 bits are the size; the upper two hold a scaling hint.
        return Found(info, Format::Webp, Le16(p + 26) & 0x3FFF, Le16(p + 28) & 0x3FFF);
    }
    if (Is(p + 12, "VP8L")) {
        if (length < 25) return false;
        // Width and height are packed as 14 bits each, both stored minus one: fields of 99 and 49
        // mean 100 x 50.
        const uint32_t bits = Le32(p + 21);
        return Found(info, Format::Webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (Is(p + 12, "VP8X")) {
        if (length < 30) return false;
        const unsigned char flags = p[20];
        // Refuses a header in which one of the reserved bits, the top two or the lowest, is set.
        if (flags >= 64 || (flags & 1) != 0) return false;
        return Found(info, Format::Webp, static_cast<int64_t>(Le24(p + 24)) + 1,
                     static_cast<int64_t>(Le24(p + 27)) + 1);
    }
    return false;
}

// TGA has no signature at its start. A file with the known footer is accepted on that; otherwise
// the header fields must agree with each other. This is the loosest test of all, so its row must
// stay last in the table.
inline bool DetectTga(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 18) return false;
    const Buffer footer = ri.read(length - 18, 18);
    if (!footer) return false;
    if (std::memcmp(footer->data(), "TRUEVISION-XFILE.\0", 18) == 0) {
        if (length < 34) return false;
        const Buffer h = ri.read(0, 18);
        if (!h) return false;
        return Found(info, Format::Tga, Le16(h->data() + 12), Le16(h->data() + 14));
    }
    const Buffer h = ri.read(0, 18);
    if (!h) return false;
    const unsigned char* p = h->data();
    // p[0] is the length of the ID field that follows the 18-byte header, and the file must have
    // room for both.
    if (length < static_cast<int64_t>(p[0]) + 18) return false;
    const unsigned char mapType = p[1];
    const unsigned char imageType = p[2];
    bool ok = false;
    // A colour-mapped file must have a colour-mapped image type, plain or run-length coded.
    // Without a map, the five bytes describing the map must be zero as well, which turns away much
    // unrelated data.
    if (mapType == 1) {
        ok = imageType == 1 || imageType == 9;
    } else if (mapType == 0) {
        static const unsigned char kTypes[] = {0, 2, 3, 10, 11, 32, 33};
        bool typeOk = false;
        for (unsigned char t : kTypes) typeOk = typeOk || imageType == t;
        ok = typeOk && p[3] == 0 && p[4] == 0 && p[5] == 0 && p[6] == 0 && p[7] == 0;
    }
    if (!ok) return false;
    return Found(info, Format::Tga, Le16(p + 12), Le16(p + 14));
}

inline bool DetectIcoCur(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 6) return false;
    const Buffer b = ri.read(0, 6);
    if (!b) return false;
    const unsigned char* p = b->data();
    // Byte 2 tells the two formats apart: 1 is an icon, 2 a cursor.
    if (p[0] != 0 || p[1] != 0 || p[3] != 0 || (p[2] != 1 && p[2] != 2)) return false;
    const Format format = p[2] == 1 ? Format::Ico : Format::Cur;
    const int64_t count = Le16(p + 4);
    if (count == 0 || length < 6 + 16 * count) return false;
    const Buffer dir = ri.read(6, 16 * count);
    if (!dir) return false;
    int64_t total = 6 + 16 * count;
    std::vector<std::pair<int64_t, int64_t>> sizes;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* e = dir->data() + 16 * i;
        // A side is stored in one byte, so 256 can't be written and 0 stands for it.
        sizes.emplace_back(e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1]);
        total += Le32(e + 8);
    }
    // The header, the directory and the image lengths it claims must fit in the file. Two images
    // already need 6 + 32 = 38 bytes before their data. The 64-bit sum can't overflow with at most
    // 65535 entries.
    if (total > length) return false;
    Found(info, format, sizes[0].first, sizes[0].second);
    info.entrySizes = std::move(sizes);
    return true;
}

// The side of the square image that a four-character entry type stands for, or -1 for a type not
// in the table.
inline int64_t IcnsTypeSize(const unsigned char* type) {
    // The table is built once, even with several threads probing, and is never deleted, so it
    // remains usable while static objects are being destroyed.
    static std::once_flag once;
    static std::unordered_map<std::string, int64_t>* table = nullptr;
    std::call_once(once, [] {
        table = new std::unordered_map<std::string, int64_t>{
            {"ICON", 32},  {"ICN#", 32},  {"icm#", 16}, {"icm4", 16}, {"icm8", 16},
            {"ics#", 16},  {"ics4", 16},  {"ics8", 16}, {"is32", 16}, {"s8mk", 16},
            {"icl4", 32},  {"icl8", 32},  {"il32", 32}, {"l8mk", 32}, {"ich#", 48},
            {"ich4", 48},  {"ich8", 48},  {"ih32", 48}, {"h8mk", 48}, {"it32", 128},
            {"t8mk", 128}, {"icp4", 16},  {"icp5", 32}, {"icp6", 64}, {"ic07", 128},
            {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}, {"ic11", 32}, {"ic12", 64},
            {"ic13", 256}, {"ic14", 512}, {"ic04", 16}, {"ic05", 32}, {"icsB", 36},
            {"icsb", 18}};
    });
    const auto it = table->find(std::string(reinterpret_cast<const char*>(type), 4));
    return it == table->end() ? -1 : it->second;
}

inline bool DetectIcns(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 8) return false;
    const Buffer b = ri.read(0, 8);
    // The container's own length must equal the file's exactly, so a truncated file or one with
    // extra bytes at the end is refused.
    if (!b || !Is(b->data(), "icns") || Be32(b->data() + 4) != static_cast<uint64_t>(length))
        return false;
    std::vector<std::pair<int64_t, int64_t>> sizes;
    int64_t largest = 0;
    int64_t offset = 8;
    while (offset + 8 <= length) {
        const Buffer e = ri.read(offset, 8);
        if (!e) return false;
        const int64_t s = IcnsTypeSize(e->data());
        const uint32_t entryLength = Be32(e->data() + 4);
        // One unlisted type refuses the whole file. A zero length must stop here, because the
        // offset would never advance.
        if (s < 0 || entryLength == 0) return false;
        sizes.emplace_back(s, s);
        if (s > largest) largest = s;
        // The entry's length includes its 8-byte header, so this lands on the next entry.
        offset += entryLength;
    }
    Found(info, Format::Icns, largest, largest);
    info.entrySizes = std::move(sizes);
    return true;
}

// Walks the segments from just after the start marker to the first baseline, extended or
// progressive frame header. The 9 bytes read each time hold the marker, the segment length, the
// precision, the height and the width, in that order.
inline bool DetectJpeg(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 2) return false;
    const Buffer start = ri.read(0, 2);
    if (!start || (*start)[0] != 0xFF || (*start)[1] != 0xD8 || length < 11) return false;
    int64_t p = 2;
    while (p + 9 <= length) {
        const Buffer b = ri.read(p, 9);
        if (!b) return false;
        const unsigned char* m = b->data();
        // Not at a marker: move on one byte at a time until 0xFF turns up.
        if (m[0] != 0xFF) {
            ++p;
            continue;
        }
        if (m[1] == 0xC0 || m[1] == 0xC1 || m[1] == 0xC2)
            return Found(info, Format::Jpeg, Be16(m + 7), Be16(m + 5));
        // The length counts its own two bytes but not the marker, so n = 16 puts the next segment
        // at p + 18. The step is at least 2 even when n is 0, so the walk always moves forward.
        const int64_t n = Be16(m + 2);
        if (m[1] == 0xE1) {
            const int64_t end = p + n + 2;
            if (end > length) return false;
            const Buffer seg = ri.read(p, n + 2);
            if (!seg) return false;
            const unsigned char* s = seg->data();
            const int64_t segLength = n + 2;
            if (segLength >= 9 && Is(s + 4, "Exif") && s[8] == 0) {
                if (segLength < 18) return false;
                // The TIFF structure starts at byte 10 of the segment, so its directory offset is
                // at 14 and d counts from 10.
                const bool little = s[10] == 'I';
                const int64_t d = U32(s + 14, little);
                if (d < 8 || d + 12 > segLength) return false;
                const int64_t count = U16(s + 10 + d, little);
                // The left side is the index of the last entry's final byte. With d = 8 and one
                // entry it is 31, so the segment needs at least 32 bytes: 10 + 8 + 2 + 12.
                if (count > 0 && d + 23 + 12 * (count - 1) >= segLength) return false;
            }
            p = end;
        } else {
            p += n + 2;
        }
    }
    return false;
}

// Looks for the size in the first directory only. The byte-order mark decides how every later
// number is read.
inline bool DetectTiff(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 8) return false;
    const Buffer b = ri.read(0, 8);
    if (!b) return false;
    const unsigned char* p = b->data();
    bool little;
    if (std::memcmp(p, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(p, "MM\0*", 4) == 0)
        little = false;
    else
        return false;
    const int64_t d = U32(p + 4, little);
    if (length < d + 2) return false;
    const Buffer c = ri.read(d, 2);
    if (!c) return false;
    const int64_t count = U16(c->data(), little);
    if (count == 0) return false;
    int64_t width = -1, height = -1;
    for (int64_t i = 0; i < count && (width < 0 || height < 0); ++i) {
        // Entries of 12 bytes follow the 2-byte count: with d = 8 the second one is at 22. A
        // directory cut off by the end of the file ends the search, which still succeeds only if
        // both sides were found.
        const int64_t at = d + 2 + 12 * i;
        if (at + 12 > length) break;
        const Buffer e = ri.read(at, 12);
        if (!e) return false;
        const unsigned char* q = e->data();
        const uint16_t tag = U16(q, little);
        const uint16_t type = U16(q + 2, little);
        int64_t value = -1;
        // A SHORT fills just the first two bytes of the value field, so reading four would give a
        // wrong number in a big-endian file. Other types leave value at -1 and are skipped.
        if (type == 3)
            value = U16(q + 8, little);
        else if (type == 4)
            value = U32(q + 8, little);
        if (value < 0) continue;
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    if (width < 0 || height < 0) return false;
    return Found(info, Format::Tiff, width, height);
}

// Goes from box to box, each starting with a 4-byte size and a 4-byte type. The signature box
// comes first, then ftyp, whose major brand picks the format, and then the search for jp2h begins.
inline bool DetectJp2(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 8) return false;
    const Buffer sig = ri.read(0, 8);
    if (!sig || !Is(sig->data() + 4, "jP  ")) return false;
    int64_t b = Be32(sig->data());
    if (length < b + 12) return false;
    const Buffer ftyp = ri.read(b, 12);
    if (!ftyp || !Is(ftyp->data() + 4, "ftyp")) return false;
    Format format;
    if (Is(ftyp->data() + 8, "jp2 "))
        format = Format::Jp2;
    else if (Is(ftyp->data() + 8, "jph "))
        format = Format::Jph;
    else if (Is(ftyp->data() + 8, "jpx "))
        format = Format::Jpx;
    else
        return false;
    int64_t boxSize = Be32(ftyp->data());
    for (;;) {
        // A size of 0 would keep the loop on the same box for ever.
        if (boxSize == 0) return false;
        b += boxSize;
        // 24 bytes cover the jp2h header, the ihdr header inside it, the height and the width.
        if (length < b + 24) return false;
        const Buffer box = ri.read(b, 24);
        if (!box) return false;
        const unsigned char* p = box->data();
        if (Is(p + 4, "jp2h")) {
            if (!Is(p + 12, "ihdr")) return false;
            return Found(info, format, Be32(p + 20), Be32(p + 16));
        }
        boxSize = Be32(p);
    }
}

// Accepts plain digits for 1 to 4294967295, with no sign or blanks. The limit of ten digits keeps
// the sum far from overflowing, and value is written only on success.
inline bool ParseDecimal(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFull) return false;
    value = static_cast<int64_t>(v);
    return true;
}

inline bool DetectHdr(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 6) return false;
    const Buffer start = ri.read(0, length < 10 ? 6 : 10);
    if (!start) return false;
    const unsigned char* p = start->data();
    if (!(Is(p, "#?RGBE") || Is(p, "#?XYZE") || (length >= 10 && Is(p, "#?RADIANCE"))))
        return false;
    std::string text;
    int64_t offset = 0;
    for (;;) {
        // Searches the whole text again after each piece, so a blank line split between two pieces
        // of 64 bytes is still found.
        const size_t blank = text.find("\n\n");
        if (blank != std::string::npos) {
            const size_t lineEnd = text.find('\n', blank + 2);
            if (lineEnd != std::string::npos) {
                const std::string line = text.substr(blank + 2, lineEnd - blank - 2);
                const size_t s1 = line.find(' ');
                // A missing space passes npos on to s3, so one test covers all three.
                const size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
                const size_t s3 = s2 == std::string::npos ? s2 : line.find(' ', s2 + 1);
                if (s3 == std::string::npos) return false;
                int64_t width, height;
                // In "-Y 480 +X 640" the spaces are at 2, 6 and 9, so the second word, 480, is the
                // height and the fourth, 640, the width.
                if (!ParseDecimal(line.substr(s1 + 1, s2 - s1 - 1), height) ||
                    !ParseDecimal(line.substr(s3 + 1), width))
                    return false;
                return Found(info, Format::Hdr, width, height);
            }
        }
        if (offset >= length) return false;
        const int64_t piece = length - offset < 64 ? length - offset : 64;
        const Buffer b = ri.read(offset, piece);
        if (!b) return false;
        text.append(reinterpret_cast<const char*>(b->data()), static_cast<size_t>(piece));
        offset += piece;
    }
}

// Takes the format from the brands in ftyp and the size from the meta box, which must follow
// directly. The size belongs to the primary item: pitm names the item, ipma lists its property
// numbers and ipco holds the properties, so all three are gathered before anything is looked up.
inline bool DetectHeif(const ReadInterface& ri, int64_t length, ImageInfo& info) {
    if (length < 4) return false;
    const Buffer first = ri.read(0, 4);
    if (!first) return false;
    const int64_t s = Be32(first->data());
    // 16 bytes are the box header, the major brand and the minor version; compatible brands of 4
    // bytes each follow. The 12 extra bytes are the header of the next box with its version and
    // flags.
    if (s < 16 || s % 4 != 0 || s > kHeifBoxCap || length < s + 12) return false;
    const Buffer head = ri.read(0, s + 12);
    if (!head) return false;
    const unsigned char* p = head->data();
    if (!Is(p + 4, "ftyp")) return false;
    static const char* const kMajor[] = {"avif", "avis", "mif1", "msf1",
                                         "heic", "heix", "hevc", "hevx"};
    bool majorOk = false;
    for (const char* brand : kMajor) majorOk = majorOk || Is(p + 8, brand);
    if (!majorOk) return false;
    bool avif = Is(p + 8, "avif"), heic = Is(p + 8, "heic");
    for (int64_t at = 16; at + 4 <= s; at += 4) {
        avif = avif || Is(p + at, "avif");
        heic = heic || Is(p + at, "heic");
    }
    if (!avif && !heic) return false;
    // A general major brand such as mif1 is settled by the compatible brands; when both kinds are
    // listed, AVIF wins.
    const Format format = avif ? Format::Avif : Format::Heic;

    if (!Is(p + s + 4, "meta")) return false;
    const int64_t m = Be32(p + s);
    if (m > kHeifBoxCap || length < s + m + 12) return false;
    const Buffer meta = ri.read(s + 12, m);
    if (!meta) return false;
    const unsigned char* q = meta->data();

    struct Property {
        bool isSize = false;
        bool isRotation = false;
        int64_t width = 0, height = 0;
        int rotation = 0;
    };
    // Keyed by a property's position in ipco, counted from 1, which is how ipma refers to it.
    std::unordered_map<int, Property> properties;
    std::unordered_map<uint32_t, std::vector<int>> associations;
    uint32_t primary = 0;
    int64_t ipcoEnd = -1;
    int nextProperty = 1;

    int64_t pos = 0;
    while (pos + 8 <= m) {
        const int64_t size = Be32(q + pos);
        // A box too small for its own header would stall the loop. Stopping here isn't a refusal
        // yet: what has been gathered so far is still used below.
        if (size < 8 || pos + size > m) break;
        const unsigned char* box = q + pos;
        const bool inIpco = ipcoEnd >= 0 && pos < ipcoEnd;
        if (Is(box + 4, "pitm")) {
            if (size < 14) return false;
            primary = Be16(box + 12);
        } else if (Is(box + 4, "iprp")) {
            // iprp and ipco are entered by stepping over their 8-byte headers alone, so the boxes
            // inside come up in this same loop.
            pos += 8;
            continue;
        } else if (Is(box + 4, "ipco")) {
            ipcoEnd = pos + size;
            nextProperty = 1;
            pos += 8;
            continue;
        } else if (Is(box + 4, "ispe")) {
            if (size < 20) return false;
            Property& prop = properties[nextProperty++];
            prop.isSize = true;
            prop.width = Be32(box + 12);
            prop.height = Be32(box + 16);
        } else if (Is(box + 4, "irot")) {
            if (size < 9) return false;
            Property& prop = properties[nextProperty++];
            prop.isRotation = true;
            prop.rotation = box[8];
        } else if (Is(box + 4, "ipma")) {
            // Entries start at 16, each with a 2-byte item number, a 1-byte count and that many
            // 1-byte associations. Both checks in the loop keep the reads inside the box.
            if (size < 16) return false;
            const int64_t count = Be16(box + 14);
            int64_t at = 16;
            for (int64_t i = 0; i < count; ++i) {
                if (at + 3 > size) return false;
                const uint32_t item = Be16(box + at);
                const int64_t n = box[at + 2];
                at += 3;
                if (at + n > size) return false;
                std::vector<int>& list = associations[item];
                // The top bit only marks the property as essential; 0x82 refers to property 2.
                for (int64_t k = 0; k < n; ++k) list.push_back(box[at + k] & 0x7F);
                at += n;
            }
        } else if (inIpco) {
            // Properties of no interest still take a number. With hvcC, ispe and irot in that
            // order, ispe must become 2 and irot 3, or the associations would point to the wrong
            // ones.
            ++nextProperty;
        }
        pos += size;
    }

    const auto it = associations.find(primary);
    if (it == associations.end()) return false;
    const Property* sizeProp = nullptr;
    int rotation = 0;
    for (int index : it->second) {
        const auto prop = properties.find(index);
        // Numbers of properties that weren't recorded, such as a decoder configuration, are passed
        // over.
        if (prop == properties.end()) continue;
        if (prop->second.isSize && !sizeProp) sizeProp = &prop->second;
        if (prop->second.isRotation && rotation == 0) rotation = prop->second.rotation;
    }
    if (!sizeProp) return false;
    int64_t width = sizeProp->width, height = sizeProp->height;
    // A quarter turn exchanges the sides: 4032 x 3024 with rotation 1 is reported as 3024 x 4032.
    if (rotation == 1 || rotation == 3 || rotation == 6 || rotation == 7) std::swap(width, height);
    return Found(info, format, width, height);
}

struct DetectorRow {
    Format format;
    int group;
    Detector detect;
};

// Rows must stay in the order of Format, because RowOf picks them by value. The order is also the
// order of probing when no hint matches.
inline const DetectorRow* DetectorTable() {
    static const DetectorRow rows[] = {
        {Format::Avif, 0, DetectHeif},  {Format::Bmp, 1, DetectBmp},   {Format::Cur, 2, DetectIcoCur},
        {Format::Dds, 3, DetectDds},    {Format::Gif, 4, DetectGif},   {Format::Hdr, 5, DetectHdr},
        {Format::Heic, 0, DetectHeif},  {Format::Icns, 6, DetectIcns}, {Format::Ico, 2, DetectIcoCur},
        {Format::J2k, 7, DetectJ2k},    {Format::Jp2, 8, DetectJp2},   {Format::Jph, 8, DetectJp2},
        {Format::Jpx, 8, DetectJp2},    {Format::Jpeg, 9, DetectJpeg}, {Format::Ktx, 10, DetectKtx},
        {Format::Png, 11, DetectPng},   {Format::Psd, 12, DetectPsd},  {Format::Qoi, 13, DetectQoi},
        {Format::Tiff, 14, DetectTiff}, {Format::Webp, 15, DetectWebp}, {Format::Tga, 16, DetectTga},
    };
    return rows;
}
constexpr int kDetectorCount = 21;
// One more than the highest group number in the table; parse sizes its record of tried groups by
// it.
constexpr int kGroupCount = 17;

// Null for Unknown and for values outside the table, which makes parse ignore such a hint.
inline const DetectorRow* RowOf(Format format) {
    const int value = static_cast<int>(format);
    if (value < 1 || value > kDetectorCount) return nullptr;
    return &DetectorTable()[value - 1];
}

inline ImageInfo Unrecognized() {
    ImageInfo info;
    info.error = UnrecognizedFormat;
    return info;
}

}  // namespace detail

// Probes length bytes served by read.
inline ImageInfo parse(const ReadFunction& read, int64_t length, Format likelyFormat = Format::Unknown,
                       const std::vector<Format>& likelyFormats = {}, bool mustBeOneOf = false) {
    using namespace detail;
    const ReadInterface ri(read, length);
    bool tried[kGroupCount] = {};
    // Marks the group before the detector runs, so a failure is remembered too. out changes only
    // on success.
    auto attempt = [&](const DetectorRow& row, ImageInfo& out) {
        tried[row.group] = true;
        ImageInfo info;
        if (!row.detect(ri, length, info)) return false;
        out = std::move(info);
        return true;
    };

    if (const DetectorRow* row = RowOf(likelyFormat)) {
        ImageInfo info;
        if (attempt(*row, info)) {
            // A shared detector can report a sibling format, such as AVIF for a HEIC hint. That
            // counts as a match unless the caller insists on the formats named.
            if (!mustBeOneOf || info.format == likelyFormat) return info;
        }
    }
    if (!likelyFormats.empty()) {
        for (Format format : likelyFormats) {
            const DetectorRow* row = RowOf(format);
            if (!row || tried[row->group]) continue;
            ImageInfo info;
            if (attempt(*row, info) && (!mustBeOneOf || info.format == format)) return info;
        }
        if (mustBeOneOf) return Unrecognized();
    }
    // A restricted probe never reaches the full table, so one that names no format at all is
    // always refused.
    if (mustBeOneOf) return Unrecognized();
    // Every group marked as tried has failed by now, so skipping it loses nothing.
    for (int i = 0; i < kDetectorCount; ++i) {
        const DetectorRow& row = DetectorTable()[i];
        if (tried[row.group]) continue;
        ImageInfo info;
        if (attempt(row, info)) return info;
    }
    return Unrecognized();
}

inline ImageInfo parse(const std::string& path, Format likelyFormat = Format::Unknown,
                       const std::vector<Format>& likelyFormats = {}, bool mustBeOneOf = false) {
    // Held by shared_ptr because std::function needs a copyable callable and a stream can't be
    // copied. A file that can't be opened has length 0, which every detector refuses.
    auto reader = std::make_shared<FilePathReader>(path);
    const int64_t length = reader->size();
    return parse([reader](void* buffer, int64_t offset, int64_t size) {
        return reader->read(buffer, offset, size);
    }, length, likelyFormat, likelyFormats, mustBeOneOf);
}

}  // namespace imageinfo
