#pragma once
// The in-memory model of one loaded backup: the backup itself, its stored files, its apps and the
// links from an app to its files. The operations that fill and change these records are spread
// over one source file per topic in backup/; they are all declared here.

#include "backup/BackupDecrypter.h"
#include "backup/Mbdb.h"

#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}
namespace ui {
class ProgressReporter;
}

// The mode of a folder the program creates (directory, 0755).
constexpr uint16_t FolderMode = 0x41ED;

// One stored file, folder or link of a backup. Read and set only through the accessors: a
// backup holds hundreds of thousands of these, and how each field is kept is the store's own
// business (texts compact, the domain shared, the file ID as bytes, the data path made on demand).
class CBackupFileInfo {
public:
    CBackupFileInfo();
    virtual ~CBackupFileInfo();
    CBackupFileInfo(const CBackupFileInfo& other);
    CBackupFileInfo& operator=(const CBackupFileInfo& other);

    // The iOS 3 DataHash computed now from the stored data; empty when it can't be read.
    wxString ComputeDataHash();
    // Whether the computed DataHash equals DataHash() (computed once, then remembered).
    bool VerifyDataHash();
    // Writes the decoded "Data" of this entry's .mdbackup file to outPath, with messages; with
    // outFd (outPath open for writing, the caller's own new file) into that descriptor instead.
    bool ExtractMdbackupData(const wxString& outPath, int outFd = -1);

    // The key in the file index: domain, "/" and relative path (a domain root gives "domain/").
    wxString FileIndexKey() const { return Domain() + wxS("/") + RelativePath(); }
    // The key the selection, removal and folder statistics go by: the bare domain for a root.
    wxString EntryKey() const { return RelativePathUtf8().empty() ? Domain() : FileIndexKey(); }
    uint16_t Kind() const { return m_mode & 0xF000; }
    bool IsFolder() const { return Kind() == 0x4000; }

    // Path within the domain, "/" separated, no leading "/"; empty for a domain's root.
    wxString RelativePath() const;
    void SetRelativePath(const wxString& path);
    // "HomeDomain", "AppDomain-" + bundle id, ...
    const wxString& Domain() const { return m_domain.Text(); }
    void SetDomain(const wxString& domain) { m_domain = compact::Domain(domain); }
    // The stored name: 40 lower-case hex digits, no two-digit folder; empty when none.
    wxString FileId() const;
    void SetFileId(const wxString& fileId);
    // Full path of the stored data file (.mddata or .mdbackup in the per-file layout).
    wxString DataPath() const;
    void SetDataPath(const wxString& path);
    // For a folder: the total below it once statistics ran.
    uint64_t Size() const { return m_size; }
    void SetSize(uint64_t size) { m_size = size; }
    // Unix mode; the top four bits give the kind (0x4000 folder, 0x8000 file, 0xA000 link).
    uint16_t Mode() const { return m_mode; }
    void SetMode(uint16_t mode) { m_mode = mode; }
    uint32_t ModifiedTime() const { return m_modifiedTime; }  // seconds since 1970-01-01 UTC
    void SetModifiedTime(uint32_t time) { m_modifiedTime = time; }
    uint32_t StatusChangeTime() const { return m_statusChangeTime; }
    void SetStatusChangeTime(uint32_t time) { m_statusChangeTime = time; }
    uint32_t BirthTime() const { return m_birthTime; }
    void SetBirthTime(uint32_t time) { m_birthTime = time; }
    // The time an import replaced, for its undo.
    uint32_t SavedModifiedTime() const { return m_savedModifiedTime; }
    void SetSavedModifiedTime(uint32_t time) { m_savedModifiedTime = time; }
    // Indexed layouts: position of the record in m_mbdb.
    uint64_t RecordIndex() const { return m_recordIndex; }
    void SetRecordIndex(uint64_t index) { m_recordIndex = index; }
    // For a folder: files below it once statistics ran.
    uint32_t FilesBelow() const { return m_filesBelow; }
    void SetFilesBelow(uint32_t count) { m_filesBelow = count; }

