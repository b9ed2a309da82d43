#include "MorvathFrame.h"

#include "BackupJobs.h"
#include "MorvathApp.h"
#include "backup/BackupRecords.h"
#include "controls/QuitGate.h"
#include "controls/SortListCtrl.h"
#include "device/ConnectedDevices.h"
#include "device/DeviceDetection.h"
#include "device/ExtractAppInfo.h"
#include "device/browsers/CrashReporter.h"
#include "device/browsers/FileExplorer.h"
#include "device/engine/EngineState.h"
#include "device/panels/AppList.h"
#include "device/panels/SystemLog.h"
#include "device/panels/ToolList.h"
#include "editors/SysBrowser.h"
#include "media/MediaBrowser.h"
#include "media/OthersView.h"
#include "media/PhotosView.h"
#include "media/RecordingViews.h"
#include "media/iTunesXml.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"
#include "tools/MessageImport.h"
#include "views/CalendarView.h"
#include "views/CallHistoryView.h"
#include "views/ContactsView.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"
#include "views/NotesView.h"
#include "views/RecentEmailView.h"
#include "views/SafariBookmarksView.h"
#include "views/SafariHistoryView.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <glib-object.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <initializer_list>
#include <type_traits>
#include <utility>

wxDEFINE_EVENT(RefreshBackupsEvent, wxCommandEvent);

namespace {

// The status bar's text while nothing is selected.
wxString WelcomeText() { return _("Welcome to Tolvane for iPad iPhone"); }

// A right-hand panel of the frame, made with the form's arguments and kept in its member.
template <auto Member>
wxWindow* MakeFramePanel(GUIFrame& form, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style) {
    using Panel = std::remove_pointer_t<std::remove_reference_t<decltype(form.*Member)>>;
    auto* panel = new Panel(parent, id, pos, size, style);
    form.*Member = panel;
    return panel;
}

bool TreeHoldsItem(wxTreeCtrl& tree, wxTreeItemId parent, wxTreeItemId item) {
    if (parent == item) return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk(); child = tree.GetNextChild(parent, cookie))
        if (TreeHoldsItem(tree, child, item)) return true;
    return false;
}

// The file browser's way to the backups tree and the restore workflow.
class FrameBrowserHost : public SysBrowserHost {
public:
    explicit FrameBrowserHost(MorvathFrame& frame) : m_frame(frame) {}
    void SelectBackupNode(CBackupDeviceInfo* backup, const wxString& path, int kind) override {
        m_frame.SelectBackupNode(backup, path, kind);
    }
    void SelectBackupTreeItem(wxTreeItemId item) override {
        // A node remembered in the history may have gone since; it is looked for, never touched.
        wxTreeCtrl& tree = *m_frame.m_backupTree;
        if (item.IsOk() && tree.GetRootItem().IsOk() && TreeHoldsItem(tree, tree.GetRootItem(), item))
            m_frame.SelectBackupTreeItem(item);
    }
    wxTreeItemId SelectedBackupTreeItem() override { return m_frame.m_backupTree->GetSelection(); }
    void AddBackupPathNodes(const wxString& path, CBackupDeviceInfo* backup) override {
        m_frame.AddBackupPathNodes(path, backup);
    }
    void DeleteBackupTreeChild(const wxString& path) override { m_frame.DeleteBackupTreeChild(path); }
    bool RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                         wxString& deviceVersion, int kind) override {
        return m_frame.RestoreToDevice(backupFolder, backup, deviceUdid, deviceVersion, kind);
    }

private:
    MorvathFrame& m_frame;
};

wxWindow* InstallPanelMakers(wxWindow* parent) {
    GUIFramePanelMakers makers;
    makers.sysBrowser = &MakeFramePanel<&GUIFrame::m_sysBrowser>;
    makers.infoBrowser = &MakeFramePanel<&GUIFrame::m_infoBrowser>;
    makers.mediaBrowser = &MakeFramePanel<&GUIFrame::m_mediaBrowser>;
    makers.fileExplorer = &MakeFramePanel<&GUIFrame::m_fileExplorer>;
    makers.appList = &MakeFramePanel<&GUIFrame::m_appList>;
    makers.toolList = &MakeFramePanel<&GUIFrame::m_toolList>;
    makers.crashReporter = &MakeFramePanel<&GUIFrame::m_crashReporter>;
    makers.systemLog = &MakeFramePanel<&GUIFrame::m_systemLog>;
    SetGUIFramePanelMakers(makers);
    return parent;
}

