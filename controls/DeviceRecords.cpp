/*
 * Keeps a device's file tree in memory, where a parent owns and deletes its children. Size, time
 * and type all come from GetStat, which caches what the installed reader delivers.
 */
#include "controls/DeviceRecords.h"

CDevFileNode::StatReader CDevFileNode::s_statReader = nullptr;

CDevFileNode::CDevFileNode(const wxString& parentPath, const wxString& name)
    : m_name(name), m_parentPath(parentPath) {}

CDevFileNode::~CDevFileNode() {
    for (CDevFileNode* child : m_children) delete child;
}

wxString CDevFileNode::GetPath() const { return m_parentPath + m_name; }

// A failed read is not cached, so the next call tries again. The ".." node has no status of its
// own to read and borrows its parent's.
const struct stat* CDevFileNode::GetStat(bool reload) {
    if (m_statLoaded && !reload) return &m_stat;
    if (m_name == "..") return m_parent ? m_parent->GetStat(reload) : nullptr;
    if (!s_statReader) return m_statLoaded ? &m_stat : nullptr;
    m_statLoaded = s_statReader(*this, m_stat);
    return m_statLoaded ? &m_stat : nullptr;
}

void CDevFileNode::SetStat(const struct stat& status) {
    m_stat = status;
    m_statLoaded = true;
}

CDevFileNode* CDevFileNode::AddChild(const wxString& name) {
    wxString folder = GetPath();
    // The root's path already ends in a slash: "var" below "/" becomes "/var", not "//var".
    if (!folder.EndsWith("/")) folder += "/";
    auto* child = new CDevFileNode(folder, name);
    child->m_parent = this;
    m_children.push_back(child);
    return child;
}

bool CDevFileNode::IsDirectory() {
    const struct stat* status = GetStat();
    // Masks out the file type bits: mode 0x41ED gives 0x4000, a directory.
    return status && (status->st_mode & 0xF000) == 0x4000;
}

uint64_t CDevFileNode::GetSize() {
    if (m_name == "..") return 0;
    const struct stat* status = GetStat();
    return status ? static_cast<uint64_t>(status->st_size) : 0;
}

int64_t CDevFileNode::GetModifiedTime() {
    if (m_name == "..") return 0;
    const struct stat* status = GetStat();
    return status ? static_cast<int64_t>(status->st_mtime) : 0;
}

void DeleteDevFileTree(CDevFileNode* node) { delete node; }
