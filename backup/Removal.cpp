// Removing marked entries from a backup with their data files, app links and manifest records,
// the rules that mark missing and emptied items, and a few look-ups.

#include "backup/BackupRecords.h"
#include "backup/ManifestEdits.h"
#include "backup/Selection.h"
#include "backup/TextHelpers.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Removal works in two steps. The marking methods only set a flag on entries; RemoveMarkedFiles
// then drops the flagged ones from the manifest, from disk and from memory, in that order. App
// links and earlier look-up results hold positions in m_files, so a removal renumbers the links
// and makes other remembered positions stale. MarkEmptySmsFolders judges a folder by its unmarked
// files, so it belongs after the calls that mark files. The remaining methods answer questions
// about the backup without changing it, apart from MarkReferencedContaining, which sets a separate
// flag.
bool IsRegularFile(const CBackupFileInfo& entry) { return entry.Kind() == 0x8000; }

// The stored name of a known database in an indexed backup, flat or in its two-digit folder.
bool StoredFileExists(const wxString& folder, const wxString& id) {
    return wxFileName::FileExists(folder + wxS("/") + id) ||
           wxFileName::FileExists(folder + wxS("/") + id.Left(2) + wxS("/") + id);
}

}  // namespace

// Matches whole path components: for "MediaDomain/Library/SMS" the key
// "MediaDomain/Library/SMS/Parts" is marked, but "MediaDomain/Library/SMSOld" is not, because the
// test includes the slash. Unlike KeyIsAtOrBelow, it does not take a database's "-wal" or "-shm"
// companions along.
void CBackupDeviceInfo::MarkFilesForRemoval(const wxString& pathIn) {
    wxString path = pathIn;
    if (path.EndsWith(wxS("/"))) path.RemoveLast();
    const wxString below = path + wxS("/");
    for (auto& entry : m_files) {
        const wxString key = entry->EntryKey();
        if (key == path || key.StartsWith(below)) entry->SetMarkedForRemoval(true);
    }
}

// newPosition is indexed by old position and holds the new one, or -1 for a removed entry. With
// three entries and the middle one removed it is {0, -1, 1}: a link to 2 becomes 1, and a link to
// 1 is dropped, as is a link beyond the table.
void CBackupDeviceInfo::RenumberAppLinks(const std::vector<int64_t>& newPosition) {
    for (auto& app : m_apps) {
        std::vector<std::unique_ptr<CBackupFileIndex>> links;
        for (auto& link : app->m_files) {
            if (link->FileIndex() >= newPosition.size() || newPosition[size_t(link->FileIndex())] < 0) continue;
            link->SetFileIndex(uint64_t(newPosition[size_t(link->FileIndex())]));
            links.push_back(std::move(link));
        }
        app->m_files = std::move(links);
    }
}

// keptRecords runs parallel to the already compacted m_files. Records are recognised by address,
// so this relies on DeleteRecords leaving the surviving record objects in place; the old pointers
// serve as look-up keys and are not dereferenced. An entry whose record is not found keeps its
// index.
void CBackupDeviceInfo::RelocateRecordIndexes(const std::vector<const CMbdbFileInfo*>& keptRecords) {
    std::unordered_map<const CMbdbFileInfo*, size_t> position;
    position.reserve(m_mbdb.m_records.size());
    for (size_t i = 0; i < m_mbdb.m_records.size(); ++i) position[m_mbdb.m_records[i].get()] = i;
    for (size_t i = 0; i < m_files.size(); ++i) {
        auto at = position.find(keptRecords[i]);
        if (at != position.end()) m_files[i]->SetRecordIndex(at->second);
    }
}

