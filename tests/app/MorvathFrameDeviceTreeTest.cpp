// The device side of the main window against the simulator: the device tree built from attach
// events, its app icons and the app cache, detach, the summary page and device bookmarks.
#include "DeviceSummary.h"
#include "DeviceTree.h"
#include "MorvathApp.h"
#include "device/records/DeviceRecords.h"
#include "device/AppCache.h"
#include "device/CiDevice.h"
#include "device/DeviceDetection.h"
#include "tests/app/DeviceFrameFixture.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingUi.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlwin.h>
#include <wx/imaglist.h>
#include <wx/mstream.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

using frame_testing::FrameTest;
using testing_support::DeviceSimulator;
using testing_support::MakeDeviceScript;
using testing_support::RecordingUi;

namespace {

// Four apps, each another case of the icon and sharing rules: notes has PNG artwork, a version and
// file sharing, maps has artwork bytes that are no image, bare has neither artwork nor version,
// share has file sharing alone. The trees expected below are sorted by display name, not in this
// order, so a new app here changes several expected lists and the progress steps.
const char kApps[] =
    "\"apps\": ["
    "{\"CFBundleIdentifier\": \"com.example.notes\", \"CFBundleDisplayName\": \"Notes \\\"Pro\\\"\", "
    " \"CFBundleShortVersionString\": \"3.2\", \"UIFileSharingEnabled\": true, "
    " \"iTunesArtwork\": {\"$png\": {\"size\": 64, \"color\": \"#e0a020\"}}},"
    "{\"CFBundleIdentifier\": \"com.example.maps\", \"CFBundleDisplayName\": \"Maps\", \"CFBundleVersion\": \"9\","
    " \"iTunesArtwork\": {\"$data\": \"bm90IGFuIGltYWdl\"}},"
    "{\"CFBundleIdentifier\": \"com.example.bare\", \"CFBundleDisplayName\": \"Bare\"},"
    "{\"CFBundleIdentifier\": \"com.example.share\", \"CFBundleDisplayName\": \"Share\", \"UIFileSharingEnabled\": true}]";

class DeviceTreeTest : public frame_testing::DeviceFrameTest {};

// 8.2.1 lies below 8.3, so an app with file sharing stands in two places. The number at the end of
// a line tells the kinds of node apart: Notes is 10 below User Applications and 20 below App File
// Sharing, and Maps, without file sharing, has only the first.
TEST_F(DeviceTreeTest, TheNodesOfADeviceBeforeIos83) {
    RecordingUi ui;
    Start();
    Plug(kApps, "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    EXPECT_EQ(Tree(), (std::vector<std::string>{
                          "Test Phone [3] 0",
                          "  User Applications [1] 1",
                          "    Bare [2] 10",
                          "    Maps [2] 10",  // its artwork is not an image
                          "    Notes \"Pro\" [icon] 10",
                          "    Share [2] 10",
                          "  App File Sharing [1] 2",
                          "    Notes \"Pro\" [icon] 20",
                          "    Share [2] 20",
                          "  Raw File System [7] 3",
                          "  Tools [4] 4",
                          "    System Log [5] 40",
                          "    Crash Report [6] 41",
                      }));
    const CMyDevTreeData* device = Data(DeviceNode(0));
    // The lines after this read through the pointer, so a node without data has to end the test
    // here.
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_name, "Test Phone");
    EXPECT_EQ(device->m_version, "8.2.1");
    EXPECT_NE(device->m_entry, nullptr);
    EXPECT_NE(device->m_fuse, nullptr);
    // The attach's progress reaches 25, 50, 75 and 100 with four apps.
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.back().title, "Device detected...");
    EXPECT_EQ(ui.progress.back().values, (std::vector<int>{25, 50, 75, 100}));

    // The new app's icon is in the cache: a row with a 48-pixel PNG, the name unchanged.
    wxSQLite3Database db;
    db.Open(wxGetApp().m_appCachePath);
    // Read through a second connection, so the row must really have reached the file and not just
    // the list in memory, which is checked at the end.
    wxSQLite3ResultSet rows = db.ExecuteQuery("SELECT app_id, app_name, version, icon FROM T_AppCache");
    ASSERT_TRUE(rows.NextRow());
    EXPECT_EQ(rows.GetAsString(0), "com.example.notes");
    EXPECT_EQ(rows.GetAsString(1), "Notes \"Pro\"");
    EXPECT_EQ(rows.GetAsString(2), "3.2");
    int length = 0;
    const unsigned char* png = rows.GetBlob(3, length);
    // A PNG begins with a signature of 8 bytes. An empty blob or a bare signature stops the test
    // here, before the image is decoded.
    ASSERT_GT(length, 8);
    wxMemoryInputStream stream(png, size_t(length));
    wxImage icon(stream, wxBITMAP_TYPE_PNG);
    // The artwork in the script is 64 pixels wide, so a width of 48 proves that the image was
    // scaled down before it was stored.
    EXPECT_EQ(icon.GetWidth(), 48);
    EXPECT_FALSE(rows.NextRow());  // the others had no usable icon
    // SQLite can refuse to close a connection that still has an open statement, so the result set
    // goes first.
    rows.Finalize();
    db.Close();
    EXPECT_EQ(AppInfoCache.size(), 1u);
}

