/*
 * Builds the main window in one constructor and connects its events to overridable handlers. Panel
 * makers installed beforehand sit in one process-wide record, which the constructor reads to
 * create the right-hand panels. Menus and tool bar share command ids, so one binding answers both.
 * The dock manager arranges the panes once at the end, and only then are handlers bound, because
 * the binding list reads pointers and an id that the constructor fills. The destructor undoes the
 * bindings and detaches the dock manager while the child windows still exist.
 */
#include "forms/GUIFrame.h"

#include "forms/FormTools.h"

#include "platform/Paths.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>

namespace {

// Keeps the one set of makers in a function-local static, created on the first call. The reference
// lets SetGUIFramePanelMakers overwrite what the GUIFrame constructor reads later; until then
// every maker is null.
GUIFramePanelMakers& Makers() {
    static GUIFramePanelMakers makers;
    return makers;
}

// An image of the program's image folder; a blank one of the given size when the file is
// missing, so that menus and tools keep their places.
wxBitmap FormBitmap(const wxString& fileName, int size) {
    // A loaded image keeps its own dimensions, as `size` applies to the blank only: a 24-pixel
    // file asked for with size 16 comes back 24 pixels wide.
    const wxString path = platform::ImagePath(fileName);
    if (wxFileName::FileExists(path)) {
        // Silences wxWidgets log messages for this block, so a file that exists but can't be
        // decoded reports nothing; IsOk then fails and the blank is used.
        wxLogNull quiet;
        wxBitmap bitmap(path, wxBITMAP_TYPE_ANY);
        if (bitmap.IsOk()) return bitmap;
    }
    wxImage blank(size, size);
    // SetAlpha needs an alpha channel, which a new wxImage lacks. InitAlpha adds an opaque one, so
    // the loop then writes 0 to each pixel, 256 of them for size 16.
    blank.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) blank.SetAlpha(x, y, 0);
    return wxBitmap(blank);
}

// An empty `image` leaves the item without a bitmap, while a name whose file is missing gives a
// transparent 16-pixel one. The menu owns the item once it is appended, so callers may use the
// returned pointer but must not delete it.
wxMenuItem* AppendItem(wxMenu* menu, int id, const wxString& label, const wxString& help,
                       const wxString& image = wxEmptyString, wxItemKind kind = wxITEM_NORMAL) {
    auto* item = new wxMenuItem(menu, id, label, help, kind);
    if (!image.empty()) item->SetBitmap(FormBitmap(image, 16));
    return menu->Append(item);
}

// With wxNullBitmap as the disabled image, the tool bar makes a greyed version of the normal one
// itself.
wxAuiToolBarItem* AddTool(wxAuiToolBar* bar, int id, const wxString& label, const wxString& image,
                          const wxString& shortHelp, const wxString& longHelp) {
    return bar->AddTool(id, label, FormBitmap(image, 32), wxNullBitmap, wxITEM_NORMAL, shortHelp,
                        longHelp, nullptr);
}

// Puts `control` alone in `panel`, filling it.
template <class Control>
Control* FillPanel(wxWindow* panel, Control* control) {
    // `control` must already be a child of `panel`, since the sizer only arranges it. Proportion 1
    // gives it the height and wxEXPAND the width. Returning the concrete type lets the constructor
    // create, place and store a control in one statement.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(control, 1, wxEXPAND, 2);
    forms::FinishPanel(panel, sizer);
    return control;
}

// A docked pane of the left side holding one of the trees.
wxAuiPaneInfo TreePane(const wxString& name, const wxString& caption, int position) {
    // Both trees dock on the left, so `position` sets their order from the top: 0 for Backups, 1
    // for Devices. AUI finds a pane in a saved layout by its name, so renaming one cuts it off
    // from layouts stored earlier.
    return wxAuiPaneInfo()
        .Name(name)
        .Caption(caption)
        .Left()
        .Position(position)
        .CloseButton(false)
        .PinButton(true)
        .Dock()
        .Resizable(true)
        .BestSize(wxSize(200, -1))
        .FloatingSize(wxSize(200, -1));
}

