// The device file explorer in the main window: device bookmarks of a folder, and a device that
// is unplugged while the explorer shows its files or copies onto it.
#include "DeviceTree.h"
#include "MorvathApp.h"
#include "device/DeviceDetection.h"
#include "device/browsers/CrashReporter.h"
#include "device/browsers/FileExplorer.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/RecordingUi.h"

#include <wx/listctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

using frame_testing::FrameTest;
using testing_support::DeviceSimulator;
using testing_support::MakeDeviceScript;
using testing_support::RecordingUi;

namespace {

// Runs the main window against simulated devices. One simulator serves the whole suite, while each
// test builds its own window and plugs in a device of its own. The hook counts freed device
// entries, which lets a test tell a device that has left the tree from one whose record is really
// gone.
class DeviceFilesTest : public FrameTest {
protected:
    static void SetUpTestSuite() { s_simulator = std::make_unique<DeviceSimulator>(); }
    static void TearDownTestSuite() { s_simulator.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_simulator && s_simulator->Ok()) << (s_simulator ? s_simulator->Error() : "");
        // Installed before the device list exists so that no freed entry is missed. It captures
        // this fixture and therefore has to be removed before the fixture goes.
        SetDeviceEntryFreedHook([this](DeviceEntry*) {
            std::lock_guard<std::mutex> lock(m_freedLock);
            ++m_freed;
        });
        CreateConnectedDevices();
        StartupConnectFlag = false;
        ASSERT_NE(Build(), nullptr);
        // Set before InitAfterShow, the call that fills the window, to keep backups out of these
        // tests.
        wxGetApp().m_config->Write("Options/Browse Backups", false);
        m_frame->Show();
        m_frame->InitAfterShow();
    }
    void TearDown() override {
        // A test that has unplugged its device clears m_udid, which keeps this from unplugging it
        // twice.
        if (!m_udid.empty()) s_simulator->Unplug(m_udid);
        // The window has to handle the detach while it still exists, so the tree is given up to
        // five seconds to empty before the frame is deleted.
        Pump([this] { return Devices()->GetChildrenCount(m_frame->m_devicesRoot, false) == 0; }, 5000);
        delete m_frame;
        m_frame = nullptr;
        wxGetApp().m_frame = nullptr;
        // Removed last, since deleting the window may still free entries and the hook counts them
        // in this object.
        SetDeviceEntryFreedHook(nullptr);
    }

    // Plugs a device with these media files and shows its "Raw File System" in the explorer.
    void ShowRawFileSystem(const std::string& media, const std::string& extra = "") {
        // The counter gives each device a new identifier, so late events of an earlier test can't
        // be taken for this one's.
        m_udid = testing_support::RealShapedUdid(0xF11E5, uint64_t(++s_counter));
        // The media argument is the inside of a JSON object. Extra text lands after the closed
        // "afc" object, so it has to begin with a comma.
        ASSERT_TRUE(s_simulator->Plug(MakeDeviceScript(m_udid, "\"afc\": {\"media\": {" + media + "}}" + extra)));
        ASSERT_TRUE(Pump([this] { return m_frame->FindDeviceItem(m_udid).IsOk(); }));
        const wxTreeItemId raw =
            m_frame->FindDeviceChildByType(m_frame->FindDeviceItem(m_udid), DeviceNodeType::RawFileSystem);
        ASSERT_TRUE(raw.IsOk());
        // Selecting the node is what opens the explorer. The ASSERTs here end only this helper,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        Devices()->SelectItem(raw);
        ASSERT_TRUE(m_frame->m_fileExplorerWindow->IsShown());
    }
    // Runs the event loop until the condition holds or the time is up, with a last look after the
    // deadline. A condition that is never true turns it into a plain wait during which events are
    // still handled.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wxYield();
            if (done()) return true;
            wxMilliSleep(10);
        }
        return done();
    }
    wxTreeCtrl* Devices() { return m_frame->m_deviceTree; }
    CFileExplorer* Explorer() { return m_frame->m_fileExplorer; }
    int Freed() {
        std::lock_guard<std::mutex> lock(m_freedLock);
        return m_freed;
    }
    // ProcessEvent calls the handler directly, so the command has finished, including its message
    // boxes, when this returns.
    void Send(wxEvtHandler* target, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        target->ProcessEvent(event);
    }

    static inline std::unique_ptr<DeviceSimulator> s_simulator;
    static inline int s_counter = 0;
    std::string m_udid;
    std::mutex m_freedLock;
    int m_freed = 0;
};

