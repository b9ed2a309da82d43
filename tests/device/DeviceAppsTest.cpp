// Listing a device's apps and measuring them, against the simulator.
#include "device/AppSize.h"
#include "device/CiDevice.h"
#include "device/engine/DeviceReplies.h"
#include "device/records/DeviceRecords.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/RecordingUi.h"

#include <gtest/gtest.h>

#include <functional>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/thread.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using device_tests::SimulatorTest;

// Runs app listing and size measuring of CiDevice against a simulated device whose contents and
// failures are written as JSON members. A test plugs a device, connects to it, loads into a
// DeviceAppList, then checks the return value, the list, m_error and sometimes the simulator's log
// of requests. LoadApps gives the number of apps, or -1 on a failure, and 0 also when a failed
// handshake is not retried. Sizes take another path: a worker thread calls LoadAppSizes, which
// queues events that a sink collects once the test drains them. The simulator is shared by the
// suite, so the errors a test scripts belong to the device it plugged.
class DeviceAppsTest : public SimulatorTest {
protected:
    // A connected session of a device plugged with extra script members.
    std::string ConnectTo(CiDevice& device, const std::string& extra) {
        const std::string udid = PlugDevice(extra);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // After a failed connect the test therefore goes on, and its later checks fail too.
        EXPECT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        return udid;
    }
};

// Copies the names in list order, so that one comparison checks both the content and the sorting.
std::vector<std::string> Names(const DeviceAppList& apps) {
    std::vector<std::string> names;
    for (uint64_t i = 0; i < apps.count; ++i) names.push_back(apps.items[i]->name.ToStdString());
    return names;
}

// The script gives the apps in the order b, B, unnamed, system. The expected order goes by
// character code: B is 66, a is 97, b is 98. A sort that ignored case would put a first. The
// unnamed app has an empty display name, so its identifier "a" serves as its name and takes part
// in the sorting.
TEST_F(DeviceAppsTest, ListsUserAppsWithTheFieldRulesSortedByName) {
    CiDevice device;
    ConnectTo(device,
              "\"apps\": ["
              "{\"CFBundleIdentifier\": \"id.b\", \"CFBundleDisplayName\": \"b\", \"CFBundleShortVersionString\": \"2.0\","
              " \"CFBundleVersion\": \"200\", \"UIFileSharingEnabled\": true, \"StaticDiskUsage\": 10,"
              " \"iTunesArtwork\": {\"$png\": {\"size\": 8}}},"
              "{\"CFBundleIdentifier\": \"id.B\", \"CFBundleDisplayName\": \"B\", \"CFBundleVersion\": \"77\","
              " \"UIFileSharingEnabled\": \"yes\"},"
              "{\"CFBundleIdentifier\": \"a\", \"CFBundleDisplayName\": \"\"},"
              "{\"CFBundleIdentifier\": \"sys.app\", \"ApplicationType\": \"System\"}]");
    DeviceAppList apps;
    // ASSERT here, since the lines below index the first three items and would read past a shorter
    // list.
    ASSERT_EQ(device.LoadApps(&apps), 3) << device.m_error;
    ASSERT_EQ(Names(apps), (std::vector<std::string>{"B", "a", "b"}));
    const DeviceAppInfo& upper = *apps.items[0];
    const DeviceAppInfo& noName = *apps.items[1];
    const DeviceAppInfo& lower = *apps.items[2];
    EXPECT_EQ(upper.version, "77");  // no short version: the bundle version
    EXPECT_FALSE(upper.fileSharing);  // not a boolean
    EXPECT_EQ(upper.iconSize, 0u);
    EXPECT_EQ(upper.iconData, nullptr);
    EXPECT_EQ(noName.bundleId, "a");
    EXPECT_TRUE(noName.version.empty());
    EXPECT_EQ(lower.version, "2.0");
    EXPECT_TRUE(lower.fileSharing);
    EXPECT_EQ(lower.appSize, 0u);  // sizes are not asked for here
    // More than 8 bytes means more than the PNG signature alone. It is an ASSERT because the next
    // check reads four bytes through the pointer.
    ASSERT_GT(lower.iconSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lower.iconData.get()), 4), "\x89PNG");

    // The request itself is checked too: the simulator logged what the client asked for, so a
    // listing that is right for the wrong reason is noticed.
    const auto log = Simulator().Log();
    const auto* browse = log.Find("installation_proxy", "Browse");
    ASSERT_NE(browse, nullptr);
    plist_t options = plist_dict_get_item(browse->body, "ClientOptions");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(PlistStringValue(plist_dict_get_item(options, "ApplicationType")), "User");
    plist_t attributes = plist_dict_get_item(options, "ReturnAttributes");
    ASSERT_NE(attributes, nullptr);
    // The position of the artwork is checked as well as the number of attributes, so adding or
    // reordering attributes in the request means changing this test.
    ASSERT_EQ(plist_array_get_size(attributes), 6u);
    EXPECT_EQ(PlistStringValue(plist_array_get_item(attributes, 4)), "iTunesArtwork");
}

