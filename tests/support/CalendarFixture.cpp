/*
 * Builds a calendar database in the schema of a given iOS major version and fills it with sample
 * calendars and events. The constructor creates the tables and one store row, whose ROWID the
 * calendars and cached occurrences then refer to; calendars come before events, because an event
 * carries its calendar's ROWID. An event becomes one main row plus an occurrence row and, where
 * given, rows for its location, recurrence and alarms, all tied to the main row's ROWID. The
 * version kept in the builder picks table and column names at each step, and the finished bytes go
 * into a backup spec's file list.
 */
#include "tests/support/CalendarFixture.h"

#include "tests/support/BackupFixture.h"

namespace testing_support {

namespace {

// Used up to iOS 4. An event's location is plain text in its own row and dates are INTEGER. Alarm
// points at its event through entity_id, the other child tables through event_id. The delete
// triggers chain: removing a Calendar row removes its Event rows, and each of those removes its
// alarms, recurrences, attendees, exceptions and cached occurrences, so a test that deletes one
// row sees several tables change.
const char* const kOldSchema = R"(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE Store (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, default_alarm_offset INTEGER, type INTEGER,
  constraint_path TEXT, disabled INTEGER, external_id TEXT, persistent_id TEXT, flags INTEGER, UNIQUE(ROWID));
CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, flags INTEGER, color_r INTEGER,
  color_g INTEGER, color_b INTEGER, symbolic_color_name TEXT, external_id TEXT, external_mod_tag TEXT,
  external_id_tag TEXT, external_rep BLOB, display_order INTEGER, store_id INTEGER, type TEXT, UNIQUE(ROWID));
CREATE TABLE Event (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, location TEXT, description TEXT,
  start_date INTEGER, start_tz TEXT, end_date INTEGER, all_day INTEGER, calendar_id INTEGER, orig_event_id INTEGER,
  orig_start_date INTEGER, organizer_id INTEGER, organizer_is_self INTEGER, organizer_external_id TEXT,
  self_attendee_id INTEGER, status INTEGER, availability INTEGER, privacy_level INTEGER, url TEXT,
  last_modified INTEGER, sequence_num INTEGER, birthday_id INTEGER, modified_properties INTEGER,
  external_tracking_status INTEGER, external_id TEXT, external_mod_tag TEXT, unique_identifier TEXT,
  external_schedule_id TEXT, external_rep BLOB, response_comment TEXT, hidden INTEGER, has_recurrences INTEGER,
  has_attendees INTEGER, UNIQUE(ROWID));
CREATE TABLE Alarm (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, trigger_date INTEGER, trigger_interval INTEGER,
  external_id TEXT, external_mod_tag TEXT, external_rep BLOB, entity_type INTEGER, entity_id INTEGER, UNIQUE(ROWID));
CREATE TABLE Recurrence (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, frequency INTEGER, interval INTEGER,
  week_start INTEGER, count INTEGER, cached_end_date INTEGER, cached_end_date_tz TEXT, end_date INTEGER,
  specifier TEXT, event_id INTEGER, UNIQUE(ROWID));
CREATE TABLE Attendee (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, display_name TEXT, email TEXT, status INTEGER,
  flags INTEGER, type INTEGER, event_id INTEGER, external_id TEXT, external_mod_tag TEXT, UNIQUE(ROWID));
CREATE TABLE ExceptionDate (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, date INTEGER, event_id INTEGER, UNIQUE(ROWID));
CREATE TABLE OccurrenceCache (day INTEGER, event_id INTEGER, calendar_id INTEGER, store_id INTEGER,
  occurrence_date INTEGER, occurrence_start_date INTEGER, occurrence_end_date INTEGER, next_reminder_date INTEGER);
