// The device file tree over the AFC layer, against the simulator.
#include "device/records/DeviceRecords.h"

#include "device/CiFuse.h"
#include "tests/device/AfcTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/RecordingUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using device_tests::AfcTest;
using device_tests::ScriptedProgress;

// One media area and two app containers. A name ending in "/" with {} is an empty folder. The
// notes app mixes files to collect with files to leave out, and the maps app has no "Library"
// folder.
const char kTrees[] =
    "\"media\": {\"/a/one.txt\": \"1\", \"/a/sub/two.txt\": \"22\", \"/b.txt\": \"bbb\", \"/Empty/\": {}},"
    " \"containers\": {\"com.example.notes\": {"
    " \"/Documents/report.pdf\": {\"size\": 3145728}, \"/Documents/deep/x.txt\": \"x\","
    " \"/Documents/deep/.GlobalPreferences.plist\": \"g\","
    " \"/Library/Preferences/com.example.notes.plist\": \"p\","
    " \"/Library/Preferences/com.apple.PeoplePicker.plist\": \"q\", \"/tmp/cache.bin\": \"t\"},"
    " \"com.example.maps\": {\"/Documents/route.gpx\": \"r\", \"/tmp/\": {}}}";

// Keeps the order of the listing and includes the ".." entry, so expected lists start with it.
std::vector<std::string> Names(const CDevFileNode& node) {
    std::vector<std::string> names;
    for (const CDevFileNode* child : node.m_children) names.push_back(child->m_name.ToStdString());
    return names;
}

// Looks among the children loaded so far, so it also gives null when the node has not been listed
// yet.
CDevFileNode* Child(CDevFileNode& node, const wxString& name) {
    for (CDevFileNode* child : node.m_children)
        if (child->m_name == name) return child;
    return nullptr;
}

// All roots of a test share m_fuse, which is connected to one area at a time. Using a node of
// another area therefore moves the connection, and the tests watch this through the simulator's
// log.
class DevFileNodeTest : public AfcTest {
protected:
    void SetUp() override {
        AfcTest::SetUp();
        PlugFiles(kTrees);
        m_fuse = std::make_unique<CiFuse>(m_device.get());
    }
    // A root as the device tree makes them: all of one device share its layer.
    std::unique_ptr<CDevFileNode> Root(const wxString& appId = wxEmptyString, bool documents = false) {
        // An empty appId gives the media area; otherwise documents chooses between the app's
        // shared documents and its whole container. The root has no name and "/" as parent path,
        // so its own path is "/".
        return std::make_unique<CDevFileNode>(m_device.get(), m_fuse.get(), wxEmptyString, "/", appId,
                                              appId.empty() ? wxString() : "App", documents);
    }
    // The services the layer was started for, in order: "afc" or "house_arrest".
    std::vector<std::string> Connections() {
        std::vector<std::string> connections;
        // Reads the log since the last ClearLog, so a test clears it just before the steps whose
        // connections it counts.
        for (const std::string& line : Simulator().Log().Summary("lockdown")) {
            if (line == "StartService com.apple.afc") connections.push_back("afc");
            if (line == "StartService com.apple.mobile.house_arrest") connections.push_back("house_arrest");
        }
        return connections;
    }

    std::unique_ptr<CiFuse> m_fuse;
};

TEST_F(DevFileNodeTest, ListsLazilyWithPathsBelowTheRoot) {
    auto root = Root();
    EXPECT_EQ(root->GetPath(), "/");
    ASSERT_TRUE(root->LoadChildren());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"..", "a", "b.txt", "Empty"}));
    // This holds for the ".." entry as well: it carries the same parent, parent path and layer as
    // its neighbours.
    for (const CDevFileNode* child : root->m_children) {
        EXPECT_EQ(child->m_parentPath, "/");
        EXPECT_EQ(child->m_parent, root.get());
        EXPECT_EQ(child->m_fuse, m_fuse.get());
    }
    CDevFileNode* a = Child(*root, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->LoadChildren());
    CDevFileNode* sub = Child(*a, "sub");
    ASSERT_NE(sub, nullptr);
    // A parent path ends with "/", so a full path is the parent path followed by the name:
    // "/a/sub/" and "two.txt" give "/a/sub/two.txt".
    EXPECT_EQ(sub->m_parentPath, "/a/");
    ASSERT_TRUE(sub->LoadChildren());
    EXPECT_EQ(Child(*sub, "two.txt")->GetPath(), "/a/sub/two.txt");
    EXPECT_EQ(Child(*sub, "two.txt")->GetSize(), 2u);

    // Listed once: a second call asks nothing.
    ASSERT_TRUE(Simulator().ClearLog());
    EXPECT_TRUE(root->LoadChildren());
    // Listing "a" did not fetch its own status, so the first call sends one GetFileInfo and the
    // second is answered from what that brought.
    EXPECT_TRUE(a->IsDirectory());
    EXPECT_TRUE(a->IsDirectory());
    EXPECT_EQ(Requests("afc", "ReadDir"), 0u);
    EXPECT_EQ(Requests("afc", "GetFileInfo"), 1u);  // the status is kept too

    // ".." answers from its parent, and its size and time are 0 without a request.
    CDevFileNode* up = Child(*a, "..");
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(Simulator().ClearLog());
    EXPECT_EQ(up->GetSize(), 0u);
    EXPECT_EQ(up->GetModifiedTime(), 0);
    EXPECT_TRUE(up->IsDirectory());
    EXPECT_EQ(Requests("afc", "GetFileInfo"), 0u);
}

