#include "device/SyslogLines.h"

#include <cstring>

namespace {

// The length of the sequence a lead byte starts, 0 for a byte that can't start one.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// How many bytes from data form one well-formed character (0 when they don't).
size_t WellFormed(const unsigned char* data, size_t size) {
    const size_t length = SequenceLength(data[0]);
    if (length == 0 || length > size) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((data[i] & 0xC0) != 0x80) return 0;
    // The second byte's range rules out overlongs, surrogates and code points past U+10FFFF.
    if (length >= 3) {
        const unsigned char second = data[1];
        if ((data[0] == 0xE0 && second < 0xA0) || (data[0] == 0xED && second > 0x9F) ||
            (data[0] == 0xF0 && second < 0x90) || (data[0] == 0xF4 && second > 0x8F))
            return 0;
    }
    return length;
}

// The number of bytes of a maximal prefix of an ill-formed sequence: they become one U+FFFD.
size_t IllFormedPrefix(const unsigned char* data, size_t size) {
    const size_t length = SequenceLength(data[0]);
    if (length <= 1) return 1;
    size_t taken = 1;
    while (taken < length && taken < size && (data[taken] & 0xC0) == 0x80) {
        if (taken == 1) {
            const unsigned char second = data[1];
            if ((data[0] == 0xE0 && second < 0xA0) || (data[0] == 0xED && second > 0x9F) ||
                (data[0] == 0xF0 && second < 0x90) || (data[0] == 0xF4 && second > 0x8F))
                break;
        }
        ++taken;
    }
    return taken;
}

}  // namespace

std::string DecodeUtf8Lossy(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t at = 0;
    while (at < size) {
        if (const size_t length = WellFormed(bytes + at, size - at)) {
            out.append(data + at, length);
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            at += IllFormedPrefix(bytes + at, size - at);
        }
    }
    return out;
}

bool AddSyslogByte(char* line, int& pos, char byte, std::string& completed) {
    if (byte == '\n') {
        completed = DecodeUtf8Lossy(line, size_t(pos));
        pos = 0;
        return true;
    }
    line[pos++] = byte;
    if (size_t(pos) < SyslogLineBytes) return false;
    // A full line ends before a character its last bytes only begin; those bytes start the next.
    size_t cut = SyslogLineBytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    for (size_t back = 1; back <= 3 && back <= cut; ++back) {
        const unsigned char candidate = bytes[cut - back];
        if ((candidate & 0xC0) == 0x80) continue;
        const size_t length = SequenceLength(candidate);
        if (length > back) cut -= back;
        break;
    }
    if (cut == 0) cut = SyslogLineBytes;
    completed = DecodeUtf8Lossy(line, cut);
    const size_t rest = SyslogLineBytes - cut;
    std::memmove(line, line + cut, rest);
    pos = int(rest);
    return true;
}
