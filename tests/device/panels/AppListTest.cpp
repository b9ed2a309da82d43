// The app list panel over simulated devices: its rows, the size worker, the command rules and the
// imports of app data from a backup or from another device.
#include "tests/device/panels/AppListFixture.h"

#include "device/AppSize.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceFiles.h"

#include <wx/wxsqlite3.h>

namespace {

using namespace app_list_testing;
using testing_support::ReadSimulatedFile;
using testing_support::RecordingUi;
using testing_support::WriteSimulatedFile;

// The list's own Browse asks for no sizes, so the rows start at "Reading"; the worker's gives them.
const std::string kThreeApps = "\"apps\": [" + App("com.example.maps", "City Maps", "2.1", true, 3 << 20, 1 << 20) +
                               ", " + App("com.example.notes", "Notes Pro", "1.0", true, 0, 4096) + ", " +
                               App("com.example.game", "Space Game", "3.0", false, 5 << 20, 2 << 20) + "]";

// Cuts each row at its first separator: "Notes Pro | Reading | 4.0 kB | 1.0" gives "Notes Pro".
std::vector<std::string> Names(const std::vector<std::string>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.substr(0, row.find(" | ")));
    return names;
}

int64_t CachedSize(const wxString& path, const wxString& id, const wxString& version) {
    wxSQLite3Database db;
    db.Open(path);
    wxSQLite3Statement select = db.PrepareStatement("select app_size from T_AppCache where app_id=? and version=?");
    select.Bind(1, id);
    select.Bind(2, version);
    wxSQLite3ResultSet rows = select.ExecuteQuery();
    // -1 means no row for this id and version, which keeps it apart from a stored size of 0.
    return rows.NextRow() ? rows.GetInt64(0).GetValue() : -1;
}

// Adds a row without an app size, so a size found there later was put in by the panel. The id also
// serves as the name. A failed ASSERT leaves this helper, not the test that called it.
void AddCacheRow(const wxString& path, const wxString& id, const wxString& version) {
    wxSQLite3Database db;
    ASSERT_TRUE(OpenAppCache(db, path));
    wxSQLite3Statement insert = db.PrepareStatement("INSERT INTO T_AppCache (app_id, app_name, version) VALUES (?, ?, ?)");
    insert.Bind(1, id);
    insert.Bind(2, id);
    insert.Bind(3, version);
    insert.ExecuteUpdate();
}

TEST_F(AppListTest, SizesReplaceReadingAndAreStoredInTheCache) {
    RecordingUi ui;
    // The list comes without sizes; the worker's Browse of the same device gives them.
    TestDevice& device = Connect(kThreeApps);
    // Both apps have a cache row before the list is filled; the size read back below can then only
    // come from the worker's report.
    AddCacheRow(wxGetApp().m_appCachePath, "com.example.maps", "2.1");
    AddCacheRow(wxGetApp().m_appCachePath, "com.example.notes", "1.0");
    // The in-memory record gets no size either. It has the id and version of the listed app, and
    // the report has to fill it as well as the database.
    auto known = std::make_unique<CBackupAppInfo>();
    known->m_bundleId = "com.example.maps";
    known->m_version = "2.1";
    AppInfoCache.push_back(std::move(known));

    Show(device, 1);
    // Space Game does not share files, so mode 1 leaves it out and Notes Pro is row 1.
    EXPECT_EQ(Names(Rows()), (std::vector<std::string>{"City Maps", "Notes Pro"}));
    EXPECT_TRUE(Reading());
    // The size 3 << 20 is 3145728 bytes, shown as "3.0 MB". The row count is tested first, so
    // Rows()[0] is not read from an empty list.
    ASSERT_TRUE(Pump([&] { return Rows().size() == 2 && Rows()[0].find("3.0 MB") != std::string::npos; })) << Rows()[0];
    // Waits for the row to be half filled: 4096 bytes of data have arrived as "4.0 kB" while the
    // app size still says "Reading".
    ASSERT_TRUE(Pump([&] { return Rows()[1].find("Reading") != std::string::npos && Rows()[1].find("4.0 kB") != std::string::npos; }))
        << Rows()[1];
    // A report with app size 0 fills only the data size.
    EXPECT_EQ(Rows()[1], "Notes Pro | Reading | 4.0 kB | 1.0");
    EXPECT_EQ(Rows()[0], "City Maps | 3.0 MB | 1.0 MB | 2.1");
    // The same report has to reach both stores: the database row here and the record in memory
    // below.
    EXPECT_EQ(CachedSize(wxGetApp().m_appCachePath, "com.example.maps", "2.1"), 3 << 20);
    EXPECT_EQ(AppInfoCache[0]->m_appSize, 3 << 20);

    // Mode 0 lists every app; the status bar counts the selection.
    Show(device, 0);
    EXPECT_EQ(Names(Rows()), (std::vector<std::string>{"City Maps", "Notes Pro", "Space Game"}));
    // The test has selected nothing itself, so the one selected app is the panel's own doing after
    // a fill.
    EXPECT_EQ(m_host->GetStatusBar()->GetStatusText(1), "1 app(s) selected.");
}

