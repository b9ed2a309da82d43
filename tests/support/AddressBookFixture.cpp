#include "tests/support/AddressBookFixture.h"

namespace testing_support {

const char* const kAbMobile = "_$!<Mobile>!$_";
const char* const kAbHome = "_$!<Home>!$_";
const char* const kAbWork = "_$!<Work>!$_";

namespace {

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

SqlValue TextOrNull(const std::string& text) { return text.empty() ? SqlValue() : SqlValue(text); }

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

int64_t RowOf(SqliteFixture& db, const std::string& table, const std::string& value) {
    const std::string found = db.Scalar("SELECT ROWID FROM " + table + " WHERE value = " + Quoted(value));
    return found.empty() ? db.Insert(table, {{"value", value}}) : std::stoll(found);
}

}  // namespace

AddressBookBuilder::AddressBookBuilder() { m_db.Exec(kSchema); }

int64_t AddressBookBuilder::Label(const std::string& label) { return RowOf(m_db, "ABMultiValueLabel", label); }

int64_t AddressBookBuilder::EntryKey(const std::string& key) { return RowOf(m_db, "ABMultiValueEntryKey", key); }

int64_t AddressBookBuilder::Group(const std::string& name) {
    const std::string found = m_db.Scalar("SELECT ROWID FROM ABGroup WHERE Name = " + Quoted(name));
    if (!found.empty()) return std::stoll(found);
    return m_db.Insert("ABGroup", {{"Name", name}, {"StoreID", 0}});
}

int64_t AddressBookBuilder::Add(const AbPerson& person) {
    const std::string sort = person.last.empty() ? person.first : person.last;
    const int64_t id = m_db.Insert("ABPerson", {{"First", TextOrNull(person.first)},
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
                                                {"LastSortSection", TextOrNull(sort.substr(0, 1))}});
    int identifier = 0;
    for (const AbValue& value : person.values) {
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
