#pragma once
// The sizes of one app, measured on the app-size worker and sent to the app list as a thread
// event (id 6000) whose payload is a CAppSize (in the event's wxAny). The event names the device
// and the fill of the list it was measured for, so a late event of an earlier fill or another
// device is dropped.

#include <wx/string.h>

#include <cstdint>

constexpr int AppSizeEventId = 6000;

struct CAppSize {
    uint64_t m_appSize = 0;   // StaticDiskUsage in bytes
    uint64_t m_dataSize = 0;  // DynamicDiskUsage in bytes
    wxString m_appId;         // bundle identifier
    wxString m_udid;          // the measured device
    uint64_t m_generation = 0;  // the list's fill that asked for it
};