TEST_F(DeviceFilesTest, ADeviceBookmarkKeepsTheExplorersFolderAndGoesBackToIt) {
    // A name that ends in a slash with an empty object stands for an empty folder.
    ASSERT_NO_FATAL_FAILURE(ShowRawFileSystem(R"("/DCIM/100APPLE/a.jpg": "a", "/Books/": {})"));
    ASSERT_TRUE(Explorer()->LocatePath("/DCIM/100APPLE").IsOk());
    RecordingUi ui;
    ui.textAnswers = {wxString("Photos")};
    Send(m_frame->GetEventHandler(), GUIFrame::ID_ADD_BOOKMARK);
    ASSERT_EQ(m_frame->m_bookmarks.size(), 1u);
    // The folder is the last tab-separated field of a bookmark, which the replacement further down
    // relies on.
    EXPECT_TRUE(m_frame->m_bookmarks[0].EndsWith("\t/DCIM/100APPLE")) << m_frame->m_bookmarks[0];

    // Moves the selection off the file system first, so the bookmark has to select it again and
    // find the folder anew.
    Devices()->SelectItem(m_frame->FindDeviceItem(m_udid));
    Send(m_frame->GetEventHandler(), FirstBookmarkId);
    EXPECT_EQ(Explorer()->GetCurrentPath(), "/DCIM/100APPLE");
    EXPECT_TRUE(ui.messages.empty());

    // A folder that is not there is reported.
    m_frame->m_bookmarks[0] = m_frame->m_bookmarks[0].BeforeLast('\t') + "\t/DCIM/999APPLE";
    Send(m_frame->GetEventHandler(), FirstBookmarkId);
    // ui has recorded nothing before, so this also proves that the failed bookmark reports just
    // once.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"The path \n/DCIM/999APPLE\nnot found on the device."}));
}

TEST_F(DeviceFilesTest, AnUnpluggedDeviceLeavesTheExplorerWithNothingOfIt) {
    ASSERT_NO_FATAL_FAILURE(ShowRawFileSystem(R"("/DCIM/100APPLE/a.jpg": "a")"));
    ASSERT_TRUE(Explorer()->LocatePath("/DCIM/100APPLE").IsOk());
    // A file selected: the status bar tells its size.
    std::function<wxListCtrl*(wxWindow*)> listIn = [&](wxWindow* window) -> wxListCtrl* {
        if (auto* list = dynamic_cast<wxListCtrl*>(window)) return list;
        for (wxWindow* child : window->GetChildren())
            if (wxListCtrl* list = listIn(child)) return list;
        return nullptr;
    };
    wxListCtrl* rows = listIn(Explorer());
    ASSERT_TRUE(rows);
    const long file = rows->FindItem(-1, "a.jpg");
    ASSERT_GE(file, 0);
    rows->SetItemState(file, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    auto status = [this] { return m_frame->m_statusBar->GetStatusText(1); };
    // The status text may follow the selection through later events, so it is waited for rather
    // than read at once.
    ASSERT_TRUE(Pump([&] { return status().StartsWith("1 item selected"); })) << status();
    ASSERT_TRUE(s_simulator->Unplug(m_udid));
    // Waits for the entry to be freed, not just for the node to vanish: the checks below are about
    // what the explorer holds once the record no longer exists.
    ASSERT_TRUE(Pump([this] { return Freed() == 1; }));
    m_udid.clear();
    EXPECT_EQ(Explorer()->m_rootNode, nullptr);
    EXPECT_TRUE(Explorer()->GetCurrentPath().empty());
    // The backup side shown again has a status of its own, not the gone device's file.
    EXPECT_TRUE(m_frame->m_panelBackupSide->IsShown());
    EXPECT_EQ(status(), ProgramVersion);
    // Its tools are asked again: nothing of the device may be read now.
    wxUpdateUIEvent update(wxID_DELETE);
    Explorer()->GetEventHandler()->ProcessEvent(update);
    EXPECT_FALSE(update.GetEnabled());
}

TEST_F(DeviceFilesTest, TheCrashReportNodeShowsTheDevicesCrashLogs) {
    m_udid = testing_support::RealShapedUdid(0xF11E5, uint64_t(++s_counter));
    // The file sits in the device's crash report area, not among its media. Its ".synced" ending
    // is gone in the local copy, which is read as Maps.ips below.
    ASSERT_TRUE(s_simulator->Plug(MakeDeviceScript(m_udid, R"("afc": {"crashreports": {"/Maps.ips.synced": "m"}})")));
    ASSERT_TRUE(Pump([this] { return m_frame->FindDeviceItem(m_udid).IsOk(); }));
    // The crash report node lies one level deeper than the file system, below the Tools node.
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(m_frame->FindDeviceItem(m_udid), DeviceNodeType::Tools);
    const wxTreeItemId crash = m_frame->FindDeviceChildByType(tools, DeviceNodeType::CrashReport);
    ASSERT_TRUE(crash.IsOk());
    RecordingUi ui;
    Devices()->SelectItem(crash);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_TRUE(m_frame->m_crashReporterWindow->IsShown());
    // The window must have taken over this device before its folder is worth reading.
    EXPECT_EQ(m_frame->m_crashReporter->m_udid, wxString::FromUTF8(m_udid));
    EXPECT_EQ(testing_support::ReadBytes(m_frame->m_crashReporter->m_folder + "/Maps.ips"), "m");
}

// Unplugs the device at the first failed copy and waits until the main window has heard of it.
class UnplugAtTheRetry : public RecordingUi {
public:
    std::function<void()> unplug;
    int retries = 0;
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        if (message.StartsWith("Error occurred when importing")) {
            ++retries;
            // The action runs once, inside the import's own message box, at a moment when the
            // import still uses the device.
            if (unplug) {
                unplug();
                unplug = nullptr;
            }
            // The base class is called only to record the message; its answer is dropped. Saying
            // yes asks for another try, so an import that ends afterwards was stopped by the lost
            // device and not by the user.
            RecordingUi::MessageBox(message, caption, style, parent);
            return wxYES;
        }
        return RecordingUi::MessageBox(message, caption, style, parent);
    }
};

