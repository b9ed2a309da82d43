// Folder listings made from the entries in key order: what lies directly in a folder, the tree's
// folder names below it, and the domains.
#include "backup/BackupRecords.h"

#include <gtest/gtest.h>

namespace {

void Add(CBackupDeviceInfo& backup, const char* domain, const char* path, bool folder) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(folder ? 0x41ED : 0x81A4);
    entry->SetSize(folder ? 0 : 10);
    backup.m_files.push_back(std::move(entry));
}

std::vector<wxString> Paths(const CBackupDeviceInfo& backup, const std::vector<size_t>& positions) {
    std::vector<wxString> paths;
    for (size_t p : positions) paths.push_back(backup.m_files[p]->RelativePath());
    return paths;
}

// Listed out of order, as a Manifest.mbdb or an import leaves them. "Library/only" has no entry
// of its own, "Library/files" holds files only, "Library/t/" is a folder written with its slash.
void Sample(CBackupDeviceInfo& backup) {
    Add(backup, "HomeDomain", "Library/a/c/f.txt", false);
    Add(backup, "HomeDomainX", "Library/q", true);
    Add(backup, "HomeDomain", "Library/a-b", true);
    Add(backup, "HomeDomain", "Library/only/deep", true);
    Add(backup, "HomeDomain", "Library/z.txt", false);
    Add(backup, "HomeDomain", "Library", true);
    Add(backup, "HomeDomain", "Library/a/c", true);
    Add(backup, "HomeDomain", "Library/files/f1", false);
    Add(backup, "HomeDomain", "Library/t/", true);
    Add(backup, "HomeDomain", "Library/a", true);
    Add(backup, "AppDomain-x", "", true);
    Add(backup, "HomeDomain", "", true);
}

}  // namespace

TEST(EntryOrder, WhatLiesDirectlyInAFolder) {
    CBackupDeviceInfo backup;
    Sample(backup);
    EXPECT_EQ(Paths(backup, backup.EntriesIn("HomeDomain", "Library")),
              (std::vector<wxString>{"Library/a", "Library/a-b", "Library/z.txt"}));
    // With or without its slash; the root lists the domain's top level.
    EXPECT_EQ(Paths(backup, backup.EntriesIn("HomeDomain", "Library/")), Paths(backup, backup.EntriesIn("HomeDomain", "Library")));
    EXPECT_EQ(Paths(backup, backup.EntriesIn("HomeDomain", "")), (std::vector<wxString>{"Library"}));
    EXPECT_EQ(Paths(backup, backup.EntriesIn("HomeDomain", "Library/a/c")), (std::vector<wxString>{"Library/a/c/f.txt"}));
    EXPECT_TRUE(backup.EntriesIn("HomeDomain", "Library/nothing").empty());
    EXPECT_TRUE(backup.EntriesIn("NoDomain", "").empty());

    // An entry added later is found: the order is made again.
    Add(backup, "HomeDomain", "Library/b.txt", false);
    backup.IndexEntry(backup.m_files.size() - 1);
    EXPECT_EQ(Paths(backup, backup.EntriesIn("HomeDomain", "Library")),
              (std::vector<wxString>{"Library/a", "Library/a-b", "Library/b.txt", "Library/z.txt"}));
}

TEST(EntryOrder, TheTreesFolderNamesBelowAFolder) {
    CBackupDeviceInfo backup;
    Sample(backup);
    std::vector<std::pair<wxString, bool>> names;
    for (const auto& name : backup.SubfolderNames("HomeDomain", "Library")) names.emplace_back(name.name, name.subfolders);
    // Folders only; one with no entry of its own is made on the way to a deeper one.
    EXPECT_EQ(names, (std::vector<std::pair<wxString, bool>>{{"a", true}, {"a-b", false}, {"only", true}, {"t", false}}));
    ASSERT_EQ(backup.SubfolderNames("HomeDomain", "").size(), 1u);
    EXPECT_TRUE(backup.SubfolderNames("HomeDomain", "").front().subfolders);
    EXPECT_TRUE(backup.SubfolderNames("HomeDomain", "Library/a/c").empty());
}

TEST(EntryOrder, DomainsInKeyOrder) {
    CBackupDeviceInfo backup;
    Sample(backup);
    const auto domains = backup.Domains();
    ASSERT_EQ(domains.size(), 3u);
    EXPECT_EQ(domains[0].domain, "AppDomain-x");
    EXPECT_TRUE(domains[0].folders);
    EXPECT_FALSE(domains[0].subfolders);  // its root alone
    EXPECT_EQ(domains[1].domain, "HomeDomain");
    EXPECT_TRUE(domains[1].subfolders);
    EXPECT_EQ(domains[1].firstFolder, 2u);  // Library/a-b comes first in the list
    EXPECT_EQ(domains[2].domain, "HomeDomainX");
    EXPECT_TRUE(domains[2].subfolders);  // no root entry, a folder all the same
}

// A long sort (a loading phone backup) runs in steps that hear a stop, and still orders as a
// stable sort by key does: equal keys keep their list order. The file index stops likewise.
TEST(EntryOrder, LongSortsAndIndexesStopWhenAskedAndOrderStably) {
    CBackupDeviceInfo backup;
    const size_t count = 3 * kStopCheckInterval + 123;
    for (size_t i = 0; i < count; ++i) {
        // Out of order, with keys that repeat across domains and within one.
        const std::string domain = i % 3 ? "HomeDomain" : "AppDomain-x";
        const std::string path = "f" + std::to_string((count - i) % 5000);
        Add(backup, domain.c_str(), path.c_str(), i % 7 == 0);
    }
    int asked = 0;
    const auto stopAtSecondLook = [&asked] { return ++asked >= 2; };
    EXPECT_FALSE(backup.SortEntries(stopAtSecondLook));
    EXPECT_EQ(asked, 2);
    asked = 0;
    EXPECT_FALSE(backup.RebuildFileIndex(stopAtSecondLook));
    EXPECT_LT(backup.FileIndexSize(), count);

    std::vector<size_t> expected(count);
    for (size_t i = 0; i < count; ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&backup](size_t a, size_t b) {
        const CBackupFileInfo &x = *backup.m_files[a], &y = *backup.m_files[b];
        if (x.Domain() != y.Domain()) return x.SharedDomain().Utf8() < y.SharedDomain().Utf8();
        return x.RelativePathUtf8() < y.RelativePathUtf8();
    });
    ASSERT_TRUE(backup.SortEntries([] { return false; }));
    const EntryOrder& order = backup.SortedEntries();
    ASSERT_EQ(order.Size(), count);
    size_t mismatches = 0;
    for (size_t i = 0; i < count; ++i) mismatches += order.At(i) != expected[i];
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(backup.RebuildFileIndex([] { return false; }));
    // Of equal keys the later entry wins.
    int64_t last = -1;
    for (size_t i = 0; i < count; ++i)
        if (backup.m_files[i]->Domain() == "HomeDomain" && backup.m_files[i]->RelativePath() == "f1") last = int64_t(i);
    ASSERT_GE(last, 0);
    EXPECT_EQ(backup.FindEntry("HomeDomain/f1"), last);
}