TEST_F(AppListTest, ADeviceWithoutFileSharingAppsGivesAnEmptyListAndNoWorker) {
    TestDevice& device = Connect("\"apps\": [" + App("com.example.game", "Space Game", "3.0", false, 0, 0) + "]");
    Show(device, 1);
    EXPECT_TRUE(Rows().empty());
    // With no row to fill there is nothing to measure, so no thread is started.
    EXPECT_EQ(m_panel->m_sizeThread, nullptr);
}

TEST_F(AppListTest, ACachedIconAndSizeShowAtOnce) {
    TestDevice& device = Connect(kThreeApps);
    auto known = std::make_unique<CBackupAppInfo>();
    known->m_bundleId = "com.example.game";
    known->m_version = "3.0";
    // The device would report 5 << 20 for this game. The cache says 7 << 20, so "7.0 MB" in the
    // row can only come from the cache.
    known->m_appSize = 7 << 20;
    ASSERT_TRUE(SetAppIconImage(*known, wxImage(48, 48)));
    AppInfoCache.push_back(std::move(known));
    Show(device, 0);
    // Stopped before any event is pumped, so no report can replace what the first fill put into
    // the rows.
    m_panel->CancelThread();
    ASSERT_EQ(Rows().size(), 3u);
    // Only the app size is cached; the data size still has to be read from the device.
    EXPECT_EQ(Rows()[2], "Space Game | 7.0 MB | Reading | 3.0");
    wxListItem item;
    item.SetId(2);
    // GetItem fills in only the fields named by the mask, so without it the image index would not
    // be set.
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(m_panel->m_listCtrl->GetItem(item));
    EXPECT_EQ(item.GetImage(), 4);  // the cached icon, after the four list images
    item.SetId(0);
    ASSERT_TRUE(m_panel->m_listCtrl->GetItem(item));
    EXPECT_EQ(item.GetImage(), 3);  // the default app image
}

TEST_F(AppListTest, SearchMatchesIdOrNameInAnyCase) {
    RecordingUi ui;
    // One app matches by id alone, one by name alone and in capitals, and one not at all, so a
    // search that looked at a single field or minded case would lose a row.
    TestDevice& device = Connect("\"apps\": [" + App("com.example.maps", "Atlas", "1", false, 0, 0) + ", " +
                                 App("com.other.x", "Big MAPS", "1", false, 0, 0) + ", " +
                                 App("com.other.y", "Notes", "1", false, 0, 0) + "]");
    Show(device, 0);
    const auto search = [this](const wxString& text, wxEventType type) {
        // ChangeValue sets the text without sending an event of its own, so the panel reacts only
        // to the event sent below.
        m_panel->m_searchCtrl->ChangeValue(text);
        wxCommandEvent event(type, 1036);
        event.SetEventObject(m_panel->m_searchCtrl);
        m_panel->m_searchCtrl->GetEventHandler()->ProcessEvent(event);
    };
    search("Maps", wxEVT_SEARCH);
    EXPECT_EQ(Names(Rows()), (std::vector<std::string>{"Atlas", "Big MAPS"}));
    // An empty keyword is refused with a message and leaves the two rows of the last search in
    // place.
    search("", wxEVT_SEARCH);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Please enter a keyword for search.");
    EXPECT_EQ(Rows().size(), 2u);
    // Cancelling ends the filter and brings all three apps back, with no further message needed.
    search("", wxEVT_SEARCH_CANCEL);
    EXPECT_EQ(Rows().size(), 3u);
    // Activating a row opens its app in the device tree.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, m_panel->m_listCtrl->GetId());
    // Row 2 of the full list is Notes, so the host has to be asked for com.other.y.
    activated.m_itemIndex = 2;
    m_panel->OnItemActivated(activated);
    EXPECT_EQ(m_host->selectedApps, (std::vector<wxString>{"com.other.y"}));
}

