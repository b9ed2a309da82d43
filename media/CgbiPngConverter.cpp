/*
 * Turns a PNG in the CgBI layout into an ordinary one, entirely in memory. The bytes are split
 * into chunks, the joined IDAT data is inflated as a raw deflate stream and compressed again with
 * a zlib header, and the reassembled stream is decoded by libpng so that the first and third byte
 * of each pixel can be swapped before a new PNG is encoded. The steps depend on that order, since
 * libpng can't read the pixels until the image data has its zlib header. Each stage reports
 * failure by a result code, and nothing is handed back until the last stage has succeeded.
 */
#include "media/CgbiPngConverter.h"

#include <png.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Parsing stops at this many chunks, and a file whose IEND has not been reached by then is
// rejected as not a PNG.
constexpr size_t kMaxChunks = 128;
// Largest piece of compressed data put into one IDAT chunk: 0x80000 is 524288 bytes, so 1200000
// bytes become two full chunks and one of 151424.
constexpr size_t kMaxIdat = 0x80000;
// Raw pixels of a device image are a few megabytes; a header asking for more is not believed.
constexpr uint64_t kMaxInflated = 256ull << 20;

#define DIAG(...) std::fprintf(stderr, "[+] Darquill: " __VA_ARGS__)

// One chunk as it stands in the file. The length field repeats data.size() and is what gets
// written out, so the two must be changed together, and crc with them. The type is four bytes
// without a terminating zero and starts unset, which is why it is compared with memcmp and filled
// before use.
struct PngChunk {
    char type[4];
    uint32_t length = 0;
    std::vector<uint8_t> data;
    uint32_t crc = 0;
    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The checksum covers the type and the data but not the length field, as the PNG format requires.
// Chunks taken over unchanged keep the checksum they came with, so this is needed just for the new
// IDAT chunks.
uint32_t ChunkCrc(const PngChunk& chunk) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type), 4);
    if (!chunk.data.empty()) crc = crc32(crc, chunk.data.data(), static_cast<uInt>(chunk.data.size()));
    return static_cast<uint32_t>(crc);
}

PngChunk MakeIdat(const uint8_t* data, size_t length) {
    PngChunk chunk;
    std::memcpy(chunk.type, "IDAT", 4);
    chunk.data.assign(data, data + length);
    chunk.length = static_cast<uint32_t>(length);
    chunk.crc = ChunkCrc(chunk);
    return chunk;
}

// The raw size the header allows: every row with its filter byte, twice for an interlaced
// image (its passes repeat filter bytes), within the fixed cap.
uint64_t InflateLimit(const std::vector<PngChunk>& chunks) {
    // A header for 100 by 50 pixels, 8 bits, colour type 6 has rows of 400 bytes, so the limit is
    // 50 * 401 = 20050, or 40100 when interlaced. Zero stands for a header that is missing, too
    // short, out of range or over the cap, and the caller treats it as a failure.
    for (const PngChunk& chunk : chunks) {
        if (!chunk.Is("IHDR")) continue;
        if (chunk.data.size() < 13) return 0;
        const uint64_t width = Be32(chunk.data.data());
        const uint64_t height = Be32(chunk.data.data() + 4);
        const unsigned depth = chunk.data[8];
        const unsigned colour = chunk.data[9];
        const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
        if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || depth == 0 ||
            depth > 16)
            return 0;
        const uint64_t rowBytes = (width * channels * depth + 7) / 8;
        uint64_t limit = height * (1 + rowBytes);
        if (chunk.data[12] != 0) limit *= 2;
        return limit > kMaxInflated ? 0 : limit;
    }
    return 0;
}

// Inflates a raw deflate stream completely into at most limit bytes.
bool InflateRaw(const std::vector<uint8_t>& in, uint64_t limit, std::vector<uint8_t>& out) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // The negative window size tells zlib to expect neither a zlib header nor a trailing checksum,
    // which is how a CgBI file stores its image data.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    out.clear();
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    uint8_t buffer[65536];
    int ret = Z_OK;
    while (ret == Z_OK) {
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        ret = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = sizeof buffer - zs.avail_out;
        // Checked before the bytes are appended, so out never grows past limit however far a small
        // input would expand.
        if (out.size() + produced > limit) {
            ret = Z_DATA_ERROR;
            break;
        }
        out.insert(out.end(), buffer, buffer + produced);
        if (ret == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended before the stream did
    }
    inflateEnd(&zs);
    // Input that stops early ends the loop with another code, so a truncated stream counts as a
    // failure even though out may already hold some bytes.
    return ret == Z_STREAM_END;
}