    // Per-file layout of iOS 3: the metadata's "Version"; "4.0"/"3.0" for entries the program makes.
    wxString Version() const;
    void SetVersion(const wxString& version);
    // Per-file layout: the data lies in .mddata beside .mdinfo (false: one .mdbackup file).
    bool HasMdinfo() const { return m_hasMdinfo; }
    void SetHasMdinfo(bool value) { m_hasMdinfo = value; }
    // Per-file layout: "DataHash" of the manifest, trimmed.
    wxString DataHash() const;
    void SetDataHash(const wxString& hash);
    bool MetadataLoaded() const { return m_metadataLoaded; }
    void SetMetadataLoaded(bool value) { m_metadataLoaded = value; }
    // "false" until read.
    wxString Greylist() const;
    void SetGreylist(const wxString& value);
    // Per-file layout: the .mdinfo says "IsEncrypted".
    bool Encrypted() const { return m_encrypted; }
    void SetEncrypted(bool value) { m_encrypted = value; }
    bool DataHashChecked() const { return m_dataHashChecked; }
    // Per-file layout: the entry's own text in the manifest.
    wxString ManifestEntryXml() const;
    void SetManifestEntryXml(const wxString& xml);

    // Selected for a partial restore.
    bool Selected() const { return m_selected; }
    void SetSelected(bool value) { m_selected = value; }
    bool MarkedForRemoval() const { return m_markedForRemoval; }
    void SetMarkedForRemoval(bool value) { m_markedForRemoval = value; }
    // Added or replaced by the import in progress.
    bool Imported() const { return m_imported; }
    void SetImported(bool value) { m_imported = value; }
    // Named by a database of the device (memory only).
    bool Referenced() const { return m_referenced; }
    void SetReferenced(bool value) { m_referenced = value; }

    // The forms the store keeps them in, for the loaders and the hot loops: the domain as
    // interned, the path's UTF-8 bytes, the ID's 20 bytes.
    const compact::Domain& SharedDomain() const { return m_domain; }
    void SetDomain(compact::Domain domain) { m_domain = std::move(domain); }
    std::string_view RelativePathUtf8() const { return m_path.View(); }
    // Takes the record's path bytes, shared, when they are UTF-8.
    void SetRelativePath(const CMbdbFileInfo& record);
    const unsigned char* FileIdBytes() const { return m_id; }
    bool HasFileIdBytes() const { return m_idForm == compact::IdForm::Hex; }
    void SetFileIdBytes(const unsigned char bytes[20]);
    // The data path made on demand: folder, "/", then the ID (in its two-digit folder when
    // twoDigitFolder). folder is the UTF-8 of the path's beginning, shared by a backup's entries.
    void SetIndexedDataPath(const compact::SharedText& folder, bool twoDigitFolder);

private:
    // What indexed entries don't have: the per-file layout's texts, paths and IDs of other forms.
    struct Extras {
        wxString version;
        wxString dataHash;
        wxString greylist = wxS("false");
        wxString manifestEntryXml;
        wxString fileIdText;  // an ID that isn't 40 lower-case hex digits
        wxString dataPath;    // a data path given whole
    };
    Extras& ExtraFields();
    enum class DataPathForm : uint8_t { None, Whole, Flat, TwoDigitFolder };

    compact::Domain m_domain;
    compact::SharedText m_path;
    compact::SharedText m_folder;  // the beginning of a data path made on demand
    std::unique_ptr<Extras> m_extras;
    uint64_t m_size = 0;
    uint64_t m_recordIndex = 0;
    uint32_t m_modifiedTime = 0;
    uint32_t m_savedModifiedTime = 0;
    uint32_t m_statusChangeTime = 0;
    uint32_t m_birthTime = 0;
    uint32_t m_filesBelow = 0;
    uint16_t m_mode = 0;
    unsigned char m_id[20] = {};
    compact::IdForm m_idForm = compact::IdForm::None;
    DataPathForm m_dataPathForm = DataPathForm::None;
    bool m_hasMdinfo : 1;
    bool m_metadataLoaded : 1;
    bool m_encrypted : 1;
    bool m_dataHashMatches : 1;
    bool m_dataHashChecked : 1;
    bool m_selected : 1;
    bool m_markedForRemoval : 1;
    bool m_imported : 1;
    bool m_referenced : 1;
};