TEST_F(AppListTest, TheAppCommandsFollowTheIosVersion) {
    // Below 8.3 the commands work in mode 0; from 8.3 on they need mode 1. With that met, enabled
    // also needs exactly one selected row, while fromDevice ignores the selection: 8.2 with rows 0
    // and 1 gives false and true, 8.3 in mode 0 with one row gives false for both.
    const struct {
        const char* version;
        int mode;
        std::initializer_list<long> selected;
        bool enabled;
        bool fromDevice;  // the drop-down arrow and the context entry
    } cases[] = {
        {"8.2", 0, {0}, true, true},     {"8.2.1", 0, {}, false, true},  {"8.2", 0, {0, 1}, false, true},
        {"8.3", 0, {0}, false, false},   {"8.3", 1, {0}, true, true},     {"9.0", 0, {0}, false, false},
        {"10.3.3", 1, {0, 1}, false, true},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases run through the same checks.
        SCOPED_TRACE(std::string(c.version) + " mode " + std::to_string(c.mode));
        TestDevice& device = Connect("\"apps\": [" + App("a.one", "One", "1", true, 0, 0) + ", " +
                                         App("a.two", "Two", "1", true, 0, 0) + "]",
                                     c.version);
        Show(device, c.mode);
        m_panel->CancelThread();
        // Replaces the selection left by the fill, which matters for the case with no row
        // selected.
        Select(c.selected);
        EXPECT_EQ(Enabled(wxID_EDIT), c.enabled);
        EXPECT_EQ(Enabled(1026), c.enabled);
        EXPECT_EQ(m_panel->m_toolBar->FindTool(1026)->HasDropDown(), c.fromDevice);
        // The panel is shared by all cases, so the menus of the case before have to go for
        // menus[0] to be this one's.
        m_panel->menus.clear();
        wxMouseEvent right(wxEVT_RIGHT_DOWN);
        m_panel->OnListRightDown(right);
        ASSERT_EQ(m_panel->menus.size(), 1u);
        const auto& menu = m_panel->menus[0];
        // Counting also catches an entry added twice, which a plain search would let pass.
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "Import data files from another device"), c.fromDevice ? 1 : 0);
    }
}

TEST_F(AppListTest, RefreshWhileMeasuringStopsTheWorkerAndLateReportsAreDropped) {
    TestDevice& device = Connect(kThreeApps);
    // Every Browse answers late, so a worker is still measuring when the next fill comes.
    SetError(device, "installation_proxy.Browse", "{\"delay\": 0.5}");
    Show(device, 0);
    wxCommandEvent refresh(wxEVT_TOOL, wxID_REFRESH);
    // The second refresh comes while the first one's worker is still waiting for its answer, so
    // each fill has to stop its predecessor before it starts its own.
    m_panel->ProcessWindowEvent(refresh);
    m_panel->ProcessWindowEvent(refresh);
    EXPECT_NE(m_panel->m_sizeThread, nullptr);
    EXPECT_TRUE(Reading());

    // A report of the fill before, or of another device, changes no row.
    CAppSize old;
    // Each of the two reports breaks one condition only: this one has the right device but a
    // generation one too low, the other the current generation but a foreign udid. Both carry 9
    // MB, a size no app here has, so it would stand out in a row.
    old.m_appId = "com.example.maps";
    old.m_appSize = 9 << 20;
    old.m_udid = device.device.Udid();
    old.m_generation = m_panel->m_generation - 1;
    CAppSize other = old;
    other.m_generation = m_panel->m_generation;
    other.m_udid = "SOMEONE-ELSE";
    for (const CAppSize& size : {old, other}) {
        // Handed straight to the handler, so both reports have been dealt with by the time the
        // rows are checked.
        wxThreadEvent event(wxEVT_THREAD, AppSizeEventId);
        event.SetPayload(size);
        m_panel->OnSizeUpdate(event);
    }
    // Neither report touched the row, and the delayed worker has not filled it yet.
    EXPECT_EQ(Rows()[0], "City Maps | Reading | Reading | 2.1");
    // The last fill's worker reports.
    ASSERT_TRUE(Pump([&] { return Rows()[0] == "City Maps | 3.0 MB | 1.0 MB | 2.1"; })) << Rows()[0];

    // Destroying the panel while its worker measures ends the worker first.
    m_panel->LoadApps(false);
    // Makes sure that a worker really is running, or destroying the panel would prove nothing.
    EXPECT_NE(m_panel->m_sizeThread, nullptr);
    m_panel->Destroy();
    // TearDown calls CancelThread through m_panel, so the destroyed panel needs a successor.
    m_panel = new AppPanel(m_host, 1021);
    // Runs the event loop with the old panel gone, which is when a report still on its way to it
    // would do harm.
    wxYield();
}

