#pragma once
// Records of a connected device that the common lists show: its apps, its files and its captured
// system log. The device library fills them; the lists only read them, so they live here where
// both can see them. Device requests (a file's attributes) go through a callback that the device
// layer installs, so nothing here talks to a device itself; the file tree's device operations
// are declared here and defined in the device library (device/DevFileNode.cpp), which every
// caller of them links.

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <vector>

class CiDevice;
class CiFuse;
namespace ui {
class ProgressReporter;
}

// The largest icon kept of an app: far above any real artwork (a 1024-pixel PNG of some hundred
// kilobytes); a larger one is dropped and the app gets the default icon.
constexpr size_t kMaxAppIconBytes = size_t(16) << 20;

// One app installed on a connected device.
class DeviceAppInfo {
public:
    DeviceAppInfo() = default;
    ~DeviceAppInfo() = default;
    DeviceAppInfo(const DeviceAppInfo&) = delete;
    DeviceAppInfo& operator=(const DeviceAppInfo&) = delete;

    // A deep copy, the icon bytes included.
    DeviceAppInfo* Clone() const;
    // Takes a copy of the icon bytes (none for a size of 0 or above kMaxAppIconBytes).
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
// append may move the storage. Lines are kept as UTF-8, at most m_maxLines of them and
// m_maxBytes of text: the oldest go first, so a capture left running for hours stays bounded.
// Every line has a number, counted from the first line ever appended, that stays with it while
// older lines are dropped.
class CDeviceLogLines {
public:
    static constexpr size_t kDefaultMaxLines = 200000;
    static constexpr size_t kDefaultMaxBytes = size_t(64) << 20;

    virtual ~CDeviceLogLines() = default;
    void Append(const wxString& line);
    // A line that is valid UTF-8.
    void AppendUtf8(std::string line);
    // Lines held now.
    size_t Count() const;
    // Lines ever appended, the dropped ones included: the number the next line gets.
    uint64_t Appended() const;
    // A copy of row `row` of the lines held (0 the oldest); empty for a row beyond them.
    wxString Line(size_t row) const;
    // A copy of the line numbered number; false when it was dropped or is still to come.
    bool LineByNumber(uint64_t number, wxString& text) const;
    // Copies of the lines numbered from `from` on (or from the oldest held, when that is later);
    // firstNumber receives the number of the first line copied.
    void CopyLines(uint64_t from, std::vector<std::string>& lines, uint64_t& firstNumber) const;
    void Clear();
    // Changes the bounds (tests); lines over them go at the next append.
    void SetLimits(size_t maxLines, size_t maxBytes);

    mutable wxCriticalSection m_lock;
    std::deque<std::string> m_logLines;

private:
    uint64_t m_appended = 0;
    size_t m_bytes = 0;
    size_t m_maxLines = kDefaultMaxLines;
    size_t m_maxBytes = kDefaultMaxBytes;
};

// One file or folder of a connected device in a lazily listed tree. Every node of a device shares
// the device's one layer (CiFuse); before each request a node makes sure that the layer is open
// on its own root (the media area, an app's container or an app's shared documents).
class CDevFileNode {
public:
    // Reads the attributes of a device path for a node: 0 on success (st filled), negative on
    // failure. The device layer installs it; without one every status read fails.
    using StatSource = std::function<int(CDevFileNode& node, const wxString& path, struct stat& st)>;
    static void SetStatSource(StatSource source);

    CDevFileNode(CiDevice* device, CiFuse* fuse, const wxString& parentPath, const wxString& name,
                 const wxString& appId, const wxString& appName, bool documentsOnly);
    // A node of no device (lists and tests); its status comes from SetStat or the stat source.
    CDevFileNode(const wxString& parentPath, const wxString& name)
        : CDevFileNode(nullptr, nullptr, parentPath, name, wxEmptyString, wxEmptyString, false) {}
    ~CDevFileNode();
    CDevFileNode(const CDevFileNode&) = delete;
    CDevFileNode& operator=(const CDevFileNode&) = delete;

