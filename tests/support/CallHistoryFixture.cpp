/*
 * Writes call history databases as SQL text and places them in a backup spec. The iOS version
 * selects one of three table layouts, and the row writer and the sample data switch at matching
 * versions, so a change of one limit has to be made in all of them. Sample calls are turned into a
 * schema followed by one insert per call, then into database bytes; from iOS 9 on the newest call
 * is split off and goes into a write-ahead log instead.
 */
#include "tests/support/CallHistoryFixture.h"

#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"

namespace testing_support {

namespace {

const char kOldest[] =
    "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));"
    "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER,"
    " flags INTEGER, id INTEGER);"
    "CREATE INDEX date_index on call(date);"
    "INSERT INTO _SqliteDatabaseProperties VALUES ('call_history_limit', '100');";

// Has the six columns of the oldest layout in the same order, then seven more, which CallRow fills
// by position.
const char kCallHistoryDb[] =
    "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));"
    "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER,"
    " flags INTEGER, id INTEGER, name TEXT, country_code TEXT, network_code TEXT, read INTEGER, assisted INTEGER,"
    " face_time_data BLOB, originalAddress TEXT);"
    "CREATE TABLE data (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, pdp_ip INTEGER, bytes_rcvd REAL, bytes_sent REAL,"
    " bytes_last_rcvd REAL, bytes_last_sent REAL, bytes_lifetime_rcvd REAL, bytes_lifetime_sent REAL);"
    "CREATE INDEX date_index on call(date);"
    "INSERT INTO _SqliteDatabaseProperties VALUES ('call_history_limit', '100');"
    "INSERT INTO _SqliteDatabaseProperties VALUES ('timer_all', '51234');"
    "INSERT INTO data (pdp_ip, bytes_rcvd, bytes_sent) VALUES (0, 1048576.0, 262144.0);";

// Core Data's own bookkeeping tables stand beside the records. CallRecord is entity 2 in
// Z_PRIMARYKEY, the number that CallRow writes into Z_ENT.
const char kStoredata[] =
    "CREATE TABLE ZCALLDBPROPERTIES (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR,"
    " ZVALUE BLOB);"
    "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
    " ZCALLTYPE INTEGER, ZDISCONNECTED_CAUSE INTEGER, ZFACE_TIME_DATA INTEGER, ZNUMBER_AVAILABILITY INTEGER,"
    " ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZDEVICE_ID VARCHAR,"
    " ZISO_COUNTRY_CODE VARCHAR, ZLOCATION VARCHAR, ZNAME VARCHAR, ZSERVICE_PROVIDER VARCHAR, ZUNIQUE_ID VARCHAR,"
    " ZADDRESS BLOB);"
    "CREATE INDEX ZCALLRECORD_ZDATE_INDEX ON ZCALLRECORD (ZDATE);"
    "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
    "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);"
    "CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB);"
    "INSERT INTO Z_PRIMARYKEY VALUES (1, 'CallDBProperties', 0, 0);"
    "INSERT INTO Z_PRIMARYKEY VALUES (2, 'CallRecord', 0, 0);"
    "INSERT INTO Z_METADATA VALUES (1, '6D4E5F70-8192-4A3B-9C0D-1E2F3A4B5C6D', NULL);";

// Returns the SQL for one call. The inserts name no columns, so the values must match the table's
// columns in number and order: 6, 13 or 19 of them. An empty address becomes NULL, not an empty
// text.
std::string CallRow(int iosMajor, const FixtureCall& c) {
    const std::string id = std::to_string(c.id);
    const std::string address = c.address.empty() ? "NULL" : SqlText(c.address);
    if (iosMajor <= 3)
        return "INSERT INTO call VALUES (" + id + ", " + address + ", " + std::to_string(int64_t(c.date)) + ", " +
               std::to_string(int64_t(c.duration)) + ", " + std::to_string(c.flags) + ", -1);";
    // The address goes in twice, as address and as originalAddress. Date and duration lose any
    // fraction, as in the oldest layout.
    if (iosMajor <= 7)
        return "INSERT INTO call VALUES (" + id + ", " + address + ", " + std::to_string(int64_t(c.date)) + ", " +
               std::to_string(int64_t(c.duration)) + ", " + std::to_string(c.flags) +
               ", -1, '', 'gb', '10', 1, 0, NULL, " + address + ");";
    // From iOS 10 the number is stored as the bytes of its text.
    const std::string stored = c.address.empty() ? "NULL" : iosMajor >= 10 ? SqlBlob(c.address) : address;
    // Unlike the older layouts, date and duration keep their fraction: 495547200.375 is written as
    // 495547200.375000. Z_MAX holds the highest key in use, and taking the maximum keeps it right
    // when calls are inserted in falling order of id, as the samples are.
    return "INSERT INTO ZCALLRECORD VALUES (" + id + ", 2, 1, " + std::to_string(c.answered) + ", " +
           std::to_string(c.callType) + ", 0, 0, 0, " + std::to_string(c.flags) + ", 1, " + std::to_string(c.date) + ", " +
           std::to_string(c.duration) + ", NULL, 'gb', 'United Kingdom', '', NULL, '" + id +
           "-2F3A-4B5C-6D7E-8F9012345678', " + stored + ");"
           "UPDATE Z_PRIMARYKEY SET Z_MAX = max(Z_MAX, " + id + ") WHERE Z_ENT = 2;";
}

const char* Schema(int iosMajor) {
    return iosMajor <= 3 ? kOldest : iosMajor <= 7 ? kCallHistoryDb : kStoredata;
}

}  // namespace

// Each piece ends with a semicolon, so schema and rows can simply be joined.
std::string CallHistorySql(int iosMajor, const std::vector<FixtureCall>& calls) {
    std::string sql = Schema(iosMajor);
    for (const FixtureCall& call : calls) sql += CallRow(iosMajor, call);
    return sql;
}

std::string CallHistoryBytes(int iosMajor, const std::vector<FixtureCall>& calls) {
    return SqliteDatabaseBytes(CallHistorySql(iosMajor, calls));
}

// Newest call first, which AddSampleCalls relies on. Call type and answered state are ignored up
// to iOS 7, where the flags tell calls apart.
std::vector<FixtureCall> SampleCalls(int iosMajor) {
    const bool storedata = iosMajor >= 8;
    // Midday UTC, so that calls an hour or two apart share their day in every time zone.
    // Core Data keeps a fraction of a second.
    const double t = storedata ? 1473854400 - 978307200 + 0.375 : 1262347200;
    const double day = 86400;
    // In the older form the flags add up: 4 for a regular call plus 1 for outgoing gives 5, and
    // FaceTime is 16 + 1 = 17. In the newer form the value is just 1 or 0.
    const int outgoing = storedata ? 1 : 5, incoming = storedata ? 0 : 4;
    const int faceTimeOut = storedata ? 1 : iosMajor <= 3 ? 5 : 17;  // FaceTime came with iOS 4
    return {
        {6, "+447700900456", t + 7200, 125, incoming, 1, 1},        // Ben Carter
        {5, "+447700900456", t + 3600, 0, outgoing, 1, 0},          // Ben, not answered: "Cancelled"
        {4, "+447700900999", t, 0, incoming, 1, 0},                 // a stranger: "Missed"
        {3, "+44 (7700) 900-789", t - day, 3725, faceTimeOut, 8, 1},  // Chloe ("Clo") on FaceTime
        {2, "+447700900456", t - 2 * day, 60, incoming, 1, 1},      // Ben on another day
        {1, "", t - 3 * day, 0, incoming, 1, 0},                    // no number: "N/A"
    };
}

void AddSampleCalls(BackupFixtureSpec& spec, int iosMajor) {
    std::vector<FixtureCall> calls = SampleCalls(iosMajor);
    if (iosMajor <= 7) {
        AddStoredFile(spec, "WirelessDomain", "Library/CallHistory/call_history.db", CallHistoryBytes(iosMajor, calls));
        return;
    }
    const std::string path = "Library/CallHistoryDB/CallHistory.storedata";
    if (iosMajor < 9) {
        AddStoredFile(spec, "HomeDomain", path, CallHistoryBytes(iosMajor, calls));
        return;
    }
    // The newest call is still in the log, as on a phone that was in use.
    const FixtureCall newest = calls.front();
    // The call was copied before this, because erasing shifts the next call into its place. The
    // main file then holds calls 5 to 1; call 6 and its Z_MAX update are only in the log, so a
    // reader that ignores the log sees five calls.
    calls.erase(calls.begin());
    const WalDatabase db = SqliteWalDatabaseBytes(CallHistorySql(iosMajor, calls), CallRow(iosMajor, newest));
    AddStoredFile(spec, "HomeDomain", path, db.main);
    // SQLite looks for the log beside the database under the same name with "-wal" added.
    AddStoredFile(spec, "HomeDomain", path + "-wal", db.wal);
}

}  // namespace testing_support
