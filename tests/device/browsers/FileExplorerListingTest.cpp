// The device file explorer against folders of a hostile size: every entry's status is asked for
// once, a folder beyond any real one is refused, and a long listing shows a progress whose Cancel
// stops it.
#include "tests/device/browsers/ExplorerFixture.h"

#include <chrono>

namespace {

using explorer_tests::ExplorerTest;

// A root that lists count generated names, none of which the device knows when asked about it.
std::string HugeRoot(size_t count) {
    return R"("errors": {"afc.ReadDir./": {"value": {"$names": "f", "count": )" + std::to_string(count) + "}}}";
}

// The status requests for entries (the root's own not counted).
size_t EntryStatusRequests(testing_support::DeviceSimulator& simulator) {
    size_t count = 0;
    for (const auto& request : simulator.Log().entries)
        if (request.service == "afc" && request.request == "GetFileInfo" && request.Field("path") != "/") ++count;
    return count;
}

TEST_F(ExplorerTest, AFolderOfMoreNamesThanAnyDeviceHoldsIsRefusedWithAMessageAndNoRequestPerName) {
    testing_support::RecordingUi ui;
    ASSERT_NO_FATAL_FAILURE(Show(R"("/a.txt": "a")", HugeRoot(200000), false));
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], "The folder / holds more than 100000 entries, more than a device's folder does. "
                             "It is not listed.");
    EXPECT_EQ(m_explorer->List()->GetItemCount(), 0);
    // Listed once, though both the tree and the list asked for it; not one entry was looked at.
    EXPECT_EQ(Simulator().Log().Count("afc", "ReadDir"), 1u);
    EXPECT_EQ(EntryStatusRequests(Simulator()), 0u);
}

TEST_F(ExplorerTest, EveryEntrysStatusIsAskedForOnceEvenWhenItFails) {
    testing_support::RecordingUi ui;
    ASSERT_NO_FATAL_FAILURE(Show("", HugeRoot(5000)));
    EXPECT_EQ(m_explorer->List()->GetItemCount(), 5000);
    EXPECT_EQ(EntryStatusRequests(Simulator()), 5000u);
    // Listed again, the list asks nothing more.
    EXPECT_TRUE(m_explorer->FillList(m_root.get(), true));
    EXPECT_EQ(EntryStatusRequests(Simulator()), 5000u);
    // So many requests showed a progress one can cancel.
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_FALSE(ui.progress[0].values.empty());
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(ExplorerTest, TheCancelOfALongListingStopsItsRequestsWithinASecond) {
    testing_support::RecordingUi ui;
    ui.cancelAfterUpdates = 2;  // the third pulse answers cancel
    // SetDevice answers false: the root's listing was stopped.
    ASSERT_NO_FATAL_FAILURE(Show("", HugeRoot(99000), false));
    const auto returned = std::chrono::steady_clock::now();
    ASSERT_EQ(ui.progress.size(), 1u);
    ASSERT_EQ(ui.progress[0].values.size(), 3u);
    EXPECT_EQ(ui.progress[0].messages.back(), "Reading the entries of / from the device...");
    EXPECT_LT(returned - ui.progress[0].cancelledAt, std::chrono::seconds(1));
    const size_t asked = EntryStatusRequests(Simulator());
    EXPECT_GT(asked, 0u);
    EXPECT_LT(asked, 99000u);
    EXPECT_EQ(m_explorer->List()->GetItemCount(), 0);
    // A cancel is no error.
    EXPECT_TRUE(ui.Texts().empty());
}

// A device whose every folder lists 300 more folders: the tree's look-ahead keeps only so many of
// those listings, each folder still gets its expand button, and one opened later is listed then.
TEST_F(ExplorerTest, TheLookAheadOfAnEndlessTreeKeepsFewListingsAndStillMarksEveryFolder) {
    ASSERT_NO_FATAL_FAILURE(Show("", R"("errors": {"afc.ReadDir": {"value": {"$names": "d", "count": 300}},
                                         "afc.GetFileInfo": {"value": [["st_ifmt", "S_IFDIR"]]}})"));
    size_t kept = 0, nodes = 0;
    for (const CDevFileNode* child : m_root->m_children)
        if (child->m_childrenLoaded) {
            ++kept;
            nodes += child->m_children.size();
        }
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 100u);
    EXPECT_LE(nodes, 20000u);
    wxTreeCtrl* tree = m_explorer->Tree();
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 300u);
    wxTreeItemIdValue cookie;
    size_t marked = 0;
    for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
         child = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->ItemHasChildren(child)) ++marked;
    EXPECT_EQ(marked, 300u);
    testing_support::RecordingUi ui;
    Go("/d299");
    EXPECT_EQ(m_explorer->List()->GetItemCount(), 301);  // ".." and its 300 folders
}

// The same endless tree: deleting one of its folders would never end; its Cancel stops it.
TEST_F(ExplorerTest, TheCancelOfADeleteInAnEndlessTreeStopsItWithinASecond) {
    ASSERT_NO_FATAL_FAILURE(Show("", R"("errors": {"afc.ReadDir": {"value": {"$names": "d", "count": 300}},
                                         "afc.GetFileInfo": {"value": [["st_ifmt", "S_IFDIR"]]}})"));
    ASSERT_NO_FATAL_FAILURE(Select({"d0"}));
    m_explorer->m_focus = explorer_tests::ExplorerProbe::Pane::List;
    testing_support::RecordingUi ui;
    ui.answers = {wxYES};
    ui.cancelAfterUpdates = 2;
    Command(wxID_DELETE);
    const auto returned = std::chrono::steady_clock::now();
    ASSERT_EQ(ui.progress.size(), 1u);
    ASSERT_EQ(ui.progress[0].values.size(), 3u);
    EXPECT_TRUE(ui.progress[0].messages.back().StartsWith("Reading the entries of /d0")) << ui.progress[0].messages.back();
    EXPECT_LT(returned - ui.progress[0].cancelledAt, std::chrono::seconds(1));
    // The question, and no failure after the cancel.
    EXPECT_EQ(ui.Texts().size(), 1u);
}

TEST_F(ExplorerTest, AnExportsCancelWhileItReadsAHugeFolderEndsTheExportWithNothingCopied) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Big/": {})",
                                 R"("errors": {"afc.ReadDir./Big/": {"value": {"$names": "f", "count": 50000}}})"));
    // The folder's row: the list never read its entries.
    ASSERT_NO_FATAL_FAILURE(Select({"Big"}));
    m_explorer->m_focus = explorer_tests::ExplorerProbe::Pane::List;
    testing_support::TempDir local;
    testing_support::RecordingUi ui;
    ui.folders = {local.Path()};
    ui.cancelAfterUpdates = 2;
    const size_t before = EntryStatusRequests(Simulator());
    Command(1025);
    // The export's own display pulsed while the entries were read, and its Cancel ended it.
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].messages.back(), "Reading the entries of /Big/ from the device...");
    EXPECT_LT(EntryStatusRequests(Simulator()) - before, 50000u);
    EXPECT_EQ(Simulator().Log().Count("afc", "FileOpen"), 0u);
    EXPECT_TRUE(ui.Texts().empty());
}

}  // namespace
