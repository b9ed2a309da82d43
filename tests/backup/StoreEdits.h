#pragma once
// Helpers of the tests that change a backup: loading a folder as the program does, entries by
// key, and a cap on file sizes that makes every write past it fail as on a full disk.

#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace store_edits {

class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

inline std::unique_ptr<CBackupDeviceInfo> Load(const wxString& folder) {
    static NoProgress progress;
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_folder = folder;
    backup->m_progressDialog = &progress;
    EXPECT_TRUE(backup->LoadBackupInfo()) << backup->m_errorText;
    backup->m_progressDialog = nullptr;
    return backup;
}

inline CBackupFileInfo* Find(CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t i = backup.FindEntry(key);
    return i < 0 ? nullptr : backup.m_files[size_t(i)].get();
}

// The entry of key; a missing one fails the test (by an exception gtest reports) instead of a crash.
inline CBackupFileInfo& Get(CBackupDeviceInfo& backup, const wxString& key) {
    CBackupFileInfo* entry = Find(backup, key);
    if (!entry) {
        ADD_FAILURE() << "no entry " << key.utf8_string();
        throw std::runtime_error("missing backup entry");
    }
    return *entry;
}

// Marks key's entries and removes them as the clean dialog does; RemoveMarkedFiles' result.
inline bool RemoveMarked(CBackupDeviceInfo& backup, const wxString& key) {
    NoProgress progress;
    backup.MarkFilesForRemoval(key);
    int32_t folders = 0, files = 0;
    uint64_t bytes = 0;
    return backup.RemoveMarkedFiles(&folders, &files, &bytes, &progress);
}

// Every entry key in list order.
inline std::vector<wxString> Keys(const CBackupDeviceInfo& backup) {
    std::vector<wxString> keys;
    for (const auto& entry : backup.m_files) keys.push_back(entry->FileIndexKey());
    return keys;
}

inline std::set<wxString> KeySet(const CBackupDeviceInfo& backup) {
    const auto keys = Keys(backup);
    return std::set<wxString>(keys.begin(), keys.end());
}

// Every file below folder (relative names), to see that nothing was left behind.
inline std::set<wxString> FilesIn(const wxString& folder) {
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::set<wxString> names;
    for (const wxString& path : found) names.insert(path.Mid(folder.length() + 1));
    return names;
}

// While alive, no file this process writes may grow beyond limit bytes (EFBIG, as a full disk).
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = m_old;
        cap.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

}  // namespace store_edits
