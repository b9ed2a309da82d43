// The device PNG variant: files built in the test as devices write them (a CgBI chunk first,
// raw-deflate image data, blue-green-red-alpha pixels), converted and read back by libpng.

#include "media/CgbiPngConverter.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <wx/filefn.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

using Bytes = std::string;
using testing_support::Be32;
using testing_support::CgbiSpec;
using testing_support::PngChunk;

Bytes Cgbi(const CgbiSpec& spec) { return testing_support::CgbiPngBytes(spec); }
Bytes Chunk(const char* type, const Bytes& data) { return PngChunk(type, data); }

// Starts after the 8-byte signature and steps along by the big-endian length stored in front of
// the data. A chunk takes 12 bytes besides its data (length, type and CRC, four bytes apiece), so
// the walk ends once fewer than 12 are left.
std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) |
                                (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
        types.push_back(png.substr(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

// Decodes through libpng's simplified API to RGBA, whatever layout the file has. When it returns
// false, image.message holds libpng's reason, which a caller can print.
bool ReadRgba(const Bytes& file, png_image& image, std::vector<uint8_t>& pixels) {
    std::memset(&image, 0, sizeof image);
    // libpng refuses the structure unless this field is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    // Set after the header is read, because that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which derives the buffer size from it: 40x30 with four channels gives 4800
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index arithmetic on the pixels relies
    // on.
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

TEST(CgbiPng, DeviceIconsBecomeStandardPngs) {
    TempDir dir;
    // An interlaced image's passes repeat filter bytes: more raw bytes than its rows alone.
    for (const auto& [pieces, interlaced] : {std::pair{1, false}, std::pair{3, false}, std::pair{1, true}}) {
        SCOPED_TRACE(testing::Message() << pieces << (interlaced ? " interlaced" : ""));
        CgbiSpec spec;
        spec.width = 40;
        spec.height = 30;
        spec.idatPieces = pieces;
        spec.interlaced = interlaced;
        const wxString source = dir / "icon.png.png", target = dir / "icon.png";
        ASSERT_TRUE(WriteBytes(source, Cgbi(spec)));
        RecordingUi ui;
        ASSERT_TRUE(NormalizePngFile(source, target));
        EXPECT_TRUE(ui.messages.empty());

        const Bytes png = ReadBytes(target);
        // The CgBI chunk has to be gone, and image data that came in three pieces has to leave as
        // a single IDAT.
        EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        png_image image;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadRgba(png, image, pixels)) << image.message;
        ASSERT_EQ(image.width, 40u);
        ASSERT_EQ(image.height, 30u);
        // Green and blue are ramps that wrap at 256: y = 29 gives 290, kept as 34, and x = 39
        // gives 390, kept as 134. Blue is not 200 at these points, so an exchange of red and blue
        // would show.
        for (unsigned y : {0u, 7u, 29u})
            for (unsigned x : {0u, 13u, 39u}) {
                const uint8_t* px = &pixels[(y * 40 + x) * 4];
                EXPECT_EQ(px[0], 200);  // red, stored third
                EXPECT_EQ(px[1], uint8_t(y * 10));
                EXPECT_EQ(px[2], uint8_t(x * 10));  // blue, stored first
                EXPECT_EQ(px[3], 255);
            }
    }
}

TEST(CgbiPng, StandardPngIsLeftAlone) {
    TempDir dir;
    ASSERT_TRUE(testing_support::MakeImage("-size 8x8 xc:red", dir / "plain.png"));
    const Bytes before = ReadBytes(dir / "plain.png");
    RecordingUi ui;
    // The result is false for a file that needs no conversion as well as for a failure; the
    // absence of a message tells the two apart.
    EXPECT_FALSE(NormalizePngFile(dir / "plain.png", dir / "out.png"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(wxFileExists(dir / "out.png"));
    EXPECT_EQ(ReadBytes(dir / "plain.png"), before);
}

// Damaged or unconvertible input: a message, false, and the destination untouched.
TEST(CgbiPng, FailuresKeepTheOriginal) {
    TempDir dir;
    CgbiSpec oversized;
    oversized.extraBytes = 4096;  // inflates to more than the header's own image holds
    CgbiSpec grey;
    grey.colourType = 0;
    Bytes cut = Cgbi(CgbiSpec());
    // An empty IEND chunk takes 12 bytes, so cutting 20 reaches into the chunk before it.
    cut.resize(cut.size() - 20);
    Bytes lengthPastEnd = Cgbi(CgbiSpec());
    // Offset 49: the signature (8), the CgBI chunk with its 4 data bytes (16) and the IHDR chunk
    // (25). The new length is far larger than the file.
    lengthPastEnd.replace(8 + 12 + 4 + 25, 4, Be32(0x7FFFFFF0));  // the IHDR's following chunk
    Bytes noIend = "\x89PNG\r\n\x1a\n" + Chunk("CgBI", Bytes(4, '\0'));
    // These put IEND well beyond the 128 chunks named in the case below.
    for (int i = 0; i < 200; ++i) noIend += Chunk("tEXt", "a");
    noIend += Chunk("IEND", "");
    Bytes badIdat = Cgbi(CgbiSpec());
    const size_t idat = badIdat.find("IDAT");
    // The first data byte follows the four type letters. As raw deflate, 0xFF announces block type
    // 3, which the format reserves, so inflating fails at once.
    badIdat[idat + 4] = char(0xFF);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"oversized", Cgbi(oversized), "Failed to uncrush the PNG image."},
        {"grey", Cgbi(grey), "Failed to flip channels (RGBA -> BGRA) for uncrushed PNG image."},
        {"cut short", cut, "The file isn't a PNG image."},
        {"chunk length past the end", lengthPastEnd, "The file isn't a PNG image."},
        {"no IEND in 128 chunks", noIend, "The file isn't a PNG image."},
        {"damaged image data", badIdat, "Failed to uncrush the PNG image."},
        {"no signature", Bytes(12, 'x') + "CgBI" + Bytes(8, 'x'), "The file isn't a PNG image."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString source = dir / "in.png.png", target = dir / "in.png";
        ASSERT_TRUE(WriteBytes(source, c.bytes));
        // The destination exists beforehand, so a failure that truncates, replaces or deletes it
        // would be noticed.
        ASSERT_TRUE(WriteBytes(target, "original"));
        RecordingUi ui;
        EXPECT_FALSE(NormalizePngFile(source, target));
        // Fatal on a mismatch, because the next checks index the first message.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(ui.messages[0].caption, "Message");
        EXPECT_EQ(ReadBytes(target), "original");
        EXPECT_EQ(ReadBytes(source), c.bytes);
    }

    // The input is good here; the missing folder makes creating the output the step that fails.
    ASSERT_TRUE(WriteBytes(dir / "ok.png", Cgbi(CgbiSpec())));
    RecordingUi ui;
    EXPECT_FALSE(NormalizePngFile(dir / "ok.png", dir / "no-such-folder/out.png"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Failed to create " + dir / "no-such-folder/out.png");
}

TEST(CgbiPng, BufferConversionAndCodes) {
    TempDir dir;
    // A value the checks below don't expect, so a call that leaves the code unset is caught.
    int code = 99;
    EXPECT_FALSE(IsCgbiPng(nullptr, &code));
    EXPECT_EQ(code, kPngInvalidPath);
    EXPECT_FALSE(IsCgbiPng((dir / "missing").fn_str(), &code));
    EXPECT_EQ(code, kPngOpenFailed);
    // Four bytes, half a signature: this counts as a failed read and has its own code, apart from
    // a file that can't be opened.
    ASSERT_TRUE(WriteBytes(dir / "short", "\x89PNG"));
    EXPECT_FALSE(IsCgbiPng((dir / "short").fn_str(), &code));
    EXPECT_EQ(code, kPngReadFailed);

    ASSERT_TRUE(WriteBytes(dir / "c.png", Cgbi(CgbiSpec())));
    EXPECT_TRUE(IsCgbiPng((dir / "c.png").fn_str(), &code));
    uint32_t length = 0;
    const std::unique_ptr<uint8_t[]> png = ConvertCgbiPng((dir / "c.png").fn_str(), &length, &code);
    ASSERT_TRUE(png);
    EXPECT_EQ(code, 0);
    png_image image;
    std::vector<uint8_t> pixels;
    // The buffer carries no size of its own; the length written by the conversion bounds it.
    EXPECT_TRUE(ReadRgba(Bytes(reinterpret_cast<const char*>(png.get()), length), image, pixels));
    // A code without a text of its own still yields a printable string.
    EXPECT_STREQ(CgbiPngResultText(-99), "Unknown error.");
}
