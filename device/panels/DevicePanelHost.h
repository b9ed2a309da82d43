#pragma once
// What the device panels ask of the main window. The window lives in a library above them, so it
// implements this interface and the panels find it through wxGetApp().m_frame; tests give them
// a window of their own that implements it.

#include <wx/string.h>

#include <cstdint>
#include <vector>

class CBackupDeviceInfo;
class CDevFileNode;
struct DeviceEntry;

class DevicePanelHost {
public:
    virtual ~DevicePanelHost() = default;

    // Below the selected app group of the device tree, selects the node of the app with that
    // bundle identifier (its files are then shown).
    virtual bool SelectDeviceAppNode(const wxString& bundleId) = 0;
    // Below the selected node, selects the child whose index is index (0 log, 1 crash reports).
    virtual bool SelectDeviceToolNode(uint64_t index) = 0;
    // Rebuilds the app nodes of the selected app group's device after its apps were read again.
    virtual void RefreshFileSharingApps() = 0;
    // The file-tree root of an app of a device ("App File Sharing" or "User Applications"), or null.
    virtual CDevFileNode* FindDeviceAppGroupNode(const wxString& udid, const wxString& bundleId, bool fileSharing) = 0;
    // The file-tree root of the same app on the source device, after the user agreed to a
    // different version or identifier; null when there is none or the user declined.
    virtual CDevFileNode* ImportAppDataFromDevice(const wxString& sourceUdid, const wxString& appId,
                                                  const wxString& appName, const wxString& appVersion,
                                                  bool fileSharing) = 0;
    // The loaded backups, in list order.
    virtual std::vector<CBackupDeviceInfo*> LoadedBackups() = 0;
    // While an entry is held, its detach is put off: its nodes, session and apps stay until the
    // last hold is released. DeviceGone tells whether the detach came meanwhile.
    virtual void HoldDevice(DeviceEntry* entry) = 0;
    virtual void ReleaseDevice(DeviceEntry* entry) = 0;
    virtual bool DeviceGone(DeviceEntry* entry) const = 0;
};

// The main window as the panels' host; null while there is none.
DevicePanelHost* FindDevicePanelHost();
