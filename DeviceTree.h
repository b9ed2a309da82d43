#pragma once
// The item data of the device tree's nodes. The main window keeps no current device: every
// device-side command and panel finds its device through the data of the selected node, its
// parent or grandparent.

#include "device/VersionText.h"

#include <wx/string.h>
#include <wx/treebase.h>

#include <cstdint>

class CDevFileNode;
class CiDevice;
class CiFuse;
class DeviceAppList;
struct DeviceEntry;

// Node types of the device tree.
struct DeviceNodeType {
    enum : int32_t {
        Device = 0,
        UserApps = 1,
        FileSharing = 2,
        RawFileSystem = 3,
        Tools = 4,
        App = 10,
        SharedApp = 20,
        SystemLog = 40,
        CrashReport = 41,
    };
};

class CMyDevTreeData : public wxTreeItemData {
public:
    explicit CMyDevTreeData(int32_t type, const wxString& udid = wxEmptyString) : m_type(type), m_udid(udid) {}
    // Frees the node's file tree and the device's file access; the entry, session and apps
    // belong to the connected-device list.
    ~CMyDevTreeData() override;
    CMyDevTreeData(const CMyDevTreeData&) = delete;
    CMyDevTreeData& operator=(const CMyDevTreeData&) = delete;

    int32_t m_type;
    uint64_t m_index = 0;              // app nodes: position in the app list; tools: 0 log, 1 crash
    DeviceEntry* m_entry = nullptr;    // device node; borrowed
    wxString m_udid;                   // every node
    wxString m_name;                   // device node: the device's name
    wxString m_version;                // device node: iOS version; app nodes: the app's version
    CiDevice* m_device = nullptr;      // device node; borrowed
    DeviceAppList* m_apps = nullptr;   // device node; borrowed
    CDevFileNode* m_fileNode = nullptr;  // owned: media-area and app nodes
    CiFuse* m_fuse = nullptr;          // owned: device node
};
