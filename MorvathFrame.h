#pragma once
// The program's main window: the behaviour over the form GUIFrame.

#include "backup/BackupInfo.h"
#include "device/panels/DevicePanelHost.h"
#include "forms/GUIFrame.h"
#include "platform/UserInterface.h"

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/progdlg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

class CBackupDeviceInfo;
class CDevFileNode;
class CMyBakTreeData;
class CMyDevTreeData;
class CiDevice;
class DeviceAppInfo;
struct DeviceEntry;
namespace ui {
class ProgressReporter;
}
class CBackupRestoreThread;
class CiPhoneDetectThread;
class CiTunesXml;
class wxDialog;
class wxProgressDialog;

// Rebuilds the backups tree; posted with any id.
wxDECLARE_EVENT(RefreshBackupsEvent, wxCommandEvent);

// Window ids of the frame's own events.
constexpr int BackupJobEventId = 6016;
// The dialog of loading backups: it can stop the backup being read, and it opens only when the
// loading lasts long enough to be seen.
constexpr ui::ProgressOption BackupLoadingProgressOptions = ui::ProgressOption::Cancel;
constexpr int BackupLoadingProgressDelayMs = 150;
constexpr int FirstBookmarkId = 6019;
constexpr int LastBookmarkId = 6039;

class MorvathFrame : public GUIFrame, public DevicePanelHost {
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

    // Reads the bookmarks from the configuration and rebuilds the Bookmarks menu and tools;
    // false without a store or when a key is missing (the menu and tools are then left alone).
    bool LoadBookmarks();
    // Writes all 20 bookmark keys; false at the first failed write.
    bool SaveBookmarks();
    // Removes the first bookmark of that name.
    bool RemoveBookmark(const wxString& name);
    // Drops every backup bookmark whose folder isGone says is gone; saves and rebuilds the menu
    // and tools when any went.
    void ForgetBackupBookmarks(const std::function<bool(const wxString& folder)>& isGone);
    // Below a device node, the first app node of that type (10 or 20) and bundle identifier.
    wxTreeItemId FindDeviceAppItem(wxTreeItemId parent, int nodeType, const wxString& bundleId);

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

    // Gives the tool bar's pane the window's width; true when that changed it.
    bool FitToolBarPane();
    // The tool bar's own size, whatever the window's width made its pane.
    wxSize ToolBarSize();
    // Widens the Backups pane to the labels of its tree where they are cut, up to a quarter of
    // the window; never narrows it.
    void FitBackupsPane();
    bool m_backupsPaneFitPending = false;
    // Keeps the side panes within a quarter of the window's width (a layout saved from a wider
    // window, a window made smaller); true when that narrowed them.
    bool LimitSidePanes();
    // The pane layout as saved: the tool bar's pane at its own width, not the window's.
    wxString PaneLayoutText();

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

    // Help menu: About, the update check and its proxy.
    void OnAbout(wxCommandEvent& event) override;
    void OnCheckForUpdates(wxCommandEvent& event) override;
    void OnSetUpdaterProxy(wxCommandEvent& event) override;

    // Device attached (257) or detached (259): builds or removes the device's nodes.
    virtual void OnDeviceDetected(wxThreadEvent& event);
    void OnDeviceTreeSelChanged(wxTreeEvent& event) override;
    void OnRefreshBackups(wxCommandEvent& event);
    void OnFrameSize(wxSizeEvent& event);

private:
    void BuildTreeImages();
    void AddViewPages();
    void ReadOptionFlags();
    bool RestoreLayout();
    void ScanLibraryApps();
    void CloseBackupSide();
    void ShowSide(bool backupSide);
    // Says in the status bar which backups the user skipped while they loaded.
    void ShowSkippedBackups();
    bool m_skippedShown = false;

