// The main window built from its form, its settings read and written through a temporary
// configuration file, and its menus driven by command events.
#include "MorvathFrame.h"
#include "controls/QuitGate.h"
#include "backup/BackupRecords.h"
#include "device/ConnectedDevices.h"
#include "media/MediaBrowser.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"
#include "views/InfoBrowser.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/display.h>
#include <wx/menu.h>

#include <algorithm>

using testing_support::RecordingUi;

namespace {

// Points $HOME at a private folder for one test, so the backup root is the test's own.
class HomeFolder {
public:
    HomeFolder() {
        // The old value is read before it is overwritten, because the destructor puts back
        // whatever m_previous holds.
        wxGetEnv("HOME", &m_previous);
        wxSetEnv("HOME", m_dir.Path());
    }
    // A destructor's body runs before the members are destroyed, so HOME is switched back while
    // m_dir still exists.
    ~HomeFolder() { wxSetEnv("HOME", m_previous); }
    // The folder tree is made on demand, missing parents included. A test that does not call this
    // has a home without a backup root, which PaneSettingsAfterShowing relies on for its message.
    wxString BackupRoot() {
        const wxString root = m_dir / "Apple/MobileSync/Backup";
        wxFileName::Mkdir(root, 0700, wxPATH_MKDIR_FULL);
        return root;
    }

private:
    testing_support::TempDir m_dir;
    wxString m_previous;
};

// The fixture owns the frame through m_frame. A test that lets the application destroy the frame
// must set m_frame to null, or TearDown() deletes it a second time. m_home is built before SetUp()
// and destroyed after TearDown(), so HOME stays redirected for the whole life of the frame.
class MainFrame : public testing::Test {
protected:
    void SetUp() override { testing_support::TestApp().ResetConfig(); }
    void TearDown() override {
        // Deleting null does nothing, so tests that have already lost their frame pass through
        // here too. The application's pointer is cleared next so that it does not outlive the
        // window.
        delete m_frame;
        wxGetApp().m_frame = nullptr;
    }
    HomeFolder m_home;
    ProgramSettings& Config() { return *wxGetApp().m_config; }
    // The frame reads its saved settings while it is constructed, so a test has to write the ones
    // it wants before calling this. An earlier frame must be deleted first, since m_frame is
    // simply overwritten.
    MorvathFrame* Build() {
        m_frame = new MorvathFrame(nullptr);
        m_frame->m_closeDelayMs = 0;
        wxGetApp().m_frame = m_frame;
        return m_frame;
    }
    // The default is a number no test expects, so a key that was never written fails the
    // comparison instead of passing as 0.
    long ReadInt(const wxString& key) { return Config().ReadLong(key, -12345); }
    // The state the frame's update-UI handler gives a menu item or tool.
    wxUpdateUIEvent UpdateUi(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_frame);
        // ProcessEvent() runs the handlers before it returns, so the event handed back already
        // carries their answer. No idle time or visible menu is needed.
        m_frame->GetEventHandler()->ProcessEvent(event);
        return event;
    }
    // A negative value leaves the event's integer alone, for plain commands. 0 or 1 is stored as
    // the check state a check item would send, so Command(GUIFrame::ID_STOP_ITUNES, 0) acts as
    // unticking it.
    void Command(int id, int checked = -1) {
        wxCommandEvent event(wxEVT_MENU, id);
        if (checked >= 0) event.SetInt(checked);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<wxString> PageTitles(wxAuiNotebook* book) {
        std::vector<wxString> titles;
        for (size_t i = 0; i < book->GetPageCount(); ++i) titles.push_back(book->GetPageText(i));
        return titles;
    }

    MorvathFrame* m_frame = nullptr;
};

TEST_F(MainFrame, FreshStartShowsTheFormLayout) {
    // Declared ahead of Build() so that it is in place while the constructor runs; the check on
    // ui.progress at the end depends on that.
    RecordingUi ui;
    MorvathFrame* frame = Build();
    const wxSize size = frame->GetSize();
    EXPECT_GE(size.GetWidth(), 800);
    EXPECT_GE(size.GetHeight(), 600);
    // True although nothing was saved. Missing keys do not count as a skipped layout; a pending
    // reset or a saved screen wider than the display does, as a later test shows.
    EXPECT_TRUE(frame->m_layoutRestored);
    EXPECT_TRUE(frame->m_focusSwitch);
    EXPECT_EQ(frame->GetTitle(), "Tolvane for iPad iPhone");
    EXPECT_EQ(frame->GetName(), "TolvaneMainFrame");

    wxMenuBar* bar = frame->GetMenuBar();
    // A fatal check, because the lines after it index menus 0 and 3.
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(3), "&Help");
    EXPECT_EQ(bar->FindItem(GUIFrame::ID_RESTORE)->GetItemLabel(), "Res&tore\tCTRL+T");
    EXPECT_EQ(bar->FindItem(wxID_OPEN)->GetHelp(),
              "Open a backup that not in iTunes default backup folder.");
    EXPECT_NE(bar->FindItem(frame->m_proxyItemId), nullptr);

