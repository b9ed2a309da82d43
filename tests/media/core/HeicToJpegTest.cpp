// HEIC to JPEG: pictures made in the test by libheif's own encoder (rotation properties, EXIF,
// XMP and colour profiles of chosen sizes) and by heif-enc, converted and read back by
// libjpeg-turbo and a marker walk.

#include "media/heic/HeicToJpeg.h"
#include "media/heic/exif.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <wx/filename.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first; bits above the lower 16 are dropped.
void PutLe16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutLe32(Bytes& b, uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}
// One 12-byte TIFF directory entry: tag, type, count, then the value in place. A SHORT written as
// a 32-bit little-endian value ends up in the first two bytes of the field, where readers look for
// it.
void PutEntry(Bytes& b, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    PutLe16(b, tag);
    PutLe16(b, type);
    PutLe32(b, count);
    PutLe32(b, value);
}

// A little-endian TIFF structure: IFD0 with Orientation, ImageWidth, ImageLength (SHORT) and the
// Exif sub-IFD with PixelXDimension and PixelYDimension, padded to `size` bytes.
Bytes ExifTiff(unsigned orientation, unsigned orientationCount = 1, size_t size = 0) {
    // The 8-byte header: byte order mark, the number 42 and, next, the offset of IFD0, which
    // follows directly at 8.
    Bytes b = {'I', 'I', 42, 0};
    PutLe32(b, 8);
    PutLe16(b, 4);
    // The sizes of 9 are deliberately unlike the pictures encoded here, so a test can tell that
    // the conversion rewrote them.
    PutEntry(b, 0x0100, 3, 1, 9);
    PutEntry(b, 0x0101, 3, 1, 9);
    PutEntry(b, 0x0112, 3, orientationCount, orientation);
    // Offset of the sub-IFD: header 8, entry count 2, four entries of 12 and the next-directory
    // link of 4, together 62. Adding an entry to IFD0 means changing the 4 here and in the count
    // above.
    PutEntry(b, 0x8769, 4, 1, 8 + 2 + 4 * 12 + 4);
    PutLe32(b, 0);
    PutLe16(b, 2);
    PutEntry(b, 0xA002, 4, 1, 9);
    PutEntry(b, 0xA003, 4, 1, 9);
    PutLe32(b, 0);
    // Without padding the structure is 92 bytes long; a smaller `size` has no effect, so the
    // default of 0 means no padding.
    if (b.size() < size) b.resize(size, 0);
    return b;
}

// What WriteHeic puts into a file. An optional left empty means that the block isn't written.
struct HeicSpec {
    int width = 64, height = 32;
    heif_orientation orientation = heif_orientation_normal;
    std::optional<Bytes> exif;         // TIFF structure, stored with its offset by libheif
    std::optional<Bytes> rawExifBlock; // stored as it stands, offset included
    std::optional<Bytes> xmp;
    std::optional<Bytes> icc;
};

