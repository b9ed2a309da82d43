/*
 * Turns the first top-level picture of a HEIC file into a JPEG. ConvertHeicToJpeg checks the names
 * and the leading file type box, has libheif decode to 8-bit YCbCr 4:2:0, and passes the picture
 * to JpegEncoder::Encode. That collects the EXIF, XMP and ICC data, which Markers cuts into JPEG
 * segments, and Compress writes the segments and then the pixels. The encoder's preferred colour
 * format and the pixel loop in Compress depend on each other and must change together.
 */
#include "media/heic/HeicToJpeg.h"

#include "media/heic/exif.h"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxExifPayload = 0x1000000;  // 16 MiB
// A JPEG segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for
// data.
constexpr size_t kMaxApp1 = 65533;
// With the 29 signature bytes a full packet makes 65531, within the 65533 of one segment.
constexpr size_t kMaxXmp = 65502;
// 65533 less the 14 bytes in front of each chunk: the 12-byte ICC_PROFILE name with its zero, the
// chunk number and the chunk count.
constexpr size_t kMaxIccChunk = 65519;
constexpr int kMaxImageSide = 12000;  // the limit is this squared, in pixels
const char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters and its zero

struct JpegErrorManager {
    // Must stay the first member: libjpeg only knows this part, and JpegErrorExit casts its
    // address back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default ends the process. This one prints the
// message and jumps back into Compress, which then returns false.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(manager->jump, 1);
}

uint32_t ReadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The EXIF payload for APP1 ("Exif\0\0" then the corrected TIFF structure); false when the
// block is damaged. An absent or tiny block gives an empty payload.
bool ExifPayload(const heif_image_handle* handle, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& payload) {
    size_t size = 0;
    uint8_t* block = GetExifBlock(handle, &size);
    if (!block) return true;
    bool ok = true;
    if (size > 4) {
        // The block starts with a 4-byte big-endian count of bytes to skip before the TIFF header.
        // With size 100 and skip 6, the TIFF part starts at byte 10 and n is 90. Comparing with
        // size - 4, which can't wrap because size is over 4, keeps the subtraction for n from
        // going below zero.
        const uint32_t skip = ReadBe32(block);
        if (skip > size - 4) {
            std::fprintf(stderr, "Invalid EXIF data (offset too large)\n");
            ok = false;
        } else {
            const size_t n = size - 4 - skip;
            if (static_cast<uint64_t>(n) > 0xFFFFFFFFull) {
                std::fprintf(stderr, "EXIF larger than 4GB is not supported");
                ok = false;
            } else {
                uint8_t* tiff = block + 4 + skip;
                // The decoded pixels are already upright, so a leftover orientation would make
                // viewers turn the picture a second time. Both calls edit the block in place and
                // so must come before the copy into payload.
                SetExifOrientation(tiff, n, 1);
                SetExifImageSize(tiff, n, width, height);
                const size_t m = n < kMaxExifPayload ? n : kMaxExifPayload;
                payload.assign({'E', 'x', 'i', 'f', 0, 0});
                payload.insert(payload.end(), tiff, tiff + m);
            }
        }
    }
    std::free(block);
    return ok;
}

std::vector<uint8_t> IccProfile(const heif_image_handle* handle) {
    std::vector<uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
    if (profile.empty()) return profile;
    // A profile that can't be read counts as none: the picture is still written, without ICC
    // segments.
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        profile.clear();
    return profile;
}

// Closes the output and, unless it was written whole, removes it.
bool FinishFile(FILE* file, const char* path, bool ok) {
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}

struct Marker {
    int code;
    std::vector<uint8_t> data;
};

// The APP1 and APP2 markers in order: EXIF in pieces of at most 65533 bytes, the XMP packet
// behind its signature, the ICC profile in numbered chunks.
std::vector<Marker> Markers(const std::vector<uint8_t>& exif, const std::vector<uint8_t>& xmp,
                            const std::vector<uint8_t>& icc) {
    std::vector<Marker> markers;
    for (size_t at = 0; at < exif.size();) {
        const size_t chunk = exif.size() - at > kMaxApp1 ? kMaxApp1 : exif.size() - at;
        markers.push_back({JPEG_APP0 + 1, std::vector<uint8_t>(exif.begin() + at, exif.begin() + at + chunk)});
        at += chunk;
    }
    if (!xmp.empty()) {
        Marker marker{JPEG_APP0 + 1, std::vector<uint8_t>(kXmpSignature, kXmpSignature + sizeof kXmpSignature)};
        marker.data.insert(marker.data.end(), xmp.begin(), xmp.end());
        markers.push_back(std::move(marker));
    }
    // Rounds up: 70000 bytes give (70000 + 65518) / 65519 = 2 chunks, of 65519 and 4481 bytes,
    // numbered 1 of 2 and 2 of 2. An empty profile gives 0 and the loop is skipped.
    const size_t chunks = (icc.size() + kMaxIccChunk - 1) / kMaxIccChunk;
    for (size_t i = 0; i < chunks; ++i) {
        const size_t at = i * kMaxIccChunk;
        const size_t length = icc.size() - at > kMaxIccChunk ? kMaxIccChunk : icc.size() - at;
        Marker marker{JPEG_APP0 + 2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                                      static_cast<uint8_t>(i + 1), static_cast<uint8_t>(chunks)}};
        marker.data.insert(marker.data.end(), icc.begin() + at, icc.begin() + at + length);
        markers.push_back(std::move(marker));
    }
    return markers;
}