// Returns false only while the manifest step fails, before a data file is deleted or m_files is
// touched. The marks must stay set until then, because the rewritten Manifest.plist is assembled
// from the unmarked entries.
bool CBackupDeviceInfo::RemoveMarkedFiles(int32_t* folders, int32_t* files, uint64_t* bytes,
                                          ui::ProgressReporter* progress) {
    wxLogNull noLog;
    // The counts are cleared before anything can fail, so a caller sees zeros after an early
    // return.
    if (folders) *folders = 0;
    if (files) *files = 0;
    if (bytes) *bytes = 0;

    std::vector<wxString> keys;
    for (const auto& entry : m_files)
        if (entry->MarkedForRemoval()) keys.push_back(entry->Domain() + wxS(":") + entry->RelativePath());

    // The manifest goes first: a data file is deleted only once nothing names it any more.
    std::vector<const CMbdbFileInfo*> recordOf(m_files.size(), nullptr);
    if (m_indexed) {
        // The record pointers are taken before DeleteRecords, since afterwards the stored indexes
        // no longer match the shortened list. Marked entries and those with an index out of range
        // stay null.
        for (size_t i = 0; i < m_files.size(); ++i)
            if (!m_files[i]->MarkedForRemoval() && m_files[i]->RecordIndex() < m_mbdb.m_records.size())
                recordOf[i] = m_mbdb.m_records[size_t(m_files[i]->RecordIndex())].get();
        std::vector<wxString> remaining = keys;
        if (!m_mbdb.DeleteRecords(remaining)) return false;
    } else if (!RewriteManifestPlist()) {
        return false;
    }

    const wxString folder = WithoutTrailingSeparators(m_folder);
    const size_t total = m_files.size();
    BackupFileList kept;
    kept.reserve(total);
    std::vector<const CMbdbFileInfo*> keptRecords;
    // -1 stands for removed; only a kept entry overwrites it.
    std::vector<int64_t> newPosition(total, -1);
    size_t removed = 0;
    for (size_t i = 0; i < total; ++i) {
        std::unique_ptr<CBackupFileInfo>& entry = m_files[i];
        if (!entry->MarkedForRemoval()) {
            // The size before the push is the position the entry is about to get. From here until
            // the lists are swapped, m_files contains emptied slots.
            newPosition[i] = int64_t(kept.size());
            keptRecords.push_back(recordOf[i]);
            kept.push_back(std::move(entry));
            continue;
        }
        // Only what has data on disk counts as a file. Domain roots (empty path), directories
        // (0x4000) and symbolic links (0xA000) have nothing to delete and are added to the folder
        // count.
        const bool file = !entry->RelativePath().empty() && entry->Kind() != 0x4000 && entry->Kind() != 0xA000;
        if (file) {
            if (files) ++*files;
            if (bytes) *bytes = SaturatingAdd(*bytes, entry->Size());
            // A link where the data should be goes itself; what it points to stays.
            if (m_indexed) {
                platform::RemoveFileBelow(folder, entry->DataPath());
            } else if (entry->HasMdinfo()) {
                // Entries with an .mdinfo keep description and content in two files, and both have
                // to go.
                platform::RemoveFileBelow(folder, folder + wxS("/") + entry->FileId() + wxS(".mdinfo"));
                platform::RemoveFileBelow(folder, folder + wxS("/") + entry->FileId() + wxS(".mddata"));
            } else {
                platform::RemoveFileBelow(folder, folder + wxS("/") + entry->FileId() + wxS(".mdbackup"));
            }
        } else if (folders) {
            ++*folders;
        }
        ++removed;
        entry.reset();
        if (progress) {
            // The share is kept entries over entries not removed so far. With four entries, the
            // second and fourth marked, the updates are 1 * 100 / 3 = 33 and 2 * 100 / 2 = 100.
            // When everything is removed the divisor would be zero, so 100 is reported directly.
            const size_t now = total - removed;
            progress->Update(now == 0 ? 100 : int(kept.size() * 100 / now), wxEmptyString);
        }
    }
    m_files = std::move(kept);

    // Every app link keeps naming its own entry; links to removed entries go.
    RenumberAppLinks(newPosition);

    // In Manifest.mbdb the records behind the removed ones moved up.
    if (m_indexed) RelocateRecordIndexes(keptRecords);
    // Comes last, when m_files has its final order, because the positions known before the removal
    // no longer apply.
    RebuildFileIndex();
    return true;
}

// For backups without an index. The existing file is looked for under both spellings so that its
// .bak copy is made from the one present, and that copy has to precede the save, which replaces
// the manifest.
bool CBackupDeviceInfo::RewriteManifestPlist() {
    const wxString folder = WithoutTrailingSeparators(m_folder);
    wxString manifest = folder + wxS("/Manifest.plist");
    if (!platform::RegularFileBelow(folder, manifest)) manifest = folder + wxS("/manifest.plist");
    KeepBackupCopy(folder, manifest, manifest + wxS(".bak"));

    return SaveAssembledManifest(*this, ManifestChoice::Remaining, m_folder);
}

// Only sets marks; the entries leave the backup with the next RemoveMarkedFiles. Directories and
// links are passed over because they have no data file to miss.
void CBackupDeviceInfo::MarkMissingFiles() {
    wxLogNull noLog;
    const wxString folder = WithoutTrailingSeparators(m_folder) + wxS("/");
    for (auto& entry : m_files) {
        if (!IsRegularFile(*entry) || entry->MarkedForRemoval()) continue;
        // A link where the data should be holds no data of this backup.
        const auto there = [&](const wxString& path) { return platform::RegularFileBelow(folder, path); };
        // Where the data lies depends on the backup's form: the entry's own data path when
        // indexed, an .mdinfo and .mddata pair, or a single .mdbackup. Half a pair counts as
        // missing.
        bool missing;
        if (m_indexed)
            missing = !there(entry->DataPath());
        else if (entry->HasMdinfo())
            missing = !there(folder + entry->FileId() + wxS(".mdinfo")) || !there(folder + entry->FileId() + wxS(".mddata"));
        else
            missing = !there(folder + entry->FileId() + wxS(".mdbackup"));
        if (missing) entry->SetMarkedForRemoval(true);
    }
}

