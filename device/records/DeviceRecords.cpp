/*
 * Keeps app records, a bounded log buffer and a tree of device files in memory. One lock guards
 * the log, and a line's number is worked out from the running total of appended lines and the
 * count still held, not stored with the line. File nodes answer type, size and time from one
 * cached status, filled through a callback that must be installed before the first read, because a
 * failure is cached as well. Freeing and walking the tree both use explicit lists in place of
 * recursion.
 */
#include "device/records/DeviceRecords.h"

#include <algorithm>
#include <cstring>

DeviceAppInfo* DeviceAppInfo::Clone() const {
    auto* copy = new DeviceAppInfo;
    copy->name = name;
    copy->bundleId = bundleId;
    copy->version = version;
    copy->fileSharing = fileSharing;
    copy->appSize = appSize;
    copy->dataSize = dataSize;
    // SetIcon allocates a new buffer, so the copy and the original can be freed in either order.
    copy->SetIcon(iconData.get(), iconSize);
    return copy;
}

// The old icon goes first, so rejected data leaves the app with none; data must not point into
// this record's own iconData, which is freed before the copy.
void DeviceAppInfo::SetIcon(const void* data, size_t size) {
    iconData.reset();
    iconSize = 0;
    if (!data || size == 0 || size > kMaxAppIconBytes) return;
    iconData.reset(new unsigned char[size]);
    std::memcpy(iconData.get(), data, size);
    iconSize = size;
}

void DeviceAppList::Append(DeviceAppInfo* app) {
    if (count == capacity) {
        // From empty the capacity goes 16, 32, 64: at 16 entries, max(16 + 16, 17) is 32.
        const uint64_t grown = std::max<uint64_t>(capacity + std::max<uint64_t>(16, count), count + 1);
        auto** bigger = new DeviceAppInfo*[grown];
        std::copy(items, items + count, bigger);
        delete[] items;
        items = bigger;
        capacity = grown;
    }
    items[count++] = app;
}

void DeviceAppList::Clear() {
    for (uint64_t i = 0; i < count; ++i) delete items[i];
    delete[] items;
    items = nullptr;
    count = capacity = 0;
}

void CDeviceLogLines::Append(const wxString& line) { AppendUtf8(line.utf8_string()); }

void CDeviceLogLines::AppendUtf8(std::string line) {
    wxCriticalSectionLocker lock(m_lock);
    m_bytes += line.size();
    m_logLines.push_back(std::move(line));
    ++m_appended;
    // The newest line stays even when it alone exceeds m_maxBytes, until a later append pushes it
    // out.
    while (m_logLines.size() > 1 && (m_logLines.size() > m_maxLines || m_bytes > m_maxBytes)) {
        m_bytes -= m_logLines.front().size();
        m_logLines.pop_front();
    }
}

size_t CDeviceLogLines::Count() const {
    wxCriticalSectionLocker lock(m_lock);
    return m_logLines.size();
}

uint64_t CDeviceLogLines::Appended() const {
    wxCriticalSectionLocker lock(m_lock);
    return m_appended;
}

wxString CDeviceLogLines::Line(size_t row) const {
    wxCriticalSectionLocker lock(m_lock);
    // Copied here, under the lock: the capture thread may move the storage on its next append.
    return row < m_logLines.size() ? wxString::FromUTF8(m_logLines[row]) : wxString();
}

bool CDeviceLogLines::LineByNumber(uint64_t number, wxString& text) const {
    wxCriticalSectionLocker lock(m_lock);
    // With 10 lines appended and 4 held, first is 6, and the numbers 6 to 9 sit at positions 0 to
    // 3.
    const uint64_t first = m_appended - m_logLines.size();
    if (number < first || number >= m_appended) return false;
    text = wxString::FromUTF8(m_logLines[size_t(number - first)]);
    return true;
}

void CDeviceLogLines::CopyLines(uint64_t from, std::vector<std::string>& lines, uint64_t& firstNumber) const {
    wxCriticalSectionLocker lock(m_lock);
    const uint64_t first = m_appended - m_logLines.size();
    firstNumber = std::max(from, first);
    lines.clear();
    if (firstNumber >= m_appended) return;
    lines.assign(m_logLines.begin() + std::ptrdiff_t(firstNumber - first), m_logLines.end());
}

// m_appended is kept, so numbering goes on after a clear and a number handed out earlier is not
// used again.
void CDeviceLogLines::Clear() {
    wxCriticalSectionLocker lock(m_lock);
    m_logLines.clear();
    m_bytes = 0;
}