TEST_F(DevFileNodeTest, AListingThatGivesNothingIsAskedAgain) {
    auto root = Root();
    ASSERT_TRUE(root->LoadChildren());
    CDevFileNode* empty = Child(*root, "Empty");
    // The error applies once, so the first listing fails and the second reaches the folder. The
    // path in the key carries the trailing "/".
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.ReadDir./Empty/", "{\"error\": 20, \"times\": 1}"));
    EXPECT_FALSE(empty->LoadChildren());
    // Had the flag been set here, a failed listing would look like an empty folder from then on.
    EXPECT_FALSE(empty->m_childrenLoaded);
    EXPECT_TRUE(empty->LoadChildren());
    // A folder that is really empty still lists "..", which tells it apart from a failed listing.
    EXPECT_EQ(Names(*empty), (std::vector<std::string>{".."}));
}

TEST_F(DevFileNodeTest, ReconnectsOnlyWhenMovingToAnotherRoot) {
    auto media = Root();
    auto notes = Root("com.example.notes");
    auto notesDocuments = Root("com.example.notes", true);
    // Puts the layer on the media area first, so that the move to the app below counts as a
    // change.
    ASSERT_TRUE(media->LoadChildren());
    ASSERT_TRUE(Simulator().ClearLog());

    ASSERT_TRUE(notes->LoadChildren());                    // media -> app: one reconnection
    EXPECT_TRUE(Child(*notes, "Documents")->IsDirectory());  // another node of the same app: none
    ASSERT_TRUE(Child(*notes, "Library")->LoadChildren());
    // Three uses, a listing, a status and another listing, share a single connection.
    EXPECT_EQ(Connections(), std::vector<std::string>{"house_arrest"});
    const auto vends = Simulator().Log().Summary("house_arrest");
    EXPECT_EQ(vends, std::vector<std::string>{"VendContainer"});

    // The whole container and the shared documents are two roots.
    ASSERT_TRUE(Simulator().ClearLog());
    // The app id is the same as before, but the documents flag differs, and that alone requires a
    // new connection.
    ASSERT_TRUE(notesDocuments->LoadChildren());
    EXPECT_EQ(Names(*notesDocuments), (std::vector<std::string>{"..", "Documents"}));
    EXPECT_EQ(Simulator().Log().Summary("house_arrest"), std::vector<std::string>{"VendDocuments"});

    ASSERT_TRUE(Simulator().ClearLog());
    // This node was listed while the layer was on the media area. Its status was not read then, so
    // the layer has to return before the request is sent.
    EXPECT_EQ(Child(*media, "b.txt")->GetSize(), 3u);  // back to the media area
    EXPECT_EQ(Connections(), std::vector<std::string>{"afc"});
}

