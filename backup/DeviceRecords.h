#pragma once
// Records of a connected device that the common lists show: its apps, its files and its captured
// system log. The device library fills them; the lists only read them, so they live here where
// both can see them. Device requests (a file's attributes) go through a callback that the device
// layer installs, so nothing here talks to a device itself.

#include <wx/string.h>
#include <wx/thread.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CiDevice;
class CiFuse;

// One app installed on a connected device.
class DeviceAppInfo {
public:
    DeviceAppInfo() = default;
    ~DeviceAppInfo() = default;
    DeviceAppInfo(const DeviceAppInfo&) = delete;
    DeviceAppInfo& operator=(const DeviceAppInfo&) = delete;

    // A deep copy, the icon bytes included.
    DeviceAppInfo* Clone() const;
    // Takes a copy of the icon bytes (none for a size of 0).
    void SetIcon(const void* data, size_t size);

    wxString name;          // CFBundleDisplayName, else the bundle id
    wxString bundleId;      // never empty
    wxString version;       // CFBundleShortVersionString, else CFBundleVersion
    bool fileSharing = false;
    uint64_t appSize = 0;   // StaticDiskUsage
    uint64_t dataSize = 0;  // DynamicDiskUsage
    size_t iconSize = 0;
    std::unique_ptr<unsigned char[]> iconData;
};

// The apps of one device, owning its records.
class DeviceAppList {
public:
    DeviceAppList() = default;
    ~DeviceAppList() { Clear(); }
    DeviceAppList(const DeviceAppList&) = delete;
    DeviceAppList& operator=(const DeviceAppList&) = delete;

    // Takes ownership of app. A full list grows by the larger of 16 and its count.
    void Append(DeviceAppInfo* app);
    // Frees every record; count and capacity become 0.
    void Clear();
    DeviceAppInfo* Get(uint64_t index) const { return index < count ? items[index] : nullptr; }

    uint64_t count = 0;
    uint64_t capacity = 0;
    DeviceAppInfo** items = nullptr;
};

// The lines of a device's system log. The device library's capture thread appends while the
// user-interface thread reads, both under m_lock; a line is copied out under the lock because an
// append may move the array.
class CDeviceLogLines {
public:
    void Append(const wxString& line);
    size_t Count() const;
    // A copy of line row; empty for a row beyond the lines held.
    wxString Line(size_t row) const;
    void Clear();

    mutable wxCriticalSection m_lock;
    std::vector<wxString> m_lines;
};

// One file or folder of a connected device in a lazily listed tree.
class CDevFileNode {
public:
    // Reads the attributes of a device path for a node: 0 on success (st filled), negative on
    // failure. The device layer installs it; without one every status read fails.
    using StatSource = std::function<int(CDevFileNode& node, const wxString& path, struct stat& st)>;
    static void SetStatSource(StatSource source);

    CDevFileNode(CiDevice* device, CiFuse* fuse, const wxString& parentPath, const wxString& name,
                 const wxString& appId, const wxString& appName, bool documentsOnly);
    ~CDevFileNode();
    CDevFileNode(const CDevFileNode&) = delete;
    CDevFileNode& operator=(const CDevFileNode&) = delete;

    // The device path: parent path and name; "/" for a root.
    wxString GetPath() const;
    // The cached status, read from the device on first use or when reload is set; null on failure.
    // A ".." node answers with its parent's status.
    const struct stat* GetStat(bool reload = false);
    bool IsDirectory();
    uint64_t GetSize();
    int64_t GetModifiedTime();
    // Appends a child that copies this node's device, layer, app and documents flag.
    CDevFileNode* AddChild(const wxString& name);

    wxString m_name;        // "/" for a root, ".." for the link to the parent
    wxString m_parentPath;  // ends with "/"; empty for a root
    CiFuse* m_fuse = nullptr;
    wxString m_appId;
    wxString m_appName;
    struct stat m_stat {};
    CDevFileNode* m_parent = nullptr;
    std::vector<CDevFileNode*> m_children;  // owned
    bool m_statLoaded = false;
    bool m_childrenLoaded = false;
    CiDevice* m_device = nullptr;
    bool m_documentsOnly = false;
};

// Destroys node with its subtree; node must no longer be in a parent's children.
void DeleteDevFileTree(CDevFileNode* node);
