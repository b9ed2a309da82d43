#pragma once
// The device's PNG variant ("CgBI": an extra first chunk, image data as a raw deflate stream,
// pixels in blue-green-red-alpha order) to a standard PNG. The converter itself knows no window;
// NormalizePngFile reports failures through the message seam. Diagnostics go to the standard error
// stream with the prefix "[+] Darquill: ".

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum CgbiPngResult {
    kPngNoError = 0,
    kPngInvalidPath = -1,
    kPngOpenFailed = -2,
    kPngReadFailed = -3,
    kPngStatFailed = -4,
    kPngNotPng = -10,
    kPngUncrushFailed = -11,
    kPngFlipFailed = -12,
};

// The text shown for a result code.
const char* CgbiPngResultText(int code);

// True when the file's first 20 bytes can be read and bytes 12 to 15 are "CgBI".
bool IsCgbiPng(const char* path, int* code);

// The standard PNG made from a device-variant file, or null; *code tells why. Only a clean
// conversion (code 0) comes back with a buffer.
std::unique_ptr<uint8_t[]> ConvertCgbiPng(const char* path, uint32_t* length, int* code);

// The same over bytes in memory: fills png and returns 0, or returns the failure code. name is
// only used in diagnostics.
int ConvertCgbiPngData(const uint8_t* data, size_t size, std::vector<uint8_t>& png,
                       const char* name = "");

// Writes the standard form of a device-variant PNG to destination; false, with nothing written,
// when the source is not such a file (silently) or the conversion or the write fails (with a
// message). The destination is replaced whole or not at all.
bool NormalizePngFile(const wxString& source, const wxString& destination);
