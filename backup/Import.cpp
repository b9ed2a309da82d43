// Importing local files into an indexed backup as one batch: each file goes over an existing one
// (its old data kept as ".bak") or in as a new entry with its folders and manifest record; the
// batch is then saved into the manifests, or taken back whole.

#include "backup/Import.h"

#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/Extraction.h"
#include "backup/ManifestEdits.h"
#include "backup/StoredFiles.h"
#include "platform/UserInterface.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/time.h>


namespace {

constexpr uint16_t kImportedFileMode = 0x81A4;

uint32_t Now() {
    const long long seconds = (wxGetUTCTimeMillis() / 1000).GetValue();
    return seconds < 0 ? 0 : uint32_t(seconds);
}

uint64_t SizeOf(const wxString& path) {
    const wxULongLong size = wxFileName::GetSize(path);
    return size == wxInvalidSize ? 0 : size.GetValue();
}

// The size of a stored file below the backup folder root; 0 for anything but a regular file.
uint64_t StoredSize(const wxString& root, const wxString& path) {
    struct stat status;
    return platform::StatBelow(root, path, status) && S_ISREG(status.st_mode) ? uint64_t(status.st_size) : 0;
}

// Stored files of these domains carry no digest in the manifest.
bool TakesNoDigest(const wxString& domain) {
    static const char* const whole[] = {"BooksDomain", "CameraRollDomain", "MediaDomain"};
    static const char* const prefixes[] = {"AppDomain-", "SysSharedContainerDomain-", "AppDomainPlaceholder-",
                                           "AppDomainPlugin-", "AppDomainGroup-"};
    for (const char* name : whole)
        if (domain == name) return true;
    for (const char* prefix : prefixes)
        if (domain.StartsWith(prefix)) return true;
    return false;
}

void SetDigest(CMbdbFileInfo& record, const wxString& root, const wxString& dataPath) {
    unsigned char digest[20];
    if (!Sha1FileDigest(dataPath, digest, root)) return;
    record.SetDigest(20, std::string_view(reinterpret_cast<const char*>(digest), 20));
}

bool HasDigest(const CMbdbFileInfo& record) {
    return record.DigestLength() >= 1 && record.DigestLength() <= 65534;
}

// Ensures the two-digit folder of a stored name exists in a backup of iOS 10 or later.
// A link there is refused: the new file would land wherever it points.
bool EnsureSubfolder(const wxString& folder, const wxString& fileId) {
    const wxString sub = WithoutTrailingSeparators(folder) + wxS("/") + fileId.Left(2);
    return platform::MakeFolderBelow(folder, sub) == 0;
}

}  // namespace

bool CheckImportKeys(std::vector<wxString>& keys, wxWindow* parent) {
    bool checkNoMore = false;
    bool skipInvalid = false;
    std::vector<wxString> kept;
    std::vector<wxString> leftOut;
    for (const wxString& key : keys) {
        bool below = false;
        // A folder key ends with "/" already; a file's name is no folder of a longer one.
        for (const wxString& out : leftOut)
            if (key == out || key.StartsWith(out.EndsWith(wxS("/")) ? out : out + wxS("/"))) below = true;
        if (below) continue;
        const wxString domain = key.BeforeFirst('/');
        wxString head = domain.BeforeFirst('-');
        if (head.empty()) head = domain;
        if (!IsKnownDomain(head)) {
            ui::ShowMessage(wxString::Format(_("[%s] is not a valid domain name."), domain));
            keys = kept;
            return false;
        }
        if (!checkNoMore && !IsKnownBackupPath(key)) {
            if (skipInvalid) {
                leftOut.push_back(key);
                continue;
            }
            bool forAll = false;
            const int answer = ui::Ui().AskConflict(ui::ConflictKind::InvalidPath, key, wxString(), parent, forAll);
            if (answer == ui::ConflictNo) {
                leftOut.push_back(key);
                skipInvalid = forAll;
                continue;
            }
            if (answer != ui::ConflictYes) {
                keys.clear();
                return false;
            }
            checkNoMore = forAll;
        }
        kept.push_back(key);
    }
    keys = kept;
    return true;
}