// The conversion balances its own heif_init; the fixtures' encoder needs the library kept
// initialised between conversions, as any other user of libheif in the process would.
class HeifEnvironment : public testing::Environment {
public:
    void SetUp() override { heif_init(nullptr); }
    void TearDown() override { heif_deinit(); }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object and deletes it.
testing::Environment* const heifEnvironment = testing::AddGlobalTestEnvironment(new HeifEnvironment);

// Reports a libheif error as a non-fatal test failure and returns false, so that WriteHeic can
// skip its remaining steps and still release what it holds.
bool Check(heif_error error, const char* what) {
    if (error.code == heif_error_Ok) return true;
    ADD_FAILURE() << what << ": " << error.message;
    return false;
}

// The top left quarter red, the rest blue.
bool WriteHeic(const wxString& path, const HeicSpec& spec) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // From here `ok` guards the steps: after a failure the later ones are skipped, and control
    // still reaches the releases at the end. The pointers start as null so that those releases can
    // tell what was created.
    bool ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image* image = nullptr;
    ok = ok && heif_image_create(spec.width, spec.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                 &image).code == heif_error_Ok;
    ok = ok && heif_image_add_plane(image, heif_channel_interleaved, spec.width, spec.height, 8).code ==
                   heif_error_Ok;
    if (ok) {
        int stride = 0;
        // Rows may be padded, so the pixel address uses the stride given by libheif rather than 3
        // * width.
        uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                const bool red = x < spec.width / 2 && y < spec.height / 2;
                uint8_t* px = p + y * stride + 3 * x;
                px[0] = red ? 255 : 0;
                px[1] = 0;
                px[2] = red ? 0 : 255;
            }
        // The profile belongs to the image and has to be set before encoding; EXIF and XMP are
        // attached to the encoded item's handle and so come after it.
        if (spec.icc) heif_image_set_raw_color_profile(image, "prof", spec.icc->data(), spec.icc->size());
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_encoding_options* options = heif_encoding_options_alloc();
        // The pixels are encoded as drawn; the orientation is recorded beside them for a reader to
        // apply.
        options->image_orientation = spec.orientation;
        heif_image_handle* handle = nullptr;
        ok = Check(heif_context_encode_image(ctx, image, encoder, options, &handle), "encode");
        heif_encoding_options_free(options);
        if (ok && spec.exif)
            ok = Check(heif_context_add_exif_metadata(ctx, handle, spec.exif->data(), int(spec.exif->size())),
                       "exif");
        // Stored under the item type "Exif" without the offset that the EXIF call above adds,
        // which lets a test supply a wrong one.
        if (ok && spec.rawExifBlock)
            ok = Check(heif_context_add_generic_metadata(ctx, handle, spec.rawExifBlock->data(),
                                                         int(spec.rawExifBlock->size()), "Exif", nullptr),
                       "raw exif");
        if (ok && spec.xmp)
            ok = Check(heif_context_add_XMP_metadata(ctx, handle, spec.xmp->data(), int(spec.xmp->size())), "xmp");
        if (handle) heif_image_handle_release(handle);
        // Written last, once the picture and its metadata are in the context.
        ok = ok && Check(heif_context_write_to_file(ctx, path.utf8_str()), "write");
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(ctx);
    return ok;
}

struct Marker {
    uint8_t code;
    Bytes data;
};

// The markers of a JPEG file up to its scan.
std::vector<Marker> JpegMarkers(const std::string& file) {
    std::vector<Marker> markers;
    // Skips the two-byte start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= file.size() && uint8_t(file[at]) == 0xFF) {
        const uint8_t code = uint8_t(file[at + 1]);
        // The length counts its own two bytes but not the marker's, so the data runs from at + 4
        // to at + 2 + length, and a length of 17 means 15 data bytes.
        const size_t length = (uint8_t(file[at + 2]) << 8) | uint8_t(file[at + 3]);
        if (at + 2 + length > file.size()) break;
        markers.push_back({code, Bytes(file.begin() + at + 4, file.begin() + at + 2 + length)});
        // Entropy-coded data follows the scan header and can't be walked by lengths. The scan
        // marker itself is in the result.
        if (code == 0xDA) break;
        at += 2 + length;
    }
    return markers;
}

// Data sizes, in file order, of the markers with this code whose data begins with the prefix. The
// prefix is included in the size; it is compared up to its terminating null, so "Exif" also
// matches data that goes on with zero bytes.
std::vector<size_t> Sizes(const std::vector<Marker>& markers, uint8_t code, const char* prefix) {
    std::vector<size_t> sizes;
    for (const Marker& m : markers)
        if (m.code == code && m.data.size() >= std::strlen(prefix) &&
            std::memcmp(m.data.data(), prefix, std::strlen(prefix)) == 0)
            sizes.push_back(m.data.size());
    return sizes;
}

// Packed RGB, three bytes a pixel without row padding. At(24, 8) in a picture 32 wide is byte (8 *
// 32 + 24) * 3 = 840; coordinates have to lie inside the picture.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};