void CDeviceLogLines::SetLimits(size_t maxLines, size_t maxBytes) {
    wxCriticalSectionLocker lock(m_lock);
    m_maxLines = std::max<size_t>(maxLines, 1);
    m_maxBytes = maxBytes;
}

namespace {
CDevFileNode::StatSource& Source() {
    static CDevFileNode::StatSource source;
    return source;
}
}  // namespace

void CDevFileNode::SetStatSource(StatSource source) { Source() = std::move(source); }

CDevFileNode::CDevFileNode(CiDevice* device, CiFuse* fuse, const wxString& parentPath,
                           const wxString& name, const wxString& appId, const wxString& appName,
                           bool documentsOnly)
    : m_name(name), m_parentPath(parentPath), m_fuse(fuse), m_appId(appId), m_appName(appName),
      m_device(device), m_documentsOnly(documentsOnly) {}

CDevFileNode::~CDevFileNode() {
    // The subtree goes from a list of its own, each node childless when freed, not by a call per
    // level: a device's folders may nest deeper than the thread's stack reaches.
    std::vector<CDevFileNode*> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        CDevFileNode* node = pending.back();
        pending.pop_back();
        // The grandchildren must be in pending before the clear, or they would leak; with
        // m_children empty, the delete below does not descend.
        pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
        node->m_children.clear();
        delete node;
    }
}

wxString CDevFileNode::GetPath() const { return m_parentPath + m_name; }

const struct stat* CDevFileNode::GetStat(bool reload) {
    if (m_statLoaded && !reload) return &m_stat;
    // A ".." node without a parent has no status unless SetStat gave it one.
    if (m_name == "..") return m_parent ? m_parent->GetStat(reload) : nullptr;
    if (m_statFailed && !reload) return nullptr;
    struct stat st {};
    if (Source() && Source()(*this, GetPath(), st) == 0) {
        SetStat(st);
        return &m_stat;
    }
    // A failed reload also discards the status cached earlier; later calls return null without
    // asking until a reload or SetStat.
    m_statLoaded = false;
    m_statFailed = true;
    return nullptr;
}

bool CDevFileNode::IsDirectory() {
    const struct stat* st = GetStat();
    // The top four mode bits hold the file type, 0x4000 being a directory: 0x41ED passes, a
    // regular file's 0x81A4 does not.
    return st && (st->st_mode & 0xF000) == 0x4000;
}

uint64_t CDevFileNode::GetSize() {
    // GetStat would answer with the parent's status here, so the link's size is fixed at 0.
    if (m_name == "..") return 0;
    const struct stat* st = GetStat();
    return st ? uint64_t(st->st_size) : 0;
}

int64_t CDevFileNode::GetModifiedTime() {
    if (m_name == "..") return 0;
    const struct stat* st = GetStat();
    return st ? int64_t(st->st_mtime) : 0;
}

CDevFileNode* CDevFileNode::AddChild(const wxString& name) {
    wxString folder = GetPath();
    // A root's path "/" already ends in a slash, so its child "a" gets the parent path "/" and
    // passes "/a/" on to its own children.
    if (!folder.EndsWith("/")) folder += "/";
    auto* child = new CDevFileNode(m_device, m_fuse, folder, name, m_appId, m_appName, m_documentsOnly);
    child->m_parent = this;
    m_children.push_back(child);
    return child;
}

void DeleteDevFileTree(CDevFileNode* node) { delete node; }

bool WalkDevFileTree(CDevFileNode* top, const std::function<DevWalkStep(CDevFileNode* child, size_t depth)>& visit) {
    struct Level {
        CDevFileNode* folder;
        size_t next;
    };
    std::vector<Level> levels{{top, 0}};
    while (!levels.empty()) {
        // This reference may dangle after the push_back below, so next is advanced before the
        // visit. The child count is read afresh each round, so children appended during a visit
        // are walked too.
        Level& level = levels.back();
        if (level.next >= level.folder->m_children.size()) {
            levels.pop_back();
            continue;
        }
        CDevFileNode* child = level.folder->m_children[level.next++];
        // levels ends with this child's folder, so the children of top get depth 0 and theirs 1.
        switch (visit(child, levels.size() - 1)) {
            case DevWalkStep::Stop: return false;
            case DevWalkStep::Enter: levels.push_back({child, 0}); break;
            case DevWalkStep::Skip: break;
        }
    }
    return true;
}
