// The device PNG variant converter over any bytes: a success is a PNG that libpng reads whole.
#include "media/CgbiPngConverter.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> png;
    const int code = ConvertCgbiPngData(data, size, png, "fuzz");
    if (code != 0) {
        if (!png.empty()) std::abort();
        return 0;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) std::abort();
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) std::abort();
    return 0;
}
