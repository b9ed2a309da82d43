#pragma once
// A device's UDID comes from the device and names its backup folder: only the form real devices
// report is ever used.

#include <cstddef>

// Hexadecimal digits and "-", 1 to 64 characters (real UDIDs have 40 digits, or 24 and a "-").
inline bool IsUsableUdid(const char* udid) {
    if (!udid) return false;
    size_t length = 0;
    for (const char* c = udid; *c; ++c, ++length) {
        const bool hex = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F');
        if (!hex && *c != '-') return false;
        if (length >= 64) return false;
    }
    return length > 0;
}
