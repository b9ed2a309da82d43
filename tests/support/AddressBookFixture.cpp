/*
 * Builds a sample device's address book and contact photo databases and puts them into a backup's
 * file list. The two builders choose a schema by generation in their constructors, then fill rows
 * through a SqliteFixture whose bytes become the stored file. A person turns into one ABPerson row
 * plus value, entry and membership rows, with labels, entry keys and groups created on first use.
 * AddSampleContacts drives this: it reads the iOS version, builds both databases for it and swaps
 * them in. Photos refer to people by ROWID alone, so the order in which people are added matters.
 */
#include "tests/support/AddressBookFixture.h"

#include "tests/support/BackupFixture.h"
#include "tests/support/ImageBytes.h"

#include <wx/datetime.h>

#include <algorithm>

namespace testing_support {

const char* const kAbMobile = "_$!<Mobile>!$_";
const char* const kAbHome = "_$!<Home>!$_";
const char* const kAbWork = "_$!<Work>!$_";

namespace {

// Deletes cascade through the triggers: removing a person removes its ABMultiValue rows and its
// memberships of member_type 0, and a removed value takes its ABMultiValueEntry rows with it.
// Labels, entry keys and groups stay, as other people may share them. AddressBookBuilder::Add must
// keep writing member_type 0, or memberships would outlive their person.
const char* kSchema = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT, FirstPhonetic TEXT, MiddlePhonetic TEXT, LastPhonetic TEXT, Organization TEXT, Department TEXT, Note TEXT, Kind INTEGER, Birthday TEXT, JobTitle TEXT, Nickname TEXT, Prefix TEXT, Suffix TEXT, FirstSort TEXT, LastSort TEXT, CreationDate INTEGER, ModificationDate INTEGER, CompositeNameFallback TEXT, ExternalIdentifier TEXT, ExternalModificationTag TEXT, ExternalUUID TEXT, StoreID INTEGER, DisplayName TEXT, ExternalRepresentation BLOB, FirstSortSection TEXT, LastSortSection TEXT, FirstSortLanguageIndex INTEGER DEFAULT 2147483647, LastSortLanguageIndex INTEGER DEFAULT 2147483647, PersonLink INTEGER DEFAULT -1, ImageURI TEXT, IsPreferredName INTEGER DEFAULT 1);
CREATE TABLE ABGroup (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, ExternalIdentifier TEXT, StoreID INTEGER, ExternalModificationTag TEXT, ExternalRepresentation BLOB, ExternalUUID TEXT);
CREATE TABLE ABGroupMembers (UID INTEGER PRIMARY KEY, group_id INTEGER, member_type INTEGER, member_id INTEGER, UNIQUE(group_id, member_type, member_id));
CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier INTEGER, label INTEGER, value TEXT);
CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value));
CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key));
CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value));
CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id);
CREATE INDEX ABGroupMembersMemberIndex ON ABGroupMembers(member_type, member_id);
CREATE TRIGGER delete_person_multivalues AFTER DELETE ON ABPerson BEGIN DELETE FROM ABMultiValue WHERE record_id = OLD.ROWID; DELETE FROM ABGroupMembers WHERE member_type = 0 AND member_id = OLD.ROWID; END;
CREATE TRIGGER delete_multivalue_entries AFTER DELETE ON ABMultiValue BEGIN DELETE FROM ABMultiValueEntry WHERE parent_id = OLD.UID; END;
CREATE TRIGGER delete_group_members AFTER DELETE ON ABGroup BEGIN DELETE FROM ABGroupMembers WHERE group_id = OLD.ROWID; END;
INSERT INTO _SqliteDatabaseProperties VALUES ('__ABVersion__', '11');
)sql";