TEST_F(DeviceTreeTest, IconsBeyondAnyRealOneGetTheDefaultIconUndecoded) {
    // Three apps whose artwork is a 16000-pixel square PNG of some 750 KB: decoded, each would
    // take 770 MB and seconds of the window's time.
    RecordingUi ui;
    Start();
    std::string apps = "\"apps\": [";
    // id + 12 skips the 12 characters of "com.example.", which leaves "one" as the display name.
    // The text starts with 9 characters, so the test for more than 10 puts no comma before the
    // first app and one before each later app.
    for (const char* id : {"com.example.one", "com.example.two", "com.example.three"})
        apps += std::string(apps.size() > 10 ? ", " : "") + "{\"CFBundleIdentifier\": \"" + id +
                "\", \"CFBundleDisplayName\": \"" + (id + 12) +
                "\", \"iTunesArtwork\": {\"$png\": {\"size\": 16000, \"huge\": true}}}";
    apps += "]";
    // The peak is a high-water mark. Without the reset, a large peak left by an earlier test would
    // hide what this attach takes.
    testing_support::ResetPeakMemory();
    const uint64_t before = testing_support::PeakMemoryBytes();
    Plug(apps, "8.2.1");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // 400 << 20 is 419,430,400 bytes, while a single decoded picture of 16000 x 16000 pixels at 3
    // bytes needs 768,000,000. Decoding even one of the three therefore breaks the limit.
    EXPECT_LT(testing_support::PeakMemoryBytes() - before, uint64_t(400) << 20);
    const std::vector<std::string> tree = Tree();
    for (const char* app : {"    one [2] 10", "    three [2] 10", "    two [2] 10"})
        EXPECT_NE(std::find(tree.begin(), tree.end(), app), tree.end()) << app;
}

// The three devices cover the group nodes that remain from 8.3 on: with a sharing app both groups
// are there but User Applications is empty, with an app that doesn't share only User Applications
// is left, and without apps both are missing.
TEST_F(DeviceTreeTest, FromIos83AppsAppearOnlyBelowFileSharing) {
    RecordingUi ui;
    Start();
    Plug(kApps, "8.3");
    Plug("\"apps\": [{\"CFBundleIdentifier\": \"a\"}]", "9.0");
    Plug("\"apps\": []", "10.3");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 3; }));
    const auto first = Tree(0);
    // The checks below index up to first[3], so fewer than four lines must stop the test instead
    // of reading past the end.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[1], "  User Applications [1] 1");
    EXPECT_EQ(first[2], "  App File Sharing [1] 2");
    EXPECT_EQ(first[3], "    Notes \"Pro\" [icon] 20");
    EXPECT_EQ(Tree(1), (std::vector<std::string>{"Test Phone [3] 0", "  User Applications [1] 1",
                                                 "  Raw File System [7] 3", "  Tools [4] 4", "    System Log [5] 40",
                                                 "    Crash Report [6] 41"}));
    EXPECT_EQ(Tree(2), (std::vector<std::string>{"Test Phone [3] 0", "  Raw File System [7] 3", "  Tools [4] 4",
                                                 "    System Log [5] 40", "    Crash Report [6] 41"}));
}