    wxAuiManager& mgr = frame->m_mgr;
    EXPECT_EQ(mgr.GetPane("toolbarMain").dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(mgr.GetPane("m_panelBackups").dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_EQ(mgr.GetPane("m_panelDevices").dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_EQ(mgr.GetPane("m_panelDevices").dock_pos, 1);
    EXPECT_EQ(mgr.GetPane("m_panelMain").dock_direction, wxAUI_DOCK_CENTER);
    EXPECT_EQ(frame->m_toolbarMain->GetToolCount(), 14);  // ten tools, four separators

    // Only the backup summary page on the right.
    EXPECT_TRUE(frame->m_panelBackupSide->IsShown());
    // IsShown() reports a window's own flag, not whether its parents are visible, so these checks
    // work although the frame itself is not shown here.
    EXPECT_TRUE(frame->m_panelBackupSummary->IsShown());
    EXPECT_FALSE(frame->m_panelDeviceSide->IsShown());
    for (wxWindow* hidden : {frame->m_sysBrowserWindow, frame->m_infoBrowserWindow,
                             frame->m_mediaBrowserWindow, frame->m_fileExplorerWindow,
                             frame->m_appListWindow, frame->m_toolListWindow,
                             frame->m_crashReporterWindow, frame->m_systemLogWindow})
        EXPECT_FALSE(hidden->IsShown());
    // Both summary pages have the same id, so a handler cannot tell them apart by id alone.
    EXPECT_EQ(frame->m_backupSummaryHtml->GetId(), 1017);
    EXPECT_EQ(frame->m_deviceSummaryHtml->GetId(), 1017);
    EXPECT_EQ(frame->m_systemLogWindow->GetId(), 1024);

    EXPECT_EQ(PageTitles(frame->m_infoBrowser),
              (std::vector<wxString>{"Contacts", "Messages", "Call History", "Calendar", "Notes",
                                     "Recent Email", "Safari Bookmarks", "Safari History"}));
    EXPECT_EQ(PageTitles(frame->m_mediaBrowser),
              (std::vector<wxString>{"Camera Roll", "Voice Mail", "Voice Memo",
                                     "Other Multimedia files"}));
    EXPECT_EQ(frame->m_infoBrowser->GetSelection(), 0);
    EXPECT_EQ(frame->m_mediaBrowser->GetSelection(), 0);

    EXPECT_EQ(frame->m_statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "Welcome to Tolvane for iPad iPhone");
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), "5.6.3");
    EXPECT_EQ(frame->m_backupTree->GetItemText(frame->m_backupsRoot), "Backups");
    EXPECT_EQ(frame->m_deviceTree->GetItemText(frame->m_devicesRoot), "Devices");
    // Tree items pick their picture by index. The backup listing test expects indexes 3 and 4, so
    // shortening or reordering this list changes what the items show.
    EXPECT_EQ(frame->m_backupTree->GetImageList()->GetImageCount(), 7);
    EXPECT_EQ(frame->m_deviceTree->GetImageList()->GetImageCount(), 8);

    // Empty configuration: the check items show unchecked, though the form made them checked.
    for (int id : {GUIFrame::ID_CONVERT_PNG, GUIFrame::ID_STOP_ITUNES,
                   GUIFrame::ID_CHECK_UPDATES_ON_STARTUP}) {
        const wxUpdateUIEvent state = UpdateUi(id);
        // GetSetChecked() proves that a handler answered. GetChecked() alone would also be false
        // for an event nobody handled.
        EXPECT_TRUE(state.GetSetChecked() && !state.GetChecked()) << id;
    }
    // No desktop library here: no app scan, no progress dialog.
    EXPECT_TRUE(ui.progress.empty());
}

TEST_F(MainFrame, SavedGeometryAndPanesComeBack) {
    MorvathFrame* first = Build();
    first->SetSize(40, 30, 900, 700);
    first->m_mgr.GetPane("m_panelDevices").Hide();
    // AUI applies changed pane settings to the windows only when Update() is called.
    first->m_mgr.Update();
    first->m_convertPng = true;
    first->SaveFrameSettings();
    // Saving also empties both notebooks, so SaveFrameSettings() belongs at the end of a frame's
    // life and is not a harmless call in between.
    EXPECT_EQ(first->m_infoBrowser->GetPageCount(), 0u);
    EXPECT_EQ(first->m_mediaBrowser->GetPageCount(), 0u);
    // Compared with the size the window really has, not with 900 by 700, since a window manager
    // may adjust the request.
    EXPECT_EQ(ReadInt("Options/Window Width"), first->GetSize().GetWidth());
    EXPECT_EQ(ReadInt("Options/Window Height"), first->GetSize().GetHeight());
    EXPECT_EQ(ReadInt("Options/Window Maximized"), 0);
    EXPECT_EQ(ReadInt("Options/PNG Conversion"), 1);
    EXPECT_EQ(ReadInt("Options/Check Update"), 0);
    EXPECT_EQ(ReadInt("Options/Screen Width"), wxGetDisplaySize().GetWidth());
    // The same layout text is stored under two keys; a change to one has to keep the other equal.
    const wxString panes = Config().Read("Options/PaneStr", "");
    EXPECT_TRUE(panes.StartsWith("layout2|"));
    EXPECT_EQ(Config().Read("Options/Pane Perspective", ""), panes);
    delete m_frame;
    m_frame = nullptr;

    // Settings written as another run would have left them.
    Config().Write("Options/Window Position X", 20L);
    Config().Write("Options/Window Position Y", 10L);
    Config().Write("Options/Window Width", 1000L);
    Config().Write("Options/Window Height", 720L);
    // Only position and size were overwritten above. The hidden devices pane and the PNG option
    // still come from what the first frame saved, so this frame proves the round trip for them.
    MorvathFrame* second = Build();
    EXPECT_TRUE(second->m_layoutRestored);
    EXPECT_EQ(second->GetSize(), wxSize(1000, 720));
    EXPECT_FALSE(second->m_mgr.GetPane("m_panelDevices").IsShown());
    EXPECT_TRUE(second->m_convertPng);
    EXPECT_TRUE(UpdateUi(GUIFrame::ID_CONVERT_PNG).GetChecked());
}

TEST_F(MainFrame, TooSmallASavedSizeIsNotApplied) {
    // The width is one below the limit of 800 while the height of 900 is acceptable. One bad
    // dimension rejects both: the result is 800 by 600, not 800 by 900.
    Config().Write("Options/Window Width", 799L);
    Config().Write("Options/Window Height", 900L);
    MorvathFrame* frame = Build();
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
}

TEST_F(MainFrame, ResetLayoutOrSmallerDisplaySkipOnlyGeometryAndPanes) {
    // Each case sets off one trigger and keeps the other quiet: reset 1 with screen width 0, then
    // reset 0 with a saved width one pixel above the real one, for example 1921 on a display 1920
    // wide.
    struct Case {
        const char* name;
        long reset;
        long screenWidth;
    };
    const wxSize display = wxGetDisplaySize();
    for (const Case& c : {Case{"reset", 1, 0}, Case{"smaller display", 0, display.GetWidth() + 1}}) {
        testing_support::TestApp().ResetConfig();
        Config().Write("Options/Reset Windows", c.reset);
        Config().Write("Options/Screen Width", c.screenWidth);
        Config().Write("Options/Window Width", 1000L);
        Config().Write("Options/Window Height", 700L);
        Config().Write("Options/PaneStr",
                       "layout2|name=m_panelDevices;caption=Devices;state=2099198;dir=4;layer=0;"
                       "row=0;pos=1;prop=100000;bestw=200;besth=-1;minw=-1;minh=-1;maxw=-1;"
                       "maxh=-1;floatx=-1;floaty=-1;floatw=200;floath=-1|");
        // This option has nothing to do with the layout. It is here to show that the remaining
        // settings are still read when geometry and panes are skipped.
        Config().Write("Options/Stop iTunes", 1L);
        MorvathFrame* frame = Build();
        EXPECT_FALSE(frame->m_layoutRestored) << c.name;
        EXPECT_EQ(frame->GetSize(), wxSize(800, 600)) << c.name;
        EXPECT_TRUE(frame->m_mgr.GetPane("m_panelDevices").IsShown()) << c.name;
        // The reset request lasts for one start: construction puts the flag back to 0. Only the
        // first case proves this, as the second one starts with 0.
        EXPECT_EQ(ReadInt("Options/Reset Windows"), 0) << c.name;
        // The rest of the construction ran.
        EXPECT_TRUE(frame->m_focusSwitch) << c.name;
        EXPECT_TRUE(frame->m_stopITunes) << c.name;
        delete m_frame;
        m_frame = nullptr;
    }
}

TEST_F(MainFrame, MaximizedFlagWins) {
    Config().Write("Options/Window Maximized", 1L);
    // 300 by 300 is below the size the frame accepts, so the maximized state must not depend on
    // the saved size being usable.
    Config().Write("Options/Window Width", 300L);
    Config().Write("Options/Window Height", 300L);
    MorvathFrame* frame = Build();
    frame->Show();
    EXPECT_TRUE(frame->IsMaximized());
}

TEST_F(MainFrame, MenuCommandsWork) {
    RecordingUi ui;
    MorvathFrame* frame = Build();

    // The command only stores the request and tells the user; the flag is acted on when a frame is
    // next constructed.
    Command(GUIFrame::ID_RESET_LAYOUT);
    EXPECT_EQ(ReadInt("Options/Reset Windows"), 1);
    ASSERT_EQ(ui.Texts(), std::vector<wxString>{"The window layout is reset on next start of Tolvane."});
    EXPECT_EQ(ui.messages[0].caption, "Message");

    Command(GUIFrame::ID_CONVERT_PNG, 1);
    Command(GUIFrame::ID_CHECK_UPDATES_ON_STARTUP, 1);
    Command(GUIFrame::ID_STOP_ITUNES, 1);
    EXPECT_TRUE(frame->m_convertPng && frame->m_checkUpdateOnStart && frame->m_stopITunes);
    EXPECT_TRUE(UpdateUi(GUIFrame::ID_STOP_ITUNES).GetChecked());
    // Switched on and then off, so that the 0 read back after quitting is the latest state and not
    // the first one.
    Command(GUIFrame::ID_STOP_ITUNES, 0);
    EXPECT_FALSE(frame->m_stopITunes);

    // Quit saves like the close box and takes the window down.
    Command(wxID_EXIT);
    EXPECT_EQ(ReadInt("Options/PNG Conversion"), 1);
    EXPECT_EQ(ReadInt("Options/Check Update"), 1);
    EXPECT_EQ(ReadInt("Options/Stop iTunes"), 0);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    wxTheApp->ProcessIdle();  // deletes the frame
    // The idle pass has already freed the frame, so the fixture must forget it before TearDown().
    m_frame = nullptr;
}

// Asked to close inside another handler (a yield or a modal loop of a handler still running), the
// window stays until that handler has returned; the next idle time closes it as asked.
TEST_F(MainFrame, ACloseAskedInsideAnotherHandlerWaitsForItToReturn) {
    MorvathFrame* frame = Build();
    int closes = 0;
    // The callback is the deferred close. Counting its runs shows both that it waits while
    // handlers are active and that it fires just once afterwards.
    QuitGate gate([&] {
        ++closes;
        frame->Close(true);
    });
    wxGUIEventLoop loop;
    // Makes the loop the active one without running it, so idle time comes only where the test
    // calls ProcessIdle().
    const wxEventLoopActivator active(&loop);
    {
        // Two scopes model the nesting: a close event handled while an outer handler is still on
        // the stack. Both end at the closing brace, the inner one first, and only then may the
        // window go.
        const QuitGate::HandlerScope running;  // the handler that yields
        const QuitGate::HandlerScope closing;  // the close event's own
        frame->Close(true);
        wxTheApp->ProcessIdle();  // the yield's idle time
        EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
        EXPECT_NE(wxTopLevelWindows.Find(frame), nullptr);
        EXPECT_EQ(closes, 0);
    }
    wxTheApp->ProcessIdle();  // closes, then deletes the frame
    // Still 1 after the callback's own Close(): with no handler running beneath it, that request
    // goes through instead of being put off again.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(wxTopLevelWindows.Find(frame), nullptr);
    m_frame = nullptr;
}

TEST_F(MainFrame, PaneSettingsAfterShowing) {
    RecordingUi ui;
    Config().Write("Options/Browse Devices", false);
    Config().Write("Options/Browse Backups", false);
    Config().Write("Options/Show Main Toolbar", false);
    MorvathFrame* frame = Build();
    frame->Show();
    // The stored pane choices are applied here. With the backups pane off the tree is not filled,
    // and m_backupsLoaded stays false until a later call finds the pane on.
    frame->InitAfterShow();
    EXPECT_FALSE(frame->m_mgr.GetPane("m_panelDevices").IsShown());
    EXPECT_FALSE(frame->m_mgr.GetPane("m_panelBackups").IsShown());
    EXPECT_FALSE(frame->m_mgr.GetPane("toolbarMain").IsShown());
    EXPECT_FALSE(frame->m_browseDevices);
    EXPECT_FALSE(frame->m_backupsLoaded);
    // The casts give both ids one type, which a braced list in a range-for needs; the two
    // constants come from different enums.
    for (int id : {int(GUIFrame::ID_REFRESH), int(wxID_OPEN)}) EXPECT_FALSE(UpdateUi(id).GetEnabled());
    // Kept for comparison after the second call. The detection thread exists even with device
    // browsing off, and later calls must go on using it.
    CiPhoneDetectThread* thread = frame->m_detectThread;
    EXPECT_NE(thread, nullptr);

    // The Options dialog turned both on again: one fill of the tree, no second thread.
    Config().Write("Options/Browse Devices", true);
    Config().Write("Options/Browse Backups", true);
    // Cleared so that the check below sees what the second call does. The exchange(false) there
    // reads the flag and resets it, leaving nothing set for later tests.
    StartupConnectFlag = false;
    frame->InitAfterShow();
    EXPECT_TRUE(frame->m_mgr.GetPane("m_panelDevices").IsShown());
    EXPECT_TRUE(frame->m_mgr.GetPane("m_panelBackups").IsShown());
    EXPECT_TRUE(frame->m_browseDevices);
    // The flag becomes true even though the folder is missing, and the third call below does not
    // repeat the message.
    EXPECT_TRUE(frame->m_backupsLoaded);
    EXPECT_TRUE(StartupConnectFlag.exchange(false));
    EXPECT_EQ(frame->m_detectThread, thread);
    EXPECT_TRUE(UpdateUi(GUIFrame::ID_REFRESH).GetEnabled());
    // A fresh home has no backup root: the reload says so, once.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("iTunes backup folder not found")) << ui.messages[0].text;
    frame->InitAfterShow();  // filled once only
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(MainFrame, AfterShowingTheBackupsOfTheRootAreListed) {
    // The root has to exist before InitAfterShow(), otherwise the missing folder message would
    // appear and the check for no messages would fail.
    const wxString root = m_home.BackupRoot();
    using testing_support::BackupLayout;
    auto older = testing_support::SampleSpec(BackupLayout::Mbdb);
    older.displayName = "Older iPhone";
    older.uniqueIdentifier = "1111111111111111111111111111111111111111";
    older.password = "secret";
    auto newer = testing_support::SampleSpec(BackupLayout::ManifestDb);
    newer.displayName = "Newer iPad";
    newer.uniqueIdentifier = "2222222222222222222222222222222222222222";
    std::string reason;
    ASSERT_TRUE(testing_support::WriteBackupFixture(root + "/" + older.uniqueIdentifier, older, &reason)) << reason;
    ASSERT_TRUE(testing_support::WriteBackupFixture(root + "/" + newer.uniqueIdentifier, newer, &reason)) << reason;

    RecordingUi ui;
    ui.passwords = {wxString("secret"), wxString("secret")};
    MorvathFrame* frame = Build();
    frame->InitAfterShow();
    // The streamed text is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_TRUE(frame->m_backupsLoaded);
    wxTreeCtrl* tree = frame->m_backupTree;
    // False counts direct children only. The check is fatal because labels[0] and images[0] are
    // read further down.
    ASSERT_EQ(tree->GetChildrenCount(frame->m_backupsRoot, false), 2u);
    std::vector<wxString> labels;
    std::vector<int> images;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(frame->m_backupsRoot, cookie); item.IsOk();
         item = tree->GetNextChild(frame->m_backupsRoot, cookie)) {
        // Only the first word is kept, so "Older iPhone" becomes "Older" and whatever follows the
        // name in the label does not matter.
        labels.push_back(tree->GetItemText(item).BeforeFirst(' '));
        images.push_back(tree->GetItemImage(item));
    }
    EXPECT_EQ(frame->m_backupInfo.m_backups.size(), 2u);
    // The last record of the list is at the top; the encrypted one shows the lock.
    const wxString last = frame->m_backupInfo.m_backups[1]->m_displayName;
    // The test does not assume which backup is read first. It compares the top item with record 1,
    // whichever that is, and then checks the sorted images for one locked (3) and one open (4)
    // entry.
    EXPECT_EQ(labels[0], last.BeforeFirst(' '));
    EXPECT_EQ(images[0], frame->m_backupInfo.m_backups[1]->m_encrypted ? 3 : 4);
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), tree->GetItemText(tree->GetFirstChild(frame->m_backupsRoot, cookie)));
    std::vector<int> sorted = images;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{3, 4}));
}