TEST_F(AppListTest, AFailedRereadEmptiesTheListAndALaterOneFillsIt) {
    RecordingUi ui;
    TestDevice& device = Connect(kThreeApps);
    Show(device, 0);
    // Scripted after Connect and Show, which need this service themselves. With "times" at 1 the
    // error is used up by the first reread, so the second one succeeds.
    SetError(device, "lockdown.StartService.com.apple.mobile.installation_proxy",
             "{\"error\": \"ServiceProhibited\", \"times\": 1}");
    EXPECT_FALSE(m_panel->LoadApps(true));
    // The rows of the earlier fill are not kept when the device cannot be read.
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_panel->m_sizeThread, nullptr);
    ASSERT_FALSE(ui.messages.empty());
    // Only the start is compared, because the reason after the line break comes from the device
    // layer.
    EXPECT_TRUE(ui.messages.back().text.StartsWith("Could not get APP information from device:\n")) << ui.messages.back().text;
    EXPECT_TRUE(m_panel->LoadApps(true));
    EXPECT_EQ(Rows().size(), 3u);
    // Counts over the whole test: the first fill, the failed reread and the good one together ask
    // the host for a single refresh.
    EXPECT_EQ(m_host->refreshes, 1);
}

// ---- imports ----

class AppImportTest : public AppListTest {
protected:
    // Writes a backup holding the fixture's apps and files, loads it and offers it through the host.
    CBackupDeviceInfo& LoadBackup(testing_support::BackupFixtureSpec spec) {
        // Numbered by the backups made so far, backup0, backup1 and so on, so a second one in the
        // same test gets a folder of its own.
        const wxString folder = m_home / ("backup" + std::to_string(m_backups.size()));
        std::string reason;
        EXPECT_TRUE(testing_support::WriteBackupFixture(folder, spec, &reason)) << reason;
        auto backup = std::make_unique<CBackupDeviceInfo>();
        backup->m_folder = folder;
        // The progress reporter is lent for the loading only and taken back before the backup is
        // offered to the panel.
        backup->m_progressDialog = &m_progress;
        EXPECT_TRUE(backup->LoadBackupInfo());
        backup->m_progressDialog = nullptr;
        // The host gets a bare pointer; m_backups owns the object and keeps it alive even when a
        // test clears the host's list.
        m_host->backups.push_back(backup.get());
        m_backups.push_back(std::move(backup));
        return *m_backups.back();
    }
    // Gives the content alone, so a check that a file is absent has to look at exists instead.
    std::string Container(TestDevice& device, const std::string& app, const std::string& path) {
        return ReadSimulatedFile(Simulator(), device.device.Udid().ToStdString(), "container:" + app, path).data;
    }

    // Lets a load run to its end: each step is told to go on and nothing is ever cancelled.
    struct NoProgress : ui::ProgressReporter {
        bool Update(int, const wxString&) override { return true; }
        bool Pulse(const wxString&) override { return true; }
        bool WasCancelled() const override { return false; }
        int GetRange() const override { return 100; }
    } m_progress;
    std::vector<std::unique_ptr<CBackupDeviceInfo>> m_backups;
};

// One file lies in Documents and two lie under Library, so an import of Documents alone counts 1
// file and a full one counts 3.
testing_support::BackupFixtureSpec NotesBackup(const std::string& appId) {
    testing_support::BackupFixtureSpec spec;
    spec.apps.push_back({appId, "Old Notes", "1.0"});
    testing_support::AddStoredFile(spec, "AppDomain-" + appId, "Documents/a.txt", "documents text");
    testing_support::AddStoredFile(spec, "AppDomain-" + appId, "Library/Preferences/x.plist", "prefs");
    testing_support::AddStoredFile(spec, "AppDomain-" + appId, "Library/Deep/Down/y.txt", "deep");
    return spec;
}