TEST_F(DeviceTreeTest, AnAppSeenBeforeTakesItsIconFromTheKnownApps) {
    RecordingUi ui;
    Start();
    // The app is put into the list before the device is plugged in, because the attach looks icons
    // up while it builds the nodes. Bare has no artwork of its own, so an icon on its node can
    // only come from here.
    auto known = std::make_unique<CBackupAppInfo>();
    known->m_bundleId = "com.example.bare";
    known->m_version = "7";  // any version matches an app without one
    ASSERT_TRUE(SetAppIconImage(*known, wxImage(48, 48)));
    AppInfoCache.push_back(std::move(known));
    Plug(kApps, "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const auto tree = Tree();
    ASSERT_GE(tree.size(), 3u);
    EXPECT_EQ(tree[2], "    Bare [icon] 10");
    // Rebuilding the nodes adds new images for them.
    wxImageList* images = Devices()->GetImageList();
    const int before = images->GetImageCount();
    wxTreeItemIdValue cookie;
    // The first child is the User Applications node, which is thus the selected one when the
    // refresh runs.
    Devices()->SelectItem(Devices()->GetFirstChild(DeviceNode(0), cookie));
    m_frame->RefreshFileSharingApps();
    // The two are Bare, whose icon was put into the list above, and Notes, whose own artwork
    // became an icon during the attach. Maps and Share keep the default picture and add nothing.
    EXPECT_EQ(images->GetImageCount(), before + 2);  // one new image per app with a known icon
    // The text stays equal although images were added, because an app's own icon is written as
    // [icon] and not as its index in the image list.
    EXPECT_EQ(Tree(), tree);
}

TEST_F(DeviceTreeTest, ADamagedAppCacheIsMadeAnew) {
    RecordingUi ui;
    // Written before Start, so that this file is what the program finds as its cache. 4096 times
    // 'x' lacks the header of an SQLite database and can't be opened as one.
    ASSERT_TRUE(testing_support::WriteBytes(wxGetApp().m_appCachePath, std::string(4096, 'x')));
    ASSERT_TRUE(testing_support::WriteBytes(m_home / "keep.txt", "mine"));
    Start();
    Plug(kApps, "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    EXPECT_EQ(Tree()[4], "    Notes \"Pro\" [icon] 10");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("The app cache was damaged.")) << ui.messages[0].text;
    // The old file is moved aside under another name with its bytes unchanged, and the neighbour
    // keep.txt shows that the repair touches nothing else in the folder.
    EXPECT_EQ(testing_support::ReadBytes(wxGetApp().m_appCachePath + ".damaged"), std::string(4096, 'x'));
    EXPECT_EQ(testing_support::ReadBytes(m_home / "keep.txt"), "mine");
    wxSQLite3Database db;
    db.Open(wxGetApp().m_appCachePath);
    // Notes is the one app with a usable icon, so the new cache has its table and exactly one row
    // after the attach.
    EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM T_AppCache"), 1);
}

TEST_F(DeviceTreeTest, DetachingMovesTheSelectionAndFreesTheEntryAfterwards) {
    RecordingUi ui;
    Start();
    const std::string first = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    // The second device is plugged in only when the first has its node. This fixes the order, so
    // that DeviceNode(0) is surely the first one below.
    const std::string second = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 2; }));
    Devices()->SelectItem(DeviceNode(0));
    EXPECT_TRUE(m_frame->m_panelDeviceSide->IsShown());
    ASSERT_TRUE(Unplug(first));
    // The node goes and the entry is freed in separate steps, so the wait needs both conditions.
    // Waiting for the node alone could read Freed too early.
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1 && Freed() == 1; }));
    // The remaining device has moved up to index 0 and must have taken the selection; its UDID
    // proves that it is the second one.
    EXPECT_EQ(Devices()->GetSelection(), DeviceNode(0));
    EXPECT_EQ(Data(DeviceNode(0))->m_udid, second);
    ASSERT_TRUE(Unplug(second));
    // Freed counts from the start of the test, hence 2 for the second device. With no device left
    // the window goes back to the backup side.
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 0 && Freed() == 2; }));
    EXPECT_TRUE(m_frame->m_panelBackupSide->IsShown());
    EXPECT_FALSE(m_frame->m_panelDeviceSide->IsShown());
}

TEST_F(DeviceTreeTest, AHeldDeviceIsDetachedOnlyWhenItsLastHoldIsReleased) {
    RecordingUi ui;
    Start();
    const std::string udid = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    DeviceEntry* entry = Data(DeviceNode(0))->m_entry;
    ASSERT_NE(entry, nullptr);
    // Two holds prove that they are counted: the unplug leaves 2, the first release leaves 1 and
    // the node stays, the second leaves 0 and the detach goes on. A plain flag would fail after
    // the first release.
    m_frame->HoldDevice(entry);
    m_frame->HoldDevice(entry);
    ASSERT_TRUE(Unplug(udid));
    ASSERT_TRUE(Pump([&] { return m_frame->DeviceGone(entry); }));
    // The session and the node stay for whoever holds them.
    EXPECT_EQ(DeviceCount(), 1u);
    EXPECT_EQ(Freed(), 0);
    m_frame->ReleaseDevice(entry);
    // Events that the first release may have posted run here. Without this the node would still be
    // there simply because nothing had been handled yet.
    wxYield();
    EXPECT_EQ(DeviceCount(), 1u);
    // The last release lets the detach free the entry, so the pointer must not be used after this
    // line.
    m_frame->ReleaseDevice(entry);
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 0 && Freed() == 1; }));
}