CREATE INDEX EventCalendar ON Event(calendar_id);
CREATE INDEX AlarmEntity ON Alarm(entity_id);
CREATE INDEX RecurrenceEvent ON Recurrence(event_id);
CREATE INDEX OccurrenceCacheDay ON OccurrenceCache(day, occurrence_date);
CREATE TRIGGER delete_event_alarms AFTER DELETE ON Event BEGIN DELETE FROM Alarm WHERE entity_id = OLD.ROWID; END;
CREATE TRIGGER delete_event_recurrences AFTER DELETE ON Event BEGIN DELETE FROM Recurrence WHERE event_id = OLD.ROWID; END;
CREATE TRIGGER delete_event_attendees AFTER DELETE ON Event BEGIN DELETE FROM Attendee WHERE event_id = OLD.ROWID; END;
CREATE TRIGGER delete_event_exceptions AFTER DELETE ON Event BEGIN DELETE FROM ExceptionDate WHERE event_id = OLD.ROWID; END;
CREATE TRIGGER delete_event_occurrences AFTER DELETE ON Event BEGIN DELETE FROM OccurrenceCache WHERE event_id = OLD.ROWID; END;
CREATE TRIGGER delete_calendar_events AFTER DELETE ON Calendar BEGIN DELETE FROM Event WHERE calendar_id = OLD.ROWID; END;
INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '14');
)";

// Used from iOS 5 on. It has no Alarm table, because the name of that table's owner column depends
// on the version; AlarmTable supplies it. Dates are REAL, so fractions of a second survive, and
// locations have a table of their own. Child rows name their item in owner_id, except Location
// with item_owner_id and OccurrenceCache, which keeps event_id. The triggers cascade from Calendar
// to CalendarItem to the child tables as in the older schema.
const char* const kNewSchema = R"(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE Store (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, default_alarm_offset INTEGER, type INTEGER,
  constraint_path TEXT, disabled INTEGER, external_id TEXT, persistent_id TEXT, flags INTEGER, external_mod_tag TEXT,
  external_rep BLOB, UUID TEXT, UNIQUE(ROWID));
CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER, title TEXT, flags INTEGER,
  color TEXT, symbolic_color_name TEXT, color_display_only INTEGER, notes TEXT, display_order INTEGER, UUID TEXT,
  shared_owner_name TEXT, shared_owner_address TEXT, sharing_status INTEGER, sharing_invitation_response INTEGER,
  published_URL TEXT, is_published INTEGER, invitation_status INTEGER, external_id TEXT, external_mod_tag TEXT,
  external_id_tag TEXT, external_rep BLOB, subcal_account_id TEXT, subcal_url TEXT, push_key TEXT, digest BLOB,
  self_identity_id INTEGER, owner_identity_id INTEGER, UNIQUE(ROWID));
CREATE TABLE Location (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, address TEXT, latitude REAL,
  longitude REAL, reference_frame INTEGER, radius REAL, routing TEXT, item_owner_id INTEGER, external_rep BLOB,
  UNIQUE(ROWID));
CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, location_id INTEGER,
  description TEXT, start_date REAL, start_tz TEXT, end_date REAL, all_day INTEGER, calendar_id INTEGER,
  orig_item_id INTEGER, orig_date REAL, organizer_id INTEGER, self_attendee_id INTEGER, status INTEGER,
  availability INTEGER, privacy_level INTEGER, url TEXT, last_modified REAL, sequence_num INTEGER,
  birthday_id INTEGER, modified_properties INTEGER, external_tracking_status INTEGER, external_id TEXT,
  external_mod_tag TEXT, unique_identifier TEXT, external_schedule_id TEXT, external_rep BLOB,
  response_comment TEXT, hidden INTEGER, has_recurrences INTEGER, has_attendees INTEGER, UUID TEXT,
  entity_type INTEGER, priority INTEGER, due_date REAL, due_tz TEXT, due_all_day INTEGER, completion_date REAL,
  creation_date REAL, conference TEXT, display_order INTEGER, created_by_id INTEGER, modified_by_id INTEGER,
  shared_item_created_date REAL, shared_item_created_tz TEXT, shared_item_modified_date REAL,
  shared_item_modified_tz TEXT, invitation_status INTEGER, show_transition_prompt INTEGER, app_link_id INTEGER,
  travel_time INTEGER, start_location_id INTEGER, UNIQUE(ROWID));
CREATE TABLE Recurrence (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, frequency INTEGER, interval INTEGER,
  week_start INTEGER, count INTEGER, cached_end_date REAL, cached_end_date_tz TEXT, end_date REAL, specifier TEXT,
  owner_id INTEGER, external_id TEXT, external_mod_tag TEXT, external_id_tag TEXT, external_rep BLOB, UUID TEXT,
  UNIQUE(ROWID));
CREATE TABLE Participant (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, entity_type INTEGER, type INTEGER,
  status INTEGER, pending_status INTEGER, role INTEGER, identity_id INTEGER, owner_id INTEGER, external_rep BLOB,
  UUID TEXT, email TEXT, phone_number TEXT, comment TEXT, UNIQUE(ROWID));