// The link from an app to one entry of the backup, by the entry's position.
class CBackupFileIndex {
public:
    CBackupFileIndex(const wxString& name, uint64_t fileIndex);
    virtual ~CBackupFileIndex();
    CBackupFileIndex(const CBackupFileIndex& other);
    CBackupFileIndex& operator=(const CBackupFileIndex& other);

    // The link to an entry whose ID is held as bytes.
    CBackupFileIndex(const unsigned char id[20], uint64_t fileIndex);

    // The entry's FileId().
    wxString Name() const;
    // The entry's position in CBackupDeviceInfo::m_files.
    uint64_t FileIndex() const { return m_fileIndex; }
    void SetFileIndex(uint64_t position) { m_fileIndex = position; }

private:
    uint64_t m_fileIndex = 0;
    unsigned char m_id[20] = {};
    compact::IdForm m_form = compact::IdForm::None;
    std::unique_ptr<wxString> m_otherName;  // a name of another form
};

// One app of a backup's Manifest.plist, or one found in an .ipa file.
class CBackupAppInfo {
public:
    CBackupAppInfo();
    virtual ~CBackupAppInfo();
    // Copies every field and the links one by one; the icon is shared by reference.
    CBackupAppInfo(const CBackupAppInfo& other);
    CBackupAppInfo& operator=(const CBackupAppInfo& other);
    CBackupAppInfo(CBackupAppInfo&&) = default;
    CBackupAppInfo& operator=(CBackupAppInfo&&) = default;

    // Reads the value element of this app in the "Applications" dictionary, then names it from
    // the known apps (NameFromKnownApps); always true.
    bool ParseAppEntry(tinyxml2::XMLElement* value);
    // The manifest's own values alone.
    void ReadAppFields(tinyxml2::XMLElement* value);
    // Without a display name: the name and store details of the first known app (IpaAppList) of
    // this bundle id, else the bundle id. User-interface thread: the known apps are built and
    // rebuilt there.
    void NameFromKnownApps();

    wxString m_appKey;
    wxString m_bundleName;
    wxString m_displayName;
    wxString m_version;
    wxString m_platformName;
    wxString m_sdkName;
    wxString m_requiresIPhoneOS;
    wxString m_minimumOSVersion;
    wxDateTime m_dockingDate;
    wxString m_bundleId;
    wxString m_applicationType;
    wxString m_appleId;
    wxDateTime m_purchaseDate;
    wxString m_priceDisplay;
    wxDateTime m_releaseDate;
    wxString m_artistName;
    wxString m_iconPath;  // an .ipa app: its extracted artwork
    wxString m_ipaPath;   // an .ipa app: the archive
    wxString m_manifestEntryXml;
    std::vector<std::unique_ptr<CBackupFileIndex>> m_files;
    bool m_selected = false;
    bool m_fromIpa = false;  // store metadata (iTunesMetadata.plist) was read
    int64_t m_appSize = 0;
    std::string m_iconPng;  // a known app's 48 x 48 icon, PNG bytes; empty without one
};

// A heap copy of an app; the caller owns it.
CBackupAppInfo* CloneBackupAppInfo(const CBackupAppInfo& app);

using BackupFileList = std::vector<std::unique_ptr<CBackupFileInfo>>;
using BackupAppList = std::vector<std::unique_ptr<CBackupAppInfo>>;

