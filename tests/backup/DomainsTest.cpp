/*
 * Checks which backup domains and paths are recognised, how file ids are made and checked, and how
 * compact::Domain shares its text between copies. Three checks of differing strictness are
 * covered: an exact domain name, a name judged by the part before its first dash, and a whole
 * domain and path. The last test runs threads against the shared domains, as their lifetime ends
 * with the last copy.
 */
#include "backup/CompactText.h"
#include "backup/Domains.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(Domains, KnownDomainsAreExactAndCaseSensitive) {
    EXPECT_TRUE(IsKnownDomain("HomeDomain"));
    EXPECT_TRUE(IsKnownDomain("AppDomain"));
    EXPECT_TRUE(IsKnownDomain("NetworkDomain"));
    EXPECT_FALSE(IsKnownDomain("homedomain"));
    // The exact check refuses a domain with an app suffix, which IsAcceptedDomain below takes.
    EXPECT_FALSE(IsKnownDomain("AppDomain-com.example.app"));
    EXPECT_FALSE(IsKnownDomain("HomeDomai"));
    EXPECT_FALSE(IsKnownDomain(""));
}

TEST(Domains, ReaderCheckLooksAtThePartBeforeTheFirstDash) {
    // "AppDomain-com.example.app" is cut to "AppDomain", which is known. "-HomeDomain" is cut to
    // an empty name, which is not.
    const struct {
        const char* domain;
        bool accepted;
    } cases[] = {{"HomeDomain", true},
                 {"AppDomain-com.example.app", true},
                 {"AppDomainPlugin-com.example.widget", true},
                 {"AppDomainGroup-group.com.example", true},
                 {"SysContainerDomain-com.apple.x", true},
                 {"-HomeDomain", false},
                 {"NoSuchDomain-x", false},
                 {"homedomain", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsAcceptedDomain(c.domain), c.accepted) << c.domain;
}

TEST(Domains, KnownBackupPaths) {
    // An app domain passes alone or with Documents or Library below it. The part must match whole,
    // so "LibraryX" fails, and so does a bare trailing slash. "BooksDomain" covers whatever lies
    // under it, while "HomeDomain/Library/SMS" fails although sms.db inside it passes.
    const struct {
        const char* path;
        bool known;
    } cases[] = {
        {"AppDomain-com.example.app", true},
        {"AppDomain-com.example.app/Documents", true},
        {"AppDomain-com.example.app/Library/Preferences/x.plist", true},
        {"AppDomain-com.example.app/", false},
        {"AppDomain-com.example.app/tmp/x", false},
        {"AppDomain-com.example.app/LibraryX/y", false},
        {"AppDomainGroup-group.x/Library/y", false},
        {"HomeDomain/Library/SMS/sms.db", true},
        {"HomeDomain/Library/SMS/sms.db-wal", true},
        {"HomeDomain/Library/SMS", false},
        {"BooksDomain/anything/at/all", true},
        {"MobileDeviceDomain", true},
        {"TonesDomain/Media/iTunes_Control/iTunes/Ringtones.plist", true},
        {"WirelessDomain/Library/CallHistory/call_history.db", true},
        {"homedomain/Library/SMS/sms.db", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKnownBackupPath(c.path), c.known) << c.path;
}

TEST(Domains, TablesHaveTheirFixedSizeAndOrder) {
    // Rows are pinned by position, so adding or removing a row ahead of one of these shifts it and
    // fails the test.
    EXPECT_STREQ(KnownDomainTable[0], L"AppDomain");
    EXPECT_STREQ(KnownDomainTable[23], L"NetworkDomain");
    EXPECT_STREQ(KnownBackupPathTable[0], L"BooksDomain");
    EXPECT_STREQ(KnownBackupPathTable[77], L"WirelessDomain/Library/Preferences");
}

TEST(Domains, BackupFileIdIsSha1OfUtf8DomainDashPath) {
    EXPECT_EQ(BackupFileId("HomeDomain", "Library/SMS/sms.db"), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    // A domain root is the digest of the domain and "-" alone.
    EXPECT_EQ(BackupFileId("HomeDomain", ""), "70765829101933f25994c71bbee6dfd685535bff");
    // Non-ASCII letters are hashed as their UTF-8 bytes (value from python3's hashlib).
    EXPECT_EQ(BackupFileId("MediaDomain", wxString::FromUTF8("Media/Fotos/B\xc3\xa4r.jpg")),
              "7818764a7dca731267d24303ba7d3e374e8b1b33");
}

TEST(Domains, FileIdsAreFortyLowerCaseHexDigits) {
    EXPECT_TRUE(IsValidFileId("3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
    // Upper-case digits, path characters and lengths of 39 or 41 are all refused.
    EXPECT_FALSE(IsValidFileId("3D0D7E5FB2CE288813306E4D4636395E047A3D28"));
    EXPECT_FALSE(IsValidFileId("../0d7e5fb2ce288813306e4d4636395e047a3d28"));
    EXPECT_FALSE(IsValidFileId("3d0d7e5fb2ce288813306e4d4636395e047a3d2"));
    EXPECT_FALSE(IsValidFileId("3d0d7e5fb2ce288813306e4d4636395e047a3d28a"));
    EXPECT_FALSE(IsValidFileId("3d0d7e5fb2ce288813306e4d4636395e047a3d28/"));
    EXPECT_FALSE(IsValidFileId(""));
}

// Loads copy domains on several threads while others make and drop them: a domain looked up
// while a copy of it lives is that very domain, and one whose last copy is going is never
// handed out again.
TEST(Domains, CopiesOnManyThreadsShareOneDomainWhileAnyLives) {
    std::atomic<int> wrong{0};
    const auto work = [&](int seed) {
        for (int i = 0; i < 20000; ++i) {
            // Five names shared by four threads, each starting at a different one, keep the
            // threads meeting on the same domains.
            const std::string bytes = "Made-up-" + std::to_string((i + seed) % 5);
            const compact::Domain made = compact::Domain::FromUtf8(bytes);
            std::vector<compact::Domain> copies(3, made);
            // made is still alive here, so this look-up has to find the same domain. At the end of
            // each pass the locals go, perhaps dropping the last copy just as another thread asks
            // for that name.
            const compact::Domain again = compact::Domain::FromUtf8(bytes);
            if (!(again == made) || copies.back().Utf8() != bytes || again.Text() != wxString::FromUTF8(bytes))
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
    // Joining comes before the count is read, and also keeps wrong alive for as long as the
    // threads refer to it.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Every copy gone, a new look-up makes the domain anew and reads right.
    EXPECT_EQ(compact::Domain::FromUtf8("Made-up-3").Utf8(), "Made-up-3");
}