ProgramSettings& Config() { return *wxGetApp().m_config; }

int ReadInt(const wxString& key, int fallback = 0) {
    long value = fallback;
    Config().Read(key, &value, fallback);
    return static_cast<int>(value);
}

bool ReadBool(const wxString& key, bool fallback) {
    bool value = fallback;
    Config().Read(key, &value, fallback);
    return value;
}

wxSize PrimaryDisplaySize() {
    if (wxDisplay::GetCount() == 0) return wxGetDisplaySize();
    return wxDisplay(0u).GetGeometry().GetSize();
}

}  // namespace

namespace {

guint DeleteEventSignal() {
    const GType widget = g_type_from_name("GtkWidget");
    return widget ? g_signal_lookup("delete-event", widget) : 0;
}

// Every close box's request passes here before the toolkit's handler, which drops it while the
// window is disabled. A load's display disables the frame: a close asked meanwhile stops the
// load, and the window closes once it has returned.
gboolean HearCloseBox(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* frame = static_cast<MorvathFrame*>(data);
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]) &&
        g_value_get_object(&values[0]) == static_cast<gpointer>(frame->GetHandle()) && frame->m_loading > 0 &&
        !frame->IsEnabled()) {
        frame->m_closeAfterLoad = true;
        frame->m_backupInfo.CancelLoading();
    }
    return TRUE;  // the hook stays
}

}  // namespace

MorvathFrame::MorvathFrame(wxWindow* parent) : GUIFrame(InstallPanelMakers(parent)) {
    if (const guint signal = DeleteEventSignal())
        m_closeBoxHook = g_signal_add_emission_hook(signal, 0, &HearCloseBox, this, nullptr);
    SetStatusText(WelcomeText(), 0);
    SetStatusText(ProgramVersion, 1);

    Bind(wxEVT_THREAD, &MorvathFrame::OnDeviceDetected, this, DeviceChangeEventId);
    Bind(wxEVT_MENU, &MorvathFrame::GoToBookmark, this, FirstBookmarkId, LastBookmarkId);
    Bind(RefreshBackupsEvent, &MorvathFrame::OnRefreshBackups, this);
    Bind(wxEVT_THREAD, &MorvathFrame::OnJobProgress, this, BackupJobEventId);
    SetJobFrame(this);
    m_backupTree->Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &MorvathFrame::OnBackupTreeToolTip, this);
    m_backupTree->Bind(wxEVT_TREE_ITEM_EXPANDING, &MorvathFrame::OnBackupTreeExpanding, this);
    Bind(wxEVT_SIZE, &MorvathFrame::OnFrameSize, this);

    BuildTreeImages();

    m_iTunesXml = new CiTunesXml;
    m_iTunesXml->FindMusicFolder();

    wxGetApp().m_backupList = &m_backupInfo;
    m_backupsRoot = m_backupTree->AddRoot(_("Backups"));
    m_devicesRoot = m_deviceTree->AddRoot(_("Devices"));

    AddViewPages();
    m_sysBrowser->SetHost(std::make_unique<FrameBrowserHost>(*this));
    // The views reach the restore workflow through the application object (DetachFrame drops it).
    wxGetApp().m_restoreToDevice = [this](wxString& folder, CBackupDeviceInfo* backup, wxString& udid,
                                          wxString& version, int mode) {
        return RestoreToDevice(folder, backup, udid, version, mode);
    };
    // After the note's click has finished: the reload releases the page that holds the link.
    wxGetApp().m_reloadBackup = [this](CBackupDeviceInfo* backup) {
        CallAfter([this, backup] {
            const wxTreeItemId node = FindBackupNodeOf(backup);
            if (node.IsOk()) ReloadBackupNode(node);
        });
    };
    m_fileExplorer->m_convertPngOption = [this] { return m_convertPng; };
    SetMessageImporter(ImportMessagesFromOtherBackup);
    ReadOptionFlags();

    // "Reset Window Layout" or a smaller display skip only the geometry and panes; the rest of
    // the construction runs all the same.
    m_layoutRestored = RestoreLayout();

    ScanLibraryApps();
    m_focusSwitch = true;
}