// One right-hand panel from its maker, or a plain panel where the program installed none.
template <class T>
wxWindow* MakePanel(GUIFramePanelMakers::Maker maker, GUIFrame& form, T*& member,
                    wxWindow* parent, wxWindowID id, long style) {
    // Cleared before the maker runs, not after, because the maker itself stores the typed pointer
    // in this same member of `form`. With no maker it stays null and only the returned window can
    // be used.
    member = nullptr;
    // The constructor calls Hide on the result at once, so a maker must not return null. It
    // returns a wxWindow because the form's header only declares the panel classes, and a pointer
    // to an incomplete class can't be converted to its base.
    if (maker) return maker(form, parent, id, wxDefaultPosition, wxDefaultSize, style);
    return new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, style);
}

}  // namespace

// Copies the whole set, so a maker left null here also replaces one installed earlier. A frame
// that already exists keeps the panels it has.
void SetGUIFramePanelMakers(const GUIFramePanelMakers& makers) { Makers() = makers; }

// The order of steps matters: the manager needs its window before panes are added, a parent must
// exist before its children, and BindHandlers needs its event sources. While this constructor
// runs, a virtual handler resolves to GUIFrame's own version, which just skips the event.
GUIFrame::GUIFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style, name) {
    SetSizeHints(wxSize(800, 600), wxDefaultSize);
    m_mgr.SetManagedWindow(this);
    m_mgr.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_ALLOW_ACTIVE_PANE);

    m_menubar = new wxMenuBar(0);

    // Most of these ids return on the tool bar below, so a menu item and its tool send the same
    // command. The text after a tab in a label is its keyboard shortcut. Duplicate uses the stock
    // id wxID_COPY, so a wxID_COPY menu command reaching the frame goes to OnDuplicate.
    m_menuFile = new wxMenu();
    AppendItem(m_menuFile, ID_REFRESH, "&Refresh\tCTRL+R", "Refresh selected backup/device.",
               "arrow_refresh.png");
    AppendItem(m_menuFile, wxID_OPEN, "&Open\tCTRL+O",
               "Open a backup that not in iTunes default backup folder.", "ToolbarA_02.png");
    m_menuFile->AppendSeparator();
    AppendItem(m_menuFile, wxID_COPY, "&Duplicate", "Make a copy of selected backup.",
               "ToolbarA_05.png");
    AppendItem(m_menuFile, ID_CLEAN, "&Clean", "Remove useless files from selected backup.",
               "clear16.png");
    AppendItem(m_menuFile, wxID_DELETE, "&Delete", "Remove selected backup.", "DeleteHS.png");
    AppendItem(m_menuFile, ID_RESTORE, "Res&tore\tCTRL+T", "Restore selected backup to device",
               "restore.png");
    AppendItem(m_menuFile, ID_BACKUP, "&Backup", "Backup selected device.");
    m_menuFile->AppendSeparator();
    AppendItem(m_menuFile, ID_EJECT, "Eject", "Eject selected device.", "eject.png");
    m_menuFile->AppendSeparator();
    AppendItem(m_menuFile, wxID_EXIT, "&Quit\tAlt+F4", "Quit the application");
    m_menubar->Append(m_menuFile, "&File");

    m_menuView = new wxMenu();
    AppendItem(m_menuView, ID_RESET_LAYOUT, "Reset Window Layout",
               "Reset Window Layout to default. Need restart the program to make effect.");
    m_menuView->AppendSeparator();
    AppendItem(m_menuView, ID_ADD_BOOKMARK, "Add Bookmark\tCTRL+B",
               "Add a bookmark at current position.", "bookmark.png");
    AppendItem(m_menuView, ID_DELETE_BOOKMARKS, "Delete Bookmark(s)", "Delete useless bookmark(s).");
    // Nothing here fills this submenu; it starts empty, and the View menu owns it once it is
    // appended.
    m_menuBookmarks = new wxMenu();
    m_menuView->Append(wxID_ANY, "Bookmarks", m_menuBookmarks);
    m_menuView->AppendSeparator();
    AppendItem(m_menuView, ID_OPTIONS, "Options", "Change program options.", "settings.png");
    m_menubar->Append(m_menuView, "&View");

    m_menuSettings = new wxMenu();
    // The two empty strings are there to reach the `kind` argument, as only a checkable item
    // accepts Check. The mark is a starting value that the update handler bound to this id can
    // change.
    AppendItem(m_menuSettings, ID_CONVERT_PNG, "Convert PNG file automatically", wxEmptyString,
               wxEmptyString, wxITEM_CHECK)
        ->Check(true);
    m_menuSettings->AppendSeparator();
    AppendItem(m_menuSettings, ID_STOP_ITUNES, "Stop iTunes Auto-Launch", wxEmptyString,
               wxEmptyString, wxITEM_CHECK)
        ->Check(true);
    m_menubar->Append(m_menuSettings, "&Settings");

    m_menuHelp = new wxMenu();
    AppendItem(m_menuHelp, wxID_HELP, "Online Help\tF1", "Visit Online Help.");
    AppendItem(m_menuHelp, ID_ABOUT, "&About", "Show info about this application",
               "ToolbarA_08.png");
    m_menuHelp->AppendSeparator();
    AppendItem(m_menuHelp, ID_CHECK_UPDATES, "Check for updates", "Check for updates...",
               "update.png");
    AppendItem(m_menuHelp, ID_CHECK_UPDATES_ON_STARTUP, "Check for updates on startup",
               "Check update automatically when Tolvane startup.", wxEmptyString, wxITEM_CHECK)
        ->Check(true);
    // The toolkit picks the id, which is kept for the binding list. If the member still held
    // wxID_ANY when the handlers are bound, OnSetUpdaterProxy would match every menu command that
    // reaches the frame.
    m_proxyItemId = AppendItem(m_menuHelp, wxID_ANY, "Set Updater Proxy",
                               "If you connect to the Internet via a proxy server, please set it here.")
                        ->GetId();
    m_menubar->Append(m_menuHelp, "&Help");
    SetMenuBar(m_menubar);

    m_toolbarMain = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE);
    m_toolbarMain->SetToolSeparation(10);
    m_toolOpen = AddTool(m_toolbarMain, wxID_OPEN, "Open Backup", "openfolder32.png",
                         "Open a backup", "Open a backup that not in iTunes default backup folder.");
    m_toolRefresh = AddTool(m_toolbarMain, ID_REFRESH, "Refresh", "arrow_refresh32.png",
                            "Refresh selected backup/device.", "Refresh selected backup/device.");
    m_toolbarMain->AddSeparator();
    m_toolDuplicate = AddTool(m_toolbarMain, wxID_COPY, "Duplicate", "ToolbarA_0532.png",
                              "Duplicate backup.", "Make a copy of selected backup.");
    m_toolClean = AddTool(m_toolbarMain, ID_CLEAN, "Clean", "clear32.png", "Clean Backup",
                          "Remove useless files from backup.");
    m_toolDelete = AddTool(m_toolbarMain, wxID_DELETE, "Delete", "DeleteHS32.png", "Delete Backup",
                           "Remove selected backup.");
    m_toolRestore = AddTool(m_toolbarMain, ID_RESTORE, "Restore", "restore32.png",
                            "Restore Backup", "Restore selected backup to device.");
    m_toolbarMain->AddSeparator();
    m_toolEject = AddTool(m_toolbarMain, ID_EJECT, "Eject", "eject32.png", "Eject Device",
                          "Eject selected device.");
    m_toolbarMain->AddSeparator();
    m_toolOptions = AddTool(m_toolbarMain, ID_OPTIONS, "Options", "settings32.png", "View Options",
                            "Change view options.");
    m_toolUpdate = AddTool(m_toolbarMain, ID_CHECK_UPDATES, "Update", "update32.png",
                           "Check for updates...", "Check for updates...");
    m_toolbarMain->AddSeparator();
    m_toolBookmark = AddTool(m_toolbarMain, ID_ADD_BOOKMARK, "Bookmark", "bookmark32.png",
                             "Add Bookmark", "Add a bookmark at current position.");
    // Realize measures the tools, so it must follow the last one added and come before the bar
    // becomes a pane.
    m_toolbarMain->Realize();
    // Layer 10 lies outside the tree panes' default layer 0, so the bar spans the full width of
    // the frame above them.
    m_mgr.AddPane(m_toolbarMain, wxAuiPaneInfo()
                                     .Name("toolbarMain")
                                     .Caption("Main Toolbar")
                                     .Top()
                                     .Layer(10)
                                     .CaptionVisible(false)
                                     .CloseButton(false)
                                     .Movable(false)
                                     .Resizable(false)
                                     .Floatable(false)
                                     .LeftDockable(false)
                                     .RightDockable(false));

    m_statusBar = CreateStatusBar(2, wxSTB_SIZEGRIP, wxID_ANY, "status_line");

    m_panelBackups = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    // AddPane only registers the pane. Nothing is arranged until Update near the end, so the tree
    // can be created afterwards.
    m_mgr.AddPane(m_panelBackups, TreePane("m_panelBackups", "Backups", 0));
    // The root is hidden, so its children look like top-level entries, and wxTR_LINES_AT_ROOT
    // gives those entries their expand buttons. Code that fills a tree must still add the one root
    // first.
    const long treeStyle =
        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT;
    m_backupTree = FillPanel(m_panelBackups,
                             new wxTreeCtrl(m_panelBackups, ID_BACKUP_TREE, wxDefaultPosition,
                                            wxDefaultSize, treeStyle));

    m_panelDevices = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_mgr.AddPane(m_panelDevices, TreePane("m_panelDevices", "Devices", 1));
    m_deviceTree = FillPanel(m_panelDevices,
                             new wxTreeCtrl(m_panelDevices, ID_DEVICE_TREE, wxDefaultPosition,
                                            wxDefaultSize, treeStyle));

    // The centre pane gets the space the docked panes leave. It holds the backup side and the
    // device side in one sizer; a sizer skips hidden windows, so the side that is shown alone
    // fills the pane.
    m_panelMain = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_mgr.AddPane(m_panelMain, wxAuiPaneInfo()
                                   .Name("m_panelMain")
                                   .Center()
                                   .Row(1)
                                   .CaptionVisible(false)
                                   .CloseButton(false)
                                   .PaneBorder(true)
                                   .Movable(false)
                                   .Dock()
                                   .Resizable(true)
                                   .Floatable(false)
                                   .TopDockable(false)
                                   .BottomDockable(false)
                                   .LeftDockable(false)
                                   .RightDockable(false));
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_panelBackupSide = new wxPanel(m_panelMain, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL | wxTRANSPARENT_WINDOW);
    auto* backupSideSizer = new wxBoxSizer(wxVERTICAL);
    m_panelBackupSummary = new wxPanel(m_panelBackupSide, wxID_ANY, wxDefaultPosition,
                                       wxDefaultSize, wxTAB_TRAVERSAL | wxTRANSPARENT_WINDOW);
    // Both summary pages carry ID_SUMMARY_HTML, so a lookup by id can't tell them apart; use the
    // member pointers. Their link events are bound on each control and both go to OnSummaryLink.
    m_backupSummaryHtml =
        FillPanel(m_panelBackupSummary,
                  new wxHtmlWindow(m_panelBackupSummary, ID_SUMMARY_HTML, wxDefaultPosition,
                                   wxSize(-1, 100), wxHW_SCROLLBAR_AUTO));
    backupSideSizer->Add(m_panelBackupSummary, 1, wxALL | wxEXPAND, 2);

    const long bookStyle = wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE |
                           wxAUI_NB_SCROLL_BUTTONS | wxTAB_TRAVERSAL;
    // A maker is handed a form still under construction. When the next three run, the menus, bars,
    // trees and backup summary exist, but m_panelDeviceSide and the members for its contents are
    // still null.
    const GUIFramePanelMakers& makers = Makers();
    m_sysBrowserWindow = MakePanel(makers.sysBrowser, *this, m_sysBrowser, m_panelBackupSide,
                                   wxID_ANY, wxTAB_TRAVERSAL);
    // Hidden browsers take no room, so the summary has the whole side at first. After showing or
    // hiding one, the side needs a new Layout to share out the height.
    m_sysBrowserWindow->Hide();
    backupSideSizer->Add(m_sysBrowserWindow, 1, wxALL | wxEXPAND, 2);
    m_infoBrowserWindow = MakePanel(makers.infoBrowser, *this, m_infoBrowser, m_panelBackupSide,
                                    wxID_ANY, bookStyle);
    m_infoBrowserWindow->Hide();
    backupSideSizer->Add(m_infoBrowserWindow, 1, wxALL | wxEXPAND, 2);
    m_mediaBrowserWindow = MakePanel(makers.mediaBrowser, *this, m_mediaBrowser,
                                     m_panelBackupSide, wxID_ANY, bookStyle);
    m_mediaBrowserWindow->Hide();
    backupSideSizer->Add(m_mediaBrowserWindow, 1, wxALL | wxEXPAND, 2);
    forms::FinishPanel(m_panelBackupSide, backupSideSizer);
    mainSizer->Add(m_panelBackupSide, 1, wxALL | wxEXPAND, 0);

    m_panelDeviceSide = new wxPanel(m_panelMain, ID_DEVICE_SIDE, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL);
    // The frame opens on the backup side. Switching means hiding one side, showing the other and
    // laying out m_panelMain again.
    m_panelDeviceSide->Hide();
    auto* deviceSideSizer = new wxBoxSizer(wxVERTICAL);
    m_panelDeviceSummary = new wxPanel(m_panelDeviceSide, ID_DEVICE_SUMMARY, wxDefaultPosition,
                                       wxDefaultSize, wxTAB_TRAVERSAL);
    m_deviceSummaryHtml =
        FillPanel(m_panelDeviceSummary,
                  new wxHtmlWindow(m_panelDeviceSummary, ID_SUMMARY_HTML, wxDefaultPosition,
                                   wxSize(-1, 100), wxHW_SCROLLBAR_AUTO));
    deviceSideSizer->Add(m_panelDeviceSummary, 1, wxALL | wxEXPAND, 2);

    m_fileExplorerWindow = MakePanel(makers.fileExplorer, *this, m_fileExplorer, m_panelDeviceSide,
                                     ID_FILE_EXPLORER, wxTAB_TRAVERSAL);
    m_appListWindow = MakePanel(makers.appList, *this, m_appList, m_panelDeviceSide, ID_APP_LIST,
                                wxTAB_TRAVERSAL);
    m_toolListWindow = MakePanel(makers.toolList, *this, m_toolList, m_panelDeviceSide,
                                 ID_TOOL_LIST, wxTAB_TRAVERSAL);
    m_crashReporterWindow = MakePanel(makers.crashReporter, *this, m_crashReporter,
                                      m_panelDeviceSide, ID_CRASH_REPORTER, wxTAB_TRAVERSAL);
    m_systemLogWindow = MakePanel(makers.systemLog, *this, m_systemLog, m_panelDeviceSide,
                                  ID_SYSTEM_LOG, wxTAB_TRAVERSAL);
    // Goes through the window pointers, not the typed members, because those are null where no
    // maker was installed.
    for (wxWindow* panel : {m_fileExplorerWindow, m_appListWindow, m_toolListWindow,
                            m_crashReporterWindow, m_systemLogWindow}) {
        panel->Hide();
        deviceSideSizer->Add(panel, 1, wxALL | wxEXPAND, 5);
    }
    forms::FinishPanel(m_panelDeviceSide, deviceSideSizer);
    mainSizer->Add(m_panelDeviceSide, 1, wxALL | wxEXPAND, 0);

    forms::FinishPanel(m_panelMain, mainSizer);

    // Applies all the panes added above in one pass; until this call the manager has positioned
    // nothing.
    m_mgr.Update();
    Centre(wxBOTH);

    BindHandlers();
}