TEST_F(DeviceFilesTest, ADeviceUnpluggedDuringAnImportGoesOnlyWhenTheImportHasLetGoOfIt) {
    // The script makes writes fail with an I/O error, which brings up the retry question without
    // any timing.
    ASSERT_NO_FATAL_FAILURE(ShowRawFileSystem(R"("/Docs/": {})", R"(, "errors": {"afc.FileWrite": "IoError"})"));
    ASSERT_TRUE(Explorer()->LocatePath("/Docs").IsOk());
    testing_support::TempDir local;
    testing_support::WriteBytes(local / "a.txt", "a");
    UnplugAtTheRetry ui;
    wxArrayString chosen;
    chosen.Add(local / "a.txt");
    ui.openFiles = {chosen};
    // Runs inside the message box, so its checks see the state in the middle of the import.
    ui.unplug = [&] {
        ASSERT_TRUE(s_simulator->Unplug(m_udid));
        // The detach arrives while the import waits for the answer: the device must stay.
        Pump([this] { return false; }, 1000);
        EXPECT_TRUE(m_frame->FindDeviceItem(m_udid).IsOk());
        EXPECT_EQ(Freed(), 0);
    };
    // The whole import takes place within this call: the failed write, the question, the
    // unplugging and the closing message.
    Send(Explorer()->GetEventHandler(), 1026);
    // The import stopped at once instead of asking about the same file again, and said why.
    EXPECT_EQ(ui.retries, 1);
    const std::vector<wxString> texts = ui.Texts();
    // One question and one closing message. The count is 0 because the only file chosen never got
    // across.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].Find("\nThe device could not read or write the file.\nError code: -20\n\nDo you want to retry?"),
              wxNOT_FOUND)
        << texts[0];
    EXPECT_EQ(texts[1], "The device was disconnected. The import has stopped after 0 files.");
    // The entry held back during the import is released once the import is over; together with the
    // zero seen earlier, this pins the moment of release.
    ASSERT_TRUE(Pump([this] { return Freed() == 1; }));
    EXPECT_FALSE(m_frame->FindDeviceItem(m_udid).IsOk());
    EXPECT_EQ(Explorer()->m_rootNode, nullptr);
    m_udid.clear();
}

}  // namespace