// Counts the device events the frame receives.
class CountingFrame : public MorvathFrame {
public:
    CountingFrame() : MorvathFrame(nullptr) {}
    // Holds the pointers as received, without owning them; the test compares addresses to see
    // which entries were announced.
    std::vector<DeviceEntry*> attached;

protected:
    // The base handler is deliberately not called, so the frame does nothing further with the bare
    // entries the test supplies. Events with another code are ignored.
    void OnDeviceDetected(wxThreadEvent& event) override {
        if (event.GetInt() == DeviceAttachedCode) attached.push_back(event.GetPayload<DeviceEntry*>());
    }
};

TEST_F(MainFrame, DevicesAlreadyListedArePostedOnceEach) {
    RecordingUi ui;
    PointerList* devices = CreateConnectedDevices();
    // These entries live on the stack while the shared list holds their addresses, so they must be
    // taken out again before the test returns.
    DeviceEntry a{}, b{};
    {
        wxCriticalSectionLocker lock(DeviceListLock);
        devices->Add(&a);
        devices->Add(&b);
    }
    // Build() makes a plain MorvathFrame, so its steps are repeated here for the derived class.
    auto* frame = new CountingFrame;
    frame->m_closeDelayMs = 0;
    m_frame = frame;
    wxGetApp().m_frame = frame;
    frame->InitAfterShow();
    // The device events are queued, not handled at once, and no event loop runs here, so they are
    // delivered by hand.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(frame->attached, (std::vector<DeviceEntry*>{&a, &b}));
    {
        wxCriticalSectionLocker lock(DeviceListLock);
        // Removed from the back, so that the index of the remaining entry does not shift.
        devices->RemoveAt(1);
        devices->RemoveAt(0);
    }
}

}  // namespace

