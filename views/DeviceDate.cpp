#include "views/DeviceDate.h"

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
    return instant.IsValid() ? instant.Format(DateTimeFormat) : wxString();
}

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    const std::optional<int64_t> unixTime = DeviceUnixTime(secondsSince2001);
    return unixTime ? UnixDateTime(*unixTime) : wxInvalidDateTime;
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return FormatDateTime(DeviceDateTime(secondsSince2001));
}