MorvathFrame::~MorvathFrame() {
    if (m_closeBoxHook) g_signal_remove_emission_hook(DeleteEventSignal(), m_closeBoxHook);
    Unbind(wxEVT_THREAD, &MorvathFrame::OnDeviceDetected, this, DeviceChangeEventId);
    Unbind(wxEVT_MENU, &MorvathFrame::GoToBookmark, this, FirstBookmarkId, LastBookmarkId);
    Unbind(RefreshBackupsEvent, &MorvathFrame::OnRefreshBackups, this);
    Unbind(wxEVT_THREAD, &MorvathFrame::OnJobProgress, this, BackupJobEventId);
    SetJobFrame(nullptr);
    m_backupTree->Unbind(wxEVT_TREE_ITEM_GETTOOLTIP, &MorvathFrame::OnBackupTreeToolTip, this);
    m_backupTree->Unbind(wxEVT_TREE_ITEM_EXPANDING, &MorvathFrame::OnBackupTreeExpanding, this);
    Unbind(wxEVT_SIZE, &MorvathFrame::OnFrameSize, this);
    wxGetApp().DetachFrame(this);
    if (wxGetApp().m_backupList == &m_backupInfo) wxGetApp().m_backupList = nullptr;
    CloseJobProgress();
    // The detection thread is ended here rather than left to the toolkit's teardown, which
    // frees what a running thread still uses; it must never touch this window afterwards.
    // A question the device thread waits on would need this window's thread: it is answered No.
    ui::RefuseQuestionsFromThreads(true);
    // The device panels let go of the sessions before the detection side frees them.
    if (m_appList) m_appList->CancelThread();
    if (m_systemLog) m_systemLog->StopLog();
    StopDetectThread(&m_detectThread, 2000);
    ui::RefuseQuestionsFromThreads(false);
    delete m_iTunesXml;
    m_iTunesXml = nullptr;
}

void MorvathFrame::BuildTreeImages() {
    // A missing image gets a blank in its place, so the node builders' indexes stay the same.
    const auto imageList = [](std::initializer_list<std::pair<const char*, ListImageMask>> files) {
        auto* list = new wxImageList(16, 16, true, static_cast<int>(files.size()));
        for (const auto& [name, mask] : files) AddListImage(list, name, mask);
        return list;
    };
    const ListImageMask black = ListImageMask::Black;
    const ListImageMask magenta = ListImageMask::Magenta;
    m_backupTree->AssignImageList(imageList({{"lock16.png", black},
                                             {"VSFolder_open.bmp", magenta},
                                             {"app16.png", black},
                                             {"backup_lock16.png", black},
                                             {"database.bmp", magenta},
                                             {"Camera.bmp", magenta},
                                             {"contacts16.png", black}}));
    m_deviceTree->AssignImageList(imageList({{"lock16.png", black},
                                             {"VSFolder_open.bmp", magenta},
                                             {"app16.png", black},
                                             {"device16.png", black},
                                             {"tools16.png", black},
                                             {"log16.png", black},
                                             {"crash16.png", black},
                                             {"filesystem16.png", black}}));
}

void MorvathFrame::AddViewPages() {
    CInfoBrowser* info = m_infoBrowser;
    info->AddPage(new CContactsView(info), _("Contacts"), true);
    info->AddPage(new CMessageView(info), _("Messages"), false);
    info->AddPage(new CCallHistoryView(info), _("Call History"), false);
    info->AddPage(new CCalendarView(info), _("Calendar"), false);
    info->AddPage(new CNotesView(info), _("Notes"), false);
    info->AddPage(new CRecentEmailView(info), _("Recent Email"), false);
    info->AddPage(new CSafariBookmarksView(info), _("Safari Bookmarks"), false);
    info->AddPage(new CSafariHistoryView(info), _("Safari History"), false);

    CMediaBrowser* media = m_mediaBrowser;
    media->AddPage(new CPhotosView(media), _("Camera Roll"), true);
    media->AddPage(new CVoicemailView(media), _("Voice Mail"), false);
    media->AddPage(new CVoiceMemoView(media), _("Voice Memo"), false);
    media->AddPage(new COthersView(media), _("Other Multimedia files"), false);
}

void MorvathFrame::ReadOptionFlags() {
    m_convertPng = ReadInt("Options/PNG Conversion") != 0;
    m_checkUpdateOnStart = ReadInt("Options/Check Update") != 0;
    m_stopITunes = ReadInt("Options/Stop iTunes") != 0;
    if (m_stopITunes) {
        wxString helperPath;
        if (StopITunesHelper(helperPath)) m_iTunesHelperPath = helperPath;
    }
}

