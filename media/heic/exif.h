#pragma once
// Tag routines over the TIFF structure of an EXIF block. Every read and write stays inside the
// structure; an entry whose 12 bytes would pass its end counts as not found.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kExifTagOrientation = 0x0112;
constexpr uint16_t kExifTagImageWidth = 0x0100;
constexpr uint16_t kExifTagImageLength = 0x0101;
constexpr uint16_t kExifTagPixelXDimension = 0xA002;
constexpr uint16_t kExifTagPixelYDimension = 0xA003;
constexpr uint16_t kExifTagExifIfd = 0x8769;

// Position of the tag's entry, following next-IFD links and Exif sub-IFD pointers at most five
// directories deep; 0 when it is not found.
uint32_t FindExifTag(const uint8_t* exif, size_t size, uint32_t offset, uint16_t tag,
                     bool littleEndian, int depth);

// Rewrites a SHORT tag of count 1; anything else is left alone.
void SetExifShortTag(uint8_t* exif, size_t size, uint16_t tag, uint16_t value);
void SetExifOrientation(uint8_t* exif, size_t size, uint16_t orientation);

// Rewrites each of ImageWidth, PixelXDimension (width) and ImageLength, PixelYDimension
// (height) that exists as a LONG of count 1.
void SetExifImageSize(uint8_t* exif, size_t size, uint32_t width, uint32_t height);

// The Orientation value; 1 when it is absent or not a single SHORT.
int GetExifOrientation(const uint8_t* exif, size_t size);
