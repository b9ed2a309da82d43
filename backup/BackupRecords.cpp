#include "backup/BackupRecords.h"

#include <cstdlib>
#include <cstring>

CBackupFileInfo::CBackupFileInfo() : m_greylist(wxS("false")) {}
CBackupFileInfo::~CBackupFileInfo() = default;

CBackupFileIndex::CBackupFileIndex(const wxString& name, uint64_t fileIndex)
    : m_name(name), m_fileIndex(fileIndex) {}
CBackupFileIndex::~CBackupFileIndex() = default;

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
      m_manifestEntryXml(other.m_manifestEntryXml),
      m_selected(other.m_selected),
      m_fromIpa(other.m_fromIpa),
      m_appSize(other.m_appSize),
      m_icon(other.m_icon) {  // wxImage copies share their data
    m_files.reserve(other.m_files.size());
    for (const auto& link : other.m_files) m_files.push_back(std::make_unique<CBackupFileIndex>(*link));
}

CBackupAppInfo& CBackupAppInfo::operator=(const CBackupAppInfo& other) {
    if (this != &other) *this = CBackupAppInfo(other);
    return *this;
}

CBackupAppInfo* CloneBackupAppInfo(const CBackupAppInfo& app) { return new CBackupAppInfo(app); }

CBackupDeviceInfo::CBackupDeviceInfo() = default;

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
      m_errorText(other.m_errorText),
      m_fileIndex(other.m_fileIndex) {
    m_apps.reserve(other.m_apps.size());
    for (const auto& app : other.m_apps) {
        m_apps.emplace_back(CloneBackupAppInfo(*app));
    }
    // The map points at the copy's own apps, under the same keys as the original's.
    std::unordered_map<const CBackupAppInfo*, size_t> positions;
    for (size_t i = 0; i < other.m_apps.size(); ++i) positions[other.m_apps[i].get()] = i;
    for (const auto& [key, app] : other.m_appsByBundleId) {
        auto found = positions.find(app);
        if (found != positions.end()) m_appsByBundleId[key] = m_apps[found->second].get();
    }
    m_files.reserve(other.m_files.size());
    for (const auto& entry : other.m_files) m_files.push_back(std::make_unique<CBackupFileInfo>(*entry));
    if (other.m_keybagData && other.m_keybagSize) {
        m_keybagData = static_cast<unsigned char*>(std::malloc(other.m_keybagSize));
        if (m_keybagData) {
            std::memcpy(m_keybagData, other.m_keybagData, other.m_keybagSize);
            m_keybagSize = other.m_keybagSize;
        }
    }
}

CBackupDeviceInfo* CBackupDeviceInfo::Clone() const { return new CBackupDeviceInfo(*this); }
