/*
 * Shows the cache groups' names and sizes on six check boxes and later turns the boxes' states
 * into marks on the backup's entries. LoadCacheGroups comes first, because it stores the backup
 * that MarkCheckedGroups works on.
 */
#include "tools/PanelCleanCache.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "tools/JunkFiles.h"

#include <wx/intl.h>

CPanelCleanCache::CPanelCleanCache(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : CleanPanel2(parent, id, pos, size, style, wxEmptyString) {}

CPanelCleanCache::~CPanelCleanCache() = default;

// The position here is the group number: it picks the name, the totals and the flag in m_groups,
// so a new order would show one group's size and mark another.
std::array<wxCheckBox*, 6> CPanelCleanCache::Boxes() const {
    return {m_checkThumbnails, m_checkWebAppCache, m_checkPassesCache,
            m_checkCookies,    m_checkSmsDrafts,   m_checkLocationCache};
}

void CPanelCleanCache::LoadCacheGroups(CBackupDeviceInfo* backup) {
    m_backup = backup;
    m_iosVersion = backup ? backup->m_iosMajor : 0;
    // Without a backup the old labels and file count stay, and marking only copies the boxes to
    // m_groups.
    if (!backup) return;
    const junk::CacheGroupTotals totals = junk::SizeCacheGroups(*backup);
    const auto boxes = Boxes();
    m_fileCount = 0;
    for (size_t group = 0; group < boxes.size(); ++group) {
        boxes[group]->SetLabel(wxGetTranslation(junk::kCacheGroupNames[group]) + " (" +
                               FormatSize(totals.bytes[group]) + ")");
        m_fileCount += totals.files[group];
    }
    Layout();
}

void CPanelCleanCache::MarkCheckedGroups() {
    const auto boxes = Boxes();
    for (size_t group = 0; group < boxes.size(); ++group) m_groups[group] = boxes[group]->GetValue();
    if (m_backup) junk::MarkCacheGroups(*m_backup, m_groups);
}