TEST_F(DeviceAppsTest, NoUserAppsGivesAnEmptyList) {
    CiDevice device;
    ConnectTo(device, "\"apps\": []");
    DeviceAppList apps;
    apps.Append(new DeviceAppInfo);  // a previous listing is replaced
    // An empty device is a success with 0 apps, which a caller can tell from the -1 of a failure.
    EXPECT_EQ(device.LoadApps(&apps), 0);
    EXPECT_EQ(apps.count, 0u);
}

// With "times" at 2, the first two requests fail and the third succeeds, which is why three Browse
// requests are logged. The 400 ms cover the two pauses between them, so the retries must not
// follow at once.
TEST_F(DeviceAppsTest, BrowseIsRetriedAfterFailures) {
    CiDevice device;
    ConnectTo(device,
              "\"apps\": [{\"CFBundleIdentifier\": \"x\"}], "
              "\"errors\": {\"installation_proxy.Browse\": {\"error\": \"BusyCheckingApps\", \"times\": 2}}");
    DeviceAppList apps;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.LoadApps(&apps), 1) << device.m_error;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    // The text of the last failure stays in m_error even though the call succeeded, so the return
    // value decides and not m_error. Searching with rfind from position 0 can match at the start
    // alone, which makes this a prefix check that leaves the code's digits open.
    EXPECT_EQ(std::string(device.m_error).rfind("ERROR: instproxy_browse returned -", 0), 0u) << device.m_error;
    EXPECT_EQ(Simulator().Log().Count("installation_proxy", "Browse"), 3u);
}

// Pages of two put z and m on the first page, nameless and late on the second. The nameless app
// stops the reading at once, so late is lost although it came in the same page. What was read
// before is kept and still sorted, so a caller that gets -1 may hold a list that isn't empty.
TEST_F(DeviceAppsTest, AnAppWithoutIdentifierEndsTheListing) {
    CiDevice device;
    ConnectTo(device,
              "\"apps\": [{\"CFBundleIdentifier\": \"z\"}, {\"CFBundleIdentifier\": \"m\"},"
              " {\"CFBundleDisplayName\": \"nameless\"}, {\"CFBundleIdentifier\": \"late\"}], "
              "\"settings\": {\"browse_page_size\": 2}");
    DeviceAppList apps;
    EXPECT_EQ(device.LoadApps(&apps), -1);
    EXPECT_STREQ(device.m_error, "ERROR: Failed to get APPID!\n");
    EXPECT_EQ(Names(apps), (std::vector<std::string>{"m", "z"}));
}

