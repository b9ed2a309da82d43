#include "views/DeviceDate.h"

#include "platform/AppServices.h"

#include <algorithm>

int64_t DeviceUnixTime(int64_t secondsSince2001) {
    constexpr int64_t bound = int64_t(100) * 1000 * 1000 * 1000;
    return std::clamp(secondsSince2001, -bound, bound) + AppleEpochOffset;
}

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    return wxDateTime(wxLongLong(DeviceUnixTime(secondsSince2001)) * 1000);
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return DeviceDateTime(secondsSince2001).Format(DateTimeFormat);
}
