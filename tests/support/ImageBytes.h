#pragma once
// Small images for fixtures, encoded as the device's cameras and address books store them.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One picture: width x height pixels, three bytes (red, green, blue) each, row by row.
struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    RgbPixels(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {}
    void Set(int x, int y, unsigned char red, unsigned char green, unsigned char blue) {
        unsigned char* pixel = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        pixel[0] = red;
        pixel[1] = green;
        pixel[2] = blue;
    }
};

// The picture as a baseline JPEG (quality 75) or a PNG; empty when it can't be encoded.
std::string EncodeJpeg(const RgbPixels& picture);
std::string EncodePng(const RgbPixels& picture);
// A PNG of one colour, width x height pixels, compressed row by row as it is made: a few hundred
// kilobytes for hundreds of megapixels (what a hostile file's header may claim, made real).
std::string SolidPng(uint32_t width, uint32_t height);

}  // namespace testing_support