bool CBackupDeviceInfo::ImportFile(const wxString& localPath, const wxString& key) {
    wxLogNull noLog;
    // The program can't encrypt what it writes, so an encrypted backup takes no files.
    if (!CheckBackupWritable(*this)) return false;
    if (!wxFileName::FileExists(localPath)) {
        ui::ShowMessage(_("Could not open file for reading.\n") + localPath);
        return false;
    }

    const wxString domain = key.BeforeFirst('/');
    const wxString relativePath = key.Find('/') == wxNOT_FOUND ? wxString() : key.AfterFirst('/');
    const uint32_t now = Now();
    const int64_t found = FindEntry(domain + wxS("/") + relativePath);
    if (found >= 0 && m_files[size_t(found)]->Kind() != 0x8000) {
        // A folder or link of that name stays what it is: a second record would name one place twice.
        ui::ShowMessage(_("Can't import below file to backup, a folder or link of the same name is there:\n") + key);
        return false;
    }

    if (found >= 0) {
        CBackupFileInfo& entry = *m_files[size_t(found)];
        if (m_importSkipAll) return true;
        if (!m_importReplaceAll) {
            bool forAll = false;
            const int answer = ui::Ui().AskConflict(ui::ConflictKind::FileExists, key, wxS("Import File"),
                                                    ui::MainWindow(), forAll);
            if (answer == ui::ConflictNo) {
                if (forAll) m_importSkipAll = true;
                return true;
            }
            if (answer != ui::ConflictYes) return false;
            if (forAll) m_importReplaceAll = true;
        }
        if (entry.DataPath().empty()) {
            const wxString stored = m_iosMajor > 9 ? entry.FileId().Left(2) + wxS("/") + entry.FileId() : entry.FileId();
            if (m_iosMajor > 9) EnsureSubfolder(m_folder, entry.FileId());
            entry.SetDataPath(WithoutTrailingSeparators(m_folder) + wxS("/") + stored);
        }
        const wxString failed =
            _("Can't import below file to backup, Please confirm free disk space is enough:\n") + localPath;
        const wxString bak = entry.DataPath() + wxS(".bak");
        // A file already replaced in this batch keeps the copy of what it held before the batch.
        const bool firstReplacement = !entry.Imported();
        if (firstReplacement && !KeepBackupCopy(m_folder, entry.DataPath(), bak)) {
            struct stat status;
            const bool damaged = platform::StatBelow(m_folder, entry.DataPath(), status) ? !S_ISREG(status.st_mode)
                                                                                        : errno != ENOENT;
            ui::ShowMessage(damaged ? DamagedBackupFileText(entry.DataPath()) : failed);
            return false;
        }
        if (!ReplaceFileAtomically(localPath, entry.DataPath(), m_folder)) {
            // The data file is whole as it was; the copy just made goes again.
            if (firstReplacement) platform::RemoveFileBelow(m_folder, bak);
            ui::ShowMessage(failed);
            return false;
        }
        entry.SetSize(StoredSize(m_folder, entry.DataPath()));
        if (firstReplacement) entry.SetSavedModifiedTime(entry.ModifiedTime());
        entry.SetModifiedTime(now);
        entry.SetImported(true);
        if (m_indexed && entry.RecordIndex() < m_mbdb.m_records.size()) {
            CMbdbFileInfo& record = *m_mbdb.m_records[size_t(entry.RecordIndex())];
            if (record.m_new) {
                // Not on disk yet: the save writes it as it stands.
                record.m_size = entry.Size();
                record.m_modifiedTime = now;
                if (HasDigest(record)) SetDigest(record, m_folder, entry.DataPath());
            } else if (!m_mbdb.UpdateRecord(entry.RecordIndex(), now)) {
                return false;
            }
        }
        return true;
    }

    // A file or link where a folder of the key would go can't hold the new file, and a folder
    // entry made there would be a second record of the same place.
    const size_t domainEnd = key.find('/');
    for (size_t slash = key.find('/', domainEnd + 1); domainEnd != wxString::npos && slash != wxString::npos;
         slash = key.find('/', slash + 1)) {
        const int64_t parent = FindEntry(key.Left(slash));
        if (parent >= 0 && !m_files[size_t(parent)]->IsFolder()) {
            ui::ShowMessage(_("Can't import below file to backup, a file or link stands where one of its folders should be:\n") +
                            key);
            return false;
        }
    }

    const wxString fileId = BackupFileId(domain, relativePath);
    const wxString stored = m_iosMajor > 9 ? fileId.Left(2) + wxS("/") + fileId : fileId;
    const wxString dataPath = WithoutTrailingSeparators(m_folder) + wxS("/") + stored;
    if (m_iosMajor > 9 && !EnsureSubfolder(m_folder, fileId)) {
        ui::ShowMessage(wxString::Format(
            "Error occurred when importing:\n%s\nTo:%s\n\nPlease confirm disk free space is enough.", localPath,
            dataPath));
        return false;
    }
    const uint64_t size = SizeOf(localPath);
    for (size_t slash = key.find('/'); slash != wxString::npos; slash = key.find('/', slash + 1)) {
        if (slash == 0) continue;
        AddFolderEntry(key.Left(slash + 1));
    }

    platform::RemoveFileBelow(m_folder, dataPath + wxS(".bak"));
    size_t recordIndex = 0;
    if (m_indexed) {
        if (!ReplaceFileAtomically(localPath, dataPath, m_folder)) {
            ui::ShowMessage(wxString::Format(
                "Error occurred when importing:\n%s\nTo:%s\n\nPlease confirm disk free space is enough.", localPath,
                dataPath));
            return false;
        }
        recordIndex = AddNewRecord(key, domain, relativePath, stored, kImportedFileMode, size, now);
        if (!TakesNoDigest(domain)) SetDigest(*m_mbdb.m_records[recordIndex], m_folder, dataPath);
        if (!m_mbdb.m_fromManifestDb) {
            auto index = std::make_unique<CMbdxFileInfo>();
            const wxString named = domain + wxS("-") + relativePath;
            const wxScopedCharBuffer utf8 = named.utf8_str();
            Sha1Buffer(utf8.data(), utf8.length(), index->m_rawId);
            index->m_mode = kImportedFileMode;
            index->m_new = true;
            m_mbdb.m_mbdx.m_entries.push_back(std::move(index));
        }
    }

    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetFileId(fileId);
    entry->SetRelativePath(relativePath);
    entry->SetSize(size);
    entry->SetVersion(m_indexed ? wxS("4.0") : wxS("3.0"));
    entry->SetDataPath(dataPath);
    entry->SetDomain(domain);
    entry->SetGreylist(wxS("false"));
    entry->SetHasMdinfo(true);
    entry->SetMetadataLoaded(true);
    entry->SetMode(kImportedFileMode);
    entry->SetModifiedTime(now);
    entry->SetStatusChangeTime(now);
    entry->SetBirthTime(now);
    entry->SetRecordIndex(recordIndex);
    entry->SetImported(true);
    const size_t position = m_files.size();
    m_files.push_back(std::move(entry));
    IndexEntry(position);

    if (domain.length() > 10 && domain.StartsWith(wxS("AppDomain-"))) {
        auto app = m_appsByBundleId.find(domain.Mid(10));
        if (app != m_appsByBundleId.end() && app->second)
            app->second->m_files.push_back(std::make_unique<CBackupFileIndex>(fileId, position));
    }
    return true;
}

