/*
 * Builds lists of backup entries in memory and checks the sizes and file counts added up for
 * folders and for whole backups. A folder's totals cover the files and links at any depth below it
 * in the same domain, and are stored in the folder's own entry. The shared sample uses a different
 * power of ten for each file, so the digits of a sum show which ones went into it.
 */
#include "backup/BackupRecords.h"

#include <gtest/gtest.h>

namespace {

// The top four bits of mode are the POSIX file type, which tells a folder from what is counted:
// 0x41ED is a directory, 0x81A4 a regular file, 0xA1ED a symbolic link.
void Add(CBackupDeviceInfo& backup, const char* domain, const char* path, uint16_t mode, uint64_t size) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    entry->SetSize(size);
    backup.m_files.push_back(std::move(entry));
}

// 0 root, 1 Library, 2 Library/SMS, 3 Library/Caches, then files.
void Sample(CBackupDeviceInfo& backup) {
    Add(backup, "HomeDomain", "", 0x41ED, 0);
    Add(backup, "HomeDomain", "Library", 0x41ED, 0);
    Add(backup, "HomeDomain", "Library/SMS", 0x41ED, 0);
    Add(backup, "HomeDomain", "Library/Caches", 0x41ED, 0);
    Add(backup, "HomeDomain", "Library/SMS/sms.db", 0x81A4, 100);
    Add(backup, "HomeDomain", "Library/SMS/link", 0xA1ED, 1);
    // Shares the text Library/Caches with folder 3 but is no child of it; by text prefix alone
    // folder 3 would come to 1010.
    Add(backup, "HomeDomain", "Library/Caches2/x", 0x81A4, 1000);
    Add(backup, "HomeDomain", "Library/Caches/y", 0x81A4, 10);
    Add(backup, "HomeDomain", "top", 0x81A4, 10000);
    Add(backup, "HomeDomainX", "Library/SMS/z", 0x81A4, 100000);
}

}  // namespace

TEST(FolderStats, CountsFilesAndLinksBelowAFolderByComponent) {
    CBackupDeviceInfo backup;
    Sample(backup);
    EXPECT_EQ(backup.ComputeFolderStats(2), 101u);
    EXPECT_EQ(backup.m_files[2]->FilesBelow(), 2u);
    // Library/Caches2 is not below Library/Caches.
    EXPECT_EQ(backup.ComputeFolderStats(3), 10u);
    EXPECT_EQ(backup.m_files[3]->FilesBelow(), 1u);
    // 10000 + 1000 + 100 + 10 + 1: the 100000 of HomeDomainX is missing, and the 101 and 10 just
    // stored in folders 2 and 3 aren't added again.
    EXPECT_EQ(backup.ComputeFolderStats(0), 11111u);
    EXPECT_EQ(backup.m_files[0]->FilesBelow(), 5u);
}

TEST(FolderStats, UpdateRecomputesTheEnclosingFoldersOnly) {
    CBackupDeviceInfo backup;
    Sample(backup);
    // A name without a slash recomputes nothing, not even the root of the domain.
    backup.UpdateFolderStats("HomeDomain");
    for (const auto& entry : backup.m_files) {
        if (entry->IsFolder()) {
            EXPECT_EQ(entry->FilesBelow(), 0u);
        }
    }
    backup.UpdateFolderStats("HomeDomain/Library/SMS/sms.db");
    EXPECT_EQ(backup.m_files[2]->Size(), 101u);
    EXPECT_EQ(backup.m_files[1]->Size(), 1111u);
    EXPECT_EQ(backup.m_files[0]->Size(), 11111u);
    EXPECT_EQ(backup.m_files[3]->FilesBelow(), 0u);  // not on the way
    // The trailing slash makes Library/Caches itself an enclosing folder, so now it is computed
    // too.
    backup.UpdateFolderStats("HomeDomain/Library/Caches/");
    EXPECT_EQ(backup.m_files[3]->Size(), 10u);
}

