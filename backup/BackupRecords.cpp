/*
 * Holds the records of one loaded backup in memory and copies them deeply. A device record owns
 * its apps and file entries, and each app owns a list of links that carry a file number and a
 * name. IDs are kept as 20 raw bytes where the text parses as plain hex, and rarely needed texts
 * sit in a separately allocated Extras block, so a file entry without them stays small. A data
 * path is either stored whole or rebuilt from a folder and the entry's ID, which ties the ID
 * setters to the path setters: an indexed path can be set only once a hex ID is there.
 */
#include "backup/BackupRecords.h"

#include <cstdlib>
#include <cstring>

CBackupFileInfo::CBackupFileInfo()
    : m_hasMdinfo(false),
      m_metadataLoaded(false),
      m_encrypted(false),
      m_dataHashMatches(false),
      m_dataHashChecked(false),
      m_selected(false),
      m_markedForRemoval(false),
      m_imported(false),
      m_referenced(false) {}

CBackupFileInfo::~CBackupFileInfo() = default;

// Written by hand because m_extras is a unique_ptr and needs its own copy. A new field has to be
// added here and in operator=, or copies silently lose its value.
CBackupFileInfo::CBackupFileInfo(const CBackupFileInfo& other)
    : m_domain(other.m_domain),
      m_path(other.m_path),
      m_folder(other.m_folder),
      m_extras(other.m_extras ? std::make_unique<Extras>(*other.m_extras) : nullptr),
      m_size(other.m_size),
      m_recordIndex(other.m_recordIndex),
      m_modifiedTime(other.m_modifiedTime),
      m_savedModifiedTime(other.m_savedModifiedTime),
      m_statusChangeTime(other.m_statusChangeTime),
      m_birthTime(other.m_birthTime),
      m_filesBelow(other.m_filesBelow),
      m_mode(other.m_mode),
      m_idForm(other.m_idForm),
      m_dataPathForm(other.m_dataPathForm),
      m_hasMdinfo(other.m_hasMdinfo),
      m_metadataLoaded(other.m_metadataLoaded),
      m_encrypted(other.m_encrypted),
      m_dataHashMatches(other.m_dataHashMatches),
      m_dataHashChecked(other.m_dataHashChecked),
      m_selected(other.m_selected),
      m_markedForRemoval(other.m_markedForRemoval),
      m_imported(other.m_imported),
      m_referenced(other.m_referenced) {
    std::memcpy(m_id, other.m_id, sizeof m_id);
}

CBackupFileInfo& CBackupFileInfo::operator=(const CBackupFileInfo& other) {
    // The full copy, with its allocation of Extras, is made before any member changes, so a throw
    // there leaves this entry as it was. After that the pieces are only taken over from the local
    // copy.
    if (this != &other) {
        CBackupFileInfo copy(other);
        m_domain = std::move(copy.m_domain);
        m_path = std::move(copy.m_path);
        m_folder = std::move(copy.m_folder);
        m_extras = std::move(copy.m_extras);
        m_size = copy.m_size;
        m_recordIndex = copy.m_recordIndex;
        m_modifiedTime = copy.m_modifiedTime;
        m_savedModifiedTime = copy.m_savedModifiedTime;
        m_statusChangeTime = copy.m_statusChangeTime;
        m_birthTime = copy.m_birthTime;
        m_filesBelow = copy.m_filesBelow;
        m_mode = copy.m_mode;
        std::memcpy(m_id, copy.m_id, sizeof m_id);
        m_idForm = copy.m_idForm;
        m_dataPathForm = copy.m_dataPathForm;
        m_hasMdinfo = copy.m_hasMdinfo;
        m_metadataLoaded = copy.m_metadataLoaded;
        m_encrypted = copy.m_encrypted;
        m_dataHashMatches = copy.m_dataHashMatches;
        m_dataHashChecked = copy.m_dataHashChecked;
        m_selected = copy.m_selected;
        m_markedForRemoval = copy.m_markedForRemoval;
        m_imported = copy.m_imported;
        m_referenced = copy.m_referenced;
    }
    return *this;
}

// Creates the block on first use. Only setters call this; the getters test m_extras and return a
// default, so reading an entry never allocates. The reference is valid until the entry is assigned
// to or destroyed.
CBackupFileInfo::Extras& CBackupFileInfo::ExtraFields() {
    if (!m_extras) m_extras = std::make_unique<Extras>();
    return *m_extras;
}

wxString CBackupFileInfo::RelativePath() const { return compact::DecodeStored(m_path.View()); }