// iPhone OS 3: the ABPerson columns up to StoreID, and no triggers.
const char* kOldestSchema = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT, FirstPhonetic TEXT, MiddlePhonetic TEXT, LastPhonetic TEXT, Organization TEXT, Department TEXT, Note TEXT, Kind INTEGER, Birthday TEXT, JobTitle TEXT, Nickname TEXT, Prefix TEXT, Suffix TEXT, FirstSort TEXT, LastSort TEXT, CreationDate INTEGER, ModificationDate INTEGER, CompositeNameFallback TEXT, ExternalIdentifier TEXT, StoreID INTEGER);
CREATE TABLE ABGroup (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, ExternalIdentifier TEXT, StoreID INTEGER);
CREATE TABLE ABGroupMembers (UID INTEGER PRIMARY KEY, group_id INTEGER, member_type INTEGER, member_id INTEGER, UNIQUE(group_id, member_type, member_id));
CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier INTEGER, label INTEGER, value TEXT);
CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value));
CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key));
CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value));
CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id);
INSERT INTO _SqliteDatabaseProperties VALUES ('__ABVersion__', '6');
)sql";

// The UNIQUE constraints allow one thumbnail per record and format and one full-size image per
// record, so AddressBookImagesBuilder::Add fits one call per person.
const char* kImagesSchema = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE ABThumbnailImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, format INTEGER, derived_from_format INTEGER, width INTEGER, height INTEGER, padding INTEGER, data BLOB, UNIQUE(record_id, format));
CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, crop_x INTEGER, crop_y INTEGER, crop_width INTEGER, crop_height INTEGER, data BLOB, UNIQUE(record_id));
INSERT INTO _SqliteDatabaseProperties VALUES ('__ABVersion__', '11');
)sql";

const char* kOldestImagesSchema = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE ABImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, format INTEGER, crop_x INTEGER, crop_y INTEGER, crop_width INTEGER, data BLOB, UNIQUE(record_id, format));
INSERT INTO _SqliteDatabaseProperties VALUES ('__ABVersion__', '6');
)sql";

SqlValue TextOrNull(const std::string& text) { return text.empty() ? SqlValue() : SqlValue(text); }

// Doubles an apostrophe, which is how SQL writes one inside a literal: O'Brien becomes 'O''Brien'.
// Without it the literal would end after the O.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Looks the text up first because the value column is UNIQUE and a second insert of the same text
// would be refused. An empty result counts as not found. The first label added gets ROWID 1, and
// asking for it again gives 1 without a new row.
int64_t RowOf(SqliteFixture& db, const std::string& table, const std::string& value) {
    const std::string found = db.Scalar("SELECT ROWID FROM " + table + " WHERE value = " + Quoted(value));
    return found.empty() ? db.Insert(table, {{"value", value}}) : std::stoll(found);
}

}  // namespace

AddressBookBuilder::AddressBookBuilder(bool oldest) : m_oldest(oldest) { m_db.Exec(oldest ? kOldestSchema : kSchema); }

int64_t AddressBookBuilder::Label(const std::string& label) { return RowOf(m_db, "ABMultiValueLabel", label); }

int64_t AddressBookBuilder::EntryKey(const std::string& key) { return RowOf(m_db, "ABMultiValueEntryKey", key); }

// ABGroup has no UNIQUE constraint on Name, so this lookup is what keeps a group from being made
// twice. In SampleContactsBook, ann makes Friends as row 1, sean reuses it and makes Work as row
// 2, and zoe reuses Work.
int64_t AddressBookBuilder::Group(const std::string& name) {
    const std::string found = m_db.Scalar("SELECT ROWID FROM ABGroup WHERE Name = " + Quoted(name));
    if (!found.empty()) return std::stoll(found);
    return m_db.Insert("ABGroup", {{"Name", name}, {"StoreID", 0}});
}