TEST_F(DevFileNodeTest, RenamesAndNewFoldersGoToTheNodesOwnRoot) {
    auto media = Root();
    auto notes = Root("com.example.notes");
    ASSERT_TRUE(notes->LoadChildren());
    CDevFileNode* documents = Child(*notes, "Documents");
    ASSERT_TRUE(documents->LoadChildren());
    CDevFileNode* report = Child(*documents, "report.pdf");
    EXPECT_EQ(report->GetSize(), 3145728u);
    ASSERT_TRUE(media->LoadChildren());  // the layer is on the media area now

    // The rename has to move the layer back to the app's container first; otherwise the request
    // would go to the media area.
    ASSERT_TRUE(report->Rename("2024 report.pdf"));
    EXPECT_EQ(report->GetPath(), "/Documents/2024 report.pdf");
    // The kept status is dropped with the old name, so the next GetSize asks the device under the
    // new path.
    EXPECT_FALSE(report->m_statLoaded);
    EXPECT_TRUE(Read("/Documents/2024 report.pdf", "container:com.example.notes", false).exists);
    EXPECT_FALSE(Read("/Documents/report.pdf", "container:com.example.notes", false).exists);
    ASSERT_TRUE(Simulator().ClearLog());
    EXPECT_EQ(report->GetSize(), 3145728u);  // read again from the device
    EXPECT_EQ(Requests("afc", "GetFileInfo"), 1u);

    EXPECT_FALSE(Child(*media, "b.txt")->IsDirectory());  // the layer goes back to the media area
    // CreateFolder takes the full path and splits it: "/Documents/Scans" becomes the parent path
    // "/Documents/" and the name "Scans". The new node takes its parent and app id from the folder
    // it was made in.
    CDevFileNode* made = documents->CreateFolder("/Documents/Scans");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_parentPath, "/Documents/");
    EXPECT_EQ(made->m_name, "Scans");
    EXPECT_EQ(made->m_parent, documents);
    EXPECT_EQ(made->m_appId, "com.example.notes");
    EXPECT_EQ(Read("/Documents/Scans", "container:com.example.notes").type, "dir");
    EXPECT_FALSE(Read("/Documents/Scans").exists);  // not in the media area
    EXPECT_EQ(documents->CreateFolder("/Documents/Scans"), nullptr);  // exists

    // A new name with "/" would move the file elsewhere.
    EXPECT_FALSE(report->Rename("../escaped.pdf"));
    // A refused rename leaves the node's name as it was, so the node still matches the file on the
    // device.
    EXPECT_EQ(report->m_name, "2024 report.pdf");
}

TEST_F(DevFileNodeTest, FolderLinksAreNeverRenamedOrDeleted) {
    auto root = Root();
    ASSERT_TRUE(root->LoadChildren());
    CDevFileNode* a = Child(*root, "a");
    ASSERT_TRUE(a->LoadChildren());
    CDevFileNode* up = Child(*a, "..");
    ASSERT_NE(up, nullptr);
    // The ".." of "a" stands for the folder above, here the root, so deleting or renaming it would
    // act on much more than one entry. It is refused through the node and through its parent
    // alike.
    EXPECT_FALSE(up->Delete());
    EXPECT_FALSE(a->DeleteChild(up));
    EXPECT_FALSE(up->Rename("x"));
    EXPECT_FALSE(root->Delete());  // a root
    // The folder and its file are still there: the refusals came before anything was removed.
    EXPECT_EQ(Read("/a").type, "dir");
    EXPECT_EQ(Read("/a/one.txt").data, "1");
}

TEST_F(DevFileNodeTest, DeletesReportWhatTheDeviceDid) {
    auto root = Root();
    ASSERT_TRUE(root->LoadChildren());
    CDevFileNode* a = Child(*root, "a");
    CDevFileNode* b = Child(*root, "b.txt");
    // A node without a parent, which is not among the root's children, so DeleteChild has to
    // refuse it.
    CDevFileNode stranger(wxEmptyString, "/");
    EXPECT_FALSE(root->DeleteChild(&stranger));

    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.RemovePath./b.txt", "{\"error\": \"PermDenied\", \"times\": 1}"));
    EXPECT_FALSE(b->Delete());
    // The node is the same object as before: a refused removal neither takes it out of the list
    // nor replaces it.
    EXPECT_EQ(Child(*root, "b.txt"), b);
    EXPECT_TRUE(b->Delete());
    EXPECT_EQ(Child(*root, "b.txt"), nullptr);
    EXPECT_FALSE(Read("/b.txt").exists);

    // A folder whose removal fails stays, and is listed again on its next use.
    ASSERT_TRUE(a->LoadChildren());
    // The contents go before the folder. one.txt is removed, then two.txt fails, and so "sub" and
    // "a" have to stay.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.RemovePath./a/sub/two.txt", "{\"error\": 17, \"times\": 1}"));
    EXPECT_FALSE(a->Delete());
    EXPECT_EQ(Child(*root, "a"), a);
    // The children in memory no longer match the device, since one.txt is gone, so the flag is
    // cleared to force a new listing.
    EXPECT_FALSE(a->m_childrenLoaded);
    ASSERT_TRUE(a->LoadChildren());
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"..", "sub"}));  // one.txt went, sub held on
    // The scripted error was used up by the first attempt, so this one removes the rest.
    EXPECT_TRUE(a->Delete());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"..", "Empty"}));
    EXPECT_FALSE(Read("/a").exists);
}

