#pragma once
// The program's main window: the behaviour over the form GUIFrame.

#include "backup/BackupInfo.h"
#include "forms/GUIFrame.h"

#include <wx/arrstr.h>
#include <wx/event.h>

class CBackupDeviceInfo;
class CiPhoneDetectThread;
class CiTunesXml;
class wxProgressDialog;

// Rebuilds the backups tree; posted with any id.
wxDECLARE_EVENT(RefreshBackupsEvent, wxCommandEvent);

// Window ids of the frame's own events.
constexpr int BackupJobEventId = 6016;
constexpr int FirstBookmarkId = 6019;
constexpr int LastBookmarkId = 6039;

class MorvathFrame : public GUIFrame {
public:
    explicit MorvathFrame(wxWindow* parent);
    ~MorvathFrame() override;

    // Switches the focus switch: while it is on, focusing a tree brings its side forward.
    virtual void EnableFocusSwitch(bool enable);
    // Panels that know the frame only as a window turn the focus switch off and on through this.
    void EnableVisibleFocus(bool enable) override { EnableFocusSwitch(enable); }

    // After showing (and again after the Options dialog): bookmarks, panes, device detection
    // and the first fill of the backups tree.
    void InitAfterShow();

    // Empties the backups tree, reloads every backup and lists them; selects the first.
    void RefreshBackupTree();

    // Closing: views closed, window, pane and option settings saved.
    void SaveFrameSettings();

    // Loads the bookmarks from the configuration into the View menu.
    void LoadBookmarks();

    virtual void GoToBookmark(wxCommandEvent& event);
    virtual void OnJobProgress(wxThreadEvent& event);

    wxProgressDialog* m_progressDialog = nullptr;
    CiPhoneDetectThread* m_detectThread = nullptr;
    CiTunesXml* m_iTunesXml = nullptr;
    CBackupInfo m_backupInfo;
    CBackupDeviceInfo* m_currentBackup = nullptr;
    wxTreeItemId m_backupsRoot;
    wxTreeItemId m_devicesRoot;
    wxTreeItemId m_addingBackupItem;
    wxTreeItemId m_addingGroupItem;
    wxArrayString m_openedFolders;
    bool m_convertPng = false;
    bool m_stopITunes = false;
    bool m_checkUpdateOnStart = false;
    wxString m_iTunesHelperPath;
    bool m_focusSwitch = false;
    wxArrayString m_bookmarks;
    bool m_backupsLoaded = false;
    bool m_browseDevices = false;

    // How the last construction ended: the saved geometry and pane layout were applied.
    bool m_layoutRestored = false;
    // Pause after saving on close, with the window still shown.
    int m_closeDelayMs = 1500;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnRefresh(wxCommandEvent& event) override;
    void OnUpdateRefresh(wxUpdateUIEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnQuit(wxCommandEvent& event) override;
    void OnResetWindowLayout(wxCommandEvent& event) override;
    void OnConvertPng(wxCommandEvent& event) override;
    void OnUpdateConvertPng(wxUpdateUIEvent& event) override;
    void OnStopITunesAutoLaunch(wxCommandEvent& event) override;
    void OnUpdateStopITunesAutoLaunch(wxUpdateUIEvent& event) override;
    void OnCheckUpdatesOnStartup(wxCommandEvent& event) override;
    void OnUpdateCheckUpdatesOnStartup(wxUpdateUIEvent& event) override;
    void OnBackupTreeSetFocus(wxFocusEvent& event) override;
    void OnDeviceTreeSetFocus(wxFocusEvent& event) override;
    void OnInfoBookPageChanged(wxAuiNotebookEvent& event) override;
    void OnMediaBookPageChanged(wxAuiNotebookEvent& event) override;

    // Device attached (257) or detached (259); the device tree issue fills it in.
    virtual void OnDeviceDetected(wxThreadEvent& event);
    void OnRefreshBackups(wxCommandEvent& event);

private:
    void BuildTreeImages();
    void AddViewPages();
    void ReadOptionFlags();
    bool RestoreLayout();
    void ScanLibraryApps();
    void CloseBackupSide();
    void ShowSide(bool backupSide);
};