CREATE TABLE ExceptionDate (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, date REAL, owner_id INTEGER, UNIQUE(ROWID));
CREATE TABLE Attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, owner_id INTEGER, external_id TEXT,
  external_mod_tag TEXT, file_id INTEGER, UUID TEXT, UNIQUE(ROWID));
CREATE TABLE OccurrenceCache (day REAL, event_id INTEGER, calendar_id INTEGER, store_id INTEGER,
  occurrence_date REAL, occurrence_start_date REAL, occurrence_end_date REAL);
CREATE INDEX CalendarItemCalendar ON CalendarItem(calendar_id);
CREATE INDEX CalendarItemUUID ON CalendarItem(UUID);
CREATE INDEX RecurrenceOwner ON Recurrence(owner_id);
CREATE INDEX ParticipantOwner ON Participant(owner_id);
CREATE INDEX OccurrenceCacheDay ON OccurrenceCache(day, occurrence_date);
CREATE TRIGGER delete_item_location AFTER DELETE ON CalendarItem BEGIN DELETE FROM Location WHERE item_owner_id = OLD.ROWID; END;
CREATE TRIGGER delete_item_recurrences AFTER DELETE ON CalendarItem BEGIN DELETE FROM Recurrence WHERE owner_id = OLD.ROWID; END;
CREATE TRIGGER delete_item_participants AFTER DELETE ON CalendarItem BEGIN DELETE FROM Participant WHERE owner_id = OLD.ROWID; END;
CREATE TRIGGER delete_item_exceptions AFTER DELETE ON CalendarItem BEGIN DELETE FROM ExceptionDate WHERE owner_id = OLD.ROWID; END;
CREATE TRIGGER delete_item_attachments AFTER DELETE ON CalendarItem BEGIN DELETE FROM Attachment WHERE owner_id = OLD.ROWID; END;
CREATE TRIGGER delete_item_occurrences AFTER DELETE ON CalendarItem BEGIN DELETE FROM OccurrenceCache WHERE event_id = OLD.ROWID; END;
CREATE TRIGGER delete_calendar_items AFTER DELETE ON Calendar BEGIN DELETE FROM CalendarItem WHERE calendar_id = OLD.ROWID; END;
INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '22');
)";

// The Alarm table of iOS 5 to 8 (owner_id) and of iOS 9 on (calendaritem_owner_id).
std::string AlarmTable(int ios) {
    // The same name goes into the column, the index and the trigger, so the three cannot drift
    // apart. CalendarDbBuilder::Add repeats the test for 9 when it fills the column, and both must
    // change together or the insert names a column that the table does not have.
    const std::string owner = ios >= 9 ? "calendaritem_owner_id" : "owner_id";
    // The trigger sits on CalendarItem, so this SQL can only run once kNewSchema has created that
    // table. For 8 the owner part reads "owner_id INTEGER,"; for 9 it reads "calendaritem_owner_id
    // INTEGER, calendar_owner_id INTEGER,".
    return "CREATE TABLE Alarm (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, trigger_date REAL, trigger_interval INTEGER,"
           " type INTEGER, proximity INTEGER, disabled INTEGER, location_id INTEGER, sound TEXT, email_address TEXT,"
           " url TEXT, external_id TEXT, external_mod_tag TEXT, external_id_tag TEXT, external_rep BLOB, " +
           owner + " INTEGER," + (ios >= 9 ? std::string(" calendar_owner_id INTEGER,") : std::string()) +
           " UUID TEXT, acknowledged_date REAL, default_alarm INTEGER, UNIQUE(ROWID));"
           "CREATE INDEX AlarmOwner ON Alarm(" + owner + ");"
           "CREATE TRIGGER delete_item_alarms AFTER DELETE ON CalendarItem BEGIN DELETE FROM Alarm WHERE " +
           owner + " = OLD.ROWID; END;";
}

