// The start-up pieces of the application object: the app cache, the single-instance lock and the
// device-change events.
#include "MorvathApp.h"
#include "device/ConnectedDevices.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/snglinst.h>
#include <wx/thread.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using testing_support::RecordingUi;
using testing_support::TempDir;

namespace {

// Prints the table's stored CREATE statement and then its row count, so one string comparison
// covers both the schema and the emptiness. The database path is the script's first argument.
const char* const kSchemaCheck = R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("select sql from sqlite_master where name='T_AppCache'").fetchone()[0])
print(db.execute("select count(*) from T_AppCache").fetchone()[0])
)";

TEST(AppCache, FirstStartCreatesTheFoldersAndTheEmptyTable) {
    TempDir dir;
    RecordingUi ui;
    // The second pass, with a trailing separator, meets the database the first one made; it has to
    // return the same path and leave the table as it was.
    for (const wxString& base : {dir.Path(), dir.Path() + "/"}) {
        const wxString path = CreateAppCache(base);
        EXPECT_EQ(path, dir / "OstrelSoft/Morvath/AppCache.db");  // never a doubled separator
        std::string out;
        ASSERT_EQ(testing_support::RunPython(kSchemaCheck, {path.ToStdString()}, &out), 0);
        EXPECT_EQ(out,
                  "CREATE TABLE T_AppCache (app_id TEXT NOT NULL, app_name TEXT, version TEXT, "
                  "info TEXT, app_size INT64, app_size_str TEXT, price INT, url TEXT, app_path "
                  "TEXT, local_path TEXT, icon IMAGE)\n0\n");
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(AppCache, AnExistingFileIsLeftAlone) {
    TempDir dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir / "OstrelSoft/Morvath", 0700, wxPATH_MKDIR_FULL));
    const wxString path = dir / "OstrelSoft/Morvath/AppCache.db";
    // Content that is no database would raise an error if it were opened and queried, and any
    // rewrite would show in the bytes. The existing file alone must be enough for the path to be
    // returned.
    ASSERT_TRUE(testing_support::WriteBytes(path, "not a database"));
    RecordingUi ui;
    EXPECT_EQ(CreateAppCache(dir.Path()), path);
    EXPECT_EQ(testing_support::ReadBytes(path), "not a database");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(AppCache, MissingConfigurationFolderCreatesNothing) {
    TempDir dir;
    const wxString missing = dir / "gone";
    // The folder's own path comes back unchanged instead of a database path, and the missing
    // folder is not made on the way.
    EXPECT_EQ(CreateAppCache(missing), missing);
    EXPECT_FALSE(wxFileName::DirExists(missing));
}

TEST(AppCache, DatabaseErrorIsShownOnceAndStartUpGoesOn) {
    TempDir dir;
    // "Morvath" is a file: the folder can't be made and SQLite can't create the database in it.
    ASSERT_TRUE(wxFileName::Mkdir(dir / "OstrelSoft", 0700));
    ASSERT_TRUE(testing_support::WriteBytes(dir / "OstrelSoft/Morvath", "x"));
    RecordingUi ui;
    // The caller gets the usual path despite the failure, so start-up needs no special case for
    // it.
    EXPECT_EQ(CreateAppCache(dir.Path()), dir / "OstrelSoft/Morvath/AppCache.db");
    // Both the folder and the database fail here, yet the user may see only one message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Database error:\n")) << ui.messages[0].text;
    EXPECT_EQ(testing_support::ReadBytes(dir / "OstrelSoft/Morvath"), "x");
}

TEST(SingleInstance, SecondCheckerIsToldAndStops) {
    TempDir dir;
    RecordingUi ui;
    std::unique_ptr<wxSingleInstanceChecker> first;
    // The checker is handed out through the reference, and the lock lasts as long as that object:
    // first has to stay alive while the child makes its check.
    EXPECT_FALSE(AnotherInstanceRunning(first, dir.Path()));
    EXPECT_TRUE(ui.messages.empty());
    // A lock held by another process is what the check sees; a child holds one here.
    const pid_t child = ::fork();
    // The child can't report through the test framework, so it folds its findings into the exit
    // status: 0 only when the other instance was seen and exactly one message with the right text,
    // caption and style was shown. _exit keeps it from running the remaining tests a second time.
    if (child == 0) {
        std::unique_ptr<wxSingleInstanceChecker> second;
        RecordingUi childUi;
        const bool running = AnotherInstanceRunning(second, dir.Path());
        const bool told = childUi.Texts() ==
                          std::vector<wxString>{"Another program instance is already running, aborting."} &&
                          childUi.messages[0].caption == "Message" && childUi.messages[0].style == wxOK;
        ::_exit(running && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Destroying the checker is what gives the lock back; without this the last check would meet
    // the parent's own lock.
    first.reset();
    std::unique_ptr<wxSingleInstanceChecker> again;
    EXPECT_FALSE(AnotherInstanceRunning(again, dir.Path()));  // released with the first
}

// Keeps code, payload and id of each thread event in three parallel lists, in order of arrival.
// The device entry travels as a bare pointer, so it has to outlive the events still waiting.
class EventSink : public wxFrame {
public:
    EventSink() : wxFrame(nullptr, wxID_ANY, "sink") {
        Bind(wxEVT_THREAD, [this](wxThreadEvent& e) {
            codes.push_back(e.GetInt());
            entries.push_back(e.GetPayload<DeviceEntry*>());
            ids.push_back(e.GetId());
        });
    }
    std::vector<int> codes;
    std::vector<DeviceEntry*> entries;
    std::vector<int> ids;
};

TEST(DeviceChangeEvent, DroppedWithoutAFrameDeliveredOnceWithOne) {
    AppServices& app = wxGetApp();
    DeviceEntry entry{};
    auto* sink = new EventSink;
    // With no frame the event is dropped, not kept for later: setting the frame afterwards and
    // running the queue must still deliver nothing.
    app.m_frame = nullptr;
    app.PostDeviceEvent(&entry, DeviceAttachedCode);
    app.m_frame = sink;
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(sink->codes.empty());

    // From another thread, as the device library's callback does.
    std::thread poster([&] {
        app.PostDeviceEvent(&entry, DeviceAttachedCode);
        app.PostDeviceEvent(&entry, DeviceDetachedCode);
    });
    // Joining first guarantees that both events are queued before the queue is run. The handler
    // then runs on this thread, so the sink's lists need no lock.
    poster.join();
    wxTheApp->ProcessPendingEvents();
    // Attached arrives as 257 and detached as 259, in the order they were posted.
    EXPECT_EQ(sink->codes, (std::vector<int>{257, 259}));
    EXPECT_EQ(sink->entries, (std::vector<DeviceEntry*>{&entry, &entry}));
    EXPECT_EQ(sink->ids, (std::vector<int>{6009, 6009}));

    // Detaching clears the application's pointer before the window is deleted; a device event that
    // comes later is dropped, and the count stays at two.
    app.DetachFrame(sink);
    EXPECT_EQ(app.m_frame, nullptr);
    app.PostDeviceEvent(&entry, DeviceAttachedCode);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(sink->codes.size(), 2u);
    delete sink;
}

}  // namespace