void CBackupFileInfo::SetRelativePath(const wxString& path) { m_path = compact::SharedText(compact::Utf8Of(path)); }

// A raw path that is already UTF-8 is taken over as it is, without a round trip through wxString.
// Any other one is decoded by the record and encoded again as UTF-8 by the overload above, so
// m_path gets UTF-8 either way.
void CBackupFileInfo::SetRelativePath(const CMbdbFileInfo& record) {
    if (record.RawPathIsUtf8())
        m_path = record.SharedRawPath();
    else
        SetRelativePath(record.RelativePath());
}

wxString CBackupFileInfo::FileId() const {
    // The bytes in m_id mean nothing for the Other form; the text in the extras is the ID then.
    if (m_idForm == compact::IdForm::Other) return m_extras ? m_extras->fileIdText : wxString();
    return compact::IdText(m_id, m_idForm);
}

// Leaves any older fileIdText in the extras, which FileId ignores once the form is Hex; SetFileId
// clears it as well.
void CBackupFileInfo::SetFileIdBytes(const unsigned char bytes[20]) {
    // A data path made from the old ID keeps naming the file it named.
    if (m_dataPathForm == DataPathForm::Flat || m_dataPathForm == DataPathForm::TwoDigitFolder) SetDataPath(DataPath());
    std::memcpy(m_id, bytes, sizeof m_id);
    m_idForm = compact::IdForm::Hex;
}

// Only the plain hex form goes into the bytes. With a path built from folder "/b" and ID A,
// setting ID B makes FileId return B while DataPath still returns "/b/A", now stored as whole
// text.
void CBackupFileInfo::SetFileId(const wxString& fileId) {
    unsigned char bytes[20] = {};
    const compact::IdForm form = compact::ParseId(fileId, bytes);
    if (form == compact::IdForm::Hex) {
        SetFileIdBytes(bytes);
        if (m_extras) m_extras->fileIdText.clear();
        return;
    }
    // Has to run before m_idForm changes and while m_id still holds the old bytes. Afterwards the
    // path form is Whole or None, so DataPath no longer reads m_id and the stale bytes left there
    // do no harm.
    if (m_dataPathForm == DataPathForm::Flat || m_dataPathForm == DataPathForm::TwoDigitFolder) SetDataPath(DataPath());
    // Entries name their stored file without a folder: any other text is kept as it came.
    m_idForm = fileId.empty() ? compact::IdForm::None : compact::IdForm::Other;
    if (m_idForm == compact::IdForm::Other)
        ExtraFields().fileIdText = fileId;
    else if (m_extras)
        m_extras->fileIdText.clear();
}

// Flat and TwoDigitFolder paths are not stored but put together on each call from m_folder, a
// slash and the current m_id. That is why each change of the ID must first turn such a path into
// whole text.
wxString CBackupFileInfo::DataPath() const {
    switch (m_dataPathForm) {
        case DataPathForm::None: return wxString();
        case DataPathForm::Whole: return m_extras ? m_extras->dataPath : wxString();
        case DataPathForm::Flat:
        case DataPathForm::TwoDigitFolder: break;
    }
    const std::string_view folder = m_folder.View();
    wxString path = wxString::FromUTF8(folder.data(), folder.size());
    path += wxS("/");
    if (m_dataPathForm == DataPathForm::TwoDigitFolder)
        path += compact::IdText(m_id, compact::IdForm::TwoDigitFolder);
    else
        path += compact::IdText(m_id, compact::IdForm::Hex);
    return path;
}

void CBackupFileInfo::SetDataPath(const wxString& path) {
    // Drops the folder, which only the built forms use. Callers that pass DataPath() are fine,
    // since it returns its own string, finished before this line runs.
    m_folder = compact::SharedText();
    if (path.empty()) {
        m_dataPathForm = DataPathForm::None;
        if (m_extras) m_extras->dataPath.clear();
        return;
    }
    ExtraFields().dataPath = path;
    m_dataPathForm = DataPathForm::Whole;
}

void CBackupFileInfo::SetIndexedDataPath(const compact::SharedText& folder, bool twoDigitFolder) {
    // Without a hex ID there are no bytes to build a path from, so the call changes nothing and an
    // earlier data path stays. Set the ID first.
    if (m_idForm != compact::IdForm::Hex) return;
    m_folder = folder;
    m_dataPathForm = twoDigitFolder ? DataPathForm::TwoDigitFolder : DataPathForm::Flat;
    if (m_extras) m_extras->dataPath.clear();
}