// A default SqlValue stands for NULL. The Nullable pair looks only at whether a value is present,
// so an empty summary or a time of 0 is stored as it is.
SqlValue Nullable(const std::optional<std::string>& text) { return text ? SqlValue(*text) : SqlValue(); }
SqlValue Nullable(const std::optional<double>& value) { return value ? SqlValue(*value) : SqlValue(); }
// The two NullIf helpers serve plain fields that have no separate "absent" state: there the empty
// text or the zero itself means NULL, so neither can be stored through them.
SqlValue NullIfEmpty(const std::string& text) { return text.empty() ? SqlValue() : SqlValue(text); }
SqlValue NullIfZero(int64_t value) { return value ? SqlValue(value) : SqlValue(); }

}  // namespace

// Leaves a database with tables and exactly one store, ready for AddCalendar. Versions below 4
// share the schema of iOS 4. The store's ROWID is kept in m_store because each calendar and each
// cached occurrence written later has to name it.
CalendarDbBuilder::CalendarDbBuilder(int iosMajor) : m_ios(iosMajor) {
    if (m_ios <= 4) {
        m_db.Exec(kOldSchema);
        m_store = m_db.Insert("Store", {{"name", "Default"}, {"type", 0}, {"default_alarm_offset", -900}});
    } else {
        m_db.Exec(kNewSchema);
        // Runs after kNewSchema, since the alarm trigger needs CalendarItem to exist.
        m_db.Exec(AlarmTable(m_ios));
        m_store = m_db.Insert("Store", {{"name", "Default"}, {"type", 0}, {"UUID", "5B0C2D7E-1F3A-4C8B-9D6E-0A1B2C3D4E5F"}});
    }
}

// Inserts a calendar under the builder's single store and hands back the ROWID that
// CalEvent::calendar expects. Nothing checks for an existing title, so a second call with the same
// title adds a second row with its own ROWID.
int64_t CalendarDbBuilder::AddCalendar(const std::string& title) {
    if (m_ios <= 4)
        return m_db.Insert("Calendar", {{"title", title}, {"flags", 0}, {"store_id", m_store}, {"type", "local"}});
    // Here the colour is a single hex text, while the older table has three integer columns, which
    // stay NULL. The UUID is built from title and store, so "Home" in store 1 gets "CAL-Home-1" on
    // each run.
    return m_db.Insert("Calendar", {{"store_id", m_store}, {"title", title}, {"flags", 0}, {"color", "#1BADF8"},
                                    {"UUID", "CAL-" + title + "-" + std::to_string(m_store)}});
}

