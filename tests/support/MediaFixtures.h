#pragma once
// Real media files for tests, made by the Debian tools: ImageMagick's convert, ffmpeg (lavfi
// sources) and heif-enc. Each returns false when the tool failed.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Runs a shell command with its output discarded; true on exit code 0.
bool RunTool(const std::string& command);

// Single-quotes a text for the shell.
std::string Quoted(const wxString& text);

// convert ARGS PATH, e.g. MakeImage("-size 40x30 xc:red", "/tmp/a.png").
bool MakeImage(const std::string& convertArgs, const wxString& path);

// A HEIC picture of width x height (a gradient, so the encoder has something to code).
bool MakeHeic(int width, int height, const wxString& path);

// ffmpeg -y ARGS PATH, e.g. MakeMedia("-f lavfi -i testsrc=size=128x96:rate=1 -t 10", "/tmp/a.mov").
bool MakeMedia(const std::string& ffmpegArgs, const wxString& path);

// A PNG as the device stores it: a "CgBI" chunk first, an "iDOT" chunk, image data as a raw
// deflate stream, pixels in blue-green-red-alpha order. Pixel (x, y) is stored as blue x*10,
// green y*10, red 200, alpha 255 (a grey image: x*10).
struct CgbiSpec {
    unsigned width = 4, height = 3;
    char colourType = 6;
    int idatPieces = 1;
    size_t extraBytes = 0;  // zero bytes after the image data, inside the compressed stream
    bool interlaced = false;  // Adam7: seven passes, each row with its filter byte
};
std::string CgbiPngBytes(const CgbiSpec& spec);

// One PNG chunk with its length and CRC; a big-endian 32-bit number.
std::string PngChunk(const char* type, const std::string& data);
std::string Be32(uint32_t value);

}  // namespace testing_support