TEST_F(DeviceAppsTest, ServiceFailuresAreReported) {
    // Each errors text is one member of the script's "errors" object. A service that can't be
    // started reports the lockdown code. The one given port 0 reports code 0, because the reply
    // carries no error and is still useless. Browse failures carry the library's own code: -3 for
    // a closed connection, -2 for a property list that can't be used.
    struct Case {
        const char* errors;
        const char* expected;
    };
    const Case cases[] = {
        {"\"lockdown.StartService.com.apple.mobile.notification_proxy\": \"InvalidService\"",
         "Could not start com.apple.mobile.notification_proxy! Error code:-27\n"},
        {"\"lockdown.StartService.com.apple.mobile.installation_proxy\": {\"value\": {\"Port\": 0}}",
         "Could not start com.apple.mobile.installation_proxy! Error code:0\n"},
        {"\"installation_proxy.Browse\": {\"close\": true}", "ERROR: instproxy_browse returned -3\n"},
        // Nested past any thread's stack: refused before the library's parser recurses into it.
        {"\"installation_proxy.Browse\": {\"raw\": {\"$nested\": {\"depth\": 200000, \"binary\": true}}}",
         "ERROR: instproxy_browse returned -2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        // A new session and a new device per case, so that neither m_error nor a scripted error
        // carries over from the case before.
        CiDevice device;
        ConnectTo(device, std::string("\"apps\": [{\"CFBundleIdentifier\": \"x\"}], \"errors\": {") + c.errors + "}");
        DeviceAppList apps;
        EXPECT_EQ(device.LoadApps(&apps), -1);
        EXPECT_STREQ(device.m_error, c.expected);
    }
}

// Here the list comes back empty, unlike after an app without identifier, where the apps already
// read are kept.
TEST_F(DeviceAppsTest, AListThatNeverEndsIsRefused) {
    CiDevice device;
    ConnectTo(device, "\"apps\": [{\"CFBundleIdentifier\": \"x\"}], \"settings\": {\"endless_browse\": true, "
                      "\"browse_page_size\": 50}");
    DeviceAppList apps;
    EXPECT_EQ(device.LoadApps(&apps), -1);
    EXPECT_STREQ(device.m_error, "ERROR: the device's app list did not end within the limits.\n");
    EXPECT_EQ(apps.count, 0u);
}

TEST_F(DeviceAppsTest, AFailedHandshakeAsksWhetherToRetry) {
    for (const int answer : {wxNO, wxYES}) {
        SCOPED_TRACE(answer == wxYES ? "Yes" : "No");
        CiDevice device;
        const std::string udid = ConnectTo(device, "\"apps\": [{\"CFBundleIdentifier\": \"x\"}]");
        // Set after ConnectTo, because the connection must succeed first. With "times" at 1 a
        // single handshake fails: Yes then gets through and finds the one app, while No gives 0
        // and not -1.
        ASSERT_TRUE(Simulator().SetError(udid, "lockdown.StartSession", "{\"error\": \"PasswordProtected\", \"times\": 1}"));
        testing_support::RecordingUi ui;
        ui.answers.push_back(answer);
        DeviceAppList apps;
        EXPECT_EQ(device.LoadApps(&apps), answer == wxYES ? 1 : 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Error");
        EXPECT_TRUE(ui.messages[0].text.StartsWith("Handshake with deivce failed [-17]! Do you want to retry?\n"
                                                   "The device is locked with its passcode. Unlock it and try "
                                                   "again.\nIf you have enabled a passcode lock"))
            << ui.messages[0].text;
        EXPECT_TRUE(ui.messages[0].text.EndsWith("will not show App informations of this device."));
    }
}

// The user answers Yes to the retry after pulling the device out.
class UnplugBeforeYes : public testing_support::RecordingUi {
public:
    // Runs inside the first message box, while LoadApps waits for the answer. It is cleared
    // afterwards, so the second box doesn't unplug again.
    std::function<void()> unplug;
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        if (unplug) {
            unplug();
            unplug = nullptr;
        }
        // Called to record the text; its answer is dropped, because the answer is chosen by the
        // box's buttons below.
        RecordingUi::MessageBox(message, caption, style, parent);
        return (style & wxYES_NO) ? wxYES : wxOK;
    }
};

TEST_F(DeviceAppsTest, ARetryAfterTheDeviceWasUnpluggedSaysThatItIsGone) {
    CiDevice device;
    const std::string udid = ConnectTo(device, "\"apps\": [{\"CFBundleIdentifier\": \"x\"}]");
    ASSERT_TRUE(Simulator().SetError(udid, "lockdown.StartSession", "\"PasswordProtected\""));
    UnplugBeforeYes ui;
    // The ASSERT inside the lambda leaves just the lambda, not the test. The captured udid is
    // still alive, since the call comes from within LoadApps.
    ui.unplug = [&] { ASSERT_TRUE(Simulator().Unplug(udid)); };
    DeviceAppList apps;
    EXPECT_EQ(device.LoadApps(&apps), 0);
    const std::vector<wxString> texts = ui.Texts();
    // One question and one final notice. A further question would mean that the retry took the
    // missing device for a locked one.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].StartsWith("Handshake with deivce failed [-17]!")) << texts[0];
    EXPECT_EQ(texts[1], "The device was disconnected.");
}

// Collects the size events a worker queued.
class SizeSink : public wxEvtHandler {
public:
    SizeSink() { Bind(wxEVT_THREAD, &SizeSink::OnSize, this, AppSizeEventId); }
    // Runs on the thread that calls Drain, so the vector needs no lock.
    void OnSize(wxThreadEvent& event) { sizes.push_back(event.GetPayload<CAppSize>()); }
    void Drain() {
        // Queued events wait until the application object processes them. Call this after the
        // worker has ended, or events still to come are missed.
        wxAppConsole* app = wxAppConsole::GetInstance();
        while (app->HasPendingEvents()) app->ProcessPendingEvents();
    }
    std::vector<CAppSize> sizes;
};

// Joinable, so that it can live on the stack and be waited for; a detached wxThread deletes
// itself. The result is written by the worker and may be read after Wait or Delete has returned.
// The device and the sink are held by reference, so they must be declared before the worker and
// outlive it.
class SizeWorker : public wxThread {
public:
    SizeWorker(CiDevice& device, wxEvtHandler& sink) : wxThread(wxTHREAD_JOINABLE), m_device(device), m_sink(sink) {}
    int result = 0;

protected:
    ExitCode Entry() override {
        result = m_device.LoadAppSizes(this, &m_sink);
        return nullptr;
    }

private:
    CiDevice& m_device;
    wxEvtHandler& m_sink;
};

TEST_F(DeviceAppsTest, SizesArriveAsOneEventPerApp) {
    CiDevice device;
    ConnectTo(device,
              "\"apps\": [{\"CFBundleIdentifier\": \"one\", \"StaticDiskUsage\": 100, \"DynamicDiskUsage\": 5},"
              " {\"CFBundleIdentifier\": \"two\", \"StaticDiskUsage\": 6000000000},"
              " {\"CFBundleIdentifier\": \"three\", \"DynamicDiskUsage\": \"lots\"}]");
    SizeSink sink;
    SizeWorker worker(device, sink);
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    worker.Wait();
    EXPECT_EQ(worker.result, 3);
    sink.Drain();
    ASSERT_EQ(sink.sizes.size(), 3u);
    EXPECT_EQ(sink.sizes[0].m_appId, "one");
    EXPECT_EQ(sink.sizes[0].m_appSize, 100u);
    EXPECT_EQ(sink.sizes[0].m_dataSize, 5u);
    // Larger than 32 bits can hold: cut to 32 bits, 6000000000 would arrive as 1705032704.
    EXPECT_EQ(sink.sizes[1].m_appSize, 6000000000u);
    EXPECT_EQ(sink.sizes[2].m_dataSize, 0u);  // not an integer
    const auto log = Simulator().Log();
    const auto* browse = log.Find("installation_proxy", "Browse");
    ASSERT_NE(browse, nullptr);
    plist_t attributes = plist_dict_get_item(plist_dict_get_item(browse->body, "ClientOptions"), "ReturnAttributes");
    ASSERT_NE(attributes, nullptr);
    // Measuring asks for three attributes where the listing asks for six.
    EXPECT_EQ(plist_array_get_size(attributes), 3u);
}

TEST_F(DeviceAppsTest, AStopDuringTheRetriesPostsNothing) {
    CiDevice device;
    ConnectTo(device, "\"apps\": [{\"CFBundleIdentifier\": \"x\"}], "
                      "\"errors\": {\"installation_proxy.Browse\": \"BusyCheckingApps\"}");
    SizeSink sink;
    SizeWorker worker(device, sink);
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    // Gives the worker time to get into its retries, so that the stop meets it there and not
    // before its first request.
    wxMilliSleep(500);
    const auto start = std::chrono::steady_clock::now();
    worker.Delete();  // asks it to stop and waits for it
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A stopped run counts as a failure, not as a device with 0 apps.
    EXPECT_EQ(worker.result, -1);
    // Without draining first, the sink would be empty whatever the worker had queued.
    sink.Drain();
    EXPECT_TRUE(sink.sizes.empty());
}

}  // namespace
