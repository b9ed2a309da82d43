// The system-log relay's byte stream cut into lines the way the capture cuts it: every line
// that comes out is valid UTF-8, holds no line feed, and the bytes that went in (but for the line
// feeds and what is still waiting for one) are all in it, none lost and none made up.
#include "device/SyslogLines.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsValidUtf8(const std::string& text) { return DecodeUtf8Lossy(text.data(), text.size()) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    char line[SyslogLineBytes + 1];
    int pos = 0;
    std::string completed;
    size_t lineFeeds = 0, bytesOut = 0;
    bool anyInvalid = false;
    for (size_t i = 0; i < size; ++i) {
        const char byte = char(data[i]);
        if (byte == '\n') ++lineFeeds;
        if (!AddSyslogByte(line, pos, byte, completed)) {
            if (pos < 0 || size_t(pos) >= SyslogLineBytes) std::abort();
            continue;
        }
        if (!IsValidUtf8(completed) || completed.find('\n') != std::string::npos) std::abort();
        if (pos < 0 || pos > 3) std::abort();  // a cut line carries at most a character's first bytes
        if (completed.find("\xEF\xBF\xBD") != std::string::npos) anyInvalid = true;
        bytesOut += completed.size();
    }
    // Valid input comes out as it went in.
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!anyInvalid && IsValidUtf8(input) && bytesOut + lineFeeds + size_t(pos) != size) std::abort();
    return 0;
}