// The file index: "domain/relativePath" to position. It holds positions only, in an open
// hash table; the keys are read from the entries themselves, so none is held twice.
class FileIndexTable {
public:
    void Clear();
    // Enters the key of files[position]; an equal key already there now names position.
    void Enter(const BackupFileList& files, uint64_t position);
    // The same with the key's hash worked out before (KeyHashOf).
    void Enter(const BackupFileList& files, uint64_t position, uint32_t hash);
    static uint32_t KeyHashOf(const CBackupFileInfo& entry);
    // Asks the cache for the slot a key of hash starts at, a few entries before it is entered.
    void Prefetch(uint32_t hash) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
    // The position of the entry whose key is utf8, or -1.
    int64_t Find(const BackupFileList& files, std::string_view utf8) const;
    size_t Size() const { return m_count; }
    void Reserve(size_t count);

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t position = 0;  // position + 1; 0: empty
    };
    void Grow(size_t capacity);
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// The entries in the order of their keys: the domain, then the relative path, both as UTF-8
// bytes (as Manifest.db's "order by domain, relativePath" sorts). The entries of a domain, and
// those below a folder, lie side by side, so one folder is found without a walk over the list.
class EntryOrder {
public:
    // Places [first, last) of the order.
    struct Span {
        size_t first = 0;
        size_t last = 0;
        size_t Size() const { return last - first; }
    };

    // Orders files (cheaply when they come in key order, as the loaders leave them). A long sort
    // asks stopped now and then: once it says so the order is left unbuilt and false returned.
    bool Build(const BackupFileList& files, const std::function<bool()>& stopped = nullptr);
    void Clear();
    // Built for this list and not changed since (see CBackupDeviceInfo::SortedEntries).
    bool Covers(const BackupFileList& files) const { return m_built && m_positions.size() == files.size(); }
    size_t Size() const { return m_positions.size(); }
    // The position in the list of the entry at place i.
    size_t At(size_t i) const { return m_positions[i]; }
    // The entries of domain whose relative path begins with prefix (every entry of it for "").
    Span Below(const BackupFileList& files, std::string_view domain, std::string_view prefix) const;
    // Where the entries of the domain of the entry at place first end.
    size_t DomainEnd(const BackupFileList& files, size_t first) const;
    // The folder entries among a span.
    size_t FoldersIn(Span span) const { return m_folders[span.last] - m_folders[span.first]; }

private:
    std::vector<uint32_t> m_positions;
    std::vector<uint32_t> m_folders;  // folder entries among the first i places
    bool m_built = false;
};

// One backup folder.
class CBackupDeviceInfo {
public:
    CBackupDeviceInfo();
    virtual ~CBackupDeviceInfo();
    // A deep copy; the app map refers to the copy's own apps. The decrypter starts afresh.
    CBackupDeviceInfo(const CBackupDeviceInfo& other);
    CBackupDeviceInfo& operator=(const CBackupDeviceInfo&) = delete;

    // --- loading (Status.plist, Info.plist, Manifest.plist) ---
    // Fills this record from m_folder; the reason (or an incomplete-backup warning) in m_errorText.
    bool LoadBackupInfo();
    // Status.plist as XML text; false when the backup is incomplete. Keeps its "Date".
    bool ReadStatusPlist(const char* xml);
    // A finished Status.plist that a later run left behind: Info.plist was written well after it.
    bool LastRunInterrupted(const wxString& folder) const;
    // How far apart Info.plist's date and Status.plist's, and the two files' times, must be (s).
    static constexpr long kInterruptedRunDateGap = 3600;
    static constexpr long kInterruptedRunFileGap = 600;
    // Info.plist as XML text: the device details.
    bool ReadInfoPlist(const char* xml);
    // Manifest.plist as XML text: apps, keybag or AuthData, and the per-file entries.
    bool ReadManifestPlist(const char* xml);
    // The keys of Manifest.plist; data, when given, receives the decoded "Data" value.
    bool ReadManifestKeys(const char* xml, wxMemoryBuffer* data = nullptr);
    // The apps and (per-file layout) the entries of a manifest's XML text.
    bool ReadManifestEntries(const char* xml);

