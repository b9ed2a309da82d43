#pragma once
// What the message merge's tests share: a backup of any version holding a given sms.db and
// attachment files, loaded as the program loads it, and queries on a database by Python's
// sqlite3 (a reader nobody here wrote).

#include "backup/BackupRecords.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <memory>
#include <string>
#include <vector>

namespace sms_model_testing {

inline testing_support::BackupLayout LayoutOf(int iosMajor) {
    using testing_support::BackupLayout;
    return iosMajor <= 3 ? BackupLayout::PerFile : iosMajor >= 10 ? BackupLayout::ManifestDb : BackupLayout::Mbdb;
}

// A backup of iosMajor in folder with smsDb as its sms.db and the files given, loaded.
inline std::unique_ptr<CBackupDeviceInfo> SmsBackup(const wxString& folder, int iosMajor, const std::string& smsDb,
                                                    const std::vector<testing_support::FixtureStoredFile>& files = {},
                                                    const std::string& password = "") {
    testing_support::BackupFixtureSpec spec;
    spec.layout = LayoutOf(iosMajor);
    spec.productVersion = std::to_string(iosMajor) + ".1";
    spec.password = password;
    spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", smsDb});
    spec.files.insert(spec.files.end(), files.begin(), files.end());
    std::string reason;
    if (!testing_support::WriteBackupFixture(folder, spec, &reason)) {
        ADD_FAILURE() << "can't write the backup: " << reason;
        return nullptr;
    }
    return testing_support::LoadBackupFolder(folder);
}

// A MediaDomain file at "Library/SMS/…" of that content.
inline testing_support::FixtureStoredFile MediaFile(const std::string& path, const std::string& content) {
    return {"MediaDomain", path, content};
}

// The rows of a query, one line per row and its columns joined by "|" (NULL as "None").
inline std::string Query(const wxString& database, const std::string& sql) {
    std::string out;
    EXPECT_EQ(testing_support::RunPython(
                  "import sqlite3,sys\n"
                  "c=sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                  "for r in c.execute(sys.argv[2]): print('|'.join(str(v) for v in r))",
                  {database.utf8_string(), sql}, &out),
              0)
        << sql;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// How many files lie in folder (not below it).
inline size_t FileCount(const wxString& folder) {
    wxArrayString names;
    wxDir::GetAllFiles(folder, &names, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return names.size();
}

}  // namespace sms_model_testing
