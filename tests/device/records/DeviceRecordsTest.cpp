/*
 * Checks the in-memory records behind the device and backup views: lists that own their entries,
 * file nodes that fetch their status on demand, a log shared by two threads, and a very deep file
 * tree. The tests build the records by hand and need no device. The status source of the file
 * nodes is static, so the test that installs one takes it out again at its end.
 */
#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "backup/IpaAppList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(DeviceRecords, AppListGrowsAndCopiesDeeply) {
    DeviceAppList list;
    std::vector<uint64_t> capacities;
    // Notes the capacity each time it changes. Forty entries outgrow 16 and then 32, which leaves
    // the three steps 16, 32 and 64.
    for (int i = 0; i < 40; ++i) {
        auto* app = new DeviceAppInfo;
        app->bundleId = wxString::Format("com.example.app%d", i);
        list.Append(app);
        if (capacities.empty() || capacities.back() != list.capacity) capacities.push_back(list.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{16, 32, 64}));
    EXPECT_EQ(list.count, 40u);
    EXPECT_EQ(list.Get(39)->bundleId, "com.example.app39");
    // Forty entries have the indexes 0 to 39. The first index past the end gives null.
    EXPECT_EQ(list.Get(40), nullptr);

    DeviceAppInfo app;
    app.name = "Notes";
    app.appSize = 5;
    app.SetIcon("\x89PNG", 4);
    // Clone() hands back a raw pointer that the caller must free, hence the unique_ptr.
    std::unique_ptr<DeviceAppInfo> copy(app.Clone());
    EXPECT_EQ(copy->name, "Notes");
    EXPECT_EQ(copy->appSize, 5u);
    ASSERT_EQ(copy->iconSize, 4u);
    // Different buffers with equal bytes: the icon was copied and isn't shared with the original.
    EXPECT_NE(copy->iconData.get(), app.iconData.get());
    EXPECT_EQ(std::memcmp(copy->iconData.get(), "\x89PNG", 4), 0);
    list.Clear();
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 0u);
}

TEST(DeviceRecords, FileNodeReadsItsStatusOnceThroughTheDeviceLayer) {
    int calls = 0;
    // The source serves every node and holds a reference to the local counter, so it must be
    // removed before this test returns.
    CDevFileNode::SetStatSource([&](CDevFileNode&, const wxString& path, struct stat& st) {
        ++calls;
        // A result other than 0 is a failed request. The node then reads as an empty
        // non-directory, as checked for "missing" below.
        if (path == "/Media/missing") return -8;
        // In octal the modes are 040755, a directory, and 0100644, a regular file.
        st.st_mode = path == "/Media" ? 0x41ED : 0x81A4;
        st.st_size = 1234;
        st.st_mtime = 1500000000;
        return 0;
    });
    CDevFileNode root(nullptr, nullptr, "", "/", "", "", false);
    CDevFileNode* media = root.AddChild("Media");
    CDevFileNode* file = media->AddChild("photo.jpg");
    CDevFileNode* up = media->AddChild("..");
    CDevFileNode* missing = media->AddChild("missing");
    EXPECT_EQ(file->GetPath(), "/Media/photo.jpg");
    EXPECT_EQ(file->m_parentPath, "/Media/");
    EXPECT_TRUE(media->IsDirectory());
    EXPECT_FALSE(file->IsDirectory());
    EXPECT_EQ(file->GetSize(), 1234u);
    EXPECT_EQ(file->GetModifiedTime(), 1500000000);
    // The folder and the photo cost one request each, though the photo was asked for its type,
    // size and time.
    EXPECT_EQ(calls, 2);  // one request per node
    EXPECT_TRUE(up->IsDirectory());  // the parent's status
    // The source reports 1234 bytes for the parent too, but ".." takes over the directory type
    // without the size.
    EXPECT_EQ(up->GetSize(), 0u);
    EXPECT_EQ(missing->GetSize(), 0u);
    EXPECT_FALSE(missing->IsDirectory());
    CDevFileNode::SetStatSource(nullptr);
}

TEST(DeviceRecords, LogLinesAreCopiedUnderTheLock) {
    CDeviceLogLines log;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) log.Append(wxString::Format("line %d", i));
    });
    size_t seen = 0;
    while (seen < 2000) {
        const size_t count = log.Count();
        // An index below a count already read must stay valid while the writer goes on appending.
        // The cast is there because %d takes an int and wxString::Format checks the argument
        // types.
        for (; seen < count; ++seen) ASSERT_EQ(log.Line(seen), wxString::Format("line %d", int(seen)));
    }
    writer.join();
    // An index past the end gives an empty string.
    EXPECT_EQ(log.Line(5000), "");
}

TEST(IpaApps, FirstAppOfABundleIdWinsAndCopiesAreOwned) {
    CIpaAppList list;
    CBackupAppInfo app;
    app.m_bundleId = "com.example.a";
    app.m_displayName = "First";
    CBackupAppInfo* stored = list.Append(app);
    // The list keeps a copy of its own, so reusing the local record for "Second" leaves the stored
    // "First" alone.
    EXPECT_NE(stored, &app);
    app.m_displayName = "Second";
    list.Append(app);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.FindByBundleId("com.example.a")->m_displayName, "First");
    // The lookup is case-sensitive.
    EXPECT_EQ(list.FindByBundleId("com.example.A"), nullptr);
    list.Clear();
    // Clearing must also empty the lookup by id, or it would still lead to a freed record.
    EXPECT_EQ(list.FindByBundleId("com.example.a"), nullptr);
}

// A device's folders may nest deeper than a thread's stack reaches: walking and freeing such a
// tree keeps its place in lists of its own.
TEST(DeviceRecords, AFileTreeDeeperThanTheStackIsWalkedAndFreed) {
    constexpr size_t kDepth = 300000;
    auto* root = new CDevFileNode("", "/");
    CDevFileNode* folder = root;
    for (size_t i = 0; i < kDepth; ++i) {
        // Short names and paths: the depth is what counts here.
        auto* child = new CDevFileNode("/", "d");
        // The links are set by hand because the nodes don't come from AddChild().
        child->m_parent = folder;
        folder->m_children.push_back(child);
        folder = child;
    }
    // The root's children have depth 0, so the last of the 300,000 folders has depth 299,999 and
    // this leaf has 300,000.
    folder->m_children.push_back(new CDevFileNode("/", "leaf"));
    root->m_children.push_back(new CDevFileNode("/", "top"));

    std::vector<std::string> visited;
    size_t deepest = 0;
    EXPECT_TRUE(WalkDevFileTree(root, [&](CDevFileNode* child, size_t depth) {
        deepest = std::max(deepest, depth);
        if (child->m_name != "d") visited.push_back(child->m_name.ToStdString() + "@" + std::to_string(depth));
        return child->m_name == "d" ? DevWalkStep::Enter : DevWalkStep::Skip;
    }));
    // Depth first: the leaf at the bottom comes before the root's later child.
    EXPECT_EQ(visited, (std::vector<std::string>{"leaf@" + std::to_string(kDepth), "top@0"}));
    EXPECT_EQ(deepest, kDepth);
    // The walk returns false when the callback stops it, and true above, where it ran to the end.
    EXPECT_FALSE(WalkDevFileTree(root, [](CDevFileNode*, size_t) { return DevWalkStep::Stop; }));
    DeleteDevFileTree(root);
}