bool MorvathFrame::RestoreLayout() {
    if (ReadInt("Options/Reset Windows") != 0) {
        Config().Write("Options/Reset Windows", 0L);
        return false;
    }
    const int screenWidth = ReadInt("Options/Screen Width");
    const int screenHeight = ReadInt("Options/Screen Height");
    const wxSize display = PrimaryDisplaySize();
    if (display.GetWidth() < screenWidth || display.GetHeight() < screenHeight) return false;

    if (ReadInt("Options/Window Maximized") == 1) {
        Maximize(true);
    } else {
        const int x = ReadInt("Options/Window Position X");
        const int y = ReadInt("Options/Window Position Y");
        const int width = ReadInt("Options/Window Width");
        const int height = ReadInt("Options/Window Height");
        if (width > 799 && height > 599) SetSize(x, y, width, height);
    }
    const wxString panes = Config().Read("Options/PaneStr", wxEmptyString);
    if (!panes.empty() && m_mgr.LoadPerspective(panes, true)) {
        // A layout from a wider window holds its tool bar and side panes at that width.
        FitToolBarPane();
        LimitSidePanes();
        m_mgr.Update();
    }
    return true;
}

void MorvathFrame::ScanLibraryApps() {
    // Without a desktop library there is no "Mobile Applications" folder to scan.
    wxString folder = m_iTunesXml->m_musicFolder;
    if (folder.empty() || !wxFileName::DirExists(folder)) {
        ShareKnownApps();
        return;
    }

    auto progress = ui::Ui().CreateProgress(
        _("Loading App information..."),
        "Loading APPs information...\nIt may take a long time to load on first run. Please wait...",
        100, nullptr, ui::ProgressOption::HideWhenDone);
    if (!folder.EndsWith("/") && !folder.EndsWith("\\")) folder += PathSeparator;
    folder += "Mobile Applications";
    folder += PathSeparator;
    LoadIpaAppInfo(folder, progress.get());
    if (progress) progress->Update(100, wxEmptyString);
}

void MorvathFrame::EnableFocusSwitch(bool enable) { m_focusSwitch = enable; }

wxSize MorvathFrame::ToolBarSize() {
    // Not the best size: the manager gives the bar's window its pane's minimum, which the best
    // size takes on, so a bar once given a wide window would never shrink. The hint is the size
    // the bar's tools need, worked out when they were laid out.
    return m_toolbarMain->GetHintSize(wxAUI_DOCK_TOP);
}

bool MorvathFrame::FitToolBarPane() {
    // A tool bar spans its window; the pane is fixed, so it keeps exactly the size it is given.
    wxAuiPaneInfo& pane = m_mgr.GetPane(m_toolbarMain);
    if (!pane.IsOk()) return false;
    const wxSize tools = ToolBarSize();
    const wxSize size(std::max(tools.GetWidth(), GetClientSize().GetWidth()), tools.GetHeight());
    if (pane.min_size == size && pane.best_size == size) return false;
    pane.BestSize(size).MinSize(size);
    return true;
}

bool MorvathFrame::LimitSidePanes() {
    // The share the Backups pane is widened to at most: at the window's smallest size the pages
    // (the file browser's tool bar the widest) then have the room they need.
    const int share = GetClientSize().GetWidth() / 4;
    if (share <= 0) return false;
    const bool left = m_mgr.LimitDockSize(wxAUI_DOCK_LEFT, share);
    const bool right = m_mgr.LimitDockSize(wxAUI_DOCK_RIGHT, share);
    return left || right;
}

wxString MorvathFrame::PaneLayoutText() {
    wxAuiPaneInfo& pane = m_mgr.GetPane(m_toolbarMain);
    if (!pane.IsOk()) return m_mgr.SavePerspective();
    const wxSize minimum = pane.min_size, best = pane.best_size;
    const wxSize tools = ToolBarSize();
    pane.MinSize(tools).BestSize(tools);
    const wxString text = m_mgr.SavePerspective();
    pane.MinSize(minimum).BestSize(best);
    return text;
}

void MorvathFrame::OnFrameSize(wxSizeEvent& event) {
    const bool toolBar = FitToolBarPane();
    const bool panes = LimitSidePanes();
    if (toolBar || panes) m_mgr.Update();
    // Once the panes have their new sizes.
    if (!m_backupsPaneFitPending) {
        m_backupsPaneFitPending = true;
        CallAfter([this] {
            m_backupsPaneFitPending = false;
            FitBackupsPane();
        });
    }
    event.Skip();
}