    // --- entry list and file index ---
    // Loads the manifest index and builds the entries, the app links and m_appsByBundleId.
    bool BuildEntriesFromIndex();
    // Makes sure a folder entry exists for key ("domain/a/b/" or "domain/"); always true.
    bool AddFolderEntry(const wxString& key);
    // Builds m_fileIndex anew from the entry list; of two equal keys the later entry wins. Call it
    // after every change that removes or moves entries. A load passes stopped, asked now and
    // then; once it says so the index is left part-made and false returned.
    bool RebuildFileIndex(const std::function<bool()>& stopped = nullptr);
    // A deep copy owned by the caller.
    CBackupDeviceInfo* Clone() const;
    // The position of the entry with key "domain/relativePath", or -1.
    int64_t FindEntry(const wxString& key) const;
    // Enters the key of entry position into the file index (an entry there before it loses it).
    void IndexEntry(uint64_t position);
    // The number of keys in the file index.
    size_t FileIndexSize() const { return m_fileIndex.Size(); }

    // --- the entries in key order ---
    // The order, made anew when the list changed since it was made (RebuildFileIndex and
    // IndexEntry, which every change calls, let it go).
    const EntryOrder& SortedEntries();
    // Makes that order now (a load, off the window's thread), unless stopped says so first.
    bool SortEntries(const std::function<bool()>& stopped);
    // The positions of the entries directly inside a folder (domain, and relative path without
    // trailing "/"; empty: the domain's root), in key order.
    std::vector<size_t> EntriesIn(const wxString& domain, const wxString& folder);
    // One name below a folder that the backups tree shows as a node: a folder entry lies there or
    // deeper down; subfolders: folder entries lie below it in turn.
    struct SubfolderName {
        wxString name;
        bool subfolders = false;
    };
    // The names directly below a folder (as EntriesIn takes it), each once; the caller orders them.
    std::vector<SubfolderName> SubfolderNames(const wxString& domain, const wxString& folder);
    // The domains of the entries, in key order, with whether folder entries lie below each one's
    // root (subfolders) and whether it has a folder entry at all.
    struct DomainSummary {
        wxString domain;
        bool folders = false;
        bool subfolders = false;
        size_t firstFolder = 0;  // the lowest list position of its folder entries
    };
    std::vector<DomainSummary> Domains();

    // --- folder and file statistics ---
    // Counts the files below folder entry index and sums their sizes into it; returns the sum.
    uint64_t ComputeFolderStats(uint64_t index);
    // Recomputes the folder entries enclosing key ("domain/relativePath").
    void UpdateFolderStats(const wxString& key);
    // The statistics of every folder entry in one pass over the list.
    void ComputeAllFolderStats();
    // Adds every non-folder entry to the totals and to the app or the other pair.
    void GetFileStatistics(int32_t* totalCount, uint64_t* totalBytes, int32_t* otherCount,
                           uint64_t* otherBytes, int32_t* appCount, uint64_t* appBytes) const;

    // --- per-file layout of iOS 3 ---
    // Reads the .mdinfo or .mdbackup metadata of entry position.
    bool LoadFileMetadata(uint64_t position);
    // Reads a decoded "Metadata" property list into entry position.
    bool ParseFileMetadata(const wxMemoryBuffer& metadata, uint64_t position);
    // Fills the app's store fields from a metadata property list stored in the backup.
    bool ReadAppMetadata(CBackupAppInfo& app, CBackupFileInfo& entry);
    // Whether the stored sms.db, AddressBook.sqlitedb and Safari Bookmarks.db exist.
    bool HasSmsDatabase();
    bool HasAddressBookDatabase();
    bool HasSafariBookmarks();

    // --- extraction and write-back ---
    // Records a rewritten stored file of entry position in the entry and its manifest.
    void UpdateFileRecord(uint64_t position);
    // Writes Manifest.plist into targetFolder with data as its "Data" and a new signature.
    bool SaveManifestData(const wxString& targetFolder, const wxMemoryBuffer& data);
    // Puts a saved stored file back under its file ID (nothing calls it).
    bool ImportStoredFile(const wxString& infoPath);