void CBackupDeviceInfo::MarkEmptySmsFolders() {
    const wxString attachments = wxS("Library/SMS/Attachments/");
    const wxString parts = wxS("Library/SMS/Parts/");
    // The paths that keep a folder, sorted: a folder holds one when the first path at or after
    // its own begins with it. A backup may hold thousands of attachment folders, so no folder
    // walks the whole list.
    std::vector<std::string_view> kept;
    // The mask 0xD000 ignores bit 0x2000, so symbolic links (0xA000) pass as well as regular files
    // (0x8000) and also keep their folder. Marked files are left out, so a folder whose last file
    // is going counts as empty.
    for (const auto& entry : m_files)
        if (entry->Domain() == wxS("MediaDomain") && (entry->Mode() & 0xD000) == 0x8000 && !entry->MarkedForRemoval())
            kept.push_back(entry->RelativePathUtf8());
    // Sorting puts paths with a common beginning next to each other, which the binary search below
    // depends on. The views point into the entries' own text, so no path may change while they are
    // in use.
    std::sort(kept.begin(), kept.end());
    for (auto& candidate : m_files) {
        if (candidate->Domain() != wxS("MediaDomain") || candidate->Kind() != 0x4000) continue;
        const wxString path = candidate->RelativePath();
        // The prefixes are 24 and 18 characters long, so at least four or five more are required.
        // "Library/SMS/Attachments/ab" has 26 and is spared even when empty, while
        // "Library/SMS/Attachments/ab/10" has 29 and may be marked.
        const bool below = (path.StartsWith(attachments) && path.length() > 27) ||
                           (path.StartsWith(parts) && path.length() > 22);
        if (!below) continue;
        const std::string_view folder = candidate->RelativePathUtf8();
        const auto first = std::lower_bound(kept.begin(), kept.end(), folder);
        const bool holdsFile = first != kept.end() && first->substr(0, folder.size()) == folder;
        if (!holdsFile) candidate->SetMarkedForRemoval(true);
    }
}

// Finds the text anywhere in "domain/path", so a match may span the slash between the two. Domain
// roots are skipped, an empty text matches the other entries, and flags set earlier are not
// cleared.
void CBackupDeviceInfo::MarkReferencedContaining(const wxString& text) {
    const std::string needle = compact::Utf8Of(text);
    std::string key;
    for (auto& entry : m_files) {
        // Comparing in UTF-8 with one reused key buffer avoids building a wxString for each entry.
        const std::string_view path = entry->RelativePathUtf8();
        if (path.empty()) continue;
        key.assign(entry->SharedDomain().Utf8());
        key += '/';
        key.append(path);
        if (key.find(needle) != std::string::npos) entry->SetReferenced(true);
    }
}

CBackupAppInfo* CBackupDeviceInfo::FindAppByDomain(const wxString& domain) {
    // "AppDomain-" has 10 characters, so a domain without a bundle id after it is refused, and
    // "AppDomain-com.example.app" is looked up as "com.example.app".
    if (domain.length() <= 10 || !domain.StartsWith(wxS("AppDomain-"))) return nullptr;
    auto found = m_appsByBundleId.find(domain.Mid(10));
    return found == m_appsByBundleId.end() ? nullptr : found->second;
}

// Returns the first match in list order, or -1. The name is compared as a suffix, so a longer file
// name with the same ending matches too. The position holds only until entries are removed.
int32_t CBackupDeviceInfo::FindSmsPartFile(const wxString& name) {
    for (size_t i = 0; i < m_files.size(); ++i) {
        const CBackupFileInfo& entry = *m_files[i];
        if (entry.Domain() == wxS("MediaDomain") && entry.RelativePath().StartsWith(wxS("Library/SMS/Parts/")) &&
            entry.RelativePath().EndsWith(name))
            return int32_t(i);
    }
    return -1;
}

bool CBackupDeviceInfo::HasNotesDatabase() {
    const wxString folder = WithoutTrailingSeparators(m_folder);
    // The form of the backup decides which name is tried first: the bare id, flat or in its
    // subfolder, or the id with .mddata. The .mdbackup name is the fallback in both cases.
    if (m_indexed ? StoredFileExists(folder, wxS("ca3bc056d4da0bbf88b5fb3be254f3b7147e639c"))
                  : wxFileName::FileExists(folder + wxS("/740b7eaf93d6ea5d305e88bb349c8e9643f48c3b.mddata")))
        return true;
    return wxFileName::FileExists(folder + wxS("/740b7eaf93d6ea5d305e88bb349c8e9643f48c3b.mdbackup"));
}

bool CBackupDeviceInfo::HasCallHistoryDatabase() {
    const wxString folder = WithoutTrailingSeparators(m_folder);
    // Same order of tries as in HasNotesDatabase, with this database's own ids.
    if (m_indexed ? StoredFileExists(folder, wxS("2b2b0084a1bc3a5ac8c27afdf14afb42c61a19ca"))
                  : wxFileName::FileExists(folder + wxS("/ff1324e6b949111b2fb449ecddb50c89c3699a78.mddata")))
        return true;
    return wxFileName::FileExists(folder + wxS("/ff1324e6b949111b2fb449ecddb50c89c3699a78.mdbackup"));
}