// Writes the person first, because the value and membership rows need its ROWID, and a value
// before its entries for the same reason. Listing the same group twice for a person would break
// the UNIQUE constraint of ABGroupMembers.
int64_t AddressBookBuilder::Add(const AbPerson& person) {
    // A card without a last name sorts by its first name. Ann Lee gets LastSort "Lee" and section
    // "L"; a card with just the first name Ann would get "Ann" and "A", and one with neither gets
    // NULL in both.
    const std::string sort = person.last.empty() ? person.first : person.last;
    SqlRow row = {{"First", TextOrNull(person.first)},
                  {"Last", TextOrNull(person.last)},
                  {"Middle", TextOrNull(person.middle)},
                  {"Organization", TextOrNull(person.organization)},
                  {"Department", TextOrNull(person.department)},
                  {"Note", TextOrNull(person.note)},
                  {"Kind", person.kind},
                  {"Birthday", TextOrNull(person.birthday)},
                  {"JobTitle", TextOrNull(person.jobTitle)},
                  {"Nickname", TextOrNull(person.nickname)},
                  {"FirstSort", TextOrNull(person.first)},
                  {"LastSort", TextOrNull(sort)},
                  {"CreationDate", person.creationDate},
                  {"ModificationDate", person.modificationDate},
                  {"StoreID", 0},
                  {"FirstSortSection", TextOrNull(person.first.substr(0, 1))},
                  {"LastSortSection", TextOrNull(sort.substr(0, 1))},
                  {"Prefix", TextOrNull(person.prefix)},
                  {"Suffix", TextOrNull(person.suffix)},
                  {"DisplayName", TextOrNull(person.displayName)}};
    // kOldestSchema has none of these three columns, and an INSERT that names an unknown column
    // fails as a whole. A column added to the row above that the iOS 3 schema lacks has to be
    // listed here too.
    if (m_oldest)
        row.erase(std::remove_if(row.begin(), row.end(),
                                 [](const auto& column) {
                                     return column.first == "FirstSortSection" || column.first == "LastSortSection" ||
                                            column.first == "DisplayName";
                                 }),
                  row.end());
    const int64_t id = m_db.Insert("ABPerson", row);
    // Counts through all of the person's values whatever their property and starts again at 0 for
    // the next person: Ann's two phones get 0 and 1, her e-mail address 2 and her postal address
    // 3.
    int identifier = 0;
    for (const AbValue& value : person.values) {
        // The label column holds a ROWID of ABMultiValueLabel, not text. A value with entries is
        // stored with a NULL value, and text in AbValue::value is then ignored.
        const int64_t uid = m_db.Insert("ABMultiValue", {{"record_id", id},
                                                         {"property", value.property},
                                                         {"identifier", identifier++},
                                                         {"label", value.label.empty() ? SqlValue() : SqlValue(Label(value.label))},
                                                         {"value", value.entries.empty() ? TextOrNull(value.value) : SqlValue()}});
        for (const auto& [key, text] : value.entries)
            m_db.Insert("ABMultiValueEntry", {{"parent_id", uid}, {"key", EntryKey(key)}, {"value", text}});
    }
    for (const std::string& group : person.groups)
        m_db.Insert("ABGroupMembers", {{"group_id", Group(group)}, {"member_type", 0}, {"member_id", id}});
    return id;
}

AbPerson PersonWithPhone(const std::string& first, const std::string& last, const std::string& number) {
    AbPerson person;
    person.first = first;
    person.last = last;
    person.values.push_back({kAbPhone, kAbMobile, number, {}});
    return person;
}

}  // namespace testing_support