GUIFrame::~GUIFrame() {
    // This body runs before wxFrame destroys the child windows, so the trees, pages and panels the
    // bindings refer to are still alive.
    m_bindings.UnbindAll();
    // The manager is hooked into the frame's events and has to let go before the frame itself is
    // destroyed.
    m_mgr.UnInit();
}

// The frame's own events and the commands of the menus and tools, by id; then the controls'
// events, on the control for any id.
#define GUIFRAME_BINDINGS(X)                                                                      \
    X(this, wxEVT_CLOSE_WINDOW, OnClose, wxID_ANY)                                                \
    X(this, wxEVT_MENU, OnRefresh, ID_REFRESH)                                                    \
    X(this, wxEVT_UPDATE_UI, OnUpdateRefresh, ID_REFRESH)                                         \
    X(this, wxEVT_MENU, OnOpen, wxID_OPEN)                                                        \
    X(this, wxEVT_UPDATE_UI, OnUpdateOpen, wxID_OPEN)                                             \
    X(this, wxEVT_MENU, OnDuplicate, wxID_COPY)                                                   \
    X(this, wxEVT_UPDATE_UI, OnUpdateDuplicate, wxID_COPY)                                        \
    X(this, wxEVT_MENU, OnClean, ID_CLEAN)                                                        \
    X(this, wxEVT_UPDATE_UI, OnUpdateClean, ID_CLEAN)                                             \
    X(this, wxEVT_MENU, OnDelete, wxID_DELETE)                                                    \
    X(this, wxEVT_UPDATE_UI, OnUpdateDelete, wxID_DELETE)                                         \
    X(this, wxEVT_MENU, OnRestore, ID_RESTORE)                                                    \
    X(this, wxEVT_UPDATE_UI, OnUpdateRestore, ID_RESTORE)                                         \
    X(this, wxEVT_MENU, OnBackup, ID_BACKUP)                                                      \
    X(this, wxEVT_UPDATE_UI, OnUpdateBackup, ID_BACKUP)                                           \
    X(this, wxEVT_MENU, OnEject, ID_EJECT)                                                        \
    X(this, wxEVT_UPDATE_UI, OnUpdateEject, ID_EJECT)                                             \
    X(this, wxEVT_MENU, OnQuit, wxID_EXIT)                                                        \
    X(this, wxEVT_MENU, OnResetWindowLayout, ID_RESET_LAYOUT)                                     \
    X(this, wxEVT_MENU, OnAddBookmark, ID_ADD_BOOKMARK)                                           \
    X(this, wxEVT_UPDATE_UI, OnUpdateAddBookmark, ID_ADD_BOOKMARK)                                \
    X(this, wxEVT_MENU, OnDeleteBookmarks, ID_DELETE_BOOKMARKS)                                   \
    X(this, wxEVT_MENU, OnOptions, ID_OPTIONS)                                                    \
    X(this, wxEVT_MENU, OnConvertPng, ID_CONVERT_PNG)                                             \
    X(this, wxEVT_UPDATE_UI, OnUpdateConvertPng, ID_CONVERT_PNG)                                  \
    X(this, wxEVT_MENU, OnStopITunesAutoLaunch, ID_STOP_ITUNES)                                   \
    X(this, wxEVT_UPDATE_UI, OnUpdateStopITunesAutoLaunch, ID_STOP_ITUNES)                        \
    X(this, wxEVT_MENU, OnOnlineHelp, wxID_HELP)                                                  \
    X(this, wxEVT_MENU, OnAbout, ID_ABOUT)                                                        \
    X(this, wxEVT_MENU, OnCheckForUpdates, ID_CHECK_UPDATES)                                      \
    X(this, wxEVT_MENU, OnCheckUpdatesOnStartup, ID_CHECK_UPDATES_ON_STARTUP)                     \
    X(this, wxEVT_UPDATE_UI, OnUpdateCheckUpdatesOnStartup, ID_CHECK_UPDATES_ON_STARTUP)          \
    X(this, wxEVT_MENU, OnSetUpdaterProxy, m_proxyItemId)                                         \
    X(m_backupTree, wxEVT_SET_FOCUS, OnBackupTreeSetFocus, wxID_ANY)                              \
    X(m_backupTree, wxEVT_TREE_ITEM_MENU, OnBackupTreeItemMenu, wxID_ANY)                         \
    X(m_backupTree, wxEVT_TREE_SEL_CHANGED, OnBackupTreeSelChanged, wxID_ANY)                     \
    X(m_deviceTree, wxEVT_SET_FOCUS, OnDeviceTreeSetFocus, wxID_ANY)                              \
    X(m_deviceTree, wxEVT_TREE_ITEM_MENU, OnDeviceTreeItemMenu, wxID_ANY)                         \
    X(m_deviceTree, wxEVT_TREE_SEL_CHANGED, OnDeviceTreeSelChanged, wxID_ANY)                     \
    X(m_backupSummaryHtml, wxEVT_HTML_LINK_CLICKED, OnSummaryLink, wxID_ANY)                      \
    X(m_infoBrowserWindow, wxEVT_AUINOTEBOOK_PAGE_CHANGED, OnInfoBookPageChanged, wxID_ANY)       \
    X(m_mediaBrowserWindow, wxEVT_AUINOTEBOOK_PAGE_CHANGED, OnMediaBookPageChanged, wxID_ANY)     \
    X(m_deviceSummaryHtml, wxEVT_HTML_LINK_CLICKED, OnSummaryLink, wxID_ANY)

// Turns the list above into one Bind call per entry. The first OnRefresh entry becomes
// m_bindings.Bind(this, wxEVT_MENU, &GUIFrame::OnRefresh, this, 1000, 1000). The two ids are the
// ends of a range: the same id twice matches that command alone, and wxID_ANY matches whatever id
// arrives. Tools send wxEVT_MENU too, so they need no entries of their own.
void GUIFrame::BindHandlers() {
// A call through a pointer to a virtual method runs the override, so a derived class changes
// behaviour without binding anything. If it bound the same handler again, an event that the
// handler skips would run it twice.
#define GUIFRAME_BIND(source, type, handler, id) \
    m_bindings.Bind(source, type, &GUIFrame::handler, this, id, id);
    // Focus events don't travel up to a parent, so those entries must name the tree itself as
    // source. The notebook entries use the window pointers, which are set even when the typed
    // member is null.
    GUIFRAME_BINDINGS(GUIFRAME_BIND)
#undef GUIFRAME_BIND
}