wxString CBackupFileInfo::Version() const { return m_extras ? m_extras->version : wxString(); }
void CBackupFileInfo::SetVersion(const wxString& version) {
    // An empty text with no extras needs no storing, as the getter returns empty anyway. Once
    // extras exist it must be written, or the old version would remain.
    if (!version.empty() || m_extras) ExtraFields().version = version;
}

wxString CBackupFileInfo::DataHash() const { return m_extras ? m_extras->dataHash : wxString(); }
void CBackupFileInfo::SetDataHash(const wxString& hash) {
    if (!hash.empty() || m_extras) ExtraFields().dataHash = hash;
}

// An entry without extras reads as "false", so the setter can skip exactly that value, where its
// neighbours skip the empty text.
wxString CBackupFileInfo::Greylist() const { return m_extras ? m_extras->greylist : wxString(wxS("false")); }
void CBackupFileInfo::SetGreylist(const wxString& value) {
    if (value != wxS("false") || m_extras) ExtraFields().greylist = value;
}

wxString CBackupFileInfo::ManifestEntryXml() const { return m_extras ? m_extras->manifestEntryXml : wxString(); }
void CBackupFileInfo::SetManifestEntryXml(const wxString& xml) {
    if (!xml.empty() || m_extras) ExtraFields().manifestEntryXml = xml;
}

CBackupFileIndex::CBackupFileIndex(const wxString& name, uint64_t fileIndex) : m_fileIndex(fileIndex) {
    // Hex and empty names need no text of their own. Any other result, including an ID written
    // with a two-digit folder, becomes Other and keeps the whole name, so Name returns it exactly
    // as given.
    m_form = compact::ParseId(name, m_id);
    if (m_form != compact::IdForm::Hex && m_form != compact::IdForm::None) {
        m_form = compact::IdForm::Other;
        m_otherName = std::make_unique<wxString>(name);
    }
}

CBackupFileIndex::CBackupFileIndex(const unsigned char id[20], uint64_t fileIndex)
    : m_fileIndex(fileIndex), m_form(compact::IdForm::Hex) {
    std::memcpy(m_id, id, sizeof m_id);
}

CBackupFileIndex::CBackupFileIndex(const CBackupFileIndex& other)
    : m_fileIndex(other.m_fileIndex),
      m_form(other.m_form),
      m_otherName(other.m_otherName ? std::make_unique<wxString>(*other.m_otherName) : nullptr) {
    std::memcpy(m_id, other.m_id, sizeof m_id);
}

CBackupFileIndex& CBackupFileIndex::operator=(const CBackupFileIndex& other) {
    if (this != &other) {
        m_fileIndex = other.m_fileIndex;
        std::memcpy(m_id, other.m_id, sizeof m_id);
        m_form = other.m_form;
        m_otherName = other.m_otherName ? std::make_unique<wxString>(*other.m_otherName) : nullptr;
    }
    return *this;
}

CBackupFileIndex::~CBackupFileIndex() = default;

wxString CBackupFileIndex::Name() const {
    if (m_form == compact::IdForm::Other) return m_otherName ? *m_otherName : wxString();
    return compact::IdText(m_id, m_form);
}

CBackupAppInfo::CBackupAppInfo() = default;
CBackupAppInfo::~CBackupAppInfo() = default;

CBackupAppInfo::CBackupAppInfo(const CBackupAppInfo& other)
    : m_appKey(other.m_appKey),
      m_bundleName(other.m_bundleName),
      m_displayName(other.m_displayName),
      m_version(other.m_version),
      m_platformName(other.m_platformName),
      m_sdkName(other.m_sdkName),
      m_requiresIPhoneOS(other.m_requiresIPhoneOS),
      m_minimumOSVersion(other.m_minimumOSVersion),
      m_dockingDate(other.m_dockingDate),
      m_bundleId(other.m_bundleId),
      m_applicationType(other.m_applicationType),
      m_appleId(other.m_appleId),
      m_purchaseDate(other.m_purchaseDate),
      m_priceDisplay(other.m_priceDisplay),
      m_releaseDate(other.m_releaseDate),
      m_artistName(other.m_artistName),
      m_iconPath(other.m_iconPath),
      m_ipaPath(other.m_ipaPath),
      m_manifestEntryXml(other.m_manifestEntryXml),
      m_selected(other.m_selected),
      m_fromIpa(other.m_fromIpa),
      m_appSize(other.m_appSize),
      m_iconPng(other.m_iconPng) {
    m_files.reserve(other.m_files.size());
    // Each link is cloned, so the two apps share none. The list must hold no null pointers.
    for (const auto& link : other.m_files) m_files.push_back(std::make_unique<CBackupFileIndex>(*link));
}

