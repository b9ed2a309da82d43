#pragma once
// The largest images the program decodes from outside bytes (a device's app icons, a backup's
// photos and attachments, an .ipa's artwork), checked on the header before any pixel is decoded:
// a decoder takes memory and time by the pixel count the header claims, which a few hundred
// kilobytes of PNG can make gigabytes. Header-only, standard library only.

#include "media/imageinfo/imageinfo.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace imageinfo {

struct DecodeBounds {
    int64_t maxSide;    // either side, in pixels
    int64_t maxPixels;  // width times height
    int64_t maxBytes;   // the encoded image
};

// App icons: the App Store's artwork is 1024 pixels square, every other icon smaller.
// (The device's records keep no more bytes of one: kMaxAppIconBytes.)
constexpr DecodeBounds kIconBounds{2048, int64_t(2048) * 2048, int64_t(16) << 20};
// Photos and pictures a user opens or a page shows: above any camera's (48 megapixels) and the
// widest panorama's.
constexpr DecodeBounds kPictureBounds{32768, int64_t(120) << 20, int64_t(512) << 20};

// Whether a picture of width x height pixels is within bounds.
inline bool SidesWithinBounds(int64_t width, int64_t height, const DecodeBounds& bounds) {
    return width > 0 && height > 0 && width <= bounds.maxSide && height <= bounds.maxSide &&
           width * height <= bounds.maxPixels;
}

// Whether the probed header names a size within bounds (every image of an icon container too).
inline bool SizeWithinBounds(const ImageInfo& info, const DecodeBounds& bounds) {
    if (info.error != NoError || !SidesWithinBounds(info.size.width, info.size.height, bounds)) return false;
    for (const auto& entry : info.entrySizes)
        if (!SidesWithinBounds(entry.first, entry.second, bounds)) return false;
    return true;
}

// The same, and the encoded image of length bytes within them too.
inline bool WithinBounds(const ImageInfo& info, int64_t length, const DecodeBounds& bounds) {
    return length > 0 && length <= bounds.maxBytes && SizeWithinBounds(info, bounds);
}

// The same for an image in memory.
inline bool BytesWithinBounds(const void* bytes, size_t length, const DecodeBounds& bounds) {
    if (!bytes || length == 0 || int64_t(length) > bounds.maxBytes) return false;
    const auto* data = static_cast<const unsigned char*>(bytes);
    const ImageInfo info = parse(
        [data, length](void* buffer, int64_t offset, int64_t size) {
            if (offset < 0 || size < 0 || uint64_t(offset) > length || uint64_t(size) > length - uint64_t(offset))
                return false;
            std::memcpy(buffer, data + offset, size_t(size));
            return true;
        },
        int64_t(length));
    return WithinBounds(info, int64_t(length), bounds);
}

// The same for an image file.
inline bool FileWithinBounds(const std::string& path, const DecodeBounds& bounds) {
    auto reader = std::make_shared<FilePathReader>(path);
    const int64_t length = reader->size();
    if (length <= 0 || length > bounds.maxBytes) return false;
    const ImageInfo info = parse(
        [reader](void* buffer, int64_t offset, int64_t size) { return reader->read(buffer, offset, size); }, length);
    return WithinBounds(info, length, bounds);
}

}  // namespace imageinfo