void MorvathFrame::FitBackupsPane() {
    wxAuiPaneInfo& pane = m_mgr.GetPane(m_panelBackups);
    if (!pane.IsOk() || !pane.IsShown() || !pane.IsDocked() || !m_backupTree->IsShownOnScreen()) return;
    int needed = 0;
    const std::function<void(wxTreeItemId)> measure = [&](wxTreeItemId parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = m_backupTree->GetFirstChild(parent, cookie); item.IsOk();
             item = m_backupTree->GetNextChild(parent, cookie)) {
            wxRect label;
            if (m_backupTree->GetBoundingRect(item, label, true))
                needed = std::max(needed, m_backupTree->CalcUnscrolledPosition(label.GetTopRight()).x);
            if (m_backupTree->IsExpanded(item)) measure(item);
        }
    };
    measure(m_backupsRoot);
    if (needed == 0) return;
    // The tree's own margin and border beside its vertical scroll bar.
    needed += 12 + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_backupTree) + (pane.window->GetSize().GetWidth() -
                                                                                  m_backupTree->GetClientSize().GetWidth());
    const int width = std::min(needed, GetClientSize().GetWidth() / 4);
    if (width <= pane.window->GetSize().GetWidth()) return;
    // A docked pane's dock takes the width of its widest minimum once, and keeps it.
    const wxSize minimum = pane.min_size;
    pane.MinSize(wxSize(width, minimum.GetHeight()));
    m_mgr.Update();
    pane.MinSize(minimum);
    m_mgr.Update();
}


void MorvathFrame::InitAfterShow() {
    LoadBookmarks();

    m_mgr.GetPane("toolbarMain").Show(ReadBool("Options/Show Main Toolbar", true));
    m_statusBar->Show(ReadBool("Options/Show Statusbar", true));

    const bool browseDevices = ReadBool("Options/Browse Devices", true);
    const bool browseBackups = ReadBool("Options/Browse Backups", true);
    if (browseBackups) StartupConnectFlag = true;

    if (!m_detectThread) {
        m_detectThread = new CiPhoneDetectThread(this, &m_detectThread);
        if (m_detectThread->Create() != wxTHREAD_NO_ERROR) {
            delete m_detectThread;
            m_detectThread = nullptr;
            ui::Ui().MessageBox("Can't create device detect thread!", "Message", wxOK, nullptr);
            return;
        }
        if (m_detectThread->Run() != wxTHREAD_NO_ERROR) {
            ui::Ui().MessageBox("Can't start device detect thread!", "Message", wxOK, nullptr);
            delete m_detectThread;
            m_detectThread = nullptr;
            return;
        }
    }

    {
        wxCriticalSectionLocker lock(DeviceListLock);
        if (!browseDevices) {
            m_browseDevices = false;
            m_deviceTree->DeleteChildren(m_devicesRoot);
            m_mgr.GetPane("m_panelDevices").Hide();
        } else {
            m_browseDevices = true;
            if (ConnectedDevices && m_deviceTree->GetChildrenCount(m_devicesRoot, true) == 0) {
                for (int32_t i = 0; i < ConnectedDevices->m_count; ++i)
                    wxGetApp().PostDeviceEvent(static_cast<DeviceEntry*>(ConnectedDevices->Get(i)),
                                               DeviceAttachedCode);
            }
            m_mgr.GetPane("m_panelDevices").Show();
        }
    }

    m_mgr.GetPane("m_panelBackups").Show(browseBackups);
    if (!browseBackups && m_panelBackupSide->IsShown()) {
        // No command may act on a backup the user can't see: its pages go with its tree.
        m_currentBackup = nullptr;
        m_panelBackupSide->Hide();
        m_panelDeviceSide->Show();
        m_panelMain->Layout();
        ClearPageStatus();
    }
    m_mgr.Update();
    SendSizeEvent();
    Refresh();
    Update();
    // The window is laid out and painted before the backups are waited for: a big one takes a
    // while, and its tree and summary then change only their own panes.
    if (browseBackups && !m_backupsLoaded) RefreshBackupTree();
}