    // --- decryption ---
    // Whether the user cancelled the password prompt of this encrypted backup (at a page, or for
    // iOS 3 at load: m_lockReason): until the password is given its files can't be read, and the
    // pages say so instead of asking again.
    bool IsLocked() const { return m_passwordDeclined || !m_lockReason.empty(); }
    // What a list of backups shows beside the name of one whose contents are refused; else empty.
    wxString ListMark() const {
        return m_contentsRefused ? " " + wxGetTranslation("[encrypted, not viewable]") : wxString();
    }
    // Asks for the password of an encrypted backup that is not unlocked yet (a damaged keybag is
    // reported instead); true once its files can be read. A Cancel leaves it locked.
    bool UnlockBackup();
    // Decrypts entry index of an encrypted indexed backup into outPath. directFd as for
    // DecryptStoredData: the caller's own new file outPath, open, written in place.
    bool DecryptBackupFile(uint64_t index, const wxString& outPath,
                           ui::ProgressReporter* progressDialog, int32_t doneMB, int32_t totalMB,
                           int directFd = -1);
    // The same for the entry with key fileKey ("domain/relativePath").
    bool DecryptBackupFileByName(const wxString& fileKey, const wxString& outPath,
                                 ui::ProgressReporter* progressDialog, int32_t doneMB,
                                 int32_t totalMB);
    // Decrypts entry index of an encrypted iOS 3 backup into outPath (directFd as above).
    bool DecryptOldBackupFile(uint64_t index, const wxString& outPath,
                              ui::ProgressReporter* progressDialog, int32_t doneMB, int32_t totalMB,
                              int directFd = -1);
    // Decrypts or copies the iOS 3 entry with key fileKey into outPath.
    bool ExtractOldBackupFileByName(const wxString& fileKey, const wxString& outPath,
                                    ui::ProgressReporter* progressDialog, int32_t doneMB,
                                    int32_t totalMB);

    // --- import ---
    // Copies localPath into the backup under key ("domain/relativePath").
    bool ImportFile(const wxString& localPath, const wxString& key);
    // Writes the manifest records the import added.
    bool SaveImportedRecords();
    // Makes the import final.
    void AcceptImport();
    // Takes back everything the import changed.
    void UndoImport();

    // --- selection and partial-restore manifests ---
    // Selects the entries whose key begins with path (one trailing "/" ignored).
    void SelectFiles(const wxString& path);
    // Deselects them by the same rule.
    void DeselectFiles(const wxString& path);
    // Selects the app whose links hold entry index.
    void SelectAppOfFile(uint64_t index);
    // Writes Manifest.mbdb/.mbdx with the selected entries, their folders and roots into folder.
    bool SaveSelectedMbdb(const wxString& folder);
    // Writes a Manifest.plist of the selected apps and entries into folder (per-file layout).
    bool SaveSelectedManifest(const wxString& folder);

    // --- removal and look-ups ---
    // Marks the entry at path and everything below it for removal.
    void MarkFilesForRemoval(const wxString& path);
    // Removes every marked entry with its data and records; counts through the pointers. The
    // manifest changes first, and only after it did are data files deleted: false (nothing
    // removed) when the manifest could not be written.
    bool RemoveMarkedFiles(int32_t* folders, int32_t* files, uint64_t* bytes,
                           ui::ProgressReporter* progress);
    // Writes Manifest.plist anew from the remaining entries (per-file layout).
    bool RewriteManifestPlist();
    // Marks regular files whose stored data is missing.
    void MarkMissingFiles();
    // Marks SMS attachment folders that hold no file any more.
    void MarkEmptySmsFolders();
    // The app of an "AppDomain-" domain, or null.
    CBackupAppInfo* FindAppByDomain(const wxString& domain);
    // The first MediaDomain "Library/SMS/Parts/" entry whose path ends with name, or -1.
    int32_t FindSmsPartFile(const wxString& name);
    bool HasNotesDatabase();
    bool HasCallHistoryDatabase();
    // Sets m_referenced on the entries whose key contains text.
    void MarkReferencedContaining(const wxString& text);