TEST_F(AppImportTest, ModeOneTakesOnlyDocumentsFromTheBackup) {
    RecordingUi ui;
    TestDevice& device = Connect(kThreeApps);
    LoadBackup(NotesBackup("com.example.notes"));
    Show(device, 1);
    // Row 1 is Notes Pro, the app whose id the backup holds.
    Select({1});
    Command(1026);
    EXPECT_EQ(Container(device, "com.example.notes", "/Documents/a.txt"), "documents text");
    EXPECT_FALSE(ReadSimulatedFile(Simulator(), device.device.Udid().ToStdString(), "container:com.example.notes",
                                   "/Library/Preferences/x.plist")
                     .exists);
    ASSERT_FALSE(ui.messages.empty());
    // The count covers a.txt alone; the two Library files of the backup are neither copied nor
    // counted.
    EXPECT_EQ(ui.messages.back().text, "1 files imported to device.");
}

TEST_F(AppImportTest, ASimilarIdIsAskedForAndMissingFoldersAreMade) {
    RecordingUi ui;
    TestDevice& device = Connect(kThreeApps);
    // The id in the backup has an extra "2" at the end, so it is close to the installed app's id
    // but not equal.
    LoadBackup(NotesBackup("com.example.notes2"));
    Show(device, 0);
    Select({1});
    // Answers are queued before the command, because Command returns only when the import is over.
    ui.answers = {wxYES};
    Command(1026);
    ASSERT_GE(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Found an App with similar unique ID in backup:\ncom.example.notes2\nApp ID in Device: "
                                   "\ncom.example.notes\n\nDo you want force import data files of this App (may cause "
                                   "the App not works)?");
    EXPECT_EQ(ui.messages.back().text, "3 files imported to device.");
    // The device script gives this app no files, so Library, Deep and Down have to be created on
    // the way.
    EXPECT_EQ(Container(device, "com.example.notes", "/Library/Deep/Down/y.txt"), "deep");
    EXPECT_EQ(Container(device, "com.example.notes", "/Library/Preferences/x.plist"), "prefs");

    // No to the question: nothing found, and the one app's name is reported.
    ui.messages.clear();
    ui.answers = {wxNO};
    Select({1});
    Command(1026);
    ASSERT_EQ(ui.messages.size(), 2u);
    // The app is named as the device shows it, "Notes Pro", not "Old Notes" as in the backup.
    EXPECT_EQ(ui.messages[1].text, "No files found in backup of below App(s):\nNotes Pro\n");
}

TEST_F(AppImportTest, ExistingFilesFollowTheAnswerForAllConflicts) {
    // Both files already exist with "old" and the backup brings "new". Yes has to replace both and
    // No has to keep both, after a single question in either case.
    const struct {
        int button;
        const char* expected;  // the content of both existing files afterwards
        size_t questions;
    } cases[] = {{ui::ConflictYes, "new", 1}, {ui::ConflictNo, "old", 1}};
    for (const auto& c : cases) {
        RecordingUi ui;
        TestDevice& device = Connect(kThreeApps);
        const std::string udid = device.device.Udid().ToStdString();
        testing_support::BackupFixtureSpec spec;
        spec.apps.push_back({"com.example.maps", "City Maps", "2.1"});
        for (const char* name : {"Documents/1.txt", "Documents/2.txt"})
            testing_support::AddStoredFile(spec, "AppDomain-com.example.maps", name, "new");
        // Drops the backup of the case before, so the import can find only the one loaded next.
        m_host->backups.clear();
        LoadBackup(spec);
        // The content is passed as a JSON string, hence the inner quotes; the file itself holds
        // just old.
        for (const char* path : {"/Documents/1.txt", "/Documents/2.txt"})
            ASSERT_TRUE(WriteSimulatedFile(Simulator(), udid, "container:com.example.maps", path, "\"old\""));
        Show(device, 0);
        Select({0});
        // The true makes the answer count for all conflicts. If it were taken for one file only,
        // the second file would raise another question.
        ui.conflictAnswers = {{c.button, true}};
        Command(1026);
        EXPECT_EQ(ui.conflicts.size(), c.questions);
        EXPECT_EQ(Container(device, "com.example.maps", "/Documents/1.txt"), c.expected);
        EXPECT_EQ(Container(device, "com.example.maps", "/Documents/2.txt"), c.expected);
    }
}