TEST_F(DeviceTreeTest, ARefusedConnectionLeavesNoNode) {
    RecordingUi ui;
    // The answers are taken in order, one for each question: Yes makes the second attempt, which
    // fails too, and No ends it. That is why two messages are awaited below.
    ui.answers = {wxYES, wxNO};  // retry once, then give up
    Start();
    const std::string locked = Plug("\"errors\": {\"lockdown.StartSession\": \"PasswordProtected\"}");
    ASSERT_TRUE(Pump([&ui] { return ui.messages.size() >= 2; }));
    EXPECT_TRUE(ui.messages[0].text.EndsWith("Then you can click Yes button to retry connect device.")) << ui.messages[0].text;
    // The condition is never true, so this runs the event loop for its whole time limit and gives
    // a late node the chance to appear. The result is false by design and is not checked.
    Pump([] { return false; }, 200);
    EXPECT_EQ(DeviceCount(), 0u);
    // Its detach later changes nothing and still frees the entry.
    ASSERT_TRUE(Unplug(locked));
    // There was no node to remove, so the count of freed entries is the only sign that the detach
    // was handled.
    ASSERT_TRUE(Pump([this] { return Freed() == 1; }));
}

TEST_F(DeviceTreeTest, ADeviceWhoseUdidIsNoUdidIsToldAboutAndLeftAlone) {
    RecordingUi ui;
    Start();
    // Used as a folder name, it would reach far outside the backups' folder.
    const std::string hostile = "../../../../../../tmp/x";
    ASSERT_TRUE(s_simulator->Plug(MakeDeviceScript(hostile))) << s_simulator->Error();
    ASSERT_TRUE(Pump([&ui] { return !ui.messages.empty(); }));
    EXPECT_TRUE(ui.messages[0].text.Contains("is not one that devices use:\n" + hostile)) << ui.messages[0].text;
    Pump([] { return false; }, 200);
    EXPECT_EQ(DeviceCount(), 0u);
    // Not even its lockdown service is asked anything.
    const auto log = s_simulator->Log();
    // Only lockdown requests that carry this UDID count, so requests to other services don't fail
    // the test. The log is taken after the extra pumping, when a late request would already be in
    // it.
    for (const auto& request : log.entries)
        EXPECT_FALSE(request.udid == hostile && request.service == "lockdown") << request.request;
    ASSERT_TRUE(s_simulator->Unplug(hostile));
    ASSERT_TRUE(Pump([this] { return Freed() == 1; }));
}

TEST_F(DeviceTreeTest, TheSummaryPageShowsTheDeviceAndLooksLikeOne) {
    RecordingUi ui;
    Start();
    // The device reports that its backups are encrypted, which is where the sentence about
    // encryption in the page comes from.
    Plug("\"domains\": {\"com.apple.mobile.backup\": {\"WillEncrypt\": true}}");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode(0));
    ASSERT_TRUE(m_frame->m_panelDeviceSummary->IsShown());
    const wxString page = m_frame->m_deviceSummaryHtml->ToText();
    EXPECT_NE(page.Find("iPhone 12"), wxNOT_FOUND) << page;
    EXPECT_NE(page.Find("Backup encryption is turned on."), wxNOT_FOUND);
    EXPECT_NE(page.Find("Test Phone"), wxNOT_FOUND);
    EXPECT_NE(page.Find("Serial Number: SIM0001"), wxNOT_FOUND);
    // A picture of the page as the user sees it: its framed table and the model picture drawn.
    m_frame->SetSize(1100, 800);
    m_frame->Layout();
    // The new size and the page are painted by events, so the loop has to run before the pixels
    // are copied; otherwise the picture could show the old or an empty window.
    Pump([] { return false; }, 300);
    wxWindow* html = m_frame->m_deviceSummaryHtml;
    const wxSize size = html->GetClientSize();
    wxBitmap shot(size);
    {
        // The bitmap is selected into the memory DC and must be released before it is converted to
        // an image. The block ends the lives of both DCs in time.
        wxMemoryDC memory(shot);
        wxClientDC screen(html);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    const wxImage image = shot.ConvertToImage();
    int tablePixels = 0, darkPixels = 0;
    // Every second row and column is sampled, a quarter of the pixels. 5000 hits in the table's
    // colour thus stand for an area of about 20,000 pixels.
    for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            // A comparison counts as 0 or 1 here. The table's background must match exactly, while
            // text and picture only need three channels below 80, which also takes in the softer
            // edges of letters.
            tablePixels += r == 0xef && g == 0xef && b == 0xfa;
            darkPixels += r < 80 && g < 80 && b < 80;
        }
    EXPECT_GT(tablePixels, 5000) << "the summary table is not drawn";
    EXPECT_GT(darkPixels, 200) << "no text or picture on the page";
}