TEST_F(DevFileNodeTest, ConnectionFailuresAreReportedOnceAsTheDeviceExplains) {
    struct Case {
        const char* name;
        const char* appId;
        bool documents;
        // The messages expected on screen; an empty list means that the failure is silent.
        std::vector<wxString> shown;
    };
    const Case cases[] = {
        {"app removed", "com.example.gone", false,
         {"App lookup failed, if the App removed from your device, please select User Applications then click "
          "Refresh button."}},
        {"documents not shared", "com.example.maps", true, {}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the message count starts from zero.
        testing_support::RecordingUi ui;
        auto root = Root(c.appId, c.documents);
        EXPECT_FALSE(root->LoadChildren()) << c.name;
        EXPECT_EQ(root->GetStat(), nullptr) << c.name;
        // LoadChildren and GetStat each try to connect, and each reports its own failure, which
        // makes two messages.
        EXPECT_EQ(ui.Texts().size(), c.shown.empty() ? 0u : 2u) << c.name;  // once per failed check
        if (!c.shown.empty()) {
            EXPECT_EQ(ui.Texts().front(), c.shown.front()) << c.name;
            EXPECT_EQ(ui.messages.front().caption, "Message") << c.name;
        }
    }
    testing_support::RecordingUi ui;
    ASSERT_TRUE(Simulator().SetError(m_udid, "lockdown.StartService.com.apple.afc", "{\"error\": \"X\", \"times\": 1}"));
    auto media = Root();
    EXPECT_FALSE(media->LoadChildren());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], "Failed to start AFC service 'com.apple.afc' on the device.\n");
    // The failure is not remembered: the scripted error applied once, so this attempt connects.
    EXPECT_TRUE(media->LoadChildren());  // the next use tries again
}

TEST_F(DevFileNodeTest, CollectsAnAppsLibraryAndDocumentsButNotTheSharedPreferences) {
    auto notes = Root("com.example.notes");
    // Parallel arrays: one index describes the same file in each of them.
    wxArrayString appIds, appNames, targets, paths;
    wxArrayInt sizes;
    // Starts at 10 to show that the walk adds to the total instead of setting it: 10 + 3145728 + 1
    // + 1 = 3145740.
    uint64_t total = 10;
    ScriptedProgress progress;
    ASSERT_EQ(notes->CollectAppDataFiles(appIds, appNames, "com.target", targets, paths, sizes, &progress, total), 3);
    std::vector<std::string> collected;
    for (const wxString& path : paths) collected.push_back(path.ToStdString());
    // Sorted, so the test does not depend on the order of the walk. Both shared preference files
    // and everything under "/tmp" are left out.
    std::sort(collected.begin(), collected.end());
    EXPECT_EQ(collected, (std::vector<std::string>{"/Documents/deep/x.txt", "/Documents/report.pdf",
                                                   "/Library/Preferences/com.example.notes.plist"}));
    const int report = paths.Index("/Documents/report.pdf");
    ASSERT_NE(report, wxNOT_FOUND);
    // The size is kept in megabytes: 3145728 / 1048576 = 3. The total above stays in bytes.
    EXPECT_EQ(sizes[report], 3);
    EXPECT_EQ(appIds[report], "com.example.notes");
    EXPECT_EQ(appNames[report], "App");
    EXPECT_EQ(targets[report], "com.target");
    EXPECT_EQ(total, 10u + 3145728u + 1u + 1u);
    EXPECT_FALSE(progress.values.empty());

    // No "Library" folder: the documents alone.
    auto maps = Root("com.example.maps");
    // The other arrays keep their old elements, so indexes no longer line up from here on; the
    // checks below use the return value and the last path.
    appIds.clear();
    paths.clear();
    // Without a progress object the walk still runs to its end.
    EXPECT_EQ(maps->CollectAppDataFiles(appIds, appNames, "t", targets, paths, sizes, nullptr, total), 1);
    EXPECT_EQ(paths.Last(), "/Documents/route.gpx");

    // A container nested deeper than any real one: the walk stops at the limit.
    std::string deep = "/Documents";
    // Ten levels more than the limit, so bottom.txt lies out of reach.
    for (int level = 0; level < kMaxDeviceTreeDepth + 10; ++level) deep += "/d";
    ASSERT_TRUE(testing_support::WriteSimulatedFile(Simulator(), m_udid, "container:com.example.maps",
                                                    deep + "/bottom.txt", "\"b\""));
    paths.clear();
    // A new root is needed because the one above keeps its listings and would not show the added
    // folders. The deep file is passed over without an error, and the count stays at 1.
    EXPECT_EQ(Root("com.example.maps")->CollectAppDataFiles(appIds, appNames, "t", targets, paths, sizes, nullptr,
                                                            total),
              1);
    EXPECT_EQ(paths.Last(), "/Documents/route.gpx");

    // Cancelled at two different points, the walk gives -1 and not the number of files found so
    // far. Each round takes a fresh root, so nothing is answered from an earlier listing.
    for (int cancelAt : {1, 4}) {
        auto fresh = Root("com.example.notes");
        ScriptedProgress cancelling(cancelAt);
        EXPECT_EQ(fresh->CollectAppDataFiles(appIds, appNames, "t", targets, paths, sizes, &cancelling, total), -1)
            << cancelAt;
    }
}

}  // namespace
