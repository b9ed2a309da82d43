// File counts and sizes below the folders of a backup, and the backup's totals.

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"

#include <string>
#include <vector>

namespace {

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

}  // namespace

uint64_t CBackupDeviceInfo::ComputeFolderStats(uint64_t index) {
    if (index >= m_files.size()) return 0;
    // Below a folder means below it component by component ("Library/Caches2" isn't below
    // "Library/Caches"); every entry of the domain lies below its root. In key order those
    // entries are one span.
    const EntryOrder& order = SortedEntries();
    CBackupFileInfo& folder = *m_files[index];
    std::string prefix(folder.RelativePathUtf8());
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty()) prefix += '/';
    const EntryOrder::Span span = order.Below(m_files, folder.SharedDomain().Utf8(), prefix);
    uint32_t count = 0;
    uint64_t total = 0;
    for (size_t i = span.first; i < span.last; ++i) {
        const CBackupFileInfo& entry = *m_files[order.At(i)];
        if (entry.IsFolder()) continue;
        ++count;
        total = SaturatingAdd(total, entry.Size());
    }
    folder.SetFilesBelow(count);
    folder.SetSize(total);
    return total;
}

void CBackupDeviceInfo::UpdateFolderStats(const wxString& key) {
    // The enclosing keys, innermost first: each is a folder's "domain/path", or a bare domain.
    std::vector<wxString> enclosing;
    wxString text = key;
    for (int slash = text.Find('/', true); slash > 0; slash = text.Find('/', true)) {
        text.Truncate(size_t(slash));
        enclosing.push_back(text);
    }
    const EntryOrder& order = SortedEntries();
    std::vector<size_t> folders;
    for (const wxString& folderKey : enclosing) {
        const int slash = folderKey.Find('/');
        const std::string domain = Utf8(slash == wxNOT_FOUND ? folderKey : folderKey.Left(size_t(slash)));
        const std::string path = slash == wxNOT_FOUND ? std::string() : Utf8(folderKey.Mid(size_t(slash) + 1));
        // Entries of exactly that key come first in its span.
        const EntryOrder::Span span = order.Below(m_files, domain, path);
        for (size_t i = span.first; i < span.last && m_files[order.At(i)]->RelativePathUtf8() == path; ++i)
            if (m_files[order.At(i)]->IsFolder()) folders.push_back(order.At(i));
    }
    for (size_t position : folders) ComputeFolderStats(position);
}

void CBackupDeviceInfo::ComputeAllFolderStats() {
    // One pass: every file adds itself to each folder on its way up to the domain root.
    std::unordered_map<wxString, std::pair<uint32_t, uint64_t>> totals;
    for (const auto& entry : m_files) {
        if (entry->IsFolder()) continue;
        const wxString& path = entry->RelativePath();
        auto& root = totals[entry->Domain() + wxS("/")];
        ++root.first;
        root.second = SaturatingAdd(root.second, entry->Size());
        for (size_t i = 0; i < path.length(); ++i) {
            if (path[i] != '/' || i == 0) continue;
            auto& folder = totals[entry->Domain() + wxS("/") + path.Left(i)];
            ++folder.first;
            folder.second = SaturatingAdd(folder.second, entry->Size());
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
        *totalBytes = SaturatingAdd(*totalBytes, entry->Size());
        if (entry->Domain().compare(0, 10, wxS("AppDomain-")) == 0) {
            ++*appCount;
            *appBytes = SaturatingAdd(*appBytes, entry->Size());
        } else {
            ++*otherCount;
            *otherBytes = SaturatingAdd(*otherBytes, entry->Size());
        }
    }
}
