#pragma once
// The backups the program knows in one run: every backup folder below the backup root, and the
// single folders the user opens. The main window owns the one list and lends it a progress display
// before each reload or load.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class BackgroundLoad;
struct LoadedFolder;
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
    // The folders are read on a worker thread while m_progressDialog is kept up to date; its
    // Cancel skips the backup being read.
    void ReloadBackups();
    // Loads one folder the same way; the new record's position, or -1 when it is not a loadable
    // backup or the user cancelled. showNotice false keeps back what the loader says of a backup
    // it did load (its last run did not finish), for a caller that has told the user already.
    // With failure, why the folder did not load goes there instead of a message box.
    int32_t LoadBackupFolder(const wxString& folder, bool showNotice = true, wxString* failure = nullptr);
    // Loads one folder as LoadBackupFolder does but hands its record to the caller, not kept in
    // the list; null when it did not load.
    std::unique_ptr<CBackupDeviceInfo> ReadBackupFolder(const wxString& folder, bool showNotice = true,
                                                        wxString* failure = nullptr);
    // Adds a record ReadBackupFolder handed over to the list; its position, or -1 for none.
    int32_t Keep(std::unique_ptr<CBackupDeviceInfo> record);

    // Starts reading the backup folders below the root on a worker thread at once, for the next
    // ReloadBackups of any list to take (start-up: while the window is being built). A reload that
    // finds other folders reads them afresh.
    static void PreloadBackups();
    // Stops a preload nobody took (at the end of the run).
    static void DropPreload();
    // Removes record from the list, with its files when deleteFiles; always true.
    bool DeleteBackup(CBackupDeviceInfo* record, bool deleteFiles);
    // From the progress display's event handling while a reload or load runs: every folder not
    // taken yet is stopped and left out (the window is closing). Nothing when none runs.
    void CancelLoading();

    std::vector<std::unique_ptr<CBackupDeviceInfo>> m_backups;
    // The folders whose loading the user cancelled in the last ReloadBackups (or since, through
    // LoadBackupFolder): left out of m_backups, the next reload reads them again.
    std::vector<wxString> m_skippedFolders;

private:
    // Shows what loading one folder said and keeps its record; its position, or -1.
    int32_t Accept(LoadedFolder& result, bool showNotice = true, wxString* failure = nullptr);
    // The same, handing the record over; null when it did not load.
    std::unique_ptr<CBackupDeviceInfo> Take(LoadedFolder& result, bool showNotice, wxString* failure);
    // The load in progress, for CancelLoading.
    struct Running {
        Running(CBackupInfo& list, BackgroundLoad& load) : m_list(list), m_previous(list.m_running) {
            list.m_running = &load;
        }
        ~Running() { m_list.m_running = m_previous; }
        CBackupInfo& m_list;
        BackgroundLoad* m_previous;
    };
    BackgroundLoad* m_running = nullptr;

public:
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