CBackupAppInfo& CBackupAppInfo::operator=(const CBackupAppInfo& other) {
    // The temporary is an rvalue, so this picks the move assignment. The class must keep one
    // declared, or this line would call itself without end.
    if (this != &other) *this = CBackupAppInfo(other);
    return *this;
}

// The caller owns the result and must delete it or hand it to a smart pointer.
CBackupAppInfo* CloneBackupAppInfo(const CBackupAppInfo& app) { return new CBackupAppInfo(app); }

CBackupDeviceInfo::CBackupDeviceInfo() = default;

// The buffer comes from malloc in the copy constructor, so it must be released with free, not
// delete; free accepts null.
CBackupDeviceInfo::~CBackupDeviceInfo() { std::free(m_keybagData); }

CBackupDeviceInfo::CBackupDeviceInfo(const CBackupDeviceInfo& other)
    : m_deviceName(other.m_deviceName),
      m_displayName(other.m_displayName),
      m_buildVersion(other.m_buildVersion),
      m_imei(other.m_imei),
      m_phoneNumber(other.m_phoneNumber),
      m_productType(other.m_productType),
      m_productVersion(other.m_productVersion),
      m_serialNumber(other.m_serialNumber),
      m_uniqueIdentifier(other.m_uniqueIdentifier),
      m_lastBackupDate(other.m_lastBackupDate),
      m_snapshotDate(other.m_snapshotDate),
      m_runState(other.m_runState),
      m_encrypted(other.m_encrypted),
      m_progressDialog(other.m_progressDialog),
      m_folder(other.m_folder),
      m_indexed(other.m_indexed),
      m_mbdb(other.m_mbdb),
      m_importSkipAll(other.m_importSkipAll),
      m_importReplaceAll(other.m_importReplaceAll),
      m_keybagParsed(other.m_keybagParsed),
      m_iosMajor(other.m_iosMajor),
      m_iosMinor(other.m_iosMinor),
      m_manifestHead(other.m_manifestHead),
      m_manifestMiddle(other.m_manifestMiddle),
      m_manifestTail(other.m_manifestTail),
      // The copy keeps the unlocked keys, so a copied encrypted backup can still decrypt its files.
      m_decrypter(other.m_decrypter),
      m_passwordDeclined(other.m_passwordDeclined),
      m_errorText(other.m_errorText),
      m_lockReason(other.m_lockReason),
      m_contentsRefused(other.m_contentsRefused),
      m_appsNamedLater(other.m_appsNamedLater),
      m_fileIndex(other.m_fileIndex) {
    // With the space reserved, emplace_back has no need to reallocate, which could throw while the
    // fresh clone is still a raw pointer without an owner.
    m_apps.reserve(other.m_apps.size());
    for (const auto& app : other.m_apps) {
        m_apps.emplace_back(CloneBackupAppInfo(*app));
    }
    // The map points at the copy's own apps, under the same keys as the original's.
    std::unordered_map<const CBackupAppInfo*, size_t> positions;
    // Maps each original app to its position, which is the same in the copy: a key that led to
    // other.m_apps[2] leads to m_apps[2] here. Several keys may share one app.
    for (size_t i = 0; i < other.m_apps.size(); ++i) positions[other.m_apps[i].get()] = i;
    for (const auto& [key, app] : other.m_appsByBundleId) {
        auto found = positions.find(app);
        // A key whose app is not in the original's list is left out, as its pointer would lead
        // into an object the copy doesn't own.
        if (found != positions.end()) m_appsByBundleId[key] = m_apps[found->second].get();
    }
    m_files.reserve(other.m_files.size());
    // The order is kept, so a position in the file list means the same entry in both records.
    for (const auto& entry : other.m_files) m_files.push_back(std::make_unique<CBackupFileInfo>(*entry));
    // Comes last because a constructor that throws doesn't run its own destructor, and a buffer
    // allocated earlier would leak. The size is set only together with filled data; when malloc
    // fails, the copy goes on without the keybag bytes.
    if (other.m_keybagData && other.m_keybagSize) {
        m_keybagData = static_cast<unsigned char*>(std::malloc(other.m_keybagSize));
        if (m_keybagData) {
            std::memcpy(m_keybagData, other.m_keybagData, other.m_keybagSize);
            m_keybagSize = other.m_keybagSize;
        }
    }
}

// Returns a new record owned by the caller, independent of this one in its apps, files and keybag
// buffer.
CBackupDeviceInfo* CBackupDeviceInfo::Clone() const { return new CBackupDeviceInfo(*this); }