bool DecodeJpeg(const std::string& file, Decoded& out) {
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    // The header is read first because its dimensions decide the size of the buffer for the second
    // call.
    bool ok = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(file.data()),
                                  static_cast<unsigned long>(file.size()), &out.width, &out.height,
                                  &subsampling, &colourspace) == 0;
    if (ok) {
        out.rgb.resize(size_t(out.width) * out.height * 3);
        ok = tjDecompress2(tj, reinterpret_cast<const unsigned char*>(file.data()),
                           static_cast<unsigned long>(file.size()), out.rgb.data(), out.width, 0, out.height,
                           TJPF_RGB, 0) == 0;
    }
    tjDestroy(tj);
    return ok;
}

int Convert(const wxString& heic, const wxString& jpeg) {
    return ConvertHeicToJpeg(heic.fn_str(), jpeg.fn_str());
}

}  // namespace

TEST(HeicToJpeg, RotatedPictureComesOutUprightWithCorrectedExif) {
    TempDir dir;
    HeicSpec spec;
    spec.orientation = heif_orientation_rotate_90_cw;
    // Orientation 6 asks a viewer for the same clockwise quarter turn. Since the conversion turns
    // the pixels, the tag has to become 1, or a viewer would turn the picture twice.
    spec.exif = ExifTiff(6);
    ASSERT_TRUE(WriteHeic(dir / "rot.heic", spec));
    ASSERT_EQ(Convert(dir / "rot.heic", dir / "rot.jpg"), 0);

    const std::string jpeg = ReadBytes(dir / "rot.jpg");
    Decoded picture;
    ASSERT_TRUE(DecodeJpeg(jpeg, picture));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 64);
    // The stored top left quarter is the top right quarter once turned a quarter clockwise.
    EXPECT_GT(picture.At(24, 8)[0], 200);
    EXPECT_LT(picture.At(24, 8)[2], 60);
    EXPECT_LT(picture.At(8, 8)[0], 60);
    EXPECT_GT(picture.At(8, 48)[2], 200);

    const std::vector<Marker> markers = JpegMarkers(jpeg);
    const Marker* exif = nullptr;
    // The length is passed explicitly because the identifier ends in two zero bytes, where a
    // string comparison would stop.
    for (const Marker& m : markers)
        if (m.code == 0xE1 && m.data.size() > 6 && std::memcmp(m.data.data(), "Exif\0\0", 6) == 0) exif = &m;
    ASSERT_NE(exif, nullptr);
    // Offsets inside EXIF count from the TIFF header, which follows the six identifier bytes.
    const uint8_t* tiff = exif->data.data() + 6;
    const size_t n = exif->data.size() - 6;
    EXPECT_EQ(GetExifOrientation(tiff, n), 1);
    // Width tags and height tags after the turn: 64x32 stored, 32x64 written.
    const struct {
        uint16_t tag;
        uint32_t value;
    } sizes[] = {{0x0100, 32}, {0xA002, 32}, {0x0101, 64}, {0xA003, 64}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.tag);
        // The search starts at IFD0, offset 8, and also has to reach the two tags in the sub-IFD.
        // It returns the entry's position, with 0 for not found, which can't be an entry since the
        // header is there.
        const uint32_t pos = FindExifTag(tiff, n, 8, s.tag, true, 1);
        ASSERT_NE(pos, 0u);
        // Within an entry the type is at byte 2 and the value at byte 8. ImageWidth and
        // ImageLength went in as SHORT and come out as LONG.
        EXPECT_EQ(tiff[pos + 2] | (tiff[pos + 3] << 8), 4);  // LONG
        EXPECT_EQ(tiff[pos + 8] | (tiff[pos + 9] << 8), int(s.value));
    }
}