TEST_F(DeviceTreeTest, TheEncryptionSwitchShowsWhatTheDeviceWaitsFor) {
    RecordingUi ui;
    Start();
    // The two settings make the case: encryption starts turned off, so the click turns it on, and
    // a configured passcode makes the device ask its owner before it agrees.
    const std::string udid = Plug("\"diagnostics\": {\"MobileGestalt\": {\"PasswordConfigured\": true}}, "
                                  "\"domains\": {\"com.apple.mobile.backup\": {\"WillEncrypt\": false}}");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode(0));
    ui.passwords = {wxString("secret"), wxString("secret")};
    // The event is built by hand with the same kind of target as the page's own link, and handled
    // before ProcessEvent returns. Progress and messages can therefore be checked without pumping.
    wxHtmlLinkEvent click(m_frame->m_deviceSummaryHtml->GetId(), wxHtmlLinkInfo("encrypt:" + udid));
    click.SetEventObject(m_frame->m_deviceSummaryHtml);
    m_frame->m_deviceSummaryHtml->GetEventHandler()->ProcessEvent(click);
    // The device asks its owner for the passcode: the progress window says so while it waits.
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.back().title, "Enable Backup Encryption");
    // The request for the passcode is looked for anywhere among the messages, because others may
    // come before or after it while the progress window is open.
    const auto& said = ui.progress.back().messages;
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "Please confirm enabling the backup encryption by entering the passcode on the device.\n"),
              said.end());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Backup encryption turned on. Now when you backup this device, the backup will "
                                       "encrypt with the password you entered.");
    // The device has not been selected again, so the new sentence shows that the page was rebuilt
    // after the change.
    EXPECT_NE(m_frame->m_deviceSummaryHtml->ToText().Find("Backup encryption is turned on."), wxNOT_FOUND);
}

