#pragma once
// The device-side records the common lists read: a node of a device's file tree, the apps of a
// device and the captured system-log lines with their lock. The device layer (device/) fills
// them and builds its connection object on them; these headers need no device library, so the
// lists and their tests stand on their own.

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

// A file or folder of a connected device, loaded lazily. Its status comes from the device on
// first use through the reader that the device layer installs (StatReader); without one, only
// a status set by hand (SetStat) is known.
class CDevFileNode {
public:
    // Reads the status of node from the device; false when it can't.
    using StatReader = bool (*)(CDevFileNode& node, struct stat& status);
    static StatReader s_statReader;

    CDevFileNode(const wxString& parentPath, const wxString& name);
    ~CDevFileNode();  // destroys the listed children
    CDevFileNode(const CDevFileNode&) = delete;
    CDevFileNode& operator=(const CDevFileNode&) = delete;

    // Device path: parent path then name; "/" for a root.
    wxString GetPath() const;
    // The cached status, read again when reload; null when it can't be read.
    const struct stat* GetStat(bool reload = false);
    // Sets the status as if read from the device.
    void SetStat(const struct stat& status);
    // A child appended with this node as its parent, owned by this node.
    CDevFileNode* AddChild(const wxString& name);

    bool IsDirectory();
    // 0 for ".." or when the status can't be read.
    uint64_t GetSize();
    // Seconds since 1970; 0 for ".." or when the status can't be read.
    int64_t GetModifiedTime();

    wxString m_name;        // "/" for a root, ".." for the link to the parent
    wxString m_parentPath;  // ends with "/"; empty for a root
    struct stat m_stat{};
    CDevFileNode* m_parent = nullptr;
    std::vector<CDevFileNode*> m_children;  // owned
    bool m_statLoaded = false;
    bool m_childrenLoaded = false;
};

// Destroys node with its whole subtree (null: nothing).
void DeleteDevFileTree(CDevFileNode* node);

// One user app of a connected device.
struct DeviceAppInfo {
    wxString name;       // display name, else the bundle id
    wxString bundleId;
    wxString version;    // the version text the app list shows
    bool fileSharing = false;
    uint64_t appSize = 0;
    uint64_t dataSize = 0;
    std::vector<unsigned char> iconData;

    DeviceAppInfo* Clone() const { return new DeviceAppInfo(*this); }
};

// The apps of one device, in the order of the last listing.
struct DeviceAppList {
    std::vector<std::unique_ptr<DeviceAppInfo>> items;

    uint64_t Count() const { return items.size(); }
    DeviceAppInfo* Get(uint64_t index) const {
        return index < items.size() ? items[index].get() : nullptr;
    }
    void Append(std::unique_ptr<DeviceAppInfo> app) { items.push_back(std::move(app)); }
    void Clear() { items.clear(); }
};

// The captured system-log lines of a device. The capture thread appends whole lines under
// m_lock; every reader takes the same lock and copies what it needs while holding it, because
// an append may move the array. Lines are only ever appended.
class CiDeviceLog {
public:
    virtual ~CiDeviceLog() = default;

    void AppendLogLine(const wxString& line) {
        wxCriticalSectionLocker hold(m_lock);
        m_logLines.Add(line);
    }
    size_t LogLineCount() {
        wxCriticalSectionLocker hold(m_lock);
        return m_logLines.GetCount();
    }

    wxCriticalSection m_lock;
    wxArrayString m_logLines;
};
