/*
 * Tells which domain names and backup paths are known, and turns a domain and path into a 40-digit
 * id. Domains are looked up by whole name, paths by prefix. Two spellings are in use:
 * IsKnownBackupPath expects a slash between domain and path, while BackupFileId joins them with a
 * dash. Ids made here pass IsValidFileId, because DigestToHex writes lower-case digits only.
 */
#include "backup/Domains.h"

#include "backup/Digest.h"

// IsAcceptedDomain looks up the part before the first dash, so entries have none. The size is
// written out and has to grow with the list; one larger than the list would leave null pointers
// for the loop in IsKnownDomain to compare.
const wchar_t* const KnownDomainTable[24] = {
    L"AppDomain",
    L"AppDomainPlaceholder",
    L"AppDomainPlugin",
    L"AppDomainGroup",
    L"BooksDomain",
    L"CameraRollDomain",
    L"DatabaseDomain",
    L"HomeDomain",
    L"KeychainDomain",
    L"ManagedPreferencesDomain",
    L"MediaDomain",
    L"MobileDeviceDomain",
    L"RootDomain",
    L"SystemPreferencesDomain",
    L"TonesDomain",
    L"WirelessDomain",
    L"HealthDomain",
    L"KeyboardDomain",
    L"HomeKitDomain",
    L"InstallDomain",
    L"SysSharedContainerDomain",
    L"SysContainerDomain",
    L"ProtectedDomain",
    L"NetworkDomain",
};

// Entries match as prefixes, so a folder stands for all below it, and sms.db also covers
// sms.db-wal. Order has no effect, since any match gives the same answer. A bare domain such as
// BooksDomain takes in everything in it.
const wchar_t* const KnownBackupPathTable[78] = {
    L"BooksDomain",
    L"CameraRollDomain/Media/DCIM",
    L"CameraRollDomain/Media/PhotoData",
    L"DatabaseDomain/lsd/com.apple.lsdidentifiers.plist",
    L"DatabaseDomain/timezone/localtime",
    L"HomeDomain/Demo.mov",
    L"HomeDomain/Library/com.apple.itunesstored",
    L"HomeDomain/Library/AddressBook",
    L"HomeDomain/Library/Accounts",
    L"HomeDomain/Library/Application Support/Front Row",
    L"HomeDomain/Library/BulletinBoard",
    L"HomeDomain/Library/Caches/com.apple.WebAppCache",
    L"HomeDomain/Library/Caches/com.apple.mobilesafari/Thumbnails",
    L"HomeDomain/Library/Calendar",
    L"HomeDomain/Library/ConfigurationProfiles",
    L"HomeDomain/Library/Cookies",
    L"HomeDomain/Library/DataAccess",
    L"HomeDomain/Library/Keyboard",
    L"HomeDomain/Library/Mail/Accounts.plist",
    L"HomeDomain/Library/Mail/AutoFetchEnabled",
    L"HomeDomain/Library/Mail/Recents",
    L"HomeDomain/Library/Mail/Recents-shm",
    L"HomeDomain/Library/Mail/Recents-wal",
    L"HomeDomain/Library/Maps",
    L"HomeDomain/Library/Messages",
    L"HomeDomain/Library/MobileInstallation/ApplicationAttributes.plist",
    L"HomeDomain/Library/MusicLibrary/AccountCache.sqlitedb",
    L"HomeDomain/Library/Notes",
    L"HomeDomain/Library/Passes",
    L"HomeDomain/Library/Preferences",
    L"HomeDomain/Library/RemoteNotification",
    L"HomeDomain/Library/Safari/Bookmarks.db",
    L"HomeDomain/Library/Safari/History.plist",
    L"HomeDomain/Library/Safari/SuspendState.plist",
    L"HomeDomain/Library/SMS/sms.db",
    L"HomeDomain/Library/SMS/Drafts",
    L"HomeDomain/Library/Springboard",
    L"HomeDomain/Library/TCC",
    L"HomeDomain/Library/YouTube/Bookmarks.plist",
    L"HomeDomain/Library/Voicemail",
    L"HomeDomain/Library/WebClips",
    L"HomeDomain/Library/WebKit/Databases",
    L"HomeDomain/Library/WebKit/Form Values",
    L"HomeDomain/Library/WebKit/GeolocationSites.plist",
    L"KeychainDomain/keychain-backup.plist",
    L"KeychainDomain/keychain-ota-backup.plist",
    L"KeychainDomain/ocspcache.sqlite3",
    L"KeychainDomain/TrustStore.sqlite3",
    L"ManagedPreferencesDomain/mobile",
    L"MediaDomain/Library/SMS/Attachments",
    L"MediaDomain/Library/SMS/Parts",
    L"MediaDomain/Media/Media/DCIM",
    L"MediaDomain/Media/Media/PhotoData",
    L"MediaDomain/Media/iTunes_Control/Device/Trainer",
    L"MediaDomain/Media/Recordings",
    L"MediaDomain/Media/PhotoStreamsData",
    L"MediaDomain/Media/iTunes_Control/iTunes/iTunesPrefs.plist",
    L"MediaDomain/Media/iTunes_Control/iTunes/MobileSync.plist",
    L"MediaDomain/Media/iTunes_Control/iTunes/iPhotoAlbumPrefs",
    L"MediaDomain/Media/iTunes_Control/iTunes/ApertureAlbumPrefs",
    L"MediaDomain/Media/iTunes_Control/iTunes/PSAlbumAlbums",
    L"MediaDomain/Media/iTunes_Control/iTunes/PSElementsAlbums",
    L"MediaDomain/Media/iTunes_Control/iTunes/PhotosFolderPrefs",
    L"MediaDomain/Media/iTunes_Control/iTunes/PhotosFolderAlbums",
    L"MediaDomain/Media/iTunes_Control/iTunes/PhotosFolderName",
    L"MediaDomain/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb",
    L"MediaDomain/Media/Vibrations",
    L"MobileDeviceDomain",
    L"RootDomain/Library/Caches/locationd/clients.plist",
    L"RootDomain/Library/Caches/locationd/consolidated.db",
    L"RootDomain/Library/Caches/locationd/gyroCal.db",
    L"RootDomain/Library/Caches/locationd/significant.plist",
    L"RootDomain/Library/Caches/Backup/properties.plist",
    L"RootDomain/Library/Preferences",
    L"SystemPreferencesDomain/Media/iTunes_Control/iTunes/Ringtones.plist",
    L"TonesDomain/Media/iTunes_Control/iTunes/Ringtones.plist",
    L"WirelessDomain/Library/CallHistory",
    L"WirelessDomain/Library/Preferences",
};

