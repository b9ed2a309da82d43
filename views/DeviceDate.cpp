#include "views/DeviceDate.h"

#include "platform/AppServices.h"

#include <algorithm>

int64_t DeviceUnixTime(int64_t secondsSince2001) {
    constexpr int64_t bound = int64_t(100) * 1000 * 1000 * 1000;
    return std::clamp(secondsSince2001, -bound, bound) + AppleEpochOffset;
}

namespace {
// 0001-01-01 and 9999-12-31 23:59:59 UTC in Unix seconds.
constexpr int64_t kFirstSecond = -62135596800;
constexpr int64_t kLastSecond = 253402300799;
}  // namespace

wxDateTime UnixDateTime(int64_t unixSeconds) {
    if (unixSeconds < kFirstSecond || unixSeconds > kLastSecond) return wxInvalidDateTime;
    return wxDateTime(wxLongLong(unixSeconds) * 1000);
}

wxString FormatDateTime(const wxDateTime& instant) {
    return instant.IsValid() ? instant.Format(DateTimeFormat) : wxString();
}

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    if (secondsSince2001 > kLastSecond) return wxInvalidDateTime;
    return UnixDateTime(secondsSince2001 + AppleEpochOffset);
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return FormatDateTime(DeviceDateTime(secondsSince2001));
}