TEST_F(DeviceTreeTest, SelectingTheDevicePanelsAndDeviceBookmarks) {
    RecordingUi ui;
    Start();
    const std::string udid = Plug(kApps, "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId device = DeviceNode(0);
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(device, DeviceNodeType::Tools);
    ASSERT_TRUE(tools.IsOk());
    Devices()->SelectItem(tools);
    EXPECT_TRUE(m_frame->m_toolListWindow->IsShown());
    EXPECT_FALSE(m_frame->m_panelDeviceSummary->IsShown());
    // The index counts from 0 in the order of the nodes below Tools: 0 is System Log, 1 is Crash
    // Report.
    m_frame->SelectDeviceToolNode(1);
    EXPECT_EQ(Devices()->GetItemText(Devices()->GetSelection()), "Crash Report");
    EXPECT_TRUE(m_frame->m_crashReporterWindow->IsShown());

    const wxTreeItemId apps = m_frame->FindDeviceChildByType(device, DeviceNodeType::UserApps);
    Devices()->SelectItem(apps);
    // Share stands below both User Applications and App File Sharing. The group is selected first,
    // and the bookmark made below names User Applications, so the node found is the one in that
    // group.
    m_frame->SelectDeviceAppNode("com.example.share");
    EXPECT_EQ(Devices()->GetItemText(Devices()->GetSelection()), "Share");
    // With true the lookup goes to the app's node below App File Sharing, and must give the very
    // same file node as the tree item holds, not an equal one. An unknown app gives null.
    EXPECT_EQ(m_frame->FindDeviceAppGroupNode(udid, "com.example.notes", true),
              Data(m_frame->FindDeviceAppItem(m_frame->FindDeviceChildByType(device, DeviceNodeType::FileSharing),
                                              DeviceNodeType::SharedApp, "com.example.notes"))
                  ->m_fileNode);
    EXPECT_EQ(m_frame->FindDeviceAppGroupNode(udid, "com.example.none", false), nullptr);

    // A bookmark of the app node, then of the device; going to the first selects the app again.
    ui.textAnswers = {wxString("Share app"), wxString("Phone")};
    Command(1006);
    Devices()->SelectItem(device);
    Command(1006);
    ASSERT_EQ(m_frame->m_bookmarks.size(), 2u);
    // A bookmark is one line with tabs between its title, the word Device, the UDID, the group,
    // the app and the path. The device itself has no group or app and fills those places with root
    // and n/a.
    EXPECT_EQ(m_frame->m_bookmarks[0], "Share app\tDevice\t" + udid + "\tUser Applications\tcom.example.share\t/");
    EXPECT_EQ(m_frame->m_bookmarks[1], "Phone\tDevice\t" + udid + "\troot\tn/a\tn/a");
    // Menu IDs count up from FirstBookmarkId, so this is bookmark 0. The device is selected at
    // this moment, and the selection has to move for the check to hold.
    wxCommandEvent go(wxEVT_MENU, FirstBookmarkId);
    m_frame->GoToBookmark(go);
    EXPECT_EQ(Devices()->GetItemText(Devices()->GetSelection()), "Share");
}

TEST_F(DeviceTreeTest, PlugAndUnplugStorms) {
    // 50 cycles by hand (MORVATH_DEVICE_STORM=50), a few in every run.
    const char* cycles = std::getenv("MORVATH_DEVICE_STORM");
    const int rounds = cycles ? std::atoi(cycles) : 3;
    RecordingUi ui;
    SetDetachAckTimeout(10000);
    Start();
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> udids = {Plug(kApps, "8.2.1"), Plug(""), Plug("\"apps\": []")};
        // At most 20 short turns of the loop, fewer when all three nodes are there. Unplugging may
        // thus begin while devices are still attaching, which is one of the cases wanted here.
        for (int i = 0; i < 20 && DeviceCount() < 3; ++i) {
            Pump([] { return false; }, 50);
            // The count is asked again after pumping, since the remainder needs a divisor above 0.
            // With two nodes the selection goes to and fro between them.
            if (DeviceCount() > 0) Devices()->SelectItem(DeviceNode(size_t(i) % DeviceCount()));
        }
        for (const auto& udid : udids) {
            ASSERT_TRUE(Unplug(udid));
            // This selects the last node while a detach may still be under way. With no nodes,
            // DeviceCount() - 1 would wrap round to a huge index, hence the check.
            if (DeviceCount() > 0) Devices()->SelectItem(DeviceNode(DeviceCount() - 1));
            Pump([] { return false; }, 20);
        }
        // Freed goes on counting over the rounds: 3 after round 0, 6 after round 1. A single entry
        // left behind in an early round makes this wait fail.
        ASSERT_TRUE(Pump([this, round] { return DeviceCount() == 0 && Freed() == 3 * (round + 1); }, 20000))
            << "round " << round << ": " << DeviceCount() << " nodes, " << Freed() << " freed";
    }
}

