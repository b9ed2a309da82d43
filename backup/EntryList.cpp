// The entry list of a loaded backup and the file index from key to entry.

#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "platform/UserInterface.h"

#include <wx/time.h>

namespace {

uint32_t Now() {
    const wxLongLong ms = wxGetUTCTimeMillis();
    const long long seconds = (ms / 1000).GetValue();
    return seconds < 0 ? uint32_t(-1) : uint32_t(seconds);
}

// The key a folder entry answers to: "domain/" for a root, "domain/a/b/" below it.
wxString FolderKey(const CBackupFileInfo& entry) {
    wxString key = entry.Domain() + wxS("/");
    if (!entry.RelativePath().empty()) key += entry.RelativePath();
    if (!key.EndsWith(wxS("/"))) key += wxS("/");
    return key;
}

}  // namespace

size_t CBackupDeviceInfo::AddNewRecord(const wxString& key, const wxString& domain, const wxString& relativePath,
                                       const wxString& fileId, uint16_t mode, uint64_t size, uint32_t now) {
    auto record = std::make_unique<CMbdbFileInfo>();
    record->SetDomain(domain);
    record->SetRelativePath(relativePath);
    record->SetFileId(fileId);
    record->m_mode = mode;
    m_mbdb.FindOwnerIds(key, record->m_groupId, record->m_userId);
    record->m_modifiedTime = record->m_statusChangeTime = record->m_birthTime = now;
    record->m_size = size;
    record->m_protectionClass = 4;
    record->m_new = true;
    m_mbdb.m_records.push_back(std::move(record));
    return m_mbdb.m_records.size() - 1;
}

bool CBackupDeviceInfo::BuildEntriesFromIndex() {
    if (!m_mbdb.Load(m_folder, m_errorText)) return false;

    // The app links, by domain; only app domains are needed.
    std::unordered_map<wxString, std::vector<uint64_t>> appDomainEntries;
    const wxString appPrefix = wxS("AppDomain-");
    const auto& records = m_mbdb.m_records;
    m_files.reserve(m_files.size() + records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const CMbdbFileInfo& record = *records[i];
        // Kept for the rewrites, but not a file the user should see or change.
        if (record.m_unknownDomain) continue;
        const bool fileOrLink = (record.m_mode & 0xD000) == 0x8000;
        const bool folder = (record.m_mode & 0xF000) == 0x4000;
        if (!fileOrLink && !folder) continue;

        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetDomain(record.Domain());
        entry->SetRelativePath(record.RelativePath());
        const int slash = record.FileId().Find('/', true);
        entry->SetFileId(slash == wxNOT_FOUND ? record.FileId() : record.FileId().Mid(size_t(slash) + 1));
        entry->SetDataPath(m_folder + wxS("/") + record.FileId());
        entry->SetSize(record.m_size);
        entry->SetMode(record.m_mode);
        entry->SetModifiedTime(record.m_modifiedTime);
        entry->SetStatusChangeTime(record.m_statusChangeTime);
        entry->SetBirthTime(record.m_birthTime);
        entry->SetRecordIndex(i);
        entry->SetHasMdinfo(true);
        entry->SetMetadataLoaded(true);
        if (entry->Domain().StartsWith(appPrefix)) appDomainEntries[entry->Domain()].push_back(m_files.size());
        m_files.push_back(std::move(entry));
    }

    m_appsByBundleId.clear();
    for (auto& app : m_apps) {
        auto found = appDomainEntries.find(appPrefix + app->m_appKey);
        if (found != appDomainEntries.end()) {
            for (uint64_t position : found->second)
                app->m_files.push_back(std::make_unique<CBackupFileIndex>(m_files[position]->FileId(), position));
        }
        m_appsByBundleId[app->m_appKey] = app.get();
    }

    if (m_progressDialog) m_progressDialog->Update(70, wxEmptyString);
    return true;
}

bool CBackupDeviceInfo::AddFolderEntry(const wxString& key) {
    // The folder keys seen so far, extended by the entries appended since the last call: a
    // per-file backup calls this for every folder of every entry, so no walk over the list.
    if (m_folderKeysUpTo > m_files.size()) {
        m_folderKeys.clear();
        m_folderKeysUpTo = 0;
    }
    for (; m_folderKeysUpTo < m_files.size(); ++m_folderKeysUpTo) {
        const CBackupFileInfo& entry = *m_files[m_folderKeysUpTo];
        if (entry.IsFolder()) m_folderKeys.insert(FolderKey(entry));
    }
    if (m_folderKeys.count(key)) return true;

    const wxString domain = key.BeforeFirst('/');
    wxString relativePath = key.AfterFirst('/');
    relativePath = relativePath.Find('/', true) == wxNOT_FOUND ? wxString() : relativePath.BeforeLast('/');
    const wxString fileId = BackupFileId(domain, relativePath);
    const uint32_t now = Now();

    auto entry = std::make_unique<CBackupFileInfo>();
    if (m_indexed) {
        entry->SetRecordIndex(AddNewRecord(key, domain, relativePath, fileId, FolderMode, 0, now));
    }
    entry->SetRelativePath(relativePath);
    entry->SetFileId(fileId);
    entry->SetVersion(m_indexed ? wxS("4.0") : wxS("3.0"));
    entry->SetGreylist(wxS("false"));
    entry->SetHasMdinfo(true);
    entry->SetMetadataLoaded(true);
    entry->SetDomain(domain);
    entry->SetMode(FolderMode);
    entry->SetModifiedTime(now);
    entry->SetStatusChangeTime(now);
    entry->SetBirthTime(now);
    entry->SetImported(true);
    m_folderKeys.insert(FolderKey(*entry));
    m_files.push_back(std::move(entry));
    IndexEntry(m_files.size() - 1);
    m_folderKeysUpTo = m_files.size();
    return true;
}

void CBackupDeviceInfo::RebuildFileIndex() {
    m_folderKeys.clear();
    m_folderKeysUpTo = 0;
    m_fileIndex.clear();
    m_fileIndex.reserve(m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i) m_fileIndex[m_files[i]->FileIndexKey()] = i;
}

void CBackupDeviceInfo::IndexEntry(uint64_t position) {
    if (position < m_files.size()) m_fileIndex[m_files[size_t(position)]->FileIndexKey()] = position;
}

int64_t CBackupDeviceInfo::FindEntry(const wxString& key) const {
    auto found = m_fileIndex.find(key);
    if (found == m_fileIndex.end() || found->second >= m_files.size()) return -1;
    return int64_t(found->second);
}