    // ---- Backups tree, backup commands, summary page (MorvathFrameBackupTree.cpp, MorvathFrameBackupCommands.cpp,
    // MorvathFrameBackupSummary.cpp, MorvathFrameCommands.cpp) ----
public:
    // Loads the backup in folder and adds its node (or refills node); false when it didn't load.
    // showNotice false: the loader's notice of an unfinished last run is not shown (the caller
    // said so in its own words).
    bool LoadBackupIntoTree(const wxString& folder, wxTreeItemId node, bool showNotice = true,
                            wxString* failure = nullptr);
    // The two halves of LoadBackupIntoTree, for a caller that asks between them: the record read
    // (null when it didn't load), then kept and shown.
    std::unique_ptr<CBackupDeviceInfo> ReadBackup(const wxString& folder, bool showNotice, wxString* failure);
    void ShowReadBackup(std::unique_ptr<CBackupDeviceInfo> record, wxTreeItemId node);
    // Loads a backup node's folder again into the same node and shows its page.
    bool ReloadBackupNode(wxTreeItemId node, bool showNotice = true, wxString* failure = nullptr);
    void AddPathNodes(wxTreeItemId parent, const wxString& path, CBackupDeviceInfo* backup,
                      int32_t nodeType);
    void AddBackupPathNodes(const wxString& path, CBackupDeviceInfo* backup);
    void AddSystemDomainNodes(wxTreeItemId group, CBackupDeviceInfo* backup);
    void AddUserAppNodes(wxTreeItemId group, CBackupDeviceInfo* backup);
    void AddAppGroupNodes(wxTreeItemId group, CBackupDeviceInfo* backup);
    void AddAppPlaceholderNodes(wxTreeItemId group, CBackupDeviceInfo* backup);
    void AddAppPluginNodes(wxTreeItemId group, CBackupDeviceInfo* backup);
    wxTreeItemId FindBackupItem(const wxString& folder);
    wxTreeItemId FindBackupPathItem(wxTreeItemId node, const wxString& path);
    // Builds the children of a node whose children are still to be made; nothing otherwise.
    void EnsureBackupChildren(wxTreeItemId item);
    void DeleteBackupTreeChild(const wxString& path);
    void SelectBackupNode(CBackupDeviceInfo* backup, const wxString& path, int32_t nodeType);
    void SelectBackupTreeItem(wxTreeItemId item);
    void ShowSysBrowser(CBackupDeviceInfo* backup, const wxString& path, int32_t nodeType);
    wxTreeItemId GetNextDeviceItem();
    void ShowInfoBrowser(CBackupDeviceInfo* backup);
    void ShowMediaBrowser(CBackupDeviceInfo* backup);
    // Copies the backup's index and stored files into target; false after telling the user why.
    bool CopyBackupFolder(CBackupDeviceInfo* backup, const wxString& target, const wxString& title,
                          const wxString& message);
    // The restore workflow: settles the backup and the target device (an empty text asks for
    // them), then restores; true when the restore job started. It tells the user why it didn't.
    bool RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                         wxString& deviceVersion, int selectedOnly);
    // Shows the right-hand page of a backups-tree node.
    void BuildBackupSummary(wxTreeItemId item);
    void OpenInfoPage(wxTreeItemId backupNode, const wxString& title);
    void OpenMediaPage(wxTreeItemId backupNode, const wxString& title);

    // ---- Device tree and device summary (MorvathFrameDeviceTree.cpp, MorvathFrameDeviceSummary.cpp) ----
    // The device panels' requests (DevicePanelHost).
    void RefreshFileSharingApps() override;
    bool SelectDeviceAppNode(const wxString& bundleId) override;
    bool SelectDeviceToolNode(uint64_t index) override;
    CDevFileNode* FindDeviceAppGroupNode(const wxString& udid, const wxString& bundleId, bool fileSharing) override;
    CDevFileNode* ImportAppDataFromDevice(const wxString& sourceUdid, const wxString& appId, const wxString& appName,
                                          const wxString& appVersion, bool fileSharing) override;
    std::vector<CBackupDeviceInfo*> LoadedBackups() override;
    void HoldDevice(DeviceEntry* entry) override;
    void ReleaseDevice(DeviceEntry* entry) override;
    bool DeviceGone(DeviceEntry* entry) const override;
    // The index of a 16-pixel image of an app's icon in the device tree's image list (2, the
    // generic app image, when there is none); newly seen apps join the app cache.
    int32_t GetAppImageId(CiDevice* device, const unsigned char* iconData, size_t iconSize,
                          const wxString& bundleId, const wxString& version, const DeviceAppInfo* app);
    // Shows the right-hand panel of the node selected in the device tree.
    void BuildDeviceSummary();
    // Writes a device node's summary page (its details and the backups it can be restored
    // from) without switching panels; askDevice false takes the encryption state the page of
    // the same device had.
    void FillDeviceSummaryPage(const CMyDevTreeData& data, bool askDevice = true);
    // The backup list changed: a selected device's page is written again, so that its restore
    // links name the backups there are now.
    void BackupListChanged();
    // The device node of a UDID, and the first child of a node with a node type.
    wxTreeItemId FindDeviceItem(const wxString& udid);
    wxTreeItemId FindDeviceChildByType(wxTreeItemId parent, int32_t nodeType);
    // The Backup command: asks for the folder, checks it and starts the backup job; true when
    // the job started.
    bool BackupDevice(const wxString& udid);

    // ---- Backup and restore jobs (MorvathFrameBackupJobs.cpp, MorvathFrameRestoreWorkflow.cpp) ----
    // Opens the job's progress dialog and starts the backup of udid into folder/udid.
    bool DoBackup(const wxString& udid, const wxString& folder);
    // Shows one of the jobs' dialogs (options, HTML messages) modally; tests replace it.
    virtual int ShowJobDialog(wxDialog& dialog);
    // The job's progress dialog, opened before its thread starts and closed at its end value.
    void OpenJobProgress(const wxString& title, const wxString& message);
    void CloseJobProgress();
    // Opens the progress dialog and creates the job's thread for the caller to fill and run;
    // null, with the dialog closed again, when the thread can't be created.
    CBackupRestoreThread* CreateJob(const wxString& title, const wxString& message);
    // Set while the job's progress dialog is open: only then does the job's progress reach it.
    std::atomic<bool> m_jobRunning{false};
    // The temporary backup folder of the running restore (removed at its end), empty when none.
    wxString m_restoreTempFolder;
    // The device of the summary page last written, and its backup encryption then.
    wxString m_summaryDevice;
    bool m_summaryEncrypted = false;
    // The folder of the running backup, and whether it held no backup before (a failed first
    // backup offers to remove what it left).
    wxString m_backupJobFolder;
    bool m_backupJobIsFirst = false;
    // After a backup failed: says what it left in its folder, and offers to remove a first one.
    // While the window closes nobody is asked: a first one's leftovers go (nothing in them can be
    // restored), an incremental one stays marked unfinished.
    void ReportUnfinishedBackup(bool closing = false);
    // The window was closed while a job ran: the job was told to stop, and the window goes once
    // the job's end has come.
    bool m_closeAfterJob = false;
    // Loads in progress (their progress display handles events), and whether the window was
    // closed meanwhile: the loads stop, and the window goes once they have returned.
    int m_loading = 0;
    bool m_closeAfterLoad = false;
    // GTK drops the close box of a disabled window, and a load's display disables the frame:
    // the hook hears the close box all the same (MorvathFrame.cpp).
    unsigned long m_closeBoxHook = 0;
    class LoadingScope {
    public:
        explicit LoadingScope(MorvathFrame& frame);
        ~LoadingScope();
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        MorvathFrame& m_frame;
    };
    // Removes the temporary backup folder of the last restore, if any.
    void RemoveRestoreTempFolder();

    // The maker's online help page (Help > Online Help).
    wxString m_onlineHelpUrl = "https://www.ostrelsoft.com/tolvane/help.html";