void MorvathFrame::RefreshBackupTree() {
    // The nodes go before the records they point to are freed.
    m_backupTree->DeleteChildren(m_backupsRoot);
    auto progress = ui::CreateDelayedProgress(_("Loading backup information..."),
                                              _("Loading backup information, please wait..."), 100,
                                              wxTheApp->GetTopWindow(), BackupLoadingProgressOptions,
                                              BackupLoadingProgressDelayMs);
    m_backupInfo.m_progressDialog = progress.get();
    {
        const LoadingScope loading(*this);
        m_backupInfo.ReloadBackups();
    }
    m_currentBackup = nullptr;
    if (progress) {
        progress->SetTitle(_("Loading file information..."));
        progress->Update(0, _("Loading file information, please wait..."));
    }

    // Each record goes first, so the last of the list ends up at the top.
    const size_t count = m_backupInfo.m_backups.size();
    int shown = 0;
    for (size_t i = 0; i < count; ++i) {
        const int position = static_cast<int>(i * 100 / count);
        if (position != shown && progress) progress->Update(position);
        shown = position;
        AddBackupNode(m_backupInfo.m_backups[i].get(), true);
    }
    m_backupInfo.m_progressDialog = nullptr;
    for (const wxString& folder : m_openedFolders) LoadBackupIntoTree(folder, wxTreeItemId());
    BackupListChanged();

    wxTreeItemIdValue cookie;
    const wxTreeItemId first = m_backupTree->GetFirstChild(m_backupsRoot, cookie);
    if (first.IsOk()) {
        m_backupTree->SelectItem(first);
        m_backupTree->Expand(first);
    }
    m_backupsLoaded = true;
    ShowSkippedBackups();
    CallAfter(&MorvathFrame::FitBackupsPane);
}

void MorvathFrame::ShowSkippedBackups() {
    // A backup the user stopped in the loading dialog is missing from the tree: the status bar
    // says so, and how to get it, until the next refresh.
    const size_t skipped = m_backupInfo.m_skippedFolders.size();
    if (skipped == 0) {
        if (m_skippedShown) SetStatusText(WelcomeText(), 0);
        m_skippedShown = false;
        return;
    }
    // Short: the field is half the status bar.
    SetStatusText(skipped == 1 ? _("1 backup skipped: File > Refresh loads it.")
                               : wxString::Format(_("%zu backups skipped: File > Refresh loads them."), skipped),
                  0);
    m_skippedShown = true;
}

void MorvathFrame::CloseBackupSide() {
    m_sysBrowser->CloseBackup();
    m_infoBrowser->CloseAllPages();
    m_mediaBrowser->CloseAll();
    m_backupSummaryHtml->SetPage(wxEmptyString);
    m_currentBackup = nullptr;
}

void MorvathFrame::SaveFrameSettings() {
    CloseBackupSide();
    m_infoBrowser->DeleteAllPages();
    m_mediaBrowser->DeleteAllPages();

    const wxSize display = PrimaryDisplaySize();
    ProgramSettings& config = Config();
    config.Write("Options/PNG Conversion", m_convertPng ? 1L : 0L);
    config.Write("Options/Check Update", m_checkUpdateOnStart ? 1L : 0L);
    config.Write("Options/Stop iTunes", m_stopITunes ? 1L : 0L);
    const wxString panes = PaneLayoutText();
    config.Write("Options/Pane Perspective", panes);
    config.Write("Options/Screen Width", static_cast<long>(display.GetWidth()));
    config.Write("Options/Screen Height", static_cast<long>(display.GetHeight()));
    const wxPoint position = GetPosition();
    const wxSize size = GetSize();
    config.Write("Options/Window Position X", static_cast<long>(position.x));
    config.Write("Options/Window Position Y", static_cast<long>(position.y));
    config.Write("Options/Window Width", static_cast<long>(size.GetWidth()));
    config.Write("Options/Window Height", static_cast<long>(size.GetHeight()));
    config.Write("Options/Window Maximized", IsMaximized() ? 1L : 0L);
    config.Write("Options/PaneStr", panes);
    // On disk at once: a later crash must not lose the layout the user just left.
    config.Flush();
    if (m_closeDelayMs > 0) wxMilliSleep(m_closeDelayMs);
}

