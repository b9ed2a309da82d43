#include "tests/support/ImageBytes.h"

#include <png.h>
#include <turbojpeg.h>

namespace testing_support {

std::string EncodeJpeg(const RgbPixels& picture) {
    tjhandle encoder = tjInitCompress();
    if (!encoder) return std::string();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::string bytes;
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) return std::string();
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr)) return std::string();
    bytes.resize(size);
    return bytes;
}

}  // namespace testing_support