protected:
    void OnOpen(wxCommandEvent& event) override;
    void OnDuplicate(wxCommandEvent& event) override;
    void OnUpdateDuplicate(wxUpdateUIEvent& event) override;
    void OnClean(wxCommandEvent& event) override;
    void OnUpdateClean(wxUpdateUIEvent& event) override;
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override;
    void OnUpdateBackup(wxUpdateUIEvent& event) override;
    void OnUpdateEject(wxUpdateUIEvent& event) override;
    void OnBackup(wxCommandEvent& event) override;
    void OnEject(wxCommandEvent& event) override;
    void OnDeviceTreeItemMenu(wxTreeEvent& event) override;
    // Pops the device tree's menu up; tests replace it.
    virtual void PopupDeviceTreeMenu(wxMenu* menu, const wxPoint& position);
    void OnUpdateAddBookmark(wxUpdateUIEvent& event) override;
    void OnAddBookmark(wxCommandEvent& event) override;
    void OnDeleteBookmarks(wxCommandEvent& event) override;
    void OnOptions(wxCommandEvent& event) override;
    void OnOnlineHelp(wxCommandEvent& event) override;
    void OnBackupTreeItemMenu(wxTreeEvent& event) override;
    void OnBackupTreeSelChanged(wxTreeEvent& event) override;
    // The tip of a backups-tree node: a backup node's folder.
    void OnBackupTreeToolTip(wxTreeEvent& event);
    // A node about to open gets its children now: levels are built as they are opened.
    void OnBackupTreeExpanding(wxTreeEvent& event);
    void OnSummaryLink(wxHtmlLinkEvent& event) override;

    // The menu the context menu would pop up for a node (null for none); the caller owns it.
    wxMenu* MakeBackupTreeMenu(wxTreeItemId item);
    // Pops the menu up; tests replace it.
    virtual void PopupBackupTreeMenu(wxMenu* menu, const wxPoint& position);