namespace testing_support {

AddressBookImagesBuilder::AddressBookImagesBuilder(bool oldest) : m_oldest(oldest) {
    m_db.Exec(oldest ? kOldestImagesSchema : kImagesSchema);
}

// recordId must be the ROWID that AddressBookBuilder::Add returned for the person. The two
// databases are separate files, so no constraint catches a wrong one; the photo would belong to
// someone else or to nobody.
void AddressBookImagesBuilder::Add(int64_t recordId, const std::string& thumbnail, const std::string& fullSize) {
    if (m_oldest) {
        m_db.Insert("ABImage", {{"record_id", recordId}, {"format", 0}, {"data", SqlValue::Blob(thumbnail)}});
        return;
    }
    m_db.Insert("ABThumbnailImage", {{"record_id", recordId},
                                     {"format", 0},
                                     {"derived_from_format", 0},
                                     {"data", SqlValue::Blob(thumbnail)}});
    m_db.Insert("ABFullSizeImage", {{"record_id", recordId},
                                    {"crop_x", 0},
                                    {"crop_y", 0},
                                    {"crop_width", 0},
                                    {"crop_height", 0},
                                    {"data", SqlValue::Blob(fullSize)}});
}

namespace {

// Seconds since 2001 of a UTC date, as the device's text.
std::string DeviceDate(int year, int month, int day) {
    // wxDateTime months count from 0, hence month - 1. FromTimezone reads the fields as UTC, so
    // the result doesn't depend on the zone of the machine running the tests. 978307200 is the
    // Unix time of 1 January 2001: 12 June 1985 is 487382400 in Unix time and becomes
    // "-490924800", while 14 February 2003 becomes "66873600".
    wxDateTime date(wxDateTime::wxDateTime_t(day), wxDateTime::Month(month - 1), year, 0, 0, 0);
    const int64_t unix = date.FromTimezone(wxDateTime::UTC).GetTicks();
    return std::to_string(unix - 978307200);
}

}  // namespace

std::string SampleContactPhoto(int width, int height) {
    // A head and shoulders in light blue on a teal ground.
    RgbPixels image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Coordinates are fractions of the image, so the 64 and 320 pixel versions show the
            // same picture. The head is a circle of radius about 0.21 around height 0.38; the body
            // is the top of a circle centred below the edge at 1.05, cut off above 0.72. At 64 by
            // 64 the head covers rows 11 to 37 of the middle column and the body starts at row 47.
            const double fx = double(x) / width - 0.5, fy = double(y) / height;
            const bool head = fx * fx + (fy - 0.38) * (fy - 0.38) < 0.045;
            const bool body = fy > 0.72 && fx * fx + (fy - 1.05) * (fy - 1.05) < 0.16;
            if (head || body)
                image.Set(x, y, 0xC8, 0xE6, 0xF5);
            else
                image.Set(x, y, 0x2A, 0x7F, 0x8A);
        }
    return EncodeJpeg(image);
}

