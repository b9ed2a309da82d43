#include "views/DeviceDate.h"

#include "platform/AppServices.h"

wxDateTime DeviceDateTime(int64_t secondsSince2001) {
    return wxDateTime(wxLongLong(secondsSince2001 + AppleEpochOffset) * 1000);
}

wxString FormatDeviceDate(int64_t secondsSince2001) {
    return DeviceDateTime(secondsSince2001).Format(DateTimeFormat);
}
