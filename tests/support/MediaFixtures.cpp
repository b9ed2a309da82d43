/*
 * Makes picture, audio and video files by running command-line tools through the shell, and builds
 * the bytes of a device-style PNG by hand. The tool helpers join a command line, quote the path
 * and hand it to RunTool, whose exit code decides their result. CgbiPngBytes writes rows with
 * filter bytes, packs them with RawDeflate and frames each chunk with PngChunk, which takes its
 * numbers from Be32.
 */
#include "tests/support/MediaFixtures.h"

#include <wx/filename.h>

#include <zlib.h>

#include <cstdlib>
#include <iterator>
#include <vector>

namespace testing_support {

bool RunTool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const wxString& text) {
    std::string out = "'";
    // A single quote can't be escaped inside single quotes, so it closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : std::string(text.utf8_str())) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool MakeImage(const std::string& convertArgs, const wxString& path) {
    return RunTool("convert " + convertArgs + " " + Quoted(path));
}

bool MakeHeic(int width, int height, const wxString& path) {
    const wxString png = path + ".src.png";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const bool ok = MakeImage("-size " + size + " gradient:red-blue", png) &&
                    RunTool("heif-enc -q 50 -o " + Quoted(path) + " " + Quoted(png));
    wxRemoveFile(png);
    return ok;
}

bool MakeMedia(const std::string& ffmpegArgs, const wxString& path) {
    return RunTool("ffmpeg -nostdin -loglevel error -y " + ffmpegArgs + " " + Quoted(path));
}

std::string Be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string PngChunk(const char* type, const std::string& data) {
    // The CRC covers the type and the data but not the length, so these two are joined first.
    const std::string body = std::string(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32(uint32_t(data.size())) + body + Be32(uint32_t(crc));
}

namespace {

std::string RawDeflate(const std::string& raw) {
    z_stream zs{};
    // Negative window bits make zlib leave out its header and checksum.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound makes room for the worst case, so one deflate call with Z_FINISH can write it
    // all; total_out then trims the rest.
    std::string out(deflateBound(&zs, uLong(raw.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace

std::string CgbiPngBytes(const CgbiSpec& spec) {
    const unsigned channels = spec.colourType == 6 ? 4 : 1;
    // Pass origins and steps (x, y, dx, dy); one pass over every pixel when not interlaced.
    struct Pass {
        unsigned x, y, dx, dy;
    };
    static const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const Pass whole[] = {{0, 0, 1, 1}};
    std::string raw;
    for (const Pass& pass : spec.interlaced ? std::vector<Pass>(std::begin(adam7), std::end(adam7))
                                            : std::vector<Pass>(std::begin(whole), std::end(whole))) {
        // At width 4 the second Adam7 pass starts at x = 4 and is skipped; without this check its
        // rows would add filter bytes with no pixels.
        if (pass.x >= spec.width) continue;  // an empty pass has no rows at all
        for (unsigned y = pass.y; y < spec.height; y += pass.dy) {
            raw += '\0';
            for (unsigned x = pass.x; x < spec.width; x += pass.dx) {
                const char px[4] = {char(x * 10), char(y * 10), char(200), char(255)};
                raw += std::string(px, channels);
            }
        }
    }
    const std::string data = RawDeflate(raw + std::string(spec.extraBytes, '\0'));
    std::string file = "\x89PNG\r\n\x1a\n";
    // The length is given because the data holds a zero byte, where a plain literal would end.
    file += PngChunk("CgBI", std::string("\x50\x00\x20\x06", 4));
    file += PngChunk("IHDR", Be32(spec.width) + Be32(spec.height) +
                                 std::string{8, spec.colourType, 0, 0, char(spec.interlaced ? 1 : 0)});
    file += PngChunk("iDOT", std::string(28, '\0'));
    // Rounds up: 10 bytes in 3 pieces give 4, 4 and 2. Short data can give fewer pieces, and
    // idatPieces must not be 0.
    const size_t piece = (data.size() + spec.idatPieces - 1) / spec.idatPieces;
    for (size_t at = 0; at < data.size(); at += piece) file += PngChunk("IDAT", data.substr(at, piece));
    return file + PngChunk("IEND", "");
}

}  // namespace testing_support