TEST(HeicToJpeg, MarkerChunkingOfExifXmpAndProfile) {
    TempDir dir;
    HeicSpec spec;
    // With the 6-byte identifier this makes 100006 bytes. A marker's 16-bit length covers itself,
    // leaving 65533 for data, so the rest is 34473; the sum shows that the identifier is written
    // once and not repeated in the second marker.
    spec.exif = ExifTiff(1, 1, 100000);
    // The largest packet that is kept: with the 29-byte identifier, its null included, the marker
    // holds 65531 bytes.
    spec.xmp = Bytes(65502, 'x');
    // One byte more than fits in a marker. The ICC header takes 14 bytes (a 12-byte identifier,
    // the chunk's number and the total), leaving 65533 - 14 = 65519 for the profile, so the last
    // byte needs a second marker.
    spec.icc = Bytes(65520, 'c');
    ASSERT_TRUE(WriteHeic(dir / "big.heic", spec));
    ASSERT_EQ(Convert(dir / "big.heic", dir / "big.jpeg"), 0);
    const std::vector<Marker> markers = JpegMarkers(ReadBytes(dir / "big.jpeg"));

    std::vector<size_t> app1;
    // XMP uses the same marker code as EXIF and is left out here. The second EXIF piece has no
    // identifier, so what remains can't be selected by the EXIF prefix.
    for (const Marker& m : markers)
        if (m.code == 0xE1 && !(m.data.size() >= 28 && std::memcmp(m.data.data(), "http://ns.adobe.com/xap/1.0/", 28) == 0))
            app1.push_back(m.data.size());
    EXPECT_EQ(app1, (std::vector<size_t>{65533, 34473}));
    EXPECT_EQ(Sizes(markers, 0xE1, "http://ns.adobe.com/xap/1.0/"), std::vector<size_t>{29 + 65502});
    std::vector<std::pair<int, int>> numbers;
    // Bytes 12 and 13 are the chunk's number, counted from 1, and the total.
    for (const Marker& m : markers)
        if (m.code == 0xE2) numbers.emplace_back(m.data[12], m.data[13]);
    EXPECT_EQ(Sizes(markers, 0xE2, "ICC_PROFILE"), (std::vector<size_t>{65519 + 14, 1 + 14}));
    EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));

    spec = HeicSpec();
    // One byte over the limit: the packet is dropped, not split, and the conversion still
    // succeeds.
    spec.xmp = Bytes(65503, 'x');
    ASSERT_TRUE(WriteHeic(dir / "xmp.heic", spec));
    ASSERT_EQ(Convert(dir / "xmp.heic", dir / "xmp.jpg"), 0);
    EXPECT_TRUE(Sizes(JpegMarkers(ReadBytes(dir / "xmp.jpg")), 0xE1, "http://ns.adobe.com/xap/1.0/").empty());
}

TEST(HeicToJpeg, ExifTagRoutinesStayInsideTheStructure) {
    // An Orientation of count 2 keeps its value; short structures are left alone.
    Bytes tiff = ExifTiff(6, 2);
    SetExifOrientation(tiff.data(), tiff.size(), 1);
    const uint32_t pos = FindExifTag(tiff.data(), tiff.size(), 8, 0x0112, true, 1);
    ASSERT_NE(pos, 0u);
    // The stored 6 is untouched, yet the getter answers 1, the upright default, because it doesn't
    // accept an Orientation entry with this count.
    EXPECT_EQ(tiff[pos + 8], 6);
    EXPECT_EQ(GetExifOrientation(tiff.data(), tiff.size()), 1);

    // Seven bytes, one short of the TIFF header: the offset of IFD0 is itself cut off.
    Bytes tiny = {'I', 'I', 42, 0, 8, 0, 0};
    const Bytes before = tiny;
    SetExifImageSize(tiny.data(), tiny.size(), 5, 5);
    EXPECT_EQ(tiny, before);
    EXPECT_EQ(GetExifOrientation(tiny.data(), tiny.size()), 1);

    // A directory count that runs past the end, and a chain of sub-IFDs pointing at themselves.
    Bytes loop = {'I', 'I', 42, 0};
    // The single sub-IFD entry and the next-directory link both point back to offset 8, so a
    // search that follows either without a limit would not end.
    PutLe32(loop, 8);
    PutLe16(loop, 1);
    PutEntry(loop, 0x8769, 4, 1, 8);
    PutLe32(loop, 8);
    EXPECT_EQ(FindExifTag(loop.data(), loop.size(), 8, 0x0112, true, 1), 0u);
    // The entry count becomes 255 while the structure has 26 bytes, room for one entry.
    loop[8] = 0xFF;
    EXPECT_EQ(FindExifTag(loop.data(), loop.size(), 8, 0x0112, true, 1), 0u);
}