// Runs libjpeg; false on any libjpeg error. Nothing with a destructor is made here after the
// jump point, since libjpeg's errors return to it by longjmp.
bool Compress(FILE* file, const heif_image* image, int quality, const std::vector<Marker>& markers) {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    // setjmp returns 0 on the first pass and 1 when JpegErrorExit jumps back. It must come before
    // the first libjpeg call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    // Derives its settings from in_color_space, so the input fields must be set before it, and the
    // quality after it, or the defaults would overwrite it. TRUE in the next call keeps the tables
    // within baseline range.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    for (const Marker& marker : markers)
        jpeg_write_marker(&cinfo, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));

    int strideY = 0, strideCb = 0, strideCr = 0;
    const uint8_t* y = heif_image_get_plane_readonly(image, heif_channel_Y, &strideY);
    const uint8_t* cb = heif_image_get_plane_readonly(image, heif_channel_Cb, &strideCb);
    const uint8_t* cr = heif_image_get_plane_readonly(image, heif_channel_Cr, &strideCr);
    if (!y || !cb || !cr) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    // Comes from libjpeg's own image pool, so jpeg_destroy_compress frees it on the error path
    // too, where a vector's destructor would be skipped by longjmp.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(width) * 3, 1);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const size_t line = cinfo.next_scanline;
        JSAMPLE* out = row[0];
        for (int x = 0; x < width; ++x) {
            out[3 * x] = y[line * strideY + x];
            out[3 * x + 1] = cb[(line / 2) * strideCb + x / 2];
            out[3 * x + 2] = cr[(line / 2) * strideCr + x / 2];
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Balances heif_init on every path.
struct HeifLibrary {
    HeifLibrary() { heif_init(nullptr); }
    ~HeifLibrary() { heif_deinit(); }
};

bool HasJpegExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    std::string ext(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg" || ext == "jpeg";
}

}  // namespace

JpegEncoder::JpegEncoder(int quality)
    : m_quality(static_cast<unsigned>(quality) > 100 ? kDefaultQuality : quality) {}

// JPEG has no alpha channel, so the flag is ignored. Compress declares its input as YCbCr to
// match.
heif_colorspace JpegEncoder::PreferredColorspace(bool) const { return heif_colorspace_YCbCr; }

// Compress halves the chroma coordinates on the strength of this choice.
heif_chroma JpegEncoder::PreferredChroma(bool, int) const { return heif_chroma_420; }

void JpegEncoder::AdjustDecodingOptions(const heif_image_handle* handle,
                                        heif_decoding_options* options) const {
    // Encode resets the EXIF orientation to 1, which is right only if libheif has applied the
    // rotation to the pixels.
    if (HasExifBlock(handle)) options->ignore_transformations = 0;
    // Encode refuses anything but 8 bits per sample, so deeper pictures have to be reduced while
    // decoding.
    options->convert_hdr_to_8bit = 1;
}

bool JpegEncoder::Encode(const heif_image_handle* handle, const heif_image* image, const char* path) {
    // Creates or empties the output before the checks below, so each later failure has to leave
    // through FinishFile, which removes it.
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "Can't open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    std::vector<uint8_t> exif;
    if (!ExifPayload(handle, static_cast<uint32_t>(width), static_cast<uint32_t>(height), exif))
        return FinishFile(file, path, false);
    std::vector<uint8_t> xmp = GetXmpBlock(handle);
    if (xmp.size() > kMaxXmp) {
        // An oversized packet is dropped and the picture is written without it, whereas damaged
        // EXIF fails the whole conversion.
        std::fprintf(stderr, "XMP data too large, ExtendedXMP is not supported yet.\n");
        xmp.clear();
    }
    const std::vector<uint8_t> icc = IccProfile(handle);
    if (heif_image_get_bits_per_pixel(image, heif_channel_Y) != 8) {
        std::fprintf(stderr, "JPEG writer cannot handle image with >8 bpp.\n");
        return FinishFile(file, path, false);
    }
    const bool ok = Compress(file, image, m_quality, Markers(exif, xmp, icc));
    // The flush forces buffered bytes out so that ferror can see a failed write before the file is
    // closed.
    return FinishFile(file, path, ok && std::fflush(file) == 0 && !std::ferror(file));
}

