#pragma once
// The apps of one connected device, shown when its "User Applications" node (every user app) or
// "App File Sharing" node (the apps that share files) is selected: icon, name, app and data
// size, version. The sizes come from a worker thread (CSizeThread) one app at a time; the
// imports fill an app's container from a backup or from the same app on another device.

#include "forms/PanelAppList.h"

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/thread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAppList;
class CBackupDeviceInfo;
class CiDevice;
class CiFuse;
class DeviceAppInfo;
class DeviceAppList;
class wxMenu;
class wxThreadEvent;
struct DeviceEntry;
namespace ui {
class ProgressReporter;
}

// Measures the apps of the list's device and posts one AppSizeEvent per app to the list. The
// list owns it and joins it (CAppList::CancelThread), so it never outlives what it reads.
class CSizeThread : public wxThread {
public:
    explicit CSizeThread(CAppList* list);
    ~CSizeThread() override;

    CAppList* m_list;
    wxString m_udid;
    wxArrayString m_appIds;
    CiDevice* m_device = nullptr;  // read on the worker only; the list changes it only while no worker runs
    uint64_t m_generation = 0;     // the fill of the list the sizes are for

protected:
    ExitCode Entry() override;
    void OnExit() override {}
};

// One file of an import, from a backup or from another device.
struct AppImportFile {
    wxString targetAppId;  // the app on the shown device that receives the file
    wxString appName;      // its display name (a device import: the source app's)
    wxString sourceAppId;  // a device import: the app the file is read from
    wxString source;       // the stored file's path in the backup folder, or the source device path
    wxString key;          // a backup import: the entry's "domain/relativePath"
    wxString containerPath;  // where it goes in the target app, with a leading "/"
    uint64_t sizeMB = 0;
};

class CAppList : public PanelAppList {
public:
    CAppList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~CAppList() override;

    // Shows the apps of a device (mode 0 all user apps, 1 the file-sharing apps): the result of
    // LoadApps without reading them again.
    bool ShowApps(CiDevice* device, CiFuse* fuse, DeviceAppList* apps, int mode);
    // Fills the rows (reread: asks the device for its apps first); false when that failed.
    bool LoadApps(bool reread);
    // Stops the size worker and waits for it to end.
    void CancelThread();
    void StartSizeThread(const char* udid);
    // Empties the panel when it shows device (the device is going away).
    void ForgetDevice(CiDevice* device);
    // Writes the selection's count into the main window's status field.
    void ShowSelectionStatus();

    // The copy loops of the imports (into the app containers behind target; a device import
    // reads each file through source). gone tells when a device of the import went meanwhile.
    void CopyFilesToDevice(CiFuse* target, std::vector<AppImportFile>& files, int mode, CBackupDeviceInfo* backup,
                           const std::function<bool()>& gone = {});
    void CopyDeviceFilesToDevice(CiFuse* target, CiFuse* source, std::vector<AppImportFile>& files, uint64_t total,
                                 int mode, const std::function<bool()>& gone = {});

    virtual void OnImportFromDevice(wxCommandEvent& event);
    virtual void OnSizeUpdate(wxThreadEvent& event);
    virtual void OnSelectAll(wxCommandEvent& event);

    CiFuse* m_fuse = nullptr;
    std::unique_ptr<CSizeThread> m_sizeThread;  // under m_sizeLock
    wxCriticalSection m_sizeLock;
    double m_iosVersion = 0;
    uint8_t m_mode = 0;
    CiDevice* m_device = nullptr;
    wxString m_searchText;
    DeviceAppList* m_apps = nullptr;
    // Counts the fills: a size event names the fill it was measured for.
    uint64_t m_generation = 0;

protected:
    void OnRefresh(wxCommandEvent& event) override;
    void OnBrowseAppFiles(wxCommandEvent& event) override;
    void OnUpdateBrowseAppFiles(wxUpdateUIEvent& event) override;
    void OnImportDataFilesDropDown(wxAuiToolBarEvent& event) override;
    void OnImportDataFiles(wxCommandEvent& event) override;
    void OnUpdateImportDataFiles(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemDeselected(wxListEvent& event) override;
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    // Shows a pop-up menu on the panel (tests look at it instead).
    virtual void PopupAppMenu(wxMenu& menu, const wxPoint& position);

    // The app of a row, or null.
    DeviceAppInfo* RowApp(long row) const;
    // The selected rows in display order.
    std::vector<long> SelectedRows() const;
    // Whether the app commands are on for the current selection.
    bool AppCommandsEnabled() const;

private:
    // The shared copy loop: each file to its container path, with the questions and retries.
    void CopyImportFiles(CiFuse* target, CiFuse* source, std::vector<AppImportFile>& files, uint64_t total,
                         int mode, CBackupDeviceInfo* backup, const std::function<bool()>& gone);
    // The entry of the shown device in the connected-device list, or null.
    DeviceEntry* ShownEntry() const;
    bool m_importing = false;
};

// Pure parts of the imports, for the copy loops and the tests.
namespace app_import {

// The container path of a backup file of an app (its relative path with a leading "/"), or
// empty when the path may not be written into a container: an empty, "." or ".." component, or
// in documents-only mode (1) a first component other than "Documents" or nothing below it.
wxString ContainerPathOf(const wxString& relativePath, int mode);

// A bundle identifier lower-cased, without up to two trailing digits, "+" or "-": the stem a
// similar identifier begins with.
wxString SimilarIdStem(const wxString& bundleId);

// Appends the files of domain in the backup (entries with a stored data file) to files; -1 when
// the user cancelled in progress, else how many were added.
int CollectBackupDomainFiles(CBackupDeviceInfo& backup, const wxString& domain, const wxString& targetAppId,
                             const wxString& appName, int mode, std::vector<AppImportFile>& files,
                             ui::ProgressReporter* progress);

}  // namespace app_import