void MorvathFrame::OnClose(wxCloseEvent& /*event*/) {
    // Asked inside another handler (its yield or modal loop): the window goes once that returns.
    if (QuitGate::HandlersRunning() > 1 && QuitGate::Active()) {
        QuitGate::Active()->RequestClose();
        return;
    }
    // A job still writing into a backup folder stops first, so that it leaves the folder marked
    // unfinished rather than half-written; OnJobProgress closes the window at its end.
    if (m_jobRunning) {
        m_closeAfterJob = true;
        EngineRequestStop();
        return;
    }
    // Closed from the event handling of a load's display: the load stops, and the window goes
    // once it has returned (LoadingScope).
    if (m_loading > 0) {
        m_closeAfterLoad = true;
        m_backupInfo.CancelLoading();
        return;
    }
    SaveFrameSettings();
    Destroy();
}

MorvathFrame::LoadingScope::LoadingScope(MorvathFrame& frame) : m_frame(frame) { ++m_frame.m_loading; }

MorvathFrame::LoadingScope::~LoadingScope() {
    if (--m_frame.m_loading > 0 || !m_frame.m_closeAfterLoad) return;
    m_frame.m_closeAfterLoad = false;
    m_frame.CallAfter([frame = &m_frame] { frame->Close(true); });
}

void MorvathFrame::OnQuit(wxCommandEvent& /*event*/) { Close(true); }

void MorvathFrame::OnRefresh(wxCommandEvent& event) { OnRefreshBackups(event); }

void MorvathFrame::OnUpdateRefresh(wxUpdateUIEvent& event) {
    event.Enable(m_mgr.GetPane("m_panelBackups").IsShown());
}

void MorvathFrame::OnUpdateOpen(wxUpdateUIEvent& event) { OnUpdateRefresh(event); }

void MorvathFrame::OnResetWindowLayout(wxCommandEvent& /*event*/) {
    Config().Write("Options/Reset Windows", 1L);
    Config().Flush();
    ui::Ui().MessageBox("The window layout is reset on next start of Tolvane.", "Message", wxOK,
                        nullptr);
}

void MorvathFrame::OnConvertPng(wxCommandEvent& event) { m_convertPng = event.IsChecked(); }

void MorvathFrame::OnUpdateConvertPng(wxUpdateUIEvent& event) {
    event.Enable(true);
    event.Check(m_convertPng);
}

void MorvathFrame::OnStopITunesAutoLaunch(wxCommandEvent& event) {
    if (event.IsChecked()) {
        wxString helperPath;
        if (StopITunesHelper(helperPath)) m_iTunesHelperPath = helperPath;
        m_stopITunes = true;
    } else {
        m_stopITunes = false;
        if (!m_iTunesHelperPath.empty()) wxExecute(m_iTunesHelperPath, wxEXEC_ASYNC);
    }
}

void MorvathFrame::OnUpdateStopITunesAutoLaunch(wxUpdateUIEvent& event) {
    event.Enable(true);
    event.Check(m_stopITunes);
}

void MorvathFrame::OnCheckUpdatesOnStartup(wxCommandEvent& event) {
    m_checkUpdateOnStart = event.IsChecked();
}

void MorvathFrame::OnUpdateCheckUpdatesOnStartup(wxUpdateUIEvent& event) {
    event.Enable(true);
    event.Check(m_checkUpdateOnStart);
}

void MorvathFrame::ShowSide(bool backupSide) {
    wxWindow* show = backupSide ? m_panelBackupSide : m_panelDeviceSide;
    wxWindow* hide = backupSide ? m_panelDeviceSide : m_panelBackupSide;
    if (!m_focusSwitch || show->IsShown()) return;
    show->Show();
    hide->Hide();
    m_panelMain->Layout();
    m_mgr.Update();
    ShowPageStatus();
}

void MorvathFrame::OnBackupTreeSetFocus(wxFocusEvent& event) {
    ShowSide(true);
    event.Skip();
}

void MorvathFrame::OnDeviceTreeSetFocus(wxFocusEvent& event) {
    ShowSide(false);
    event.Skip();
}

void MorvathFrame::OnInfoBookPageChanged(wxAuiNotebookEvent& event) {
    if (m_infoBrowser->IsShown()) ClearPageStatus();
    m_infoBrowser->OnPageChanged(event);
}

void MorvathFrame::OnMediaBookPageChanged(wxAuiNotebookEvent& event) {
    if (m_mediaBrowser->IsShown()) ClearPageStatus();
    m_mediaBrowser->OnPageChanged(event);
}

void MorvathFrame::OnRefreshBackups(wxCommandEvent& /*event*/) {
    // The rebuild frees every record: the backup side lets go of them first, as Refresh does.
    CloseBackupSide();
    RefreshBackupTree();
}