private:
    void FillBackupNode(wxTreeItemId node, CBackupDeviceInfo* backup);
    // A filled node for backup, the first or the last below the backups root.
    wxTreeItemId AddBackupNode(CBackupDeviceInfo* backup, bool atTop);
    void SortAndLabelAppGroup(wxTreeItemId group, CBackupDeviceInfo* backup, int32_t nodeType);
    void AddDomainFolders(wxTreeItemId group, CBackupDeviceInfo* backup, int32_t nodeType,
                          bool (*matches)(const wxString& domain));
    // Appends a folder node whose own children are made when it opens (when it has any).
    wxTreeItemId AppendFolderNode(wxTreeItemId parent, const wxString& label, CBackupDeviceInfo* backup,
                                  int32_t nodeType, const wxString& domainPath, bool hasChildren);
    CMyBakTreeData* BackupTreeData(wxTreeItemId item) const;
    CMyBakTreeData* SelectedBackupData() const;
    // The first child of parent whose item data matches; an invalid id when none does.
    wxTreeItemId FindBackupChild(wxTreeItemId parent,
                                 const std::function<bool(const CMyBakTreeData&)>& matches) const;
    // The group node of nodeType below a backup node, and selecting it where there is one.
    wxTreeItemId FindGroupItem(wxTreeItemId backupNode, int32_t nodeType) const;
    void SelectGroupItem(wxTreeItemId backupNode, int32_t nodeType);
    bool BackupTreeHasFocus() const;
    wxTreeItemId FindBackupNodeOf(const CBackupDeviceInfo* backup);
    // Closes every view of the backup side and forgets the current backup, before a record goes.
    void ReleaseBackupViews();
    // Shows page (the summary or one of the three browsers) alone on the backup side; with
    // bringSideForward the backup side takes the device side's place first.
    void ShowBackupPage(wxWindow* page, bool bringSideForward);
    // Puts the status bar's page field back to its text at start (the version) before another
    // page is shown: the page sets its own text as it fills, and one without a text must not
    // keep the previous page's.
    void ClearPageStatus();
    // The page shown again (another side, the device gone) writes its own text there, after
    // ClearPageStatus: it would otherwise keep the text of the page shown before.
    void ShowPageStatus();
    // What a bookmark of the shown tree's selected node records after its name (kind, place,
    // group, location …); empty when that node holds no position.
    wxString BookmarkPosition();
    // While the tree's context menu is up, the menu holds the focus in the tree's place.
    bool m_backupTreeMenuShown = false;

    // Device tree (MorvathFrameDeviceTree.cpp).
    void AttachDevice(DeviceEntry* entry);
    void DetachDevice(DeviceEntry* entry);
    void AddAppNodes(wxTreeItemId device, CMyDevTreeData& deviceData, wxTreeItemId userApps,
                     wxTreeItemId* fileSharing, wxTreeItemId fileSharingParent, ui::ProgressReporter* progress);
    CMyDevTreeData* DeviceTreeData(wxTreeItemId item) const;
    // The device node of a node (itself, its parent or its grandparent).
    wxTreeItemId DeviceNodeOf(wxTreeItemId item) const;
    void OnDeviceSummaryLink(const wxString& href);
    // Entries whose attach is under way (its dialogs run nested event loops) and those whose
    // detach arrived meanwhile: they are detached when the attach is done.
    std::set<DeviceEntry*> m_attachingEntries;
    std::set<DeviceEntry*> m_detachedWhileAttaching;
    // Entries an import holds (DevicePanelHost::HoldDevice): detached like the above, when the
    // last hold goes.
    std::multiset<DeviceEntry*> m_heldEntries;
};