bool CBackupDeviceInfo::SaveImportedRecords() {
    if (!CheckBackupWritable(*this)) return false;
    if (m_indexed) return m_mbdb.InsertNewRecords();
    ui::ShowMessage(wxS("assert: Can only import to backup of iOS 4 or later."));
    return false;
}

void CBackupDeviceInfo::AcceptImport() {
    for (auto& entry : m_files) entry->SetImported(false);
    m_mbdb.ClearNewFlags();
}

void CBackupDeviceInfo::UndoImport() {
    wxLogNull noLog;
    // The record each entry names, so that positions can be set again once new records are gone.
    std::vector<const CMbdbFileInfo*> recordOf(m_files.size(), nullptr);
    if (m_indexed)
        for (size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i]->RecordIndex() < m_mbdb.m_records.size())
                recordOf[i] = m_mbdb.m_records[size_t(m_files[i]->RecordIndex())].get();

    BackupFileList kept;
    kept.reserve(m_files.size());
    std::vector<const CMbdbFileInfo*> keptRecords;
    std::vector<int64_t> newPosition(m_files.size(), -1);
    std::vector<CBackupFileInfo*> restoredRecords;
    for (size_t i = 0; i < m_files.size(); ++i) {
        std::unique_ptr<CBackupFileInfo>& entry = m_files[i];
        if (entry->Imported()) {
            const wxString bak = entry->DataPath() + wxS(".bak");
            const bool replaced =
                entry->Kind() == 0x8000 && !entry->DataPath().empty() && platform::RegularFileBelow(m_folder, bak);
            if (!replaced) {
                // Made by this import: it goes, and so does the data file it brought.
                const bool newRecord = recordOf[i] && recordOf[i]->m_new;
                if (newRecord && entry->Kind() == 0x8000 && !entry->DataPath().empty()) {
                    platform::RemoveFileBelow(m_folder, entry->DataPath());
                    // The two-digit folder made for it, when nothing else is in it.
                    if (m_iosMajor > 9) wxFileName::Rmdir(wxFileName(entry->DataPath()).GetPath());
                }
                continue;
            }
            RenameOver(m_folder, bak, entry->DataPath());
            entry->SetSize(StoredSize(m_folder, entry->DataPath()));
            entry->SetModifiedTime(entry->SavedModifiedTime());
            entry->SetImported(false);
            // The manifest on disk already describes the new data; it goes back with the old.
            if (m_indexed && entry->RecordIndex() < m_mbdb.m_records.size()) {
                if (m_mbdb.m_records[size_t(entry->RecordIndex())]->m_new) {
                    m_mbdb.m_records[size_t(entry->RecordIndex())]->m_modifiedTime = entry->ModifiedTime();
                } else {
                    restoredRecords.push_back(entry.get());
                }
            }
        }
        newPosition[i] = int64_t(kept.size());
        keptRecords.push_back(recordOf[i]);
        kept.push_back(std::move(entry));
    }
    m_files = std::move(kept);

    RenumberAppLinks(newPosition);

    if (m_indexed) {
        m_mbdb.RollbackNewRecords();
        RelocateRecordIndexes(keptRecords);
        // Only after the index files are back from their copies: those copies were made after
        // the replacements had already been recorded, so they describe the imported data.
        for (CBackupFileInfo* entry : restoredRecords) m_mbdb.UpdateRecord(entry->RecordIndex(), entry->ModifiedTime());
    }
    RebuildFileIndex();
}
