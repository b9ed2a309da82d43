#pragma once
// The main window's form: menus, main tool bar, status bar, the AUI panes with both trees, the
// two summary pages and the right-hand panels. Layout, ids and bindings only; MorvathFrame
// supplies the behaviour by overriding the handlers.

#include "controls/DockManager.h"
#include "forms/FormBindings.h"

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>

class CSysBrowser;
class CInfoBrowser;
class CMediaBrowser;
class CFileExplorer;
class CAppList;
class CToolList;
class CCrashReporter;
class CSystemLog;
class GUIFrame;

// The right-hand panels are classes of the libraries above the forms. The program installs one
// maker for each before it builds the frame; a maker builds its panel with the form's
// arguments, stores it in the form's member and returns it as a window. Without a maker the form
// puts a plain panel in its place and leaves the member null.
struct GUIFramePanelMakers {
    using Maker = wxWindow* (*)(GUIFrame& form, wxWindow* parent, wxWindowID id,
                                const wxPoint& pos, const wxSize& size, long style);
    Maker sysBrowser = nullptr;
    Maker infoBrowser = nullptr;
    Maker mediaBrowser = nullptr;
    Maker fileExplorer = nullptr;
    Maker appList = nullptr;
    Maker toolList = nullptr;
    Maker crashReporter = nullptr;
    Maker systemLog = nullptr;
};

// Installs the makers that every later GUIFrame uses.
void SetGUIFramePanelMakers(const GUIFramePanelMakers& makers);

class GUIFrame : public wxFrame {
public:
    // Menu, tool and control ids of the main window.
    enum {
        ID_REFRESH = 1000,
        ID_CLEAN = 1001,
        ID_RESTORE = 1002,
        ID_BACKUP = 1003,
        ID_EJECT = 1004,
        ID_RESET_LAYOUT = 1005,
        ID_ADD_BOOKMARK = 1006,
        ID_DELETE_BOOKMARKS = 1007,
        ID_OPTIONS = 1008,
        ID_CONVERT_PNG = 1009,
        ID_STOP_ITUNES = 1010,
        ID_ABOUT = 1012,
        ID_CHECK_UPDATES = 1013,
        ID_CHECK_UPDATES_ON_STARTUP = 1014,
        ID_BACKUP_TREE = 1015,
        ID_DEVICE_TREE = 1016,
        ID_SUMMARY_HTML = 1017,
        ID_DEVICE_SIDE = 1018,
        ID_DEVICE_SUMMARY = 1019,
        ID_FILE_EXPLORER = 1020,
        ID_APP_LIST = 1021,
        ID_TOOL_LIST = 1022,
        ID_CRASH_REPORTER = 1023,
        ID_SYSTEM_LOG = 1024,
    };

    GUIFrame(wxWindow* parent, wxWindowID id = wxID_ANY,
             const wxString& title = "Tolvane for iPad iPhone",
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 600),
             long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL,
             const wxString& name = "TolvaneMainFrame");
    ~GUIFrame() override;

    wxMenuBar* m_menubar = nullptr;
    wxMenu* m_menuFile = nullptr;
    wxMenu* m_menuView = nullptr;
    wxMenu* m_menuBookmarks = nullptr;
    wxMenu* m_menuSettings = nullptr;
    wxMenu* m_menuHelp = nullptr;
    wxAuiToolBar* m_toolbarMain = nullptr;
    wxAuiToolBarItem* m_toolOpen = nullptr;
    wxAuiToolBarItem* m_toolRefresh = nullptr;
    wxAuiToolBarItem* m_toolDuplicate = nullptr;
    wxAuiToolBarItem* m_toolClean = nullptr;
    wxAuiToolBarItem* m_toolDelete = nullptr;
    wxAuiToolBarItem* m_toolRestore = nullptr;
    wxAuiToolBarItem* m_toolEject = nullptr;
    wxAuiToolBarItem* m_toolOptions = nullptr;
    wxAuiToolBarItem* m_toolUpdate = nullptr;
    wxAuiToolBarItem* m_toolBookmark = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    wxPanel* m_panelBackups = nullptr;
    wxTreeCtrl* m_backupTree = nullptr;
    wxPanel* m_panelDevices = nullptr;
    wxTreeCtrl* m_deviceTree = nullptr;
    wxPanel* m_panelMain = nullptr;
    wxPanel* m_panelBackupSide = nullptr;
    wxPanel* m_panelBackupSummary = nullptr;
    wxHtmlWindow* m_backupSummaryHtml = nullptr;
    CSysBrowser* m_sysBrowser = nullptr;
    CInfoBrowser* m_infoBrowser = nullptr;
    CMediaBrowser* m_mediaBrowser = nullptr;
    wxPanel* m_panelDeviceSide = nullptr;
    wxPanel* m_panelDeviceSummary = nullptr;
    wxHtmlWindow* m_deviceSummaryHtml = nullptr;
    CFileExplorer* m_fileExplorer = nullptr;
    CAppList* m_appList = nullptr;
    CToolList* m_toolList = nullptr;
    CCrashReporter* m_crashReporter = nullptr;
    CSystemLog* m_systemLog = nullptr;
    CDockManager m_mgr;

    // The id the toolkit gave "Set Updater Proxy".
    wxWindowID m_proxyItemId = wxID_ANY;

    // The right-hand panels as windows, in the order the form made them (null for none).
    wxWindow* m_sysBrowserWindow = nullptr;
    wxWindow* m_infoBrowserWindow = nullptr;
    wxWindow* m_mediaBrowserWindow = nullptr;
    wxWindow* m_fileExplorerWindow = nullptr;
    wxWindow* m_appListWindow = nullptr;
    wxWindow* m_toolListWindow = nullptr;
    wxWindow* m_crashReporterWindow = nullptr;
    wxWindow* m_systemLogWindow = nullptr;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnRefresh(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRefresh(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDuplicate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDuplicate(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnClean(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateClean(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnBackup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateBackup(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnEject(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateEject(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnResetWindowLayout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddBookmark(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateAddBookmark(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDeleteBookmarks(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOptions(wxCommandEvent& event) { event.Skip(); }
    virtual void OnConvertPng(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateConvertPng(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnStopITunesAutoLaunch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateStopITunesAutoLaunch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnOnlineHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckForUpdates(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckUpdatesOnStartup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateCheckUpdatesOnStartup(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSetUpdaterProxy(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBackupTreeSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnBackupTreeItemMenu(wxTreeEvent& event) { event.Skip(); }
    virtual void OnBackupTreeSelChanged(wxTreeEvent& event) { event.Skip(); }
    virtual void OnDeviceTreeSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnDeviceTreeItemMenu(wxTreeEvent& event) { event.Skip(); }
    virtual void OnDeviceTreeSelChanged(wxTreeEvent& event) { event.Skip(); }
    virtual void OnSummaryLink(wxHtmlLinkEvent& event) { event.Skip(); }
    virtual void OnInfoBookPageChanged(wxAuiNotebookEvent& event) { event.Skip(); }
    virtual void OnMediaBookPageChanged(wxAuiNotebookEvent& event) { event.Skip(); }

    // Every binding the constructor made, released by the destructor in the same order.
    FormBindings m_bindings;

private:
    void BindHandlers();
};
