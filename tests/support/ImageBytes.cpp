/*
 * Encodes pictures in memory and returns the finished file as a string of bytes. The JPEG and PNG
 * encoders hand an RgbPixels to libjpeg-turbo and to libpng's simplified API, while SolidPng
 * assembles the PNG chunks itself around a zlib stream, so that it needs only one row of pixels in
 * memory. The functions share no state.
 */
#include "tests/support/ImageBytes.h"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <vector>

namespace testing_support {

std::string EncodeJpeg(const RgbPixels& picture) {
    tjhandle encoder = tjInitCompress();
    if (!encoder) return std::string();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::string bytes;
    // The buffer is null on entry, so the library allocates it and tjFree must release it. Pitch 0
    // means rows without padding, as RgbPixels holds them.
    if (tjCompress2(encoder, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    75, 0) == 0)
        bytes.assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

std::string EncodePng(const RgbPixels& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer this pass only reports the size needed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) return std::string();
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr)) return std::string();
    bytes.resize(size);
    return bytes;
}

std::string SolidPng(uint32_t width, uint32_t height) {
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const std::string& kind, const std::string& body) {
        const std::string typed = kind + body;
        // The length counts the body alone, while the CRC covers type and body.
        return be32(uint32_t(body.size())) + typed +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    z_stream zip{};
    deflateInit(&zip, 1);
    const std::string row = std::string(1, '\0') + std::string(size_t(width) * 3, '\x40');
    std::string packed;
    std::vector<unsigned char> out(1 << 16);
    // The extra turn at y == height brings no input and finishes the stream. A full output buffer
    // may mean that more is waiting, so deflate is called again.
    for (uint32_t y = 0; y <= height; ++y) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        zip.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            zip.next_out = out.data();
            zip.avail_out = uInt(out.size());
            deflate(&zip, y < height ? Z_NO_FLUSH : Z_FINISH);
            packed.append(reinterpret_cast<char*>(out.data()), out.size() - zip.avail_out);
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    const std::string header = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace testing_support