namespace {

// Records which of the form's handlers the events reach.
class RoutingFrame : public MorvathFrame {
public:
    RoutingFrame() : MorvathFrame(nullptr) { m_closeDelayMs = 0; }
    using GUIFrame::m_bindings;
    // Filled in order of arrival. While the base constructors run, virtual calls do not reach this
    // class's overrides, so events from building the form leave no entry.
    std::vector<wxString> reached;

protected:
    void OnSummaryLink(wxHtmlLinkEvent& event) override {
        reached.push_back(wxString::Format("link %d", event.GetId()));
    }
    void OnRefresh(wxCommandEvent&) override { reached.push_back("refresh"); }
    void OnUpdateEject(wxUpdateUIEvent& event) override {
        reached.push_back("update eject");
        // Gives UpdateUi() a visible result, so the test sees the handler's answer as well as its
        // call.
        event.Enable(false);
    }
    void OnInfoBookPageChanged(wxAuiNotebookEvent&) override { reached.push_back("info page"); }
    void OnBackupTreeSelChanged(wxTreeEvent&) override { reached.push_back("backup selection"); }
};

TEST_F(MainFrame, FormRoutesEveryEventToItsHandlerAndReleasesItsBindings) {
    auto* frame = new RoutingFrame;
    m_frame = frame;
    // 42 handlers; the link handler serves both summary pages.
    EXPECT_EQ(frame->m_bindings.Count(), 43u);

    // A click on a tool reaches the command of the menu item with its id.
    wxCommandEvent tool(wxEVT_TOOL, GUIFrame::ID_REFRESH);
    // The event starts at the toolbar and, being a command event, travels up to the frame.
    // wxEVT_TOOL is the same event type as wxEVT_MENU, which is why the menu binding catches it.
    tool.SetEventObject(frame->m_toolbarMain);
    frame->m_toolbarMain->GetEventHandler()->ProcessEvent(tool);
    EXPECT_FALSE(UpdateUi(GUIFrame::ID_EJECT).GetEnabled());

    // Both pages send id 1017, so two entries in the list show that each window has its own
    // binding.
    for (wxHtmlWindow* page : {frame->m_backupSummaryHtml, frame->m_deviceSummaryHtml}) {
        wxHtmlLinkEvent link(page->GetId(), wxHtmlLinkInfo("x"));
        link.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(link);
    }
    wxAuiNotebookEvent page(wxEVT_AUINOTEBOOK_PAGE_CHANGED, frame->m_infoBrowserWindow->GetId());
    page.SetEventObject(frame->m_infoBrowserWindow);
    frame->m_infoBrowserWindow->GetEventHandler()->ProcessEvent(page);
    const wxTreeItemId item = frame->m_backupTree->AppendItem(frame->m_backupsRoot, "node");
    // Unlike the events made by hand above, this one is sent by the tree control itself when its
    // selection changes.
    frame->m_backupTree->SelectItem(item);

    EXPECT_EQ(frame->reached, (std::vector<wxString>{"refresh", "update eject", "link 1017",
                                                     "link 1017", "info page", "backup selection"}));
    EXPECT_EQ(frame->m_bindings.UnbindAll(), 43u);  // every one found and removed
    frame->reached.clear();
    // The same event that was recorded as "refresh" before is sent again. With the bindings gone
    // it must leave the cleared list empty.
    frame->m_toolbarMain->GetEventHandler()->ProcessEvent(tool);
    EXPECT_TRUE(frame->reached.empty());
}

}  // namespace