// Writes the main row first, because its ROWID is the key that all the child rows carry, then
// location, recurrence, alarms and occurrence. The calendar ROWID is stored as given: neither
// schema declares a foreign key, so a wrong number creates an event that belongs to no calendar
// instead of an error.
int64_t CalendarDbBuilder::Add(const CalEvent& e) {
    const bool old = m_ios <= 4;
    int64_t row;
    if (old) {
        // The casts to int64_t drop any fraction of a second; without them SQLite would keep a
        // fractional value as a real even in an INTEGER column. The url, uuid and created fields
        // of the event are not written here, as this table gets them only from iOS 5 on.
        row = m_db.Insert("Event", {{"summary", Nullable(e.summary)},
                                    {"location", Nullable(e.location)},
                                    {"description", Nullable(e.description)},
                                    {"start_date", int64_t(e.start)},
                                    {"start_tz", e.zone},
                                    {"end_date", e.end ? SqlValue(int64_t(*e.end)) : SqlValue()},
                                    {"all_day", e.allDay},
                                    {"calendar_id", e.calendar},
                                    {"status", 0},
                                    {"hidden", 0},
                                    {"has_recurrences", e.recurrence ? 1 : 0},
                                    {"has_attendees", 0}});
    } else {
        // Times go in as doubles, fractions included. The one created time fills both
        // creation_date and last_modified, so an event with that field set looks unchanged since
        // it was made, and one without it has NULL in both.
        row = m_db.Insert("CalendarItem", {{"summary", Nullable(e.summary)},
                                           {"description", Nullable(e.description)},
                                           {"start_date", e.start},
                                           {"start_tz", e.zone},
                                           {"end_date", Nullable(e.end)},
                                           {"all_day", e.allDay},
                                           {"calendar_id", e.calendar},
                                           {"status", 0},
                                           {"url", NullIfEmpty(e.url)},
                                           {"hidden", 0},
                                           {"has_recurrences", e.recurrence ? 1 : 0},
                                           {"has_attendees", 0},
                                           {"UUID", NullIfEmpty(e.uuid)},
                                           {"entity_type", 2},
                                           {"creation_date", Nullable(e.created)},
                                           {"last_modified", Nullable(e.created)}});
        // Item and location point at each other: Location.item_owner_id holds the item's ROWID and
        // CalendarItem.location_id the location's. Neither ROWID is known before its insert, so
        // the item goes in without a location_id and is updated afterwards. Without the update a
        // reader that joins on location_id would find no place; without item_owner_id the delete
        // trigger would leave the location behind.
        if (e.location) {
            const int64_t location = m_db.Insert("Location", {{"title", *e.location}, {"item_owner_id", row}});
            m_db.Exec("UPDATE CalendarItem SET location_id = " + std::to_string(location) +
                      " WHERE ROWID = " + std::to_string(row));
        }
    }
    // Presence of the recurrence decides, not its frequency: a CalRecurrence with frequency 0
    // still gets a row, and has_recurrences is 1 for it as well. The owner column is the only one
    // whose name differs between the two schemas.
    if (e.recurrence) {
        const CalRecurrence& r = *e.recurrence;
        m_db.Insert("Recurrence", {{"frequency", r.frequency},
                                   {"interval", r.interval},
                                   {"week_start", r.weekStart},
                                   {"count", r.count},
                                   {"specifier", NullIfEmpty(r.specifier)},
                                   {"end_date", NullIfZero(r.endDate)},
                                   {old ? "event_id" : "owner_id", row}});
    }
    // One row for each alarm, in the order of the vector. An alarm may have an interval, a date,
    // both or neither, and what is missing becomes NULL.
    for (const CalAlarm& a : e.alarms) {
        // The interval is tested by hand because Nullable has no overload for an optional int64_t;
        // it would convert to an optional double and be stored as a real. An interval of 0 is a
        // value and stays 0, whereas a date of 0 becomes NULL.
        SqlRow alarm{{"trigger_date", NullIfZero(a.triggerDate)},
                     {"trigger_interval", a.triggerInterval ? SqlValue(*a.triggerInterval) : SqlValue()}};
        if (old) {
            alarm.push_back({"entity_type", 2});
            alarm.push_back({"entity_id", row});
        } else {
            // This choice has to match the column name that AlarmTable created for the same
            // version.
            alarm.push_back({m_ios >= 9 ? "calendaritem_owner_id" : "owner_id", row});
            alarm.push_back({"UUID", NullIfEmpty(a.uuid)});
        }
        m_db.Insert("Alarm", alarm);
    }
    // Only the first occurrence is cached, also for repeating events. The day is the start cut
    // down to UTC midnight: 484579800 % 86400 is 48600, which gives 484531200. The event's time
    // zone plays no part in it.
    m_db.Insert("OccurrenceCache", {{"day", int64_t(e.start) - int64_t(e.start) % 86400},
                                    {"event_id", row},
                                    {"calendar_id", e.calendar},
                                    {"store_id", m_store},
                                    {"occurrence_date", int64_t(e.start)},
                                    {"occurrence_start_date", int64_t(e.start)},
                                    {"occurrence_end_date", e.end ? SqlValue(int64_t(*e.end)) : SqlValue()}});
    return row;
}