    wxString m_deviceName;
    wxString m_displayName;
    wxString m_buildVersion;
    wxString m_imei;
    wxString m_phoneNumber;
    wxString m_productType;
    wxString m_productVersion;
    wxString m_serialNumber;
    wxString m_uniqueIdentifier;      // lower case
    wxDateTime m_lastBackupDate;      // local time; invalid until read
    wxDateTime m_snapshotDate;        // Status.plist's "Date"; invalid when it has none
    // Whether the backup's last run finished: Unfinished when Status.plist says it didn't,
    // Interrupted when a later run wrote Info.plist but never its Status.plist.
    enum class RunState { Finished, Unfinished, Interrupted };
    RunState m_runState = RunState::Finished;
    bool m_encrypted = false;
    BackupAppList m_apps;
    BackupFileList m_files;
    ui::ProgressReporter* m_progressDialog = nullptr;    // borrowed from the backup list
    wxString m_folder;                // as handed to the loader; may end with a separator
    bool m_indexed = false;           // manifest index (true) or iOS 3 per-file layout
    CMbdb m_mbdb;
    bool m_importSkipAll = false;
    bool m_importReplaceAll = false;
    bool m_keybagParsed = false;
    int32_t m_iosMajor = 0;
    int32_t m_iosMinor = 0;
    wxString m_manifestHead;
    wxString m_manifestMiddle;
    wxString m_manifestTail;
    unsigned char* m_keybagData = nullptr;  // malloc'd, owned
    uint64_t m_keybagSize = 0;
    CBackupDecrypter m_decrypter;
    bool m_passwordDeclined = false;  // see IsLocked
    wxString m_errorText;
    // Why the backup's files can't be shown although it is listed (its password was not given);
    // empty when they can.
    wxString m_lockReason;
    // Its contents are refused for good (an encrypted backup of iOS 10 or later, m_lockReason
    // says so): no password opens them, yet the backup is listed and restored as a whole.
    bool m_contentsRefused = false;
    // Loaded on a worker: apps the manifest leaves unnamed wait for NameUnnamedApps.
    bool m_appsNamedLater = false;
    std::unordered_map<wxString, CBackupAppInfo*> m_appsByBundleId;  // not owning

    // Names the apps the manifest left without a display name (NameFromKnownApps).
    void NameUnnamedApps();

private:
    // ReadManifestKeys and ReadManifestEntries on the document parsed from xml (parsed here when
    // null), so that one load parses Manifest.plist once.
    bool ReadManifestKeys(tinyxml2::XMLDocument& doc, wxMemoryBuffer* data);
    bool ReadManifestEntries(const char* xml, tinyxml2::XMLDocument* parsed);
    // Appends the record of a file or folder the import in progress makes at key ("domain/path");
    // returns its position among the records.
    size_t AddNewRecord(const wxString& key, const wxString& domain, const wxString& relativePath,
                        const wxString& fileId, uint16_t mode, uint64_t size, uint32_t now);
    // After entries left the list: every app link names its entry's new position (newPosition[old],
    // -1 for a removed entry, whose links go).
    void RenumberAppLinks(const std::vector<int64_t>& newPosition);
    // Every entry's record index follows its record (keptRecords[i] of entry i) to where it now is.
    void RelocateRecordIndexes(const std::vector<const CMbdbFileInfo*>& keptRecords);

    // The file index; reached through FindEntry and IndexEntry.
    FileIndexTable m_fileIndex;
    // Keys ("domain/a/b/") of the folder entries among the first m_folderKeysUpTo entries.
    std::unordered_set<wxString> m_folderKeys;
    size_t m_folderKeysUpTo = 0;
    // Made on first use after each change; see SortedEntries.
    EntryOrder m_order;
};
