#pragma once
// The process-wide list of connected devices. The device library's event thread adds and removes
// entries; the user-interface thread reads them. Every access, reading the count included, holds
// DeviceListLock.

#include "device/PointerList.h"

#include <wx/thread.h>

#include <atomic>

class CiDevice;
class DeviceAppList;

// One connected device.
struct DeviceEntry {
    char m_udid[256];         // as the device library reports it, NUL-terminated
    CiDevice* m_device;       // owned; never null while the entry is listed
    DeviceAppList* m_apps;    // owned; the device's user apps
    bool m_detailsLoaded;     // connected and its apps listed before the frame heard of it
    bool m_udidUsable;        // IsUsableUdid: otherwise listed, but never connected or used
};

// The connected devices (DeviceEntry*) in the order they were attached. Made by start-up before
// the main window and kept until the program ends; null before that.
extern PointerList* ConnectedDevices;

// Guards every read and change of ConnectedDevices.
extern wxCriticalSection DeviceListLock;

// Set by the main window after it is shown with the backups pane on: the first device attached
// afterwards is connected on the event thread at once. Taken with one atomic exchange.
extern std::atomic<bool> StartupConnectFlag;

// Creates the empty list once; later calls keep the list there is.
PointerList* CreateConnectedDevices();
