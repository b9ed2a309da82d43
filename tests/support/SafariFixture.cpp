/*
 * Builds Safari's bookmarks and history files for sample backups. One group of functions turns
 * fixture rows into text, either a property list or an SQL script on top of a fixed schema, and
 * the shared fixture helpers turn that text into binary plist or SQLite bytes. AddSampleSafari
 * ties them together: it takes the sample rows, picks the history format and domain for the iOS
 * version and stores the files in the spec. The history samples describe the same five pages
 * twice, once for each format.
 */
#include "tests/support/SafariFixture.h"

#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"

namespace testing_support {

namespace {

// The inserts below must name daily_visit_counts, should_recompute_derived_visit_counts and
// visit_count_score, which are NOT NULL without a default. url is unique, so a page may be only
// one item, with its repeat visits in history_visits. The unique redirect columns can stay NULL in
// many rows, as SQLite treats NULLs as distinct.
const char kHistoryDb[] =
    "CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE,"
    " domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL,"
    " weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL, should_recompute_derived_visit_counts"
    " INTEGER NOT NULL, visit_count_score INTEGER NOT NULL);"
    "CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, history_item INTEGER NOT NULL REFERENCES"
    " history_items(id) ON DELETE CASCADE, visit_time REAL NOT NULL, title TEXT NULL, load_successful BOOLEAN NOT"
    " NULL DEFAULT 1, http_non_get BOOLEAN NOT NULL DEFAULT 0, synthesized BOOLEAN NOT NULL DEFAULT 0,"
    " redirect_source INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE, redirect_destination"
    " INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE, origin INTEGER NOT NULL DEFAULT 0,"
    " generation INTEGER NOT NULL DEFAULT 0, attributes INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT"
    " 0);"
    "CREATE TABLE history_tombstones (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time REAL NOT NULL, end_time REAL"
    " NOT NULL, url TEXT, generation INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE metadata (key TEXT NOT NULL UNIQUE, value);"
    "CREATE TABLE history_client_versions (client_version INTEGER PRIMARY KEY, last_seen REAL NOT NULL);"
    "CREATE INDEX history_item__visit_time ON history_visits (history_item, visit_time);"
    "CREATE INDEX history_visits__last_visit ON history_visits (visit_time);"
    "CREATE INDEX history_visits__origin ON history_visits (origin, generation);"
    "INSERT INTO metadata VALUES ('version', 9);";

// The CHECK lets url be NULL only for a row with a nonzero special_id or type, so a folder passes
// and an ordinary bookmark without an address is refused. The trigger removes a deleted bookmark's
// title words even where SQLite's foreign keys are not enforced, which is its usual default.
const char kBookmarksDb[] =
    "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0, parent INTEGER,"
    " type INTEGER, title TEXT, url TEXT COLLATE NOCASE, num_children INTEGER DEFAULT 0, editable INTEGER DEFAULT"
    " 1, deletable INTEGER DEFAULT 1, hidden INTEGER DEFAULT 0, hidden_ancestor_count INTEGER DEFAULT 0,"
    " order_index INTEGER NOT NULL, external_uuid TEXT, read INTEGER DEFAULT NULL, last_modified REAL DEFAULT NULL,"
    " server_id TEXT, sync_key TEXT, sync_data BLOB, added INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0,"
    " CHECK (special_id != 0 OR type != 0 OR url IS NOT NULL));"
    "CREATE TABLE bookmark_title_words (id INTEGER PRIMARY KEY, bookmark_id INTEGER NOT NULL CONSTRAINT"
    " fk_bookmark_id REFERENCES bookmarks(id) ON DELETE CASCADE, word TEXT, word_index INTEGER);"
    "CREATE INDEX parent_index ON bookmarks (parent, order_index);"
    "CREATE INDEX title_word_index ON bookmark_title_words (word);"
    "CREATE TRIGGER fkd_bookmark_title_words_bookmark_id BEFORE DELETE ON bookmarks FOR EACH ROW BEGIN DELETE FROM"
    " bookmark_title_words WHERE bookmark_id = OLD.id; END;"
    "CREATE TABLE generations (generation INTEGER);"
    "CREATE TABLE sync_properties (key TEXT, value TEXT);"
    "INSERT INTO generations VALUES (42);";

// Works through the input one character at a time, so the ampersand of an entity it has just added
// is not escaped again: a=1&b=2 becomes a=1&amp;b=2. Quotes stay as they are, which is enough for
// element text but not for attribute values.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

// Each entry becomes one dict, with the address under an empty key. version is written unescaped
// inside an integer element, so it must be plain digits.
std::string SafariHistoryPlistXml(const std::vector<FixtureHistoryEntry>& entries, const std::string& version) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>WebHistoryDates</key>\n\t<array>\n";
    for (const FixtureHistoryEntry& e : entries) {
        // Keys in the order Safari writes them; D holds the visits of the last days.
        xml += "\t\t<dict>\n\t\t\t<key></key>\n\t\t\t<string>" + XmlEscaped(e.url) + "</string>\n";
        // D gets a single number, the same as visitCount, so the two agree.
        xml += "\t\t\t<key>D</key>\n\t\t\t<array>\n\t\t\t\t<integer>" + std::to_string(e.visitCount) +
               "</integer>\n\t\t\t</array>\n";
        // An empty lastVisited or title leaves its key out altogether instead of writing an empty
        // string. lastVisited is not escaped and should hold only a number.
        if (!e.lastVisited.empty())
            xml += "\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>" + e.lastVisited + "</string>\n";
        if (!e.title.empty()) xml += "\t\t\t<key>title</key>\n\t\t\t<string>" + XmlEscaped(e.title) + "</string>\n";
        xml += "\t\t\t<key>visitCount</key>\n\t\t\t<integer>" + std::to_string(e.visitCount) +
               "</integer>\n\t\t</dict>\n";
    }
    xml += "\t</array>\n\t<key>WebHistoryFileVersion</key>\n\t<integer>" + version + "</integer>\n</dict>\n</plist>\n";
    return xml;
}

std::string SafariHistoryPlist(const std::vector<FixtureHistoryEntry>& entries, bool binary) {
    const std::string xml = SafariHistoryPlistXml(entries);
    return binary ? ToBinaryPlist(xml) : xml;
}

std::string SafariHistoryDbSql(const std::vector<FixtureHistoryItem>& items) {
    std::string sql = kHistoryDb;
    for (const FixtureHistoryItem& item : items) {
        // X'00' is a one-byte filler for the required blob. The score is derived from the count,
        // so 12 visits give 1200.
        sql += "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, should_recompute_derived_visit_counts,"
               " visit_count_score) VALUES (" + std::to_string(item.id) + ", " + SqlText(item.url) + ", " +
               std::to_string(item.visitCount) + ", X'00', 0, " + std::to_string(item.visitCount * 100) + ");";
        // Visit ids are left to SQLite, which numbers them in list order across all items. The
        // time is written with six decimals, which keeps the halves and quarters of the samples
        // exact, and an empty title becomes NULL.
        for (const FixtureHistoryVisit& visit : item.visits)
            sql += "INSERT INTO history_visits (history_item, visit_time, title) VALUES (" + std::to_string(item.id) +
                   ", " + std::to_string(visit.time) + ", " + (visit.title.empty() ? "NULL" : SqlText(visit.title)) +
                   ");";
    }
    return sql;
}

std::string BookmarksDbSql(const std::vector<FixtureBookmark>& rows) {
    std::string sql = kBookmarksDb;
    for (const FixtureBookmark& b : rows) {
        int children = 0;
        // Counts direct children by scanning all rows, so a child may stand before or after its
        // parent. In the samples the root gets 5 and Travel gets 2, Europe and Flights.
        for (const FixtureBookmark& other : rows) children += other.parent == b.id ? 1 : 0;
        // Id 0 is treated as the root and is the only row with special_id 1; a negative parent
        // becomes NULL. Folders get type 1 and a NULL url, which the table's CHECK allows. The
        // external_uuid is built from the id, so it is as unique as the id is.
        sql += "INSERT INTO bookmarks (id, special_id, parent, type, title, url, num_children, deletable, order_index,"
               " external_uuid) VALUES (" + std::to_string(b.id) + ", " + (b.id == 0 ? "1" : "0") + ", " +
               (b.parent < 0 ? std::string("NULL") : std::to_string(b.parent)) + ", " + (b.folder ? "1" : "0") + ", " +
               SqlText(b.title) + ", " + (b.folder ? std::string("NULL") : SqlText(b.url)) + ", " +
               std::to_string(children) + ", " + (b.deletable ? "1" : "0") + ", " + std::to_string(b.orderIndex) +
               ", '" + std::to_string(b.id) + "-0A1B-2C3D');";
        // The whole title goes in as a single word at index 0, without being split; folders get no
        // row.
        if (!b.folder)
            sql += "INSERT INTO bookmark_title_words (bookmark_id, word, word_index) VALUES (" + std::to_string(b.id) +
                   ", " + SqlText(b.title) + ", 0);";
    }
    return sql;
}

// The third entry holds &, < and >, which need escaping in XML. The fourth has no title and the
// fifth no last visit, so those keys are missing from their dicts.
std::vector<FixtureHistoryEntry> SampleHistoryEntries() {
    return {
        {"https://www.bbc.co.uk/news", "BBC News - Home", 12, "400000000.5"},
        {"https://en.wikipedia.org/wiki/Edinburgh", "Edinburgh - Wikipedia", 3, "399990000.25"},
        {"http://bread.example/?a=1&b=2", "Bread <basics> & more", 100, "399900000.0"},
        {"https://www.apple.com/", "", 9, "399000000.75"},
        {"https://maps.example/", "Maps", 10, ""},
    };
}

// These are the pages of SampleHistoryEntries in the same order and with the same counts. The
// first has two visits whose titles differ, and the fifth has none, so it yields an item row
// without visits. visitCount is set by hand and need not match the number of visits listed.
std::vector<FixtureHistoryItem> SampleHistoryItems() {
    return {
        {1, "https://www.bbc.co.uk/news", 12, {{495000000.5, "BBC News - Old"}, {495600000.25, "BBC News - Home"}}},
        {2, "https://en.wikipedia.org/wiki/Edinburgh", 3, {{495500000.0, "Edinburgh - Wikipedia"}}},
        {3, "http://bread.example/?a=1&b=2", 100, {{495400000.0, "Bread <basics> & more"}}},
        {4, "https://www.apple.com/", 9, {{495300000.0, ""}}},
        {5, "https://maps.example/", 10, {}},
    };
}

// orderIndex places a row among its siblings and is independent of list order: under the root come
// Favorites, Apple, Recipes & Ideas, Travel and the reading list, 0 to 4. Paris and Rome lie
// deepest, under Europe, which is itself inside Travel.
std::vector<FixtureBookmark> SampleBookmarks() {
    return {
        {0, -1, true, "", "", 0, false},
        {1, 0, true, "Favorites", "", 0, false},
        {2, 0, false, "Apple", "https://www.apple.com/", 1},
        {3, 9, true, "Europe", "", 0},  // moved into Travel, which came later
        {4, 1, false, "Wikipedia", "https://en.wikipedia.org/", 0},
        {5, 1, false, "BBC News", "https://www.bbc.co.uk/news", 1},
        {6, 0, true, "Recipes & Ideas", "", 2},
        {7, 6, false, "Soup", "https://soup.example/", 0},
        {8, 6, false, "Bread <basics>", "http://bread.example/?a=1&b=2", 1},
        {9, 0, true, "Travel", "", 3},
        {10, 3, false, "Paris", "https://en.parisinfo.com/", 0},
        {11, 3, false, "Rome", "https://www.turismoroma.it/", 1},
        {12, 9, false, "Flights", "https://flights.example/", 1},
        {13, 0, true, "com.apple.ReadingList", "", 4, false},
    };
}

// Bookmarks go to the same place for every version, while history varies. Up to iOS 3 it is an XML
// plist, from 4 to 6 a binary one in the same domain, on 7 a binary one in Safari's app domain,
// and from 8 an SQLite database there.
void AddSampleSafari(BackupFixtureSpec& spec, int iosMajor) {
    AddStoredFile(spec, "HomeDomain", "Library/Safari/Bookmarks.db",
                  SqliteDatabaseBytes(BookmarksDbSql(SampleBookmarks())));
    if (iosMajor <= 6) {
        AddStoredFile(spec, "HomeDomain", "Library/Safari/History.plist",
                      SafariHistoryPlist(SampleHistoryEntries(), iosMajor > 3));
    } else if (iosMajor == 7) {
        AddStoredFile(spec, "AppDomain-com.apple.mobilesafari", "Library/Safari/History.plist",
                      SafariHistoryPlist(SampleHistoryEntries(), true));
    } else {
        // Safari keeps its history in write-ahead-log mode; the newest visit is still in the log.
        const std::string path = "Library/Safari/History.db";
        // The first script fills the main database and the second supplies what stays in the log.
        // Its item takes id 6 because the samples use 1 to 5, and its time, 495700000.5, is later
        // than any of theirs. The doubled quote is SQL for one apostrophe.
        const WalDatabase db = SqliteWalDatabaseBytes(
            SafariHistoryDbSql(SampleHistoryItems()),
            "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, should_recompute_derived_visit_counts,"
            " visit_count_score) VALUES (6, 'https://news.example/today', 1, X'00', 0, 100);"
            "INSERT INTO history_visits (history_item, visit_time, title) VALUES (6, 495700000.5, 'Today''s news');");
        AddStoredFile(spec, "AppDomain-com.apple.mobilesafari", path, db.main);
        // SQLite looks for the log beside the database under the same name plus -wal, so both must
        // be stored in one domain. Read without it, the history lacks the sixth page.
        AddStoredFile(spec, "AppDomain-com.apple.mobilesafari", path + "-wal", db.wal);
    }
}

}  // namespace testing_support
