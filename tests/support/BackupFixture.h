#pragma once
// Whole backup folders of each layout, written as iTunes writes them: Status.plist, Info.plist,
// Manifest.plist (binary by default), the index (per-file .mdinfo/.mddata or .mdbackup files,
// Manifest.mbdb with Manifest.mbdx, or Manifest.db with stored files in two-digit folders) and
// the stored files. Tests and the sample-backup command use the same builder.

#include <wx/string.h>

#include "tests/support/EncryptedBackup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

enum class BackupLayout { PerFile, Mbdb, ManifestDb };

struct FixtureApp {
    std::string bundleId;
    std::string displayName;  // empty: no CFBundleDisplayName key
    std::string version = "1.0";
};

struct FixtureStoredFile {
    std::string domain = "HomeDomain";
    std::string path;
    std::string content;    // a link's target for a link
    bool folder = false;
    bool mdbackup = false;  // per-file layout: one .mdbackup instead of .mdinfo with .mddata
    // What real backups hold besides plain files (the indexed layouts):
    bool link = false;                     // a symbolic link to content; no stored data
    std::optional<uint64_t> recordedSize = std::nullopt;  // the index records this stale size
    bool missing = false;                  // listed in the index, but the device left its data out
};

struct BackupFixtureSpec {
    BackupLayout layout = BackupLayout::Mbdb;
    std::string productVersion = "9.3.5";
    std::string productType = "iPhone8,1";
    std::string buildVersion = "13G36";
    std::string deviceName = "Anna's iPhone";
    std::string displayName = "Anna's iPhone";
    std::string serialNumber = "F17QX0Q1GRY5";
    std::string phoneNumber = "+44 7700 900123";
    std::string imei = "353280071234567";
    std::string uniqueIdentifier = "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567";
    std::string lastBackupDate = "2016-09-14T08:30:00Z";
    bool complete = true;          // Status.plist says the backup finished
    bool binaryPlists = true;      // the three plists in binary form, as iTunes writes them
    bool lowerCaseNames = false;   // status.plist, info.plist, manifest.plist
    std::string password;          // not empty: an encrypted backup with this password
    KeybagDamage keybagDamage = KeybagDamage::None;  // encrypted indexed backups
    std::vector<FixtureApp> apps;
    std::vector<FixtureStoredFile> files;
};

// A spec with a handful of files of every kind (sms.db as a real database among them).
BackupFixtureSpec SampleSpec(BackupLayout layout);

// The sample backups that tests/make-sample-backups writes: iOS 3 (per-file), iOS 9 (Manifest.mbdb),
// iOS 9 encrypted with the password "morvath", iOS 12 (Manifest.db) and iOS 5 (Manifest.mbdb),
// each with the sample messages of its sms.db generation (MessagesFixture.h).
struct SampleBackup {
    std::string description;
    BackupFixtureSpec spec;
};
std::vector<SampleBackup> SampleBackups();
// The iOS 3 sample encrypted with the password "morvath" (its password is asked while it loads),
// which tests/make-sample-backups writes beside them.
SampleBackup EncryptedOldSample();
// Its folder's name below the backup root.
extern const char kEncryptedOldSampleFolder[];

// One backup of that layout and product version ("12.4.1") with every information page's sample
// data, as the sample backups carry it; quicker to make than all of SampleBackups().
BackupFixtureSpec SampleViewsSpec(BackupLayout layout, const std::string& productVersion);

// Adds a stored file with the folders above it that spec lacks.
void AddStoredFile(BackupFixtureSpec& spec, const std::string& domain, const std::string& path,
                   const std::string& content);

// Writes the backup into folder (created when missing). Returns false (with reason) on failure.
bool WriteBackupFixture(const wxString& folder, const BackupFixtureSpec& spec, std::string* reason = nullptr);

// The three plists as XML text, for tests that damage or vary them.
std::string StatusPlistXml(const BackupFixtureSpec& spec);
std::string InfoPlistXml(const BackupFixtureSpec& spec);

// Text escaped for a <key> or <string> of an XML plist.
std::string PlistEscape(const std::string& text);

// An XML plist text in binary form (our own converter), or the text when conversion fails.
std::string ToBinaryPlist(const std::string& xml);

// A real SQLite database with a small message history; oldSchema: the iOS 3 tables.
std::string SmsDatabaseBytes(bool oldSchema);

// The stored path of an entry in a fixture backup folder (the data file the index names).
wxString StoredFilePath(const wxString& folder, BackupLayout layout, const std::string& domain,
                        const std::string& path, bool mdbackup = false);

}  // namespace testing_support