bool DeflateZlib(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    out.resize(length);
    if (compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        return false;
    out.resize(length);
    return true;
}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // The position never passes size, so the subtraction cannot wrap. png_error jumps back to the
    // setjmp in ReadImage and does not return, so the copy below is skipped.
    if (length > reader->size - reader->at) png_error(png, "read past the end");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushMemory(png_structp) {}

struct Image {
    png_uint_32 width = 0, height = 0;
    int depth = 0;
    std::vector<std::vector<uint8_t>> rows;
};

// Decodes the intermediate stream; only an 8-bit RGBA image is accepted.
bool ReadImage(const std::vector<uint8_t>& stream, Image& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        DIAG("png_create_read_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        DIAG("png_create_info_struct failed\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reading starts behind the 8 signature bytes, which has to agree with the count given to
    // png_set_sig_bytes; otherwise libpng would look for a signature in the first chunk.
    MemoryReader reader{stream.data(), stream.size(), 8};
    std::vector<png_bytep> pointers;
    // libpng reports errors by jumping back here, so both structs are released in this one place
    // when a call below fails. The caller drops the partly filled image.
    if (setjmp(png_jmpbuf(png))) {
        DIAG("png_read_image failed\n");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    // The swap in ConvertCgbiPngData works on four single bytes per pixel, so palette, grey, RGB
    // and 16-bit images are turned away before rows are allocated.
    if (colour != PNG_COLOR_TYPE_RGBA || image.depth != 8) {
        DIAG("color_type is not PNG_COLOR_TYPE_RGBA (is %d)\n", colour);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Has to come before png_read_update_info; it lets png_read_image run all the passes of an
    // interlaced image into the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.rows.assign(image.height, std::vector<uint8_t>(rowBytes));
    pointers.resize(image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) pointers[y] = image.rows[y].data();
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool WriteImage(Image& image, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        DIAG("png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        DIAG("png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> pointers(image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) pointers[y] = image.rows[y].data();
    if (setjmp(png_jmpbuf(png))) {
        DIAG("png_write_image failed\n");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteToMemory, FlushMemory);
    // The new info struct holds the header alone, so ancillary chunks of the source aren't carried
    // over, and an interlaced source comes out without interlacing.
    png_set_IHDR(png, info, image.width, image.height, image.depth, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& data, int* code) {
    struct stat st;
    if (stat(path, &st) != 0) {
        DIAG("Couldn't stat '%s' : %s (%d)\n", path, std::strerror(errno), errno);
        *code = kPngStatFailed;
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        DIAG("Couldn't open '%s' : %s (%d)\n", path, std::strerror(errno), errno);
        *code = kPngOpenFailed;
        return false;
    }
    data.resize(static_cast<size_t>(st.st_size));
    const size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), file);
    const int error = errno;
    std::fclose(file);
    if (got != data.size()) {
        DIAG("Couldn't read '%s' : %s (%d)\n", path, std::strerror(error), error);
        *code = kPngReadFailed;
        return false;
    }
    return true;
}

}  // namespace

const char* CgbiPngResultText(int code) {
    switch (code) {
    case kPngNoError: return "No error.";
    case kPngInvalidPath: return "The specified path was invalid (NULL).";
    case kPngOpenFailed: return "Couldn't open the file.";
    case kPngReadFailed: return "Error while reading the file.";
    case kPngStatFailed: return "Couldn't stat the file.";
    case kPngNotPng: return "The file isn't a PNG image.";
    case kPngUncrushFailed: return "Failed to uncrush the PNG image.";
    case kPngFlipFailed: return "Failed to flip channels (RGBA -> BGRA) for uncrushed PNG image.";
    default: return "Unknown error.";
    }
}

bool IsCgbiPng(const char* path, int* code) {
    *code = kPngNoError;
    if (!path) {
        DIAG("Couldn't open '(null)' : invalid path (0)\n");
        *code = kPngInvalidPath;
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        DIAG("Couldn't open '%s' : %s (%d)\n", path, std::strerror(errno), errno);
        *code = kPngOpenFailed;
        return false;
    }
    uint8_t head[20];
    const size_t got = std::fread(head, 1, sizeof head, file);
    const int error = errno;
    std::fclose(file);
    if (got < sizeof head) {
        DIAG("Couldn't read '%s' : %s (%d)\n", path, std::strerror(error), error);
        *code = kPngReadFailed;
        return false;
    }
    // Bytes 0 to 7 are the signature and 8 to 11 the length of the first chunk, so its type sits
    // at 12. The signature itself isn't compared. A false result with *code still 0 means a
    // readable file of another kind.
    return std::memcmp(head + 12, "CgBI", 4) == 0;
}

int ConvertCgbiPngData(const uint8_t* data, size_t size, std::vector<uint8_t>& png, const char* name) {
    png.clear();
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        DIAG("'%s' doesn't appear to be a PNG file\n", name);
        return kPngNotPng;
    }

    std::vector<PngChunk> chunks;
    size_t idatCount = 0;
    bool ended = false;
    for (size_t at = 8; chunks.size() < kMaxChunks && !ended;) {
        // A chunk needs 12 bytes besides its data: length, type and checksum, 4 each. As at never
        // exceeds size, neither this subtraction nor the ones below can wrap.
        if (size - at < 12) break;
        PngChunk chunk;
        chunk.length = Be32(data + at);
        std::memcpy(chunk.type, data + at + 4, 4);
        if (chunk.length > size - at - 12) break;  // runs past the end of the file
        chunk.data.assign(data + at + 8, data + at + 8 + chunk.length);
        chunk.crc = Be32(data + at + 8 + chunk.length);
        at += 12 + static_cast<size_t>(chunk.length);
        idatCount += chunk.Is("IDAT");
        ended = chunk.Is("IEND");
        chunks.push_back(std::move(chunk));
    }
    if (!ended) {
        DIAG("Couldn't create uncrushed PNG from '%s'\n", name);
        return kPngNotPng;
    }

    const uint64_t limit = InflateLimit(chunks);
    if (limit == 0) {
        DIAG("Couldn't create uncrushed PNG from '%s'\n", name);
        return kPngUncrushFailed;
    }
    // All IDAT data joined, inflated raw, deflated with the zlib header, cut again into chunks.
    std::vector<uint8_t> joined;
    std::vector<PngChunk> rebuilt;
    bool placed = false;
    for (PngChunk& chunk : chunks) {
        if (chunk.Is("IDAT")) {
            joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
            continue;
        }
        // IEND is the last chunk parsed, so by now all IDAT data has been joined. The new IDAT
        // chunks go in just before it, behind every other chunk.
        if (chunk.Is("IEND") && idatCount > 0 && !placed) {
            std::vector<uint8_t> raw, deflated;
            if (!InflateRaw(joined, limit, raw) || !DeflateZlib(raw, deflated)) {
                DIAG("Couldn't create uncrushed PNG from '%s'\n", name);
                return kPngUncrushFailed;
            }
            for (size_t at = 0; at < deflated.size(); at += kMaxIdat) {
                const size_t length = deflated.size() - at < kMaxIdat ? deflated.size() - at : kMaxIdat;
                rebuilt.push_back(MakeIdat(deflated.data() + at, length));
            }
            placed = true;
        }
        rebuilt.push_back(std::move(chunk));
    }

    std::vector<uint8_t> stream(kSignature, kSignature + 8);
    for (const PngChunk& chunk : rebuilt) {
        if (chunk.Is("iDOT") || chunk.Is("CgBI")) continue;
        PutBe32(stream, chunk.length);
        stream.insert(stream.end(), chunk.type, chunk.type + 4);
        stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        PutBe32(stream, chunk.crc);
    }

    Image image;
    if (!ReadImage(stream, image)) return kPngFlipFailed;
    for (auto& row : image.rows) {
        const size_t pixels = static_cast<size_t>(image.width) * 4;
        // The pixels are decoded as RGBA but hold blue first, so swapping bytes 0 and 2 puts them
        // right: 10 20 30 255 becomes 30 20 10 255. Green and alpha stay as they are.
        for (size_t x = 0; x + 3 < row.size() && x < pixels; x += 4) std::swap(row[x], row[x + 2]);
    }
    std::vector<uint8_t> out;
    if (!WriteImage(image, out)) return kPngFlipFailed;
    png = std::move(out);
    return kPngNoError;
}

std::unique_ptr<uint8_t[]> ConvertCgbiPng(const char* path, uint32_t* length, int* code) {
    *length = 0;
    if (!path) {
        *code = kPngInvalidPath;
        return nullptr;
    }
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, code)) return nullptr;
    std::vector<uint8_t> png;
    *code = ConvertCgbiPngData(data.data(), data.size(), png, path);
    if (*code != kPngNoError || png.size() > 0xFFFFFFFFu) return nullptr;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[png.size()]);
    std::memcpy(buffer.get(), png.data(), png.size());
    *length = static_cast<uint32_t>(png.size());
    return buffer;
}