    // The device path: parent path and name; "/" for a root.
    wxString GetPath() const;
    // The cached status, read from the device on first use or when reload is set; null on failure.
    // A failure is kept too: the device is asked once per entry, not at every look. A ".." node
    // answers with its parent's status.
    const struct stat* GetStat(bool reload = false);
    // Whether GetStat answers without asking the device.
    bool StatKnown() const { return m_statLoaded || m_statFailed || m_name == ".."; }
    // Sets the status as if read from the device.
    void SetStat(const struct stat& status) {
        m_stat = status;
        m_statLoaded = true;
        m_statFailed = false;
    }
    bool IsDirectory();
    uint64_t GetSize();
    int64_t GetModifiedTime();
    // Appends a child that copies this node's device, layer, app and documents flag.
    CDevFileNode* AddChild(const wxString& name);
    // "." or "..": a link of the listing, never renamed, deleted or descended into.
    bool IsFolderLink() const { return m_name == "." || m_name == ".."; }

    // ---- device operations (device library) ----
    // Opens the layer on this node's root unless it is open there; a failure is reported to the
    // user (except an app the device no longer knows for its documents) and returns false.
    bool EnsureAppConnection();
    // Lists the folder once: a node per entry but "." (".." included), in the device's order.
    // False, and listed again next time, when the listing gives nothing. A listing of more than
    // kMaxDeviceFolderEntries is refused with a message, and not asked for again while
    // m_listRefused stays set.
    bool LoadChildren();
    // Makes the folder at the full device path below this listed folder; its new node, or null.
    CDevFileNode* CreateFolder(const wxString& path);
    // Renames the entry within its folder; its status is read again on next use.
    bool Rename(const wxString& newName);
    // Removes child from the device (a folder with its contents) and from the tree; goOn, when
    // given, is asked before each entry of a folder's contents, and false stops the removal.
    bool DeleteChild(CDevFileNode* child, const std::function<bool()>& goOn = nullptr);
    // The parent's DeleteChild of this node; false for a root.
    bool Delete(const std::function<bool()>& goOn = nullptr);
    // Collects the files below an app root's top-level "Library" and "Documents" folders: per
    // file its app id and name, the target app id, its device path and size in whole MiB, and
    // its bytes added to totalBytes. The number of files, or -1 when the user cancelled.
    int CollectAppDataFiles(wxArrayString& appIds, wxArrayString& appNames, const wxString& targetAppId,
                            wxArrayString& targetIds, wxArrayString& devicePaths, wxArrayInt& sizes,
                            ui::ProgressReporter* progress, uint64_t& totalBytes);
    // The files below this folder; folders deeper than the device tree's limit
    // (kMaxDeviceTreeDepth) below it are left out.
    int CollectFiles(wxArrayString& appIds, wxArrayString& appNames, const wxString& targetAppId,
                     wxArrayString& targetIds, wxArrayString& devicePaths, wxArrayInt& sizes,
                     ui::ProgressReporter* progress, uint64_t& totalBytes);

    wxString m_name;        // "/" for a root, ".." for the link to the parent
    wxString m_parentPath;  // ends with "/"; empty for a root
    CiFuse* m_fuse = nullptr;
    wxString m_appId;
    wxString m_appName;
    struct stat m_stat {};
    CDevFileNode* m_parent = nullptr;
    std::vector<CDevFileNode*> m_children;  // owned
    bool m_statLoaded = false;
    bool m_statFailed = false;  // the last status read failed
    bool m_childrenLoaded = false;
    bool m_listRefused = false;  // the folder listed more entries than any real one holds
    CiDevice* m_device = nullptr;
    bool m_documentsOnly = false;
    // A layer the connection check had to make for a tree built without one; held by the root.
    std::shared_ptr<CiFuse> m_ownedFuse;
};

// Destroys node with its subtree; node must no longer be in a parent's children.
void DeleteDevFileTree(CDevFileNode* node);

// What a walk of a device's folder tree does after one entry.
enum class DevWalkStep { Skip, Enter, Stop };

// Walks the tree below top depth first with a stack of its own rather than a call per folder (a
// device's folders may nest deeper than a thread's stack reaches): each child of top, and of every
// folder entered, goes in order to visit with the depth of its folder (top's is 0); a child for
// which visit answers Enter has its children (as they are by then) walked before its later
// siblings, Stop ends the walk. False when it was stopped.
bool WalkDevFileTree(CDevFileNode* top, const std::function<DevWalkStep(CDevFileNode* child, size_t depth)>& visit);
