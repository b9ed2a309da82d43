// The image header probe over any bytes: every read must stay inside the file.
#include "media/imageinfo/imageinfo.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = [&](void* out, int64_t offset, int64_t length) {
        if (offset < 0 || length < 0 || uint64_t(offset) + uint64_t(length) > size) std::abort();
        if (length) std::memcpy(out, data + offset, size_t(length));
        return true;
    };
    const imageinfo::ImageInfo info = imageinfo::parse(read, int64_t(size));
    if ((info.error == 0) == (info.format == imageinfo::Format::Unknown)) std::abort();
    // The HEIF and PNG detectors asked first, as the callers with a likely format do.
    imageinfo::parse(read, int64_t(size), imageinfo::Format::Heic, {imageinfo::Format::Png}, true);
    return 0;
}
