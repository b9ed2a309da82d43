/*
 * Finds and overwrites single values inside a TIFF-structured EXIF block, in place and in the
 * block's own byte order. The setters go through Entry, which checks the header and lets
 * FindExifTag search the linked directories. Nothing is added or moved: a tag that isn't there is
 * left out, and the block keeps its size.
 */
#include "media/heic/exif.h"

namespace {

constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// The bytes 01 02 read as 0x0201 in little-endian order and as 0x0102 in big-endian.
uint16_t Read16(const uint8_t* p, bool little) {
    return little ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                  : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Read32(const uint8_t* p, bool little) {
    return little ? (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24))
                  : ((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                     (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

void Write16(uint8_t* p, uint16_t v, bool little) {
    if (little) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
}

void Write32(uint8_t* p, uint32_t v, bool little) {
    for (int i = 0; i < 4; ++i)
        p[little ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
}

// The byte order of a structure the routines may touch; false leaves it unchanged.
bool ByteOrder(const uint8_t* exif, size_t size, bool& little) {
    // 8 bytes is the TIFF header: the order letters, a 2-byte number and, at byte 4, the offset of
    // the first directory, which Entry reads.
    if (!exif || size < 8) return false;
    const bool first = exif[0] == 'I' || exif[0] == 'M';
    const bool second = exif[1] == 'I' || exif[1] == 'M';
    if (!first || !second) return false;
    little = exif[0] == 'I';
    return true;
}

// The entry of tag, or 0 when it is missing or its 12 bytes pass the end.
uint32_t Entry(const uint8_t* exif, size_t size, uint16_t tag, bool& little) {
    if (!ByteOrder(exif, size, little)) return 0;
    const uint32_t pos = FindExifTag(exif, size, Read32(exif + 4, little), tag, little, 1);
    if (pos == 0 || static_cast<uint64_t>(pos) + 12 > size) return 0;
    return pos;
}

void SetLong(uint8_t* exif, size_t size, uint16_t tag, uint32_t value) {
    bool little;
    const uint32_t pos = Entry(exif, size, tag, little);
    if (pos == 0) return;
    // Type and count are rewritten with the value, so an entry that held a 2-byte SHORT becomes a
    // valid 4-byte LONG.
    Write16(exif + pos + 2, kTypeLong, little);
    Write32(exif + pos + 4, 1, little);
    Write32(exif + pos + 8, value, little);
}

}  // namespace

// Returns the position of the tag's 12-byte entry, or 0, which can't be a real entry since the
// header is there. Each directory visited raises depth, whether reached by link or as the nested
// EXIF directory. Starting from 1, a path ends after five of them, so directories that point back
// at each other can't loop forever.
uint32_t FindExifTag(const uint8_t* exif, size_t size, uint32_t offset, uint16_t tag,
                     bool littleEndian, int depth) {
    while (offset != 0 && depth != 6 && size >= 6 && offset <= size - 6) {
        const uint32_t count = Read16(exif + offset, littleEndian);
        // A directory is a 2-byte count, the entries and a 4-byte link. At offset 8 with 2 entries
        // it ends at 8 + 6 + 24 = 38. The sum is made in 64 bits so that a large offset can't
        // wrap.
        if (static_cast<uint64_t>(offset) + 6 + 12ull * count > size) return 0;
        ++depth;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = offset + 2 + 12 * i;
            const uint16_t entryTag = Read16(exif + p, littleEndian);
            if (entryTag == tag) return p;
            if (entryTag == kExifTagExifIfd) {
                const uint32_t found =
                    FindExifTag(exif, size, Read32(exif + p + 8, littleEndian), tag, littleEndian, depth);
                if (found != 0) return found;
            }
        }
        offset = Read32(exif + offset + 2 + 12 * count, littleEndian);
    }
    return 0;
}

void SetExifShortTag(uint8_t* exif, size_t size, uint16_t tag, uint16_t value) {
    bool little;
    const uint32_t pos = Entry(exif, size, tag, little);
    if (pos == 0) return;
    // Only a single SHORT is changed; its value fills the first two of the four value bytes in
    // either byte order.
    if (Read16(exif + pos + 2, little) != kTypeShort || Read32(exif + pos + 4, little) != 1) return;
    Write16(exif + pos + 8, value, little);
}

void SetExifOrientation(uint8_t* exif, size_t size, uint16_t orientation) {
    SetExifShortTag(exif, size, kExifTagOrientation, orientation);
}

void SetExifImageSize(uint8_t* exif, size_t size, uint32_t width, uint32_t height) {
    SetLong(exif, size, kExifTagImageWidth, width);
    SetLong(exif, size, kExifTagPixelXDimension, width);
    SetLong(exif, size, kExifTagImageLength, height);
    SetLong(exif, size, kExifTagPixelYDimension, height);
}

int GetExifOrientation(const uint8_t* exif, size_t size) {
    bool little;
    const uint32_t pos = Entry(exif, size, kExifTagOrientation, little);
    // 1 means upright, the answer for a missing or oddly typed tag. A stored value is returned
    // without a range check.
    if (pos == 0) return 1;
    if (Read16(exif + pos + 2, little) != kTypeShort || Read32(exif + pos + 4, little) != 1) return 1;
    return Read16(exif + pos + 8, little);
}
