#include "views/DeviceDate.h"

#include "backup/CompactText.h"

#include <ctime>
#include <string>

#include "platform/AppServices.h"

namespace {
// 0001-01-01 and 9999-12-31 23:59:59 UTC in Unix seconds.
constexpr int64_t kFirstSecond = -62135596800;
constexpr int64_t kLastSecond = 253402300799;
}  // namespace

std::optional<int64_t> DeviceUnixTime(int64_t secondsSince2001) {
    if (secondsSince2001 < kFirstSecond - AppleEpochOffset || secondsSince2001 > kLastSecond - AppleEpochOffset)
        return std::nullopt;
    return secondsSince2001 + AppleEpochOffset;
}

wxDateTime UnixDateTime(int64_t unixSeconds) {
    if (unixSeconds < kFirstSecond || unixSeconds > kLastSecond) return wxInvalidDateTime;
    return wxDateTime(wxLongLong(unixSeconds) * 1000);
}

wxString FormatDateTime(const wxDateTime& instant) {
    if (!instant.IsValid()) return wxString();
    // The toolkit's own route for an instant from 1970 on, the C library's local time and
    // strftime, without converting the format anew for every date (lists format tens of
    // thousands). Other instants and formats take the toolkit's formatter.
    const wxLongLong millis = instant.GetValue();
    thread_local wxString formatOf;
    thread_local std::string narrow;
    thread_local bool usable = false;
    if (formatOf != DateTimeFormat) {
        formatOf = DateTimeFormat;
        const wxScopedCharBuffer converted = formatOf.mb_str(wxConvLibc);
        // Fields strftime writes otherwise than the toolkit stay the toolkit's.
        usable = converted.data() && converted.length() > 0 && !formatOf.Contains(wxS("%l")) &&
                 !formatOf.Contains(wxS("%z"));
        narrow = usable ? std::string(converted.data(), converted.length()) : std::string();
    }
    if (millis < 0 || !usable) return instant.Format(DateTimeFormat);
    const time_t ticks = time_t((millis / 1000).GetValue());
    struct tm local;
    char text[256];
    const size_t length = localtime_r(&ticks, &local) ? strftime(text, sizeof text, narrow.c_str(), &local) : 0;
    if (length == 0) return instant.Format(DateTimeFormat);
    if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return compact::AsciiText(text, length);
    const wxString result(text, wxConvLibc, length);
    return result.empty() ? instant.Format(DateTimeFormat) : result;
}

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    const std::optional<int64_t> unixTime = DeviceUnixTime(secondsSince2001);
    return unixTime ? UnixDateTime(*unixTime) : wxInvalidDateTime;
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return FormatDateTime(DeviceDateTime(secondsSince2001));
}