// Adds the calendars first, then the events that use their ROWIDs, and returns all ROWIDs so that
// a test can address a row without searching for it. Tests can depend on these exact values, so a
// changed time or text here may need a change there.
SampleCalendar FillSampleCalendar(CalendarDbBuilder& db) {
    SampleCalendar s;
    s.home = db.AddCalendar("Home");
    s.work = db.AddCalendar("Work");

    CalEvent dentist;  // 2016-05-10 09:30 in New York (13:30 UTC)
    dentist.calendar = s.home;
    dentist.summary = "Dentist";
    dentist.location = "12 Main St, Springfield";
    dentist.description = "Bring the insurance card";
    // Seconds since 2001 plus 978307200 give Unix time: 484579800 becomes 1462887000. The end is
    // 2700 seconds later, a 45-minute appointment.
    dentist.start = 484579800;
    dentist.end = 484582500;
    dentist.zone = "America/New_York";
    dentist.url = "https://dentist.example/appointments";
    dentist.uuid = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    // The fraction .75 is exact in binary and shows whether a reader keeps or rounds parts of a
    // second. It reaches the database only from iOS 5 on.
    dentist.created = 481204800.75;  // 2016-04-01 12:00:00 UTC
    // Intervals are negative for times before the start: 15 minutes, one day and 10 minutes. They
    // are deliberately not sorted by time, so row order and time order differ.
    dentist.alarms = {{-900, 0, "A1000000-0000-4000-8000-000000000001"},
                      {-86400, 0, "A1000000-0000-4000-8000-000000000002"},
                      {-600, 0, "A1000000-0000-4000-8000-000000000003"}};
    s.dentist = db.Add(dentist);

    CalEvent birthday;  // all day on 2016-06-02, every year; floating, so kept as UTC midnight
    birthday.calendar = s.home;
    birthday.summary = "Mum's birthday";
    birthday.start = 486518400;
    birthday.end = 486604799;  // the device ends an all-day event a second before midnight
    birthday.zone = "_float";
    birthday.allDay = 1;
    // The values are frequency, interval, end date, week start, count and specifier. End date 0 is
    // stored as NULL, so this one repeats for ever.
    birthday.recurrence = CalRecurrence{4, 1, 0, 0, 0, ""};
    // An interval of 0 that is present: the alarm goes off at the start itself. Its date and UUID
    // are stored as NULL.
    birthday.alarms = {{0, 0, ""}};
    s.birthday = db.Add(birthday);

    CalEvent sync;  // Mondays 09:00 in London (08:00 UTC), every third week to the end of 2016
    sync.calendar = s.work;
    sync.summary = "Team sync";
    sync.location = "Room 4";
    sync.description = "Agenda:\nNumbers\nPlans";
    sync.start = 484473600;
    sync.end = 484476300;
    sync.zone = "Europe/London";
    sync.uuid = "0D9C8B7A-6F5E-4D3C-2B1A-0F9E8D7C6B5A";
    sync.created = 481204800;
    // Weekly with interval 3 and week start 1. The end date 504921599 is 2016-12-31 23:59:59 UTC,
    // the last second of the year.
    sync.recurrence = CalRecurrence{2, 3, 504921599, 1, 0, ""};
    // With no interval given, only the fixed date remains: 484470000 is 3600 seconds before the
    // start. The second alarm has NULL in both trigger columns.
    sync.alarms = {{std::nullopt, 484470000, "B2000000-0000-4000-8000-000000000001"},  // 07:00 UTC that day
                   {std::nullopt, 0, "B2000000-0000-4000-8000-000000000002"}};        // no trigger at all
    s.sync = db.Add(sync);

    CalEvent call;  // 2016-05-11 10:00 in Tokyo (01:00 UTC), no end
    call.calendar = s.work;
    // The comma, quotes, semicolon and backslash, and the line break in the description, are
    // characters that text formats such as iCalendar or CSV have to escape.
    call.summary = "Call Tokyo office, \"Q3\"; bring notes\\slides";
    call.description = "Line one\nLine two";
    call.start = 484621200;
    call.zone = "Asia/Tokyo";
    call.uuid = "C3000000-0000-4000-8000-000000000001";
    // Frequency 0 with an end date: a recurrence row exists, yet it names no repetition.
    call.recurrence = CalRecurrence{0, 0, 504921599, 0, 0, ""};
    s.call = db.Add(call);

    CalEvent trip;  // 2040-03-01 15:00 UTC, past the 32-bit end of Unix time
    trip.calendar = s.work;
    trip.summary = "Trip to Lisbon";
    trip.location = "Lisbon";
    // The stored number still fits in 32 bits; only the sum with 978307200, which is 2214226800,
    // exceeds 2147483647. An overflow would therefore show in the conversion, not in the reading.
    trip.start = 1235919600;
    trip.end = 1235923200;
    trip.zone = "Europe/Lisbon";
    trip.uuid = "D4000000-0000-4000-8000-000000000001";
    trip.created = 1235000000;
    s.trip = db.Add(trip);
    return s;
}

// Lists the folder entry before the file inside it. The ROWIDs from FillSampleCalendar are
// dropped, since only the database bytes go into the backup.
void AddSampleCalendar(BackupFixtureSpec& spec, int iosMajor) {
    CalendarDbBuilder db(iosMajor);
    FillSampleCalendar(db);
    spec.files.push_back({"HomeDomain", "Library/Calendar", "", true});
    spec.files.push_back({"HomeDomain", "Library/Calendar/Calendar.sqlitedb", db.Bytes()});
}

}  // namespace testing_support
