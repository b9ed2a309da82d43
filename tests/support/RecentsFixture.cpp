/*
 * Builds the recent-address databases of the different iOS versions by writing an SQL script and
 * having the database fixture turn it into file bytes. RecentsBytes makes a whole Recents file,
 * while WithAbRecents adds a table to an existing address book. AddSampleRecents chooses between
 * them by iOS version and feeds both the same SampleRecents, so the same people appear in every
 * layout.
 */
#include "tests/support/RecentsFixture.h"

#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"

#include <algorithm>

namespace testing_support {

namespace {

// An address may appear once per property; a second insert of the same pair fails, unlike in the
// iOS 7 tables, where it replaces the earlier row.
const char kRecents6[] =
    "CREATE TABLE recents (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, display_name TEXT, property INTEGER,"
    " address TEXT, last_date INTEGER, dates TEXT, UNIQUE (property, address));";

const char kRecents7[] =
    "CREATE TABLE recents (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT NOT NULL, kind TEXT NOT NULL,"
    " last_date INTEGER NOT NULL, dates TEXT NOT NULL, group_kind INTEGER DEFAULT 0, original_source TEXT,"
    " UNIQUE (address, kind, group_kind) ON CONFLICT REPLACE);"
    "CREATE TABLE contacts (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, recent_id INTEGER NOT NULL,"
    " display_name TEXT, count INTEGER DEFAULT 1, FOREIGN KEY (recent_id) REFERENCES recents(ROWID) ON DELETE"
    " CASCADE, UNIQUE (recent_id, display_name) ON CONFLICT REPLACE);"
    "CREATE TABLE metadata (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, recent_id INTEGER NOT NULL, key TEXT NOT NULL,"
    " value BLOB, FOREIGN KEY (recent_id) REFERENCES recents(ROWID) ON DELETE CASCADE,"
    " UNIQUE (recent_id, key) ON CONFLICT REPLACE);"
    "CREATE INDEX contacts_recent_id ON contacts (recent_id);"
    "CREATE INDEX metadata_recent_id ON metadata (recent_id);";

// Gives an SQL expression, not plain text: the bare word NULL when there are no names, otherwise
// the first name through SqlText.
std::string FirstName(const FixtureRecent& r) {
    return r.names.empty() ? "NULL" : SqlText(r.names.front());
}

}  // namespace

std::string RecentsBytes(int iosMajor, const std::vector<FixtureRecent>& recents) {
    std::string sql = iosMajor <= 6 ? kRecents6 : kRecents7;
    long rowId = 0;
    for (const FixtureRecent& r : recents) {
        // Row ids are counted here rather than left to SQLite, because the contacts and metadata
        // rows below refer to them by number.
        const std::string id = std::to_string(++rowId), date = std::to_string(r.unixMilliseconds);
        if (iosMajor <= 6) {
            sql += "INSERT INTO recents VALUES (" + id + ", " + FirstName(r) + ", " + std::to_string(r.property) + ", " +
                   SqlText(r.address) + ", " + date + ", " + SqlText(date) + ");";
            continue;
        }
        // The values go in by position, so they must follow the column order of kRecents7; the 0
        // is group_kind.
        sql += "INSERT INTO recents VALUES (" + id + ", " + SqlText(r.address) + ", " + SqlText(r.kind) + ", " + date +
               ", " + SqlText(date) + ", 0, 'com.apple.mobilemail');";
        for (const std::string& name : r.names)
            sql += "INSERT INTO contacts (recent_id, display_name) VALUES (" + id + ", " + SqlText(name) + ");";
        sql += "INSERT INTO metadata (recent_id, key, value) VALUES (" + id + ", 'source', X'01');";
    }
    return SqliteDatabaseBytes(sql);
}

std::string WithAbRecents(const std::string& addressBook, const std::vector<FixtureRecent>& recents) {
    std::string sql = "CREATE TABLE IF NOT EXISTS ABRecent (date INTEGER, name TEXT, property INTEGER, value TEXT,"
                      " UNIQUE(property, value));";
    for (const FixtureRecent& r : recents)
        sql += "INSERT INTO ABRecent VALUES (" + std::to_string(r.unixMilliseconds / 1000 - 978307200) + ", " +
               FirstName(r) + ", " + std::to_string(r.property) + ", " + SqlText(r.address) + ");";
    return SqliteDatabaseBytesWith(addressBook, sql);
}

// Times are offsets from t: 13:00 and 12:30 that day, noon the day before, and noon a week
// earlier. Chloe has two names, which gives two contacts rows on iOS 7 but only "Chloe Davies"
// before it.
std::vector<FixtureRecent> SampleRecents() {
    const int64_t t = 1262347200000;  // 2010-01-01 12:00 UTC
    return {
        {"ben@example.com", {"Ben Carter"}, 4, "email", t + 3600000},
        {"chloe@example.com", {"Chloe Davies", "Clo"}, 4, "email", t + 1800000},
        {"+447700900321", {"Dan Evans"}, 3, "phone", t - 86400000},
        {"newsletter@shop.example", {"Shop, \"Weekly\""}, 4, "email", t - 7 * 86400000LL},
    };
}

void AddSampleRecents(BackupFixtureSpec& spec, int iosMajor) {
    if (iosMajor > 5) {
        AddStoredFile(spec, "HomeDomain", "Library/Mail/Recents", RecentsBytes(iosMajor, SampleRecents()));
        return;
    }
    auto book = std::find_if(spec.files.begin(), spec.files.end(), [](const FixtureStoredFile& file) {
        return file.domain == "HomeDomain" && file.path == "Library/AddressBook/AddressBook.sqlitedb";
    });
    // Without an address book in spec nothing is added, so the caller has to add it first.
    if (book != spec.files.end()) book->content = WithAbRecents(book->content, SampleRecents());
}

}  // namespace testing_support
