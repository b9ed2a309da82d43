/*
 * Holds the process-wide device list, its lock and the start-up flag, creating the list under that
 * lock.
 */
#include "device/ConnectedDevices.h"

PointerList* ConnectedDevices = nullptr;
wxCriticalSection DeviceListLock;
std::atomic<bool> StartupConnectFlag{false};

PointerList* CreateConnectedDevices() {
    wxCriticalSectionLocker lock(DeviceListLock);
    if (!ConnectedDevices) ConnectedDevices = new PointerList;
    return ConnectedDevices;
}