bool HasExifBlock(const heif_image_handle* handle) {
    heif_item_id id;
    return heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) > 0;
}

uint8_t* GetExifBlock(const heif_image_handle* handle, size_t* size) {
    heif_item_id id;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return nullptr;
    const size_t length = heif_image_handle_get_metadata_size(handle, id);
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    auto* data = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
    if (!data) return nullptr;
    if (heif_image_handle_get_metadata(handle, id, data).code != heif_error_Ok) {
        std::free(data);
        return nullptr;
    }
    *size = length;
    return data;
}

std::vector<uint8_t> GetXmpBlock(const heif_image_handle* handle) {
    heif_item_id ids[16];
    // A null type filter lists blocks of every kind, at most 16 here. The first RDF/XML one
    // decides: if it can't be read the result is empty, and later blocks aren't tried.
    const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 16);
    for (int i = 0; i < count; ++i) {
        const char* type = heif_image_handle_get_metadata_type(handle, ids[i]);
        const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
        if (!type || !content || std::strcmp(type, "mime") != 0 ||
            std::strcmp(content, "application/rdf+xml") != 0)
            continue;
        std::vector<uint8_t> data(heif_image_handle_get_metadata_size(handle, ids[i]), 0);
        if (heif_image_handle_get_metadata(handle, ids[i], data.data()).code != heif_error_Ok)
            data.clear();
        return data;
    }
    return {};
}

int ConvertHeicToJpeg(const char* heicPath, const char* jpegPath) {
    // Declared first so that heif_deinit runs when the function ends, after the explicit frees of
    // the context, handle and image.
    HeifLibrary library;
    if (!heicPath || !jpegPath || !HasJpegExtension(jpegPath)) return 1;
    JpegEncoder encoder(JpegEncoder::kDefaultQuality);

    FILE* input = std::fopen(heicPath, "rb");
    if (!input) return 10;
    uint8_t lengthBytes[4] = {0, 0, 0, 0};
    const size_t got = std::fread(lengthBytes, 1, 4, input);
    (void)got;  // missing bytes stay 0
    const uint32_t boxLength = ReadBe32(lengthBytes);
    // The file opens with a box whose first 4 bytes give its length. A file shorter than 4 bytes
    // leaves zeros there, and its length is refused here too. The bounds also cap the buffer below
    // at 512 bytes.
    if (boxLength < 16 || boxLength > 512) {
        std::fclose(input);
        return 1;
    }
    std::vector<uint8_t> box(boxLength, 0);
    std::memcpy(box.data(), lengthBytes, 4);
    const size_t rest = std::fread(box.data() + 4, 1, boxLength - 4, input);
    (void)rest;
    std::fclose(input);
    // libheif 1.15 has no heif_has_compatible_filetype; this check answers the same question.
    if (heif_check_filetype(box.data(), static_cast<int>(box.size())) != heif_filetype_yes_supported)
        return 1;

    heif_context* context = heif_context_alloc();
    if (!context) return 1;
    // Far above any device's camera (48 megapixels), far below what a hostile header may claim.
    heif_context_set_maximum_image_size_limit(context, kMaxImageSide);
    // Stays 1 unless Encode is reached, which then makes it 0 or -1.
    int result = 1;
    // libheif opens the file again by name; the bytes read above served only for the type check.
    if (heif_context_read_from_file(context, heicPath, nullptr).code == heif_error_Ok) {
        const int count = heif_context_get_number_of_top_level_images(context);
        std::vector<heif_item_id> ids(count > 0 ? static_cast<size_t>(count) : 0);
        heif_image_handle* handle = nullptr;
        if (count > 0 &&
            heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count) > 0 &&
            heif_context_get_image_handle(context, ids[0], &handle).code == heif_error_Ok) {
            heif_decoding_options* options = heif_decoding_options_alloc();
            encoder.AdjustDecodingOptions(handle, options);
            options->strict_decoding = 0;
            options->decoder_id = nullptr;
            const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
            heif_image* image = nullptr;
            if (bits >= 0) {
                const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
                const heif_error error = heif_decode_image(
                    handle, &image, encoder.PreferredColorspace(alpha),
                    encoder.PreferredChroma(alpha, bits), options);
                // A null image marks the failure, so neither Encode nor the release runs on it.
                if (error.code != heif_error_Ok) image = nullptr;
            }
            heif_decoding_options_free(options);
            if (image) {
                result = encoder.Encode(handle, image, jpegPath) ? 0 : -1;
                heif_image_release(image);
            }
            heif_image_handle_release(handle);
        }
    }
    heif_context_free(context);
    return result;
}
