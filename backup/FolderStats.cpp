// File counts and sizes below the folders of a backup, and the backup's totals.

#include "backup/BackupRecords.h"

#include <unordered_set>

namespace {

// Whether path lies below folder, component by component ("Library/Caches2" isn't below
// "Library/Caches"). Every path lies below the root (an empty folder).
bool IsBelow(const wxString& path, wxString folder) {
    while (folder.EndsWith(wxS("/"))) folder.RemoveLast();
    if (folder.empty()) return true;
    return path.length() > folder.length() && path[folder.length()] == '/' && path.StartsWith(folder);
}

}  // namespace

uint64_t CBackupDeviceInfo::ComputeFolderStats(uint64_t index) {
    if (index >= m_files.size()) return 0;
    CBackupFileInfo& folder = *m_files[index];
    uint32_t count = 0;
    uint64_t total = 0;
    for (const auto& entry : m_files) {
        if (entry->IsFolder() || entry->Domain() != folder.Domain()) continue;
        if (!IsBelow(entry->RelativePath(), folder.RelativePath())) continue;
        ++count;
        total += entry->Size();
    }
    folder.SetFilesBelow(count);
    folder.SetSize(total);
    return total;
}

void CBackupDeviceInfo::UpdateFolderStats(const wxString& key) {
    std::unordered_set<wxString> enclosing;
    wxString text = key;
    for (int slash = text.Find('/', true); slash > 0; slash = text.Find('/', true)) {
        text.Truncate(size_t(slash));
        enclosing.insert(text);
    }
    if (enclosing.empty()) return;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const CBackupFileInfo& entry = *m_files[i];
        if (entry.IsFolder() && enclosing.count(entry.EntryKey())) ComputeFolderStats(i);
    }
}

void CBackupDeviceInfo::ComputeAllFolderStats() {
    // One pass: every file adds itself to each folder on its way up to the domain root.
    std::unordered_map<wxString, std::pair<uint32_t, uint64_t>> totals;
    for (const auto& entry : m_files) {
        if (entry->IsFolder()) continue;
        const wxString& path = entry->RelativePath();
        auto& root = totals[entry->Domain() + wxS("/")];
        ++root.first;
        root.second += entry->Size();
        for (size_t i = 0; i < path.length(); ++i) {
            if (path[i] != '/' || i == 0) continue;
            auto& folder = totals[entry->Domain() + wxS("/") + path.Left(i)];
            ++folder.first;
            folder.second += entry->Size();
        }
    }
    for (auto& entry : m_files) {
        if (!entry->IsFolder()) continue;
        wxString path = entry->RelativePath();
        while (path.EndsWith(wxS("/"))) path.RemoveLast();
        auto found = totals.find(path.empty() ? entry->Domain() + wxS("/") : entry->Domain() + wxS("/") + path);
        entry->SetFilesBelow(found == totals.end() ? 0 : found->second.first);
        entry->SetSize(found == totals.end() ? 0 : found->second.second);
    }
}

void CBackupDeviceInfo::GetFileStatistics(int32_t* totalCount, uint64_t* totalBytes, int32_t* otherCount,
                                          uint64_t* otherBytes, int32_t* appCount, uint64_t* appBytes) const {
    for (const auto& entry : m_files) {
        if (entry->IsFolder()) continue;
        ++*totalCount;
        *totalBytes += entry->Size();
        if (entry->Domain().compare(0, 10, wxS("AppDomain-")) == 0) {
            ++*appCount;
            *appBytes += entry->Size();
        } else {
            ++*otherCount;
            *otherBytes += entry->Size();
        }
    }
}