TEST(DeviceSummaryHtmlTest, ModelVersionAndBackups) {
    CiDevice device;
    device.m_productType = "iPad13,18";
    device.m_productVersion = "11.4";
    device.m_deviceName = "Zoe's <iPad>";
    CBackupInfo backups;
    // Backups count as finished unless a test case says otherwise. The folder goes through
    // FromUTF8 because one of them holds the two bytes of an accented letter.
    const auto add = [&backups](const char* udid, const char* version, const char* name, const char* folder,
                                CBackupDeviceInfo::RunState state = CBackupDeviceInfo::RunState::Finished) {
        auto backup = std::make_unique<CBackupDeviceInfo>();
        backup->m_uniqueIdentifier = udid;
        backup->m_productVersion = version;
        backup->m_displayName = name;
        backup->m_folder = wxString::FromUTF8(folder);
        backup->m_runState = state;
        backups.m_backups.push_back(std::move(backup));
    };
    add("abc", "9.3", "Old", "/b/old");
    add("abc", "12.0", "New", "/b/new");
    add("other", "3.1", "Ancient", "/b/it's <an> \xc3\xa9 & 100%");
    add("abc", "9.0", "Broken", "/b/broken", CBackupDeviceInfo::RunState::Interrupted);
    add("other", "9.0", "Halfway", "/b/halfway", CBackupDeviceInfo::RunState::Unfinished);
    // The backups were made with "abc" and the page is asked for "ABC": the device's own backups
    // must be found whatever the case of the UDID. The links keep the UDID as it was passed.
    const wxString html = BuildDeviceSummaryHtml(device, "ABC", backups, false);
    EXPECT_NE(html.Find("<h3 style='color: #2E8B57;'>iPad (10th gen, WiFi)</h3>"), wxNOT_FOUND);
    EXPECT_NE(html.Find("IPad44.png"), wxNOT_FOUND);
    EXPECT_NE(html.Find("<a href='encrypt:ABC'"), wxNOT_FOUND);
    // The device's name comes from outside, so its angle brackets must arrive as entities or they
    // would become a tag. The space in it becomes &nbsp;.
    EXPECT_NE(html.Find("&nbsp;&lt;iPad&gt;</strong>"), wxNOT_FOUND);
    const int own = html.Find("Backup of this device (click to restore)");
    const int restorable = html.Find("This device can be restored from below backups (click to restore)");
    ASSERT_NE(own, wxNOT_FOUND);
    ASSERT_NE(restorable, wxNOT_FOUND);
    // Links name the backup's folder, whatever its characters, and lead back to it.
    const wxString odd = "restore:/b/it%27s%20%3Can%3E%20%C3%A9%20%26%20100%25";
    // The page is cut into its two lists at their headings. This relies on the device's own list
    // coming first; the other way round the length would wrap.
    const wxString ownPart = html.Mid(size_t(own), size_t(restorable - own));
    EXPECT_NE(ownPart.Find("'restore:/b/old'"), wxNOT_FOUND);
    EXPECT_NE(ownPart.Find("'restore:/b/new'"), wxNOT_FOUND);
    const wxString restorablePart = html.Mid(size_t(restorable));
    EXPECT_NE(restorablePart.Find("'restore:/b/old'"), wxNOT_FOUND);
    EXPECT_EQ(restorablePart.Find("'restore:/b/new'"), wxNOT_FOUND);  // iOS 12 onto iOS 11
    EXPECT_NE(restorablePart.Find("'" + odd + "'"), wxNOT_FOUND);
    wxString folder;
    // The way back: %27 becomes the apostrophe, %3C the angle bracket, and %C3%A9 together one
    // accented letter, so the bytes must be joined before they are read as UTF-8.
    ASSERT_TRUE(RestoreLinkFolder(odd, folder));
    EXPECT_EQ(folder, wxString::FromUTF8("/b/it's <an> \xc3\xa9 & 100%"));
    // Four ways to be refused: no folder at all, an escape cut off after one digit, an escape
    // whose digits are not hexadecimal, and a link of another kind.
    for (const char* damaged : {"restore:", "restore:/b/%2", "restore:/b/%zz", "backup:/b/old"})
        EXPECT_FALSE(RestoreLinkFolder(damaged, folder)) << damaged;
    // A backup whose last run did not finish can't be restored: marked without a link among the
    // device's own, left out of the others.
    EXPECT_EQ(html.Find("restore:/b/broken"), wxNOT_FOUND);
    EXPECT_EQ(html.Find("restore:/b/halfway"), wxNOT_FOUND);
    EXPECT_EQ(html.Find("Halfway"), wxNOT_FOUND);
    EXPECT_NE(ownPart.Find("Broken () (did&nbsp;not&nbsp;finish,&nbsp;cannot&nbsp;be&nbsp;restored)<br>"),
              wxNOT_FOUND);

    device.m_productVersion = "3.1.3";
    const wxString old = BuildDeviceSummaryHtml(device, "ABC", CBackupInfo(), false);
    EXPECT_NE(old.Find("Tolvane does not support backup from iOS 3 or earlier."), wxNOT_FOUND);
    EXPECT_EQ(old.Find("backup:"), wxNOT_FOUND);
    EXPECT_EQ(old.Find("click to restore"), wxNOT_FOUND);
}