TEST(HeicToJpeg, ResultCodesAndNoPartialOutput) {
    TempDir dir;
    ASSERT_TRUE(testing_support::MakeHeic(40, 30, dir / "a.heic"));
    // The extension is matched without regard to case, and both spellings are accepted.
    EXPECT_EQ(Convert(dir / "a.heic", dir / "upper.JPG"), 0);
    EXPECT_EQ(Convert(dir / "a.heic", dir / "mixed.Jpeg"), 0);
    Decoded picture;
    ASSERT_TRUE(DecodeJpeg(ReadBytes(dir / "mixed.Jpeg"), picture));
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 30);

    // The output name decides here: the source is good, and nothing may be created under a refused
    // name.
    EXPECT_EQ(Convert(dir / "a.heic", dir / "a.png"), 1);
    EXPECT_EQ(Convert(dir / "a.heic", dir / "noext"), 1);
    EXPECT_FALSE(wxFileName::FileExists(dir / "a.png"));
    EXPECT_FALSE(wxFileName::FileExists(dir / "noext"));
    EXPECT_EQ(Convert(dir / "missing.heic", dir / "m.jpg"), 10);

    std::string heic = ReadBytes(dir / "a.heic");
    // Rewrites the size of the file's first box, a big-endian number in its first four bytes. An 8
    // means a box with a header and no content; the 0 in the list stands for 600, which doesn't
    // fit in one byte.
    for (uint8_t length : {uint8_t(8), uint8_t(0)}) {
        std::string bad = heic;
        bad[0] = bad[1] = 0;
        bad[2] = char(length == 0 ? 0x02 : 0);  // 600 = 0x258
        bad[3] = char(length == 0 ? 0x58 : length);
        ASSERT_TRUE(WriteBytes(dir / "bad.heic", bad));
        EXPECT_EQ(Convert(dir / "bad.heic", dir / "bad.jpg"), 1);
    }
    // Checked once after the loop, as both rounds use the same output name.
    EXPECT_FALSE(wxFileName::FileExists(dir / "bad.jpg"));
    ASSERT_TRUE(WriteBytes(dir / "cut.heic", heic.substr(0, heic.size() / 2)));
    EXPECT_EQ(Convert(dir / "cut.heic", dir / "cut.jpg"), 1);

    // An EXIF block whose offset points past its end: -1, and no JPEG of headers only is left.
    HeicSpec spec;
    // The first four bytes are the big-endian offset, 0x1000 = 4096, in a block with only 8 bytes
    // after them.
    spec.rawExifBlock = Bytes{0, 0, 0x10, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    ASSERT_TRUE(WriteHeic(dir / "exif.heic", spec));
    EXPECT_EQ(Convert(dir / "exif.heic", dir / "exif.jpg"), -1);
    EXPECT_FALSE(wxFileName::FileExists(dir / "exif.jpg"));

    // A tiny structure is copied as it stands.
    spec.rawExifBlock = Bytes{0, 0, 0, 0, 'M', 'M', 0, 42, 0};
    ASSERT_TRUE(WriteHeic(dir / "tiny.heic", spec));
    ASSERT_EQ(Convert(dir / "tiny.heic", dir / "tiny.jpg"), 0);
    const std::vector<size_t> exif = Sizes(JpegMarkers(ReadBytes(dir / "tiny.jpg")), 0xE1, "Exif");
    // The identifier's 6 bytes and the 5 of the structure; the four offset bytes are not copied.
    EXPECT_EQ(exif, std::vector<size_t>{6 + 5});

    EXPECT_EQ(Convert(dir / "a.heic", dir / "no-such-folder/x.jpg"), -1);
}