TEST(FolderStats, AllFoldersInOnePassAgreeWithOneByOne) {
    CBackupDeviceInfo backup, single;
    Sample(backup);
    Sample(single);
    backup.ComputeAllFolderStats();
    for (size_t i = 0; i < single.m_files.size(); ++i) {
        if (!single.m_files[i]->IsFolder()) continue;
        single.ComputeFolderStats(i);
        EXPECT_EQ(backup.m_files[i]->Size(), single.m_files[i]->Size()) << i;
        EXPECT_EQ(backup.m_files[i]->FilesBelow(), single.m_files[i]->FilesBelow()) << i;
    }
}

TEST(FolderStats, FileStatisticsSplitAppFilesFromOthers) {
    CBackupDeviceInfo backup;
    Add(backup, "AppDomain-com.a", "", 0x41ED, 0);
    Add(backup, "AppDomain-com.a", "Documents/x", 0x81A4, 1);
    Add(backup, "AppDomain-com.a", "Library/link", 0xA1ED, 2);
    // An app's file needs the prefix with its hyphen, AppDomain-; group and plugin domains go with
    // the others, 4 + 8 + 16 = 28.
    Add(backup, "AppDomainGroup-group.a", "x", 0x81A4, 4);
    Add(backup, "AppDomainPlugin-com.a.w", "x", 0x81A4, 8);
    Add(backup, "HomeDomain", "x", 0x81A4, 16);
    int32_t total = 5, other = 0, apps = 0;
    uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
    backup.GetFileStatistics(&total, &totalBytes, &other, &otherBytes, &apps, &appBytes);
    EXPECT_EQ(total, 10);  // it only adds
    EXPECT_EQ(totalBytes, 31u);
    EXPECT_EQ(apps, 2);
    EXPECT_EQ(appBytes, 3u);
    EXPECT_EQ(other, 3);
    EXPECT_EQ(otherBytes, 28u);
}

// Recorded sizes are the backup's word: a sum past 2^64 - 1 stays there instead of wrapping to a
// small total that a free-space check would pass.
TEST(FolderStats, SumsOfHugeRecordedSizesSaturate) {
    CBackupDeviceInfo backup;
    Add(backup, "AppDomain-com.a", "", 0x41ED, 0);
    Add(backup, "AppDomain-com.a", "Documents", 0x41ED, 0);
    Add(backup, "AppDomain-com.a", "Documents/huge", 0x81A4, UINT64_MAX);
    Add(backup, "AppDomain-com.a", "Documents/small", 0x81A4, 2);
    Add(backup, "HomeDomain", "huge", 0x81A4, UINT64_MAX);
    Add(backup, "HomeDomain", "small", 0x81A4, 2);
    // Wrapped, UINT64_MAX + 2 would be 1.
    EXPECT_EQ(backup.ComputeFolderStats(1), UINT64_MAX);
    EXPECT_EQ(backup.ComputeFolderStats(0), UINT64_MAX);

    // The calls above stored UINT64_MAX in both folders; once zeroed, they can get it back only
    // from ComputeAllFolderStats.
    for (auto& entry : backup.m_files)
        if (entry->IsFolder()) entry->SetSize(0);
    backup.ComputeAllFolderStats();
    EXPECT_EQ(backup.m_files[0]->Size(), UINT64_MAX);
    EXPECT_EQ(backup.m_files[1]->Size(), UINT64_MAX);

    int32_t total = 0, other = 0, apps = 0;
    uint64_t totalBytes = 0, otherBytes = 0, appBytes = 0;
    backup.GetFileStatistics(&total, &totalBytes, &other, &otherBytes, &apps, &appBytes);
    EXPECT_EQ(totalBytes, UINT64_MAX);
    EXPECT_EQ(appBytes, UINT64_MAX);
    EXPECT_EQ(otherBytes, UINT64_MAX);
}
