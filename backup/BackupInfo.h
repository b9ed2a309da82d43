#pragma once
// The backups the program knows in one run: every backup folder below the backup root, and the
// single folders the user opens. The main window owns the one list and lends it a progress display
// before each reload or load.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class CBackupDeviceInfo;
namespace ui {
class ProgressReporter;
}

class CBackupInfo {
public:
    CBackupInfo();
    virtual ~CBackupInfo();
    CBackupInfo(const CBackupInfo&) = delete;
    CBackupInfo& operator=(const CBackupInfo&) = delete;

    // Forgets every record and loads every backup folder below the root (not "Morvath_Temp").
    void ReloadBackups();
    // Loads one folder; the new record's position, or -1 when it is not a loadable backup.
    int32_t LoadBackupFolder(const wxString& folder);
    // Removes record from the list, with its files when deleteFiles; always true.
    bool DeleteBackup(CBackupDeviceInfo* record, bool deleteFiles);

    std::vector<std::unique_ptr<CBackupDeviceInfo>> m_backups;
    ui::ProgressReporter* m_progressDialog = nullptr;  // lent by the main window
    wxString m_rootFolder;                              // set by ReloadBackups when it exists
};

// The backup root folder, ending with a separator; empty (after a message) when the platform can't
// name the user's folders.
wxString GetBackupRootFolder();

// Removes the stored files and the known index files of a backup, then its folder; true when the
// folder itself could be removed.
bool DeleteBackupFiles(CBackupDeviceInfo& record);

// Removes folder and everything below it that is not hidden. A symbolic link is removed itself,
// never followed. False when the folder can't be listed or is still there afterwards (hidden names
// inside keep it).
bool RemoveFolderTree(const wxString& folder);

// True when folder lies strictly below root, both taken with every link resolved and compared
// component by component.
bool IsFolderBelow(const wxString& folder, const wxString& root);