TEST_F(AppImportTest, AnotherDeviceGivesItsAppFilesAndAnAppWithoutFilesIsAsked) {
    RecordingUi ui;
    TestDevice& target = Connect(kThreeApps);
    // The same three apps as on the target, but with files for City Maps alone, so Notes Pro is
    // the app that comes up empty.
    TestDevice& source = Connect(kThreeApps + ", \"afc\": {\"containers\": {\"com.example.maps\": "
                                              "{\"/Documents/route.gpx\": \"route\", \"/Library/Prefs/p.plist\": \"p\"}}}");
    const wxString sourceUdid = source.device.Udid(), targetUdid = target.device.Udid();
    // These nodes live on the stack and the host only borrows them; they stay valid because the
    // import ends before the test does.
    CDevFileNode mapsRoot(&source.device, source.fuse.get(), wxEmptyString, "/", "com.example.maps", "City Maps", false);
    CDevFileNode notesRoot(&source.device, source.fuse.get(), wxEmptyString, "/", "com.example.notes", "Notes Pro", false);
    m_host->sourceNodes[sourceUdid + "/com.example.maps"] = &mapsRoot;
    m_host->sourceNodes[sourceUdid + "/com.example.notes"] = &notesRoot;
    Show(target, 0);
    Select({0, 1});
    // Yes to the question about Notes Pro, so the import carries on with the app that does have
    // files.
    ui.answers = {wxYES};
    Command(2011);
    // Each selected app is looked up once on the source, in row order, including the one without
    // files.
    EXPECT_EQ(m_host->lookups, (std::vector<wxString>{"com.example.maps", "com.example.notes"}));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text,
              "No files found in source device of below App(s):\nNotes Pro\nDo you want to continue?");
    EXPECT_EQ(ui.messages[1].text, "2 files imported to device.");
    EXPECT_EQ(Container(target, "com.example.maps", "/Documents/route.gpx"), "route");
    EXPECT_EQ(Container(target, "com.example.maps", "/Library/Prefs/p.plist"), "p");
    // Every device entry the import held is let go.
    for (const auto& [entry, count] : m_host->held) EXPECT_EQ(count, 0);
}

TEST_F(AppImportTest, OnlyOneDeviceConnectedIsSaidAndNothingElse) {
    RecordingUi ui;
    TestDevice& device = Connect(kThreeApps);
    Show(device, 0);
    Select({0});
    Command(2011);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "No other device connected. Please connect the device that you want to import data "
                                   "file from to computer.");
    // The check for a second device comes before any progress window is opened.
    EXPECT_TRUE(ui.progress.empty());
}

TEST_F(AppImportTest, AnUnplugDuringTheImportStopsItCleanly) {
    RecordingUi ui;
    TestDevice& device = Connect(kThreeApps);
    LoadBackup(NotesBackup("com.example.notes"));
    Show(device, 0);
    Select({1});
    // The device goes while the first conflict question is up.
    ASSERT_TRUE(WriteSimulatedFile(Simulator(), device.device.Udid().ToStdString(), "container:com.example.notes",
                                   "/Documents/a.txt", "\"old\""));
    // The device vanishes while the user is still being asked, so the import has to look again
    // once the answer is in.
    ui.onConflict = [&] { m_host->gone.insert(&device.entry); };
    // The answer is Yes, so it is the missing device and not the user's choice that ends the
    // import.
    ui.conflictAnswers = {{ui::ConflictYes, false}};
    Command(1026);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "The device was disconnected. The import has stopped.");
    // The early end must still release the entry as often as it was held.
    EXPECT_EQ(m_host->held[&device.entry], 0);
}

TEST_F(AppImportTest, AnEncryptedBackupIsDecryptedOnItsWayIntoTheApp) {
    RecordingUi ui;
    // Queued before the backup is loaded, so it is ready whichever step asks for it.
    ui.passwords = {wxString("morvath")};
    TestDevice& device = Connect(kThreeApps);
    testing_support::BackupFixtureSpec spec = NotesBackup("com.example.notes");
    spec.password = "morvath";
    CBackupDeviceInfo& backup = LoadBackup(spec);
    // Makes sure the backup really is encrypted; with a plain one the checks below would pass
    // without any decryption.
    ASSERT_TRUE(backup.m_encrypted);
    Show(device, 1);
    Select({1});
    Command(1026);
    EXPECT_EQ(Container(device, "com.example.notes", "/Documents/a.txt"), "documents text");
    ASSERT_FALSE(ui.messages.empty());
    // Mode 1 again takes the Documents file alone, so encryption does not change which files are
    // chosen.
    EXPECT_EQ(ui.messages.back().text, "1 files imported to device.");
}

}  // namespace