TEST_F(DeviceTreeTest, TheFileRootsOfADeviceReachItsFilesThroughItsOneLayer) {
    RecordingUi ui;
    Start();
    // Raw files come from media, an app's files from its container. The key that ends in a slash
    // makes an empty folder, which must be listed too.
    Plug(std::string(kApps) +
             ", \"afc\": {\"media\": {\"/DCIM/IMG_0001.JPG\": \"jpg\"}, \"containers\": {\"com.example.notes\":"
             " {\"/Documents/n.txt\": \"n\", \"/Library/\": {}}}}",
         "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId device = DeviceNode(0);
    // A missing node or a failed load gives an empty list, which then fails the comparison with a
    // readable message instead of crashing the test.
    auto names = [](CDevFileNode* node) {
        std::vector<std::string> listed;
        if (node && node->LoadChildren())
            for (const CDevFileNode* child : node->m_children) listed.push_back(child->m_name.ToStdString());
        return listed;
    };
    CDevFileNode* raw = Data(m_frame->FindDeviceChildByType(device, DeviceNodeType::RawFileSystem))->m_fileNode;
    CDevFileNode* app = Data(m_frame->FindDeviceAppItem(m_frame->FindDeviceChildByType(device, DeviceNodeType::UserApps),
                                                        DeviceNodeType::App, "com.example.notes"))
                            ->m_fileNode;
    CDevFileNode* shared =
        Data(m_frame->FindDeviceAppItem(m_frame->FindDeviceChildByType(device, DeviceNodeType::FileSharing),
                                        DeviceNodeType::SharedApp, "com.example.notes"))
            ->m_fileNode;
    EXPECT_EQ(names(raw), (std::vector<std::string>{"..", "DCIM"}));
    EXPECT_EQ(names(app), (std::vector<std::string>{"..", "Documents", "Library"}));
    // The shared node starts inside Documents, so n.txt is listed at once, while the app's node
    // starts at the container and shows Documents and Library.
    EXPECT_EQ(names(shared), (std::vector<std::string>{"..", "n.txt"}));
    // Compared as pointers: the three roots must use the one file layer of their device, not a
    // layer each.
    EXPECT_EQ(raw->m_fuse, Data(device)->m_fuse);
    EXPECT_EQ(app->m_fuse, raw->m_fuse);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(DeviceVersionTest, LeadingNumbers) {
    // Only the first two parts count: "8.2.1" gives 8.2, "8.3.1" gives 8.3. Text without a leading
    // number gives 0 and so falls below the 8.3 bound.
    EXPECT_LT(LeadingVersionNumber("8.2.1"), 8.3);
    EXPECT_GE(LeadingVersionNumber("8.3"), 8.3);
    EXPECT_GE(LeadingVersionNumber("8.3.1"), 8.3);
    EXPECT_EQ(LeadingVersionNumber("10.3"), 10.3);
    EXPECT_EQ(LeadingVersionNumber("beta"), 0);
    EXPECT_EQ(MajorVersionOf("11.4"), 11);
    EXPECT_EQ(MajorVersionOf(""), 0);
}

}  // namespace

namespace {

// Each device page shows its own text in the status bar's page field, or the version as at start:
// never the one of the page shown before.
TEST_F(DeviceTreeTest, EachPageShowsItsOwnStatusText) {
    RecordingUi ui;
    Start();
    Plug(kApps, "8.2.1");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId device = DeviceNode(0);
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(device, DeviceNodeType::Tools);
    // The order matters: User Applications comes directly before both System Log and Crash Report,
    // so a text left over from it would show up on the next page.
    const struct {
        wxTreeItemId node;
        const char* status;  // null: the version, as at start
    } pages[] = {
        {m_frame->FindDeviceChildByType(device, DeviceNodeType::UserApps), "1 app(s) selected."},
        {m_frame->FindDeviceChildByType(tools, DeviceNodeType::SystemLog), nullptr},
        {m_frame->FindDeviceChildByType(device, DeviceNodeType::UserApps), "1 app(s) selected."},
        {m_frame->FindDeviceChildByType(tools, DeviceNodeType::CrashReport), "0 items selected:     Size: 0 bytes"},
        {m_frame->FindDeviceChildByType(device, DeviceNodeType::FileSharing), "1 app(s) selected."},
        {m_frame->FindDeviceChildByType(device, DeviceNodeType::RawFileSystem), "0 items selected:     Size: 0 bytes"},
        {device, nullptr},
    };
    for (const auto& page : pages) {
        ASSERT_TRUE(page.node.IsOk());
        Devices()->SelectItem(page.node);
        Pump([] { return false; }, 400);  // the browsers write their summary from a timer
        EXPECT_EQ(m_frame->m_statusBar->GetStatusText(1), page.status ? wxString(page.status) : ProgramVersion)
            << Devices()->GetItemText(page.node);
    }
}

}  // namespace
