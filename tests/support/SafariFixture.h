#pragma once
// Safari's files as devices write them: History.plist (iOS 7 and earlier; XML or binary),
// History.db (iOS 8 and later) and Bookmarks.db, with the samples the sample backups carry.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct BackupFixtureSpec;

struct FixtureHistoryEntry {
    std::string url;
    std::string title;        // "" no title key
    int visitCount = 1;
    std::string lastVisited;  // seconds since 2001 as Safari writes them ("400000000.5"); "" no key
};
// History.plist: WebHistoryDates with the entries, WebHistoryFileVersion version.
std::string SafariHistoryPlistXml(const std::vector<FixtureHistoryEntry>& entries, const std::string& version = "1");
std::string SafariHistoryPlist(const std::vector<FixtureHistoryEntry>& entries, bool binary);

struct FixtureHistoryVisit {
    double time;  // seconds since 2001
    std::string title;
};
struct FixtureHistoryItem {
    long id;
    std::string url;
    int visitCount;
    std::vector<FixtureHistoryVisit> visits;
};
std::string SafariHistoryDbSql(const std::vector<FixtureHistoryItem>& items);

struct FixtureBookmark {
    int id;
    int parent;  // -1 NULL
    bool folder;
    std::string title;
    std::string url;
    int orderIndex;
    bool deletable = true;
};
// Bookmarks.db with the rows; every folder's num_children counts the rows below it.
std::string BookmarksDbSql(const std::vector<FixtureBookmark>& rows);

std::vector<FixtureHistoryEntry> SampleHistoryEntries();
std::vector<FixtureHistoryItem> SampleHistoryItems();
// The sample bookmarks: the top folder 0, Favorites (not deletable), folders with sub-folders
// (one whose row comes before its parent's), an empty Reading List, a title with "&" and "<".
std::vector<FixtureBookmark> SampleBookmarks();

// Puts the sample history and bookmarks into spec where a device of iosMajor keeps them.
void AddSampleSafari(BackupFixtureSpec& spec, int iosMajor);

}  // namespace testing_support
