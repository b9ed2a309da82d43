#pragma once
// Backups for the cleaner's tests: stored files and folders as a device lists them, sms.db and
// Photos.sqlite of a chosen generation, written as iTunes writes them and loaded as the program
// loads them; and the entries' flags read back as key sets.

#include "backup/BackupRecords.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace clean_testing {

using testing_support::BackupFixtureSpec;
using testing_support::FixtureStoredFile;

class CleanBackup {
public:
    explicit CleanBackup(const std::string& version = "9.3.5") { m_spec.productVersion = version; }

    // A stored file; its parent folders are listed before it when they are not yet.
    CleanBackup& File(const std::string& domain, const std::string& path, const std::string& content = "data",
                      bool missing = false) {
        Parents(domain, path);
        FixtureStoredFile file{domain, path, content};
        file.missing = missing;
        m_spec.files.push_back(file);
        return *this;
    }
    CleanBackup& Folder(const std::string& domain, const std::string& path) {
        Parents(domain, path + "/");
        return *this;
    }
    CleanBackup& SmsDb(const std::string& bytes) { return File("HomeDomain", "Library/SMS/sms.db", bytes); }
    // Photos.sqlite of the version's generation with these assets (where the version keeps it).
    CleanBackup& Photos(const std::vector<testing_support::PhotoAsset>& assets) {
        const int major = std::stoi(m_spec.productVersion);
        return File(major <= 4 ? "MediaDomain" : "CameraRollDomain", "Media/PhotoData/Photos.sqlite",
                    testing_support::SqliteDatabaseBytes(testing_support::PhotosDatabaseSql(major, assets)));
    }

    CBackupDeviceInfo& Load() {
        std::string reason;
        EXPECT_TRUE(testing_support::WriteBackupFixture(Path(), m_spec, &reason)) << reason;
        m_backup = store_edits::Load(Path());
        return *m_backup;
    }
    CBackupDeviceInfo& Backup() { return *m_backup; }
    wxString Path() const { return m_dir / "backup"; }
    BackupFixtureSpec& Spec() { return m_spec; }

private:
    void Parents(const std::string& domain, const std::string& path) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const std::string folder = path.substr(0, slash);
            const bool known = std::any_of(m_spec.files.begin(), m_spec.files.end(), [&](const FixtureStoredFile& f) {
                return f.domain == domain && f.path == folder;
            });
            if (!known) m_spec.files.push_back({domain, folder, "", true});
        }
    }

    testing_support::TempDir m_dir;
    BackupFixtureSpec m_spec;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
};

inline std::set<wxString> ReferencedKeys(const CBackupDeviceInfo& backup) {
    std::set<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->Referenced()) keys.insert(entry->FileIndexKey());
    return keys;
}

inline std::set<wxString> MarkedKeys(const CBackupDeviceInfo& backup) {
    std::set<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->MarkedForRemoval()) keys.insert(entry->FileIndexKey());
    return keys;
}

}  // namespace clean_testing