bool IsKnownDomain(const wxString& name) {
    for (const wchar_t* known : KnownDomainTable) {
        if (name == known) return true;
    }
    return false;
}

bool IsAcceptedDomain(const wxString& domain) {
    // AppDomain-com.example.app is cut at the first dash, which leaves AppDomain; the rest isn't
    // examined. A name without a dash is looked up whole, and one that starts with a dash has no
    // domain part.
    const int dash = domain.Find('-');
    if (dash == 0) return false;
    return IsKnownDomain(dash == wxNOT_FOUND ? domain : domain.Left(dash));
}

bool IsKnownBackupPath(const wxString& text) {
    // An app's domain is decided here without the table: AppDomain-com.example.app alone is known,
    // with /Library/Preferences too, with /tmp/x not. The component is compared whole, so
    // Documents2 fails.
    if (text.StartsWith("AppDomain-")) {
        const int slash = text.Find('/');
        if (slash == wxNOT_FOUND) return true;
        const wxString component = text.Mid(slash + 1).BeforeFirst('/');
        return component == "Library" || component == "Documents";
    }
    for (const wchar_t* known : KnownBackupPathTable) {
        // The text has to reach at least the entry's end: HomeDomain/Library alone matches
        // nothing, though many entries lie below it.
        if (text.StartsWith(known)) return true;
    }
    return false;
}

wxString BackupFileId(const wxString& domain, const wxString& relativePath) {
    // Keep the joined text alive: utf8_str() may point into it.
    const wxString joined = domain + "-" + relativePath;
    // The hash runs over UTF-8 bytes, counted by the buffer, not over characters: é counts as two.
    // An empty path still leaves the dash, as in HomeDomain-.
    const wxScopedCharBuffer utf8 = joined.utf8_str();
    unsigned char digest[20];
    Sha1Buffer(utf8.data(), utf8.length(), digest);
    return DigestToHex(digest, sizeof digest);
}

bool IsValidFileId(const wxString& id) {
    // A SHA-1 in hex is 20 bytes at two digits each. Upper-case digits are turned down, so an id
    // has one spelling, and no slash or dot gets through.
    if (id.length() != 40) return false;
    for (wxUniChar c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
