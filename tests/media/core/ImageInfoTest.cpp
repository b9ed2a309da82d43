// The image header probe: a table of byte fixtures for every detector, and real files made by
// ImageMagick and heif-enc agreeing with the tool on the size.

#include "media/imageinfo/imageinfo.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using imageinfo::Format;
using testing_support::TempDir;
using namespace std::string_literals;

namespace {

using Bytes = std::string;

// The byte-order helpers below are built on the two 16-bit ones. They return strings so that
// fixtures can be put together with +, and zero bytes count like others.
Bytes Le16(unsigned v) { return Bytes{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
Bytes Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
Bytes Be16(unsigned v) { return Bytes{char((v >> 8) & 0xFF), char(v & 0xFF)}; }
Bytes Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
Bytes Zeros(size_t n) { return Bytes(n, '\0'); }
// The size field counts its own 8-byte header: an empty body gives 8.
Bytes Box(const char* type, const Bytes& body) { return Be32(uint32_t(8 + body.size())) + type + body; }
// A box whose body starts with four bytes of version and flags, here zero.
Bytes FullBox(const char* type, const Bytes& body) { return Box(type, Zeros(4) + body); }

// Runs the parser on bytes in memory. Its reader turns a request outside the data into a test
// failure as well as a failed read, so a fixture also checks the parser's bounds when the expected
// result is "not recognised".
imageinfo::ImageInfo Probe(const Bytes& bytes) {
    return imageinfo::parse(
        [&](void* out, int64_t offset, int64_t size) {
            // Offset and size are 64-bit, so values near 2^32 can be added here without wrapping.
            if (offset < 0 || size < 0 || offset + size > int64_t(bytes.size())) {
                ADD_FAILURE() << "read outside the file: " << offset << "+" << size;
                return false;
            }
            std::memcpy(out, bytes.data() + offset, size_t(size));
            return true;
        },
        int64_t(bytes.size()));
}

// Width is at offset 18 and height at 22. Both are signed in the file: a negative height marks
// rows stored from the top, and the cast keeps its bit pattern.
Bytes Bmp(int32_t w, int32_t h) { return "BM" + Zeros(16) + Le32(uint32_t(w)) + Le32(uint32_t(h)); }
// The IHDR data is 13 bytes: two sizes, bit depth, colour type and three more. The seven zeros are
// those three and the CRC, which is not a valid one.
Bytes Png(uint32_t w, uint32_t h) {
    return "\x89PNG\r\n\x1a\n" + Be32(13) + "IHDR" + Be32(w) + Be32(h) + "\x08\x06" + Zeros(7);
}
// The extra chunk takes 16 bytes, so the width moves from offset 16 to 32.
Bytes CgbiPng(uint32_t w, uint32_t h) {
    return "\x89PNG\r\n\x1a\n" + Be32(4) + "CgBI" + Zeros(4) + Zeros(4) + Be32(13) + "IHDR" + Be32(w) +
           Be32(h) + "\x08\x06" + Zeros(7);
}
// Directory entries of 16 bytes, then `tail` bytes in place of the images. `imageBytes` is what
// each entry claims, independent of the tail, so a fixture can claim more than it has.
Bytes Ico(const Bytes& kind, std::initializer_list<std::pair<int, int>> sizes, uint32_t imageBytes, size_t tail) {
    Bytes b = "\0\0"s + kind + Le16(unsigned(sizes.size()));
    // Sizes are stored in one byte, where 0 stands for 256.
    for (auto [w, h] : sizes) b += Bytes{char(w), char(h)} + Zeros(6) + Le32(imageBytes) + Zeros(4);
    return b + Zeros(tail);
}
Bytes Jpeg(const Bytes& segments) { return "\xFF\xD8"s + segments + "\xFF\xD9"; }
// The length of 17 is the field itself (2), precision (1), height and width (4), component count
// (1) and nine bytes for three components. Height comes before width.
Bytes Sof(char marker, unsigned w, unsigned h) {
    return "\xFF"s + marker + Be16(17) + "\x08" + Be16(h) + Be16(w) + "\x03" + Zeros(9);
}
// An EXIF segment with one real directory entry. `ifdOffset` and `count` are claims: the TIFF part
// is 26 bytes, while a count of 5 would need 70 for its header, count and entries. An offset of 4
// points back into the header.
Bytes Exif(uint32_t ifdOffset, unsigned count = 1) {
    // The s suffix keeps the zero byte that would end a plain literal.
    const Bytes tiff = "II*\0"s + Le32(ifdOffset) + Le16(count) + Le16(0x112) + Le16(3) + Le32(1) + Le32(1) + Le32(0);
    const Bytes body = "Exif\0\0"s + tiff;
    return "\xFF\xE1"s + Be16(unsigned(body.size() + 2)) + body;
}
Bytes Tiff(bool little, uint16_t wType, uint16_t hType) {
    auto u16 = [&](unsigned v) { return little ? Le16(v) : Be16(v); };
    auto u32 = [&](uint32_t v) { return little ? Le32(v) : Be32(v); };
    // The value field has four bytes, and a SHORT fills the first two in either byte order. In a
    // big-endian file, reading it as 32 bits would turn 300 into 19660800, so the reader has to go
    // by the type.
    auto value = [&](uint16_t type, uint32_t v) { return type == 3 ? u16(v) + Zeros(2) : u32(v); };
    return (little ? "II*\0"s : "MM\0*"s) + u32(8) + u16(2) + u16(256) + u16(wType) + u32(1) +
           value(wType, 300) + u16(257) + u16(hType) + u32(1) + value(hType, 200) + u32(0);
}
// Builds the boxes that tie a size to the primary item: pitm names item 1, ipma links item 1 to
// properties by their position in ipco, and ispe holds the size. A negative `rotation` leaves irot
// out.
Bytes Heif(const char* major, std::initializer_list<const char*> brands, int rotation) {
    Bytes ftyp = Bytes(major) + Zeros(4);
    for (const char* b : brands) ftyp += b;
    Bytes ipco = Box("ispe", Zeros(4) + Be32(4032) + Be32(3024));
    Bytes assoc = "\x01";
    if (rotation >= 0) {
        // Rotation is counted in quarter turns, so 1 exchanges width and height and 2 leaves them
        // as they are.
        ipco += Box("irot", Bytes(1, char(rotation)));
        // Two associations: property 1, then property 2 with the top bit set, which marks it as
        // essential. Positions count from 1, so ispe has to stay the first box in ipco.
        assoc = "\x02\x01\x82";
    } else {
        assoc = "\x01\x01";
    }
    const Bytes ipma = FullBox("ipma", Be32(1) + Be16(1) + assoc);
    const Bytes meta = FullBox("meta", FullBox("pitm", Be16(1)) + Box("iprp", Box("ipco", ipco) + ipma));
    return Box("ftyp", ftyp) + meta + Zeros(16);
}
// An entry's length counts its own 8-byte header. A smaller length gets no body, which produces
// the zero-length entry of one case.
Bytes Icns(std::initializer_list<std::pair<const char*, uint32_t>> entries) {
    Bytes body;
    for (auto [type, length] : entries) body += Bytes(type) + Be32(length) + Zeros(length >= 8 ? length - 8 : 0);
    return "icns" + Be32(uint32_t(8 + body.size())) + body;
}
// The full 18-byte header, with the width at offset 12. The format has no signature at its start,
// so the detector has to judge by the field values.
Bytes Tga(char mapType, char imageType, unsigned w, unsigned h) {
    return Bytes{0, mapType, imageType} + Zeros(9) + Le16(w) + Le16(h) + Bytes{0x20, 0};
}
// A fixed 12-byte signature box, then ftyp with the brand that separates the three formats, then
// ihdr inside jp2h with height before width.
Bytes Jp2(const char* brand) {
    const Bytes signature = Be32(12) + "jP  " + "\x0D\x0A\x87\x0A";
    const Bytes ftyp = Box("ftyp", Bytes(brand) + Zeros(4) + brand);
    const Bytes jp2h = Box("jp2h", Box("ihdr", Be32(480) + Be32(640) + Zeros(6)));
    return signature + ftyp + jp2h;
}

// One table row: the bytes and what the parser should report. Unrecognised input has a size of -1
// x -1, unlike an icns file without entries, which is recognised with 0 x 0.
struct Case {
    const char* name;
    Bytes bytes;
    Format format;  // Unknown: not recognised
    int64_t width, height;
};

}  // namespace

TEST(ImageInfo, EveryDetectorOnByteFixtures) {
    const Bytes ktxSignature = "\xAB\x4B\x54\x58\x20\x31\x31\xBB\x0D\x0A\x1A\x0A";
    // WebP stores its sizes in three ways. Lossy has 14-bit values with two scaling bits above
    // them, so 0x4000 | 300 is 300. Lossless packs width - 1 and height - 1 into 14 bits apiece:
    // 99 and 49 give 100x50. Extended uses 24-bit values less one: 0x13F = 319 gives 320. For
    // icons, the claimed image bytes have to fit: two images of 10 match a tail of 20, while a
    // claim of 1000 is refused.
    const Case cases[] = {
        {"empty file", "", Format::Unknown, -1, -1},
        {"one byte", "B", Format::Unknown, -1, -1},
        {"bmp", Bmp(640, 480), Format::Bmp, 640, 480},
        {"bmp top-down", Bmp(640, -480), Format::Bmp, 640, 480},
        {"bmp negative width", Bmp(-5, 7), Format::Bmp, -5, 7},
        {"dds", "DDS " + Zeros(8) + Le32(64) + Le32(128), Format::Dds, 128, 64},
        {"gif", "GIF89a" + Le16(320) + Le16(200), Format::Gif, 320, 200},
        {"gif87", "GIF87a" + Le16(1) + Le16(2), Format::Gif, 1, 2},
        {"ktx", ktxSignature + Zeros(24) + Le32(256) + Le32(128), Format::Ktx, 256, 128},
        {"psd", "8BPS\x00\x01"s + Zeros(8) + Be32(90) + Be32(160), Format::Psd, 160, 90},
        {"qoi", "qoif" + Be32(33) + Be32(44), Format::Qoi, 33, 44},
        {"j2k", "\xFF\x4F\xFF\x51"s + Be16(10) + Zeros(2) + Be32(500) + Be32(400), Format::J2k, 500, 400},
        {"png", Png(1024, 768), Format::Png, 1024, 768},
        {"device png", CgbiPng(57, 58), Format::Png, 57, 58},
        {"webp lossy", "RIFF" + Zeros(4) + "WEBPVP8 " + Zeros(10) + Le16(0x4000 | 300) + Le16(200),
         Format::Webp, 300, 200},
        {"webp lossy short", "RIFF" + Zeros(4) + "WEBPVP8 " + Zeros(12), Format::Unknown, -1, -1},
        {"webp lossless", "RIFF" + Zeros(4) + "WEBPVP8L" + Zeros(5) + Le32((99) | (49u << 14)) + Zeros(4),
         Format::Webp, 100, 50},
        {"webp extended", "RIFF" + Zeros(4) + "WEBPVP8X" + Zeros(4) + Bytes(1, '\x10') + Zeros(3) + "\x3F\x01\x00"s +
                              "\xEF\x00\x00"s,
         Format::Webp, 320, 240},
        {"tga 17 bytes", Zeros(17), Format::Unknown, -1, -1},
        {"tga headerless", Tga(0, 2, 80, 60), Format::Tga, 80, 60},
        {"tga colour map bytes set", Tga(0, 2, 80, 60).replace(3, 1, "\x01"), Format::Unknown, -1, -1},
        {"tga mapped", Tga(1, 9, 8, 6), Format::Tga, 8, 6},
        {"tga v2 footer", Tga(7, 99, 12, 34) + Zeros(8) + "TRUEVISION-XFILE.\0"s, Format::Tga, 12, 34},
        {"ico", Ico("\x01\x00"s, {{16, 16}, {0, 0}}, 10, 20), Format::Ico, 16, 16},
        {"ico over-claims its images", Ico("\x01\x00"s, {{16, 16}}, 1000, 20), Format::Unknown, -1, -1},
        {"ico without images", Ico("\x01\x00"s, {}, 0, 20), Format::Unknown, -1, -1},
        {"cur", Ico("\x02\x00"s, {{32, 0}}, 0, 0), Format::Cur, 32, 256},
        {"icns", Icns({{"is32", 8}, {"ic08", 16}}), Format::Icns, 256, 256},
        {"icns unknown type", Icns({{"is32", 8}, {"zzzz", 8}}), Format::Unknown, -1, -1},
        {"icns zero-length entry", Icns({{"is32", 0}}), Format::Unknown, -1, -1},
        {"icns wrong declared length", "icns" + Be32(99) + "is32" + Be32(8), Format::Unknown, -1, -1},
        {"icns header only", "icns" + Be32(8), Format::Icns, 0, 0},
        {"jpeg baseline", Jpeg(Sof('\xC0', 640, 480)), Format::Jpeg, 640, 480},
        {"jpeg progressive", Jpeg("\xFF\xE0"s + Be16(4) + "JF" + Sof('\xC2', 33, 22)), Format::Jpeg, 33, 22},
        {"jpeg lossless only", Jpeg(Sof('\xC3', 33, 22)), Format::Unknown, -1, -1},
        {"jpeg with exif", Jpeg(Exif(8) + Sof('\xC0', 12, 10)), Format::Jpeg, 12, 10},
        {"jpeg exif directory at 4", Jpeg(Exif(4) + Sof('\xC0', 12, 10)), Format::Unknown, -1, -1},
        {"jpeg exif entries past segment", Jpeg(Exif(8, 5) + Sof('\xC0', 12, 10)), Format::Unknown, -1, -1},
        {"jpeg app1 past the end", "\xFF\xD8\xFF\xE1\xFF\xFF"s + Zeros(10), Format::Unknown, -1, -1},
        {"tiff little", Tiff(true, 3, 3), Format::Tiff, 300, 200},
        {"tiff big short+long", Tiff(false, 3, 4), Format::Tiff, 300, 200},
        {"tiff directory past end", "II*\0"s + Le32(0xFFFFFFF0), Format::Unknown, -1, -1},
        {"tiff no entries", "II*\0"s + Le32(8) + Le16(0), Format::Unknown, -1, -1},
        {"jp2", Jp2("jp2 "), Format::Jp2, 640, 480},
        {"jph", Jp2("jph "), Format::Jph, 640, 480},
        {"jpx", Jp2("jpx "), Format::Jpx, 640, 480},
        {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 480 +X 640\n" + Zeros(8), Format::Hdr, 640, 480},
        {"hdr rgbe", "#?RGBE\n\n-Y 2 +X 3\n", Format::Hdr, 3, 2},
        {"hdr crlf", "#?RADIANCE\r\nFORMAT=x\r\n\r\n-Y 480 +X 640\r\n", Format::Unknown, -1, -1},
        {"hdr zero width", "#?RGBE\n\n-Y 2 +X 0\n", Format::Unknown, -1, -1},
        {"heic", Heif("heic", {"mif1", "heic"}, -1), Format::Heic, 4032, 3024},
        {"heic rotated", Heif("heic", {"mif1", "heic"}, 1), Format::Heic, 3024, 4032},
        {"heic half-turn", Heif("heic", {"mif1", "heic"}, 2), Format::Heic, 4032, 3024},
        {"heif mif1 heix only", Heif("mif1", {"mif1", "heix"}, -1), Format::Unknown, -1, -1},
        {"avif", Heif("avif", {"mif1", "miaf"}, -1), Format::Avif, 4032, 3024},
        {"avif by brand", Heif("mif1", {"avif"}, -1), Format::Avif, 4032, 3024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imageinfo::ImageInfo info = Probe(c.bytes);
        // Compared as int so that a mismatch prints as a plain number.
        EXPECT_EQ(int(info.format), int(c.format));
        EXPECT_EQ(info.size.width, c.width);
        EXPECT_EQ(info.size.height, c.height);
        // The error flag and the Unknown format go together; a recognised file reports 0.
        EXPECT_EQ(info.error, c.format == Format::Unknown ? 1 : 0);
        if (c.format == Format::Unknown) {
            EXPECT_STREQ(info.ext, "");
        }
    }
}

TEST(ImageInfo, TextsAndIconEntries) {
    const imageinfo::ImageInfo jpeg = Probe(Jpeg(Sof('\xC0', 1, 1)));
    EXPECT_STREQ(jpeg.ext, "jpg");
    EXPECT_STREQ(jpeg.fullExt, "jpeg");
    EXPECT_STREQ(jpeg.mimetype, "image/jpeg");
    // The stored 0 has to come out as 256 in the list of entries too, not just in the overall
    // size.
    const imageinfo::ImageInfo ico = Probe(Ico("\x01\x00"s, {{16, 16}, {0, 48}}, 0, 0));
    // Fatal, since the next line reads the second entry.
    ASSERT_EQ(ico.entrySizes.size(), 2u);
    EXPECT_EQ(ico.entrySizes[1], (std::pair<int64_t, int64_t>(256, 48)));
    EXPECT_STREQ(Probe(Bytes("#?RGBE\n\n-Y 2 +X 3\n")).mimetype, "image/vnd.radiance");
}

// Sizes taken from the file are added in 64 bits: lengths near 2^32 must not wrap into range.
TEST(ImageInfo, HugeLengthsFromTheFileAreRefused) {
    // In 32 bits the jp2 box at offset 12 would end at 12 + 0xFFFFFFF8 = 4, and the two ico images
    // of 0x80000000 would add up to 0; both would seem to fit. The icns file is still recognised:
    // its first entry's type gives 16x16, and that entry's length then leads past the end of the
    // file.
    const Case cases[] = {
        {"jp2 box size wraps", Be32(12) + "jP  " + "\x0D\x0A\x87\x0A" + Be32(0xFFFFFFF8) + "ftypjp2 " + Zeros(20),
         Format::Unknown, -1, -1},
        {"heif meta box huge", Box("ftyp", "heic"s + Zeros(4) + "mif1") + Be32(0xFFFFFFF0) + "meta" + Zeros(40),
         Format::Unknown, -1, -1},
        {"icns entry length wraps", "icns" + Be32(24) + "is32" + Be32(0xFFFFFFFF) + "is32" + Be32(8),
         Format::Icns, 16, 16},
        {"ico image bytes wrap", Ico("\x01\x00"s, {{16, 16}, {16, 16}}, 0x80000000u, 0), Format::Unknown, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imageinfo::ImageInfo info = Probe(c.bytes);
        // Height isn't compared here; format and width are enough to show whether a length was
        // believed.
        EXPECT_EQ(int(info.format), int(c.format));
        EXPECT_EQ(info.size.width, c.width);
    }
}

TEST(ImageInfo, RealFilesAgreeWithTheirMakers) {
    TempDir dir;
    struct File {
        const char* name;
        std::string args;
        Format format;
    };
    // The sides differ where the format allows it, so exchanged width and height would show. The
    // JPEG is progressive, and TIFF is written in both byte orders.
    const File files[] = {
        {"a.png", "-size 123x45 xc:red", Format::Png},
        {"a.jpg", "-size 123x45 gradient: -interlace Plane -quality 80", Format::Jpeg},
        {"a.bmp", "-size 123x45 xc:blue", Format::Bmp},
        {"a.gif", "-size 123x45 xc:green", Format::Gif},
        {"le.tiff", "-size 123x45 xc:white -endian LSB", Format::Tiff},
        {"be.tiff", "-size 123x45 xc:white -endian MSB", Format::Tiff},
        {"a.ico", "-size 48x48 xc:yellow", Format::Ico},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const wxString path = dir / f.name;
        ASSERT_TRUE(testing_support::MakeImage(f.args, path));
        // The overload that takes a path and reads the file itself, unlike Probe with its reader.
        const imageinfo::ImageInfo info = imageinfo::parse(std::string(path.fn_str()));
        EXPECT_EQ(int(info.format), int(f.format));
        // The icon is square, made at 48x48, while the others are 123x45.
        const int64_t w = f.format == Format::Ico ? 48 : 123, h = f.format == Format::Ico ? 48 : 45;
        EXPECT_EQ(info.size.width, w);
        EXPECT_EQ(info.size.height, h);
    }
    const wxString heic = dir / "a.heic";
    ASSERT_TRUE(testing_support::MakeHeic(96, 64, heic));
    const imageinfo::ImageInfo info = imageinfo::parse(std::string(heic.fn_str()));
    EXPECT_EQ(int(info.format), int(Format::Heic));
    EXPECT_EQ(info.size.width, 96);
    EXPECT_EQ(info.size.height, 64);

    // A file that can't be opened is reported through the error field, like unrecognised content.
    EXPECT_EQ(imageinfo::parse(std::string((dir / "missing.png").fn_str())).error, 1);
}

TEST(ImageInfo, LikelyFormatsAndTheRestriction) {
    const Bytes png = Png(5, 6);
    // Parses the same PNG with different hints: a likely format, a list of likely formats, and
    // `must`, which limits detection to those given.
    auto probe = [&](Format likely, std::vector<Format> list, bool must) {
        return imageinfo::parse(
            [&](void* out, int64_t offset, int64_t size) {
                std::memcpy(out, png.data() + offset, size_t(size));
                return true;
            },
            int64_t(png.size()), likely, list, must);
    };
    // A matching hint with an empty list is enough under the restriction.
    EXPECT_EQ(int(probe(Format::Png, {}, true).format), int(Format::Png));
    // A wrong hint is harmless without the restriction, as the remaining detectors still get their
    // turn; with it, the next call fails on the same bytes.
    EXPECT_EQ(int(probe(Format::Gif, {}, false).format), int(Format::Png));
    EXPECT_EQ(probe(Format::Gif, {}, true).error, 1);
    EXPECT_EQ(probe(Format::Unknown, {Format::Gif, Format::Bmp}, true).error, 1);
    // The list alone can admit the format, and its first entry needn't be the one that matches.
    EXPECT_EQ(int(probe(Format::Unknown, {Format::Gif, Format::Png}, true).format), int(Format::Png));
}
