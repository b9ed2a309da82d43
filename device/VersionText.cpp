#include "device/VersionText.h"

#include <wx/wxcrt.h>

double LeadingVersionNumber(const wxString& version) {
    // The digits, one point and the digits after it: "8.2.1" reads 8.2.
    size_t end = 0;
    while (end < version.size() && wxIsdigit(version[end])) ++end;
    if (end == 0) return 0;
    if (end < version.size() && version[end] == '.') {
        size_t fraction = end + 1;
        while (fraction < version.size() && wxIsdigit(version[fraction])) ++fraction;
        end = fraction;
    }
    // The C locale's point, whatever the user's locale says.
    double value = 0;
    version.Left(end).ToCDouble(&value);
    return value;
}

int MajorVersionOf(const wxString& version) {
    long major = 0;
    size_t end = 0;
    while (end < version.size() && end < 9 && wxIsdigit(version[end])) ++end;
    if (end == 0 || !version.Left(end).ToLong(&major)) return 0;
    return int(major);
}