// Ann has to be added first: the new table gives her ROWID 1, and SampleContactImages attaches its
// photo to record 1. The six fixed people take ROWIDs 1 to 6 and extra follows from 7, so extra
// cards don't shift the photo.
std::string SampleContactsBook(int iosMajor, const std::vector<AbPerson>& extra) {
    AddressBookBuilder book(iosMajor <= 3);
    AbPerson ann = PersonWithPhone("Ann", "Lee", "+44 7700-900123");
    ann.organization = "Lee & Co";
    ann.jobTitle = "Architect";
    ann.note = "Met at the Oxford conference, 2014.";
    ann.birthday = DeviceDate(1985, 6, 12);
    ann.creationDate = 420000000;
    ann.values.push_back({kAbPhone, kAbWork, "+44 20 7946 0123", {}});
    ann.values.push_back({kAbEmail, kAbHome, "ann.lee@example.com", {}});
    ann.values.push_back({kAbAddress, kAbHome, "",
                          {{"Street", "12 Rose Lane"}, {"City", "Oxford"}, {"State", "Oxfordshire"},
                           {"ZIP", "OX1 2AB"}, {"Country", "United Kingdom"}}});
    ann.groups = {"Friends"};
    book.Add(ann);

    AbPerson sean = PersonWithPhone("Se\xC3\xA1n", "O'Brien", "+353 87 123 4567");
    sean.values[0].label = "iPhone";
    sean.prefix = "Dr.";
    sean.organization = "Trinity College";
    sean.department = "Physics";
    sean.creationDate = 430000000;
    sean.values.push_back({kAbEmail, kAbWork, "sean.obrien@example.ie", {}});
    sean.values.push_back({kAbUrl, "_$!<HomePage>!$_", "https://example.ie/~sean", {}});
    sean.values.push_back({kAbDate, "_$!<Anniversary>!$_", "400000000", {}});
    sean.values.push_back({kAbInstantMessage, kAbHome, "", {{"service", "jabber"}, {"username", "sean@example.ie"}}});
    sean.groups = {"Friends", "Work"};
    book.Add(sean);

    AbPerson zoe;
    zoe.first = "Zo\xC3\xAB";
    zoe.last = "S\xC3\xB8rensen";
    zoe.organization = "Nordlys AS";
    zoe.department = "Design";
    zoe.jobTitle = "Illustrator";
    zoe.birthday = DeviceDate(2003, 2, 14);
    zoe.creationDate = 440000000;
    zoe.values.push_back({kAbPhone, kAbMobile, "+47 412 34 567", {}});
    zoe.values.push_back({kAbAddress, kAbWork, "",
                          {{"Street", "Storgata 1"}, {"City", "Oslo"}, {"ZIP", "0155"}, {"Country", "Norway"}}});
    zoe.groups = {"Work"};
    book.Add(zoe);

    // The people of the sample messages.
    AbPerson ben = PersonWithPhone("Ben", "Carter", "07700 900456");
    // This address is handle 2 in SmsDatabaseBytes, and the card's 07700 900456 is the national
    // form of its handle +447700900456, so a view can't match the two numbers by comparing their
    // text.
    ben.values.push_back({kAbEmail, kAbHome, "ben@example.com", {}});
    book.Add(ben);
    AbPerson chloe;
    chloe.first = "Chloe";
    chloe.last = "Davies";
    chloe.nickname = "Clo";
    chloe.values.push_back({kAbEmail, kAbHome, "chloe@example.com", {}});
    chloe.values.push_back({kAbPhone, kAbMobile, "+44 (7700) 900-789", {}});
    book.Add(chloe);
    AbPerson dan = PersonWithPhone("Dan", "Evans", "+44 7700 900321");
    dan.values.push_back({kAbAddress, kAbHome, "", {{"Street", "1 High Street"}, {"City", "Leeds"}}});
    book.Add(dan);
    for (const AbPerson& person : extra) book.Add(person);
    return book.Bytes();
}

std::string SampleContactImages(int iosMajor) {
    AddressBookImagesBuilder images(iosMajor <= 3);
    images.Add(1, SampleContactPhoto(64, 64), SampleContactPhoto(320, 320));
    return images.Bytes();
}

void AddSampleContacts(BackupFixtureSpec& spec) {
    // std::stoi stops at the first dot, so "12.4.1" gives 12; text that doesn't start with a
    // number makes it throw.
    const int major = std::stoi(spec.productVersion);
    auto& files = spec.files;
    // Drops an earlier address book so that a repeated call leaves one entry per path. The prefix
    // covers AddressBookImages.sqlitedb as well; the folder entry Library/AddressBook is shorter
    // than the prefix and stays.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const FixtureStoredFile& file) {
                                   return file.domain == "HomeDomain" &&
                                          file.path.rfind("Library/AddressBook/AddressBook", 0) == 0;
                               }),
                files.end());
    const bool folder = std::any_of(files.begin(), files.end(), [](const FixtureStoredFile& file) {
        return file.folder && file.domain == "HomeDomain" && file.path == "Library/AddressBook";
    });
    if (!folder) files.push_back({"HomeDomain", "Library/AddressBook", "", true});
    files.push_back({"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", SampleContactsBook(major)});
    files.push_back({"HomeDomain", "Library/AddressBook/AddressBookImages.sqlitedb", SampleContactImages(major)});
}

}  // namespace testing_support
