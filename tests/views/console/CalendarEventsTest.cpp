// The calendar's reading, iCalendar writing and delete over Calendar.sqlitedb of both schemas,
// checked against the device's tables and triggers, python3-icalendar and python's sqlite3.

#include "views/CalendarEvents.h"

#include "backup/DeviceDatabase.h"
#include "platform/AppServices.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestFiles.h"
#include "views/DeviceDate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace testing_support;

namespace {

// Unix seconds, while the stored event dates count from 2001. Load hands it to ReadCalendarEvents,
// and it comes back in the assertions below as DTSTAMP:20170714T024000Z, so changing the number
// means changing those strings too.
constexpr int64_t kStamp = 1500000000;  // 2017-07-14 02:40:00 UTC, for events without a creation date

// One database on disk, its open connection and the records read from it. Members are destroyed in
// reverse order, so the connection goes before the folder that holds its file.
struct Loaded {
    TempDir dir;
    wxSQLite3Database db;
    std::vector<CalendarEventRecord> events;
};

// The events of builder's database as the view reads them.
void Load(CalendarDbBuilder& builder, int ios, Loaded& out, const wxString& filter = wxEmptyString) {
    // A test may load several times into the same Loaded, as the search test does with its
    // filters. The old connection has to be gone before the file under it is written anew.
    if (out.db.IsOpen()) out.db.Close();
    // A fatal assertion needs a function that returns void, so the result goes out through a
    // parameter. A failure here ends Load, not the test that called it.
    ASSERT_TRUE(WriteBytes(out.dir / "Calendar.sqlitedb", builder.Bytes()));
    OpenDeviceDatabase(out.db, out.dir / "Calendar.sqlitedb");
    out.events.clear();
    // The reader hands over one record per call, and push_back copies it, so the vector keeps the
    // events after the callback returns. They stay in the order the reader gave them, which the
    // order test relies on.
    ReadCalendarEvents(out.db, ios, filter, kStamp, [&](CalendarEventRecord& e) { out.events.push_back(e); });
}

// The pointer leads into loaded.events: another Load into the same object, or a sort of the
// vector, makes it stale or lets it show another event. A row id that wasn't loaded gives null,
// which the search test uses to tell whether an event was kept.
const CalendarEventRecord* Find(const Loaded& loaded, int64_t rowId) {
    for (const CalendarEventRecord& e : loaded.events)
        if (e.rowId == rowId) return &e;
    return nullptr;
}

// The date and time a list cell shows, read back as the list's date sort reads it.
wxDateTime CellTime(const wxString& cell) {
    wxDateTime t;
    wxString::const_iterator end;
    t.ParseFormat(cell, DateTimeFormat, &end);
    return t;
}

// The loaded events, all of one calendar, written as the export writes them; the file's path.
wxString WriteOneCalendar(const Loaded& loaded, const TempDir& out) {
    // The entries carry pointers to the records' own vevent strings, not copies, so loaded must
    // stay unchanged until the files are built.
    std::vector<ICalendarEvent> events;
    for (const CalendarEventRecord& e : loaded.events)
        events.push_back({e.calendarId, e.cells[CalColCalendar], &e.vevent});
    const std::vector<ICalendarFile> files = BuildICalendarFiles(out / "Calendar.ics", events);
    // This function returns a value, so it can't use a fatal assertion. It records the failure and
    // returns an empty path, which callers check before they start python. A second file would
    // mean that the events weren't all of one calendar.
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1 || !WriteBytes(files[0].path, files[0].bytes)) return wxString();
    return files[0].path;
}

// What script prints of the loaded events' file (one calendar), read by python3-icalendar: the
// file's path is its sys.argv[1].
std::string ReadBack(const Loaded& loaded, const std::string& script) {
    // The folder has to outlive the python run, which opens the file by its path.
    TempDir out;
    const wxString ics = WriteOneCalendar(loaded, out);
    if (ics.empty()) return "no file";
    std::string report;
    // The prologue parses the file into cal, and script is appended to it, so scripts passed here
    // start with cal and sys ready to use. The parser can collect faults in cal.errors instead of
    // raising them, hence the assert. On failure the report holds python's message, which is
    // printed with the expectation.
    EXPECT_EQ(RunPython("import sys, icalendar\ncal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                        "assert not cal.errors, cal.errors\n" + script,
                        {ics.utf8_string()}, &report),
              0)
        << report;
    return report;
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The needle used below can't overlap itself.
int Count(const wxString& text, const wxString& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != wxString::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Splits at line feeds and leaves a carriage return on its line: "a\r\nb\r\n" gives "a\r" and
// "b\r", with no empty piece after the last break. The fold check needs that carriage return to
// tell CRLF from a bare line feed. An empty line in the middle stays as an empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

// The table is used twice: the C++ results are compared as text, and python then parses the same
// trigger strings and must arrive at the offset in seconds. A misread of the duration grammar
// shared by the code and the table would fail in the second step.
TEST(CalendarEvents, AlarmOffsetsBecomeDurationsThatICalendarReadsAndTheDevicesLabels) {
    struct Case {
        int64_t offset;
        const char* trigger;
        const char* label;
    };
    // Weeks are used only for a whole number of them: 1209600 seconds is P2W, but 691200 is eight
    // days and so P8D. Minutes of zero stay between hours and seconds, as 3605 = 3600 + 5 gives
    // PT1H0M5S. INT64_MIN has no positive counterpart in 64 bits, so its size can't be had by
    // plain negation; it is 106751991167300 days and 55808 seconds, which are 15 h 30 min 8 s.
    const Case cases[] = {
        {0, "PT0S", "At time of event"},
        {-300, "-PT5M", "5 minutes before"},
        {-900, "-PT15M", "15 minutes before"},
        {-1800, "-PT30M", "30 minutes before"},
        {-3600, "-PT1H", "1 hour before"},
        {-7200, "-PT2H", "2 hours before"},
        {-86400, "-P1D", "1 day before"},
        {-172800, "-P2D", "2 days before"},
        // Offsets the device table lacks still get a trigger.
        {-600, "-PT10M", ""},
        {-604800, "-P1W", ""},
        {-1209600, "-P2W", ""},
        {-5400, "-PT1H30M", ""},
        {-3605, "-PT1H0M5S", ""},
        {-45, "-PT45S", ""},
        {-90000, "-P1DT1H", ""},
        {-691200, "-P8D", ""},
        {600, "PT10M", ""},
        {INT64_MIN, "-P106751991167300DT15H30M8S", ""},
    };
    // The asserts for the whole table are gathered into one program, so python starts once. Each
    // assert carries its trigger as the message, which names the case that failed.
    std::string script = "import icalendar\nfrom datetime import timedelta\n";
    for (const Case& c : cases) {
        EXPECT_EQ(AlarmOffsetToTrigger(c.offset), c.trigger) << c.offset;
        EXPECT_EQ(AlarmOffsetToLabel(c.offset), c.label) << c.offset;
        if (c.offset != INT64_MIN)  // beyond what a timedelta holds
            script += "assert icalendar.vDuration.from_ical('" + std::string(c.trigger) +
                      "') == timedelta(seconds=" + std::to_string(c.offset) + "), '" + c.trigger + "'\n";
    }
    // The script prints ok as its last act, so the output shows that it ran past every assert and
    // wasn't merely started.
    std::string out;
    EXPECT_EQ(RunPython(script + "print('ok')", {}, &out), 0) << out;
    EXPECT_EQ(out, "ok\n");
}

TEST(CalendarEvents, TextValuesAreEscapedOnceAndHoldNoLineBreak) {
    // Pairs of input and expected output. In the fourth, a backslash and a semicolon stand
    // together and each gets one backslash of its own; escaping the semicolon first and
    // backslashes afterwards would double the one just added. CR LF counts as one break and a lone
    // CR as another, a tab stays, and the control character is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"a;b", "a\\;b"},
        {"a\\b", "a\\\\b"},
        {"a,b", "a\\,b"},
        {"a\\;b", "a\\\\\\;b"},
        {"one\ntwo", "one\\ntwo"},
        {"one\r\ntwo\rthree", "one\\ntwo\\nthree"},
        {"tab\there\x01", "tab\there"},
        {"Crème ☕", "Crème ☕"},
    };
    // Both sides are decoded explicitly as UTF-8, so the accented letter and the symbol don't
    // depend on the locale the tests run in.
    for (const auto& c : cases) EXPECT_EQ(EscapeICalText(wxString::FromUTF8(c.first)), wxString::FromUTF8(c.second));
}

// Runs the sample calendar through reading for three iOS versions. 4 has the older tables; 5 and 9
// share the newer ones but differ in a column name of Alarm, as the delete test shows. What
// differs in the results is chosen by ios >= 5 in the expectations.
TEST(CalendarEvents, BothSchemasListTheDevicesEventsCalendarByCalendar) {
    ScopedTimeZone zone("Asia/Tokyo");  // far from UTC: a floating date shown as local time would move
    for (int ios : {4, 5, 9}) {
        SCOPED_TRACE(ios);
        CalendarDbBuilder builder(ios);
        const SampleCalendar s = FillSampleCalendar(builder);
        Loaded loaded;
        Load(builder, ios, loaded);
        ASSERT_EQ(loaded.events.size(), 5u);
        std::vector<int64_t> order;
        for (const CalendarEventRecord& e : loaded.events) order.push_back(e.rowId);
        // Home's two events come before Work's three, and within each calendar the starts ascend:
        // May 10 and June 2, then May 9, May 11 and the year 2040.
        EXPECT_EQ(order, (std::vector<int64_t>{s.dentist, s.birthday, s.sync, s.call, s.trip}));

        const CalendarEventRecord& dentist = *Find(loaded, s.dentist);
        const wxString url = ios >= 5 ? "https://dentist.example/appointments" : "";
        // Compared as one vector, so a mismatch prints the whole row. The literal below has to
        // follow the order of the CalendarColumn values, one string for each column up to
        // CalColumnCount.
        const std::vector<wxString> cells(dentist.cells, dentist.cells + CalColumnCount);
        EXPECT_EQ(cells, (std::vector<wxString>{"Home", "Dentist", "12 Main St, Springfield",
                                                "Bring the insurance card", FormatDeviceDate(484579800),
                                                FormatDeviceDate(484582500), "America/New_York", "No", "", "",
                                                "15 minutes before", "1 day before", url}));
        EXPECT_EQ(dentist.calendarId, s.home);

        // All day: the stored date as it is, in the list and in the file.
        const CalendarEventRecord& birthday = *Find(loaded, s.birthday);
        // The cell is parsed back rather than compared as text, which keeps the check independent
        // of how DateTimeFormat lays out a date.
        const wxDateTime start = CellTime(birthday.cells[CalColStarts]);
        EXPECT_EQ(start.GetDay(), 2);
        EXPECT_EQ(start.GetMonth(), wxDateTime::Jun);
        // Midnight is the telling part: the stored 00:00 taken as an instant in UTC would show as
        // 09:00 in Tokyo.
        EXPECT_EQ(start.GetHour(), 0);
        EXPECT_EQ(birthday.cells[CalColAllDay], "Yes");
        EXPECT_EQ(birthday.cells[CalColTimeZone], "Floating");  // stored as "_float"
        EXPECT_EQ(birthday.cells[CalColRepeat], "Yearly");
        EXPECT_EQ(birthday.cells[CalColEndRepeat], "Never");
        EXPECT_EQ(birthday.cells[CalColAlert], "At time of event");
        // The date and the next property's name are matched together, so nothing may come between
        // DTSTART and DTSTAMP.
        EXPECT_NE(birthday.vevent.Find("DTSTART;VALUE=DATE:20160602\nDTSTAMP"), wxNOT_FOUND) << birthday.vevent;
        EXPECT_NE(birthday.vevent.Find("DTEND;VALUE=DATE:20160603\n"), wxNOT_FOUND);
        EXPECT_NE(birthday.vevent.Find("RRULE:FREQ=YEARLY;INTERVAL=1\n"), wxNOT_FOUND);
        EXPECT_NE(birthday.vevent.Find("\nTRIGGER:PT0S\n"), wxNOT_FOUND);
        // No UUID in the database: one is made up, the same at every reading.
        EXPECT_TRUE(birthday.vevent.StartsWith("UID:")) << birthday.vevent;
        // A second read of the same bytes through a fresh connection. UID is the body's first
        // line, so BeforeFirst takes just that line for the comparison. The made-up value has to
        // be repeatable, or importing a second export would add the event again instead of
        // updating it.
        Loaded again;
        Load(builder, ios, again);
        EXPECT_EQ(Find(again, s.birthday)->vevent.BeforeFirst('\n'), birthday.vevent.BeforeFirst('\n'));
        // Repeatable isn't enough: two events of one database must not end up with the same
        // identifier.
        EXPECT_NE(dentist.vevent.BeforeFirst('\n'), birthday.vevent.BeforeFirst('\n'));

        // Every third week: no list label; an alarm at a fixed time; one with no trigger is shown
        // as "None" and not written.
        const CalendarEventRecord& sync = *Find(loaded, s.sync);
        EXPECT_EQ(sync.cells[CalColRepeat], "");
        EXPECT_EQ(sync.cells[CalColEndRepeat], FormatDeviceDate(504921599));
        // An alarm with a date of its own shows that date in the cell instead of a label.
        // 484470000 is 2016-05-09 07:00 UTC, the same instant as the TRIGGER in the body below.
        EXPECT_EQ(sync.cells[CalColAlert], FormatDeviceDate(484470000));
        EXPECT_EQ(sync.cells[CalColSecondAlert], "None");
        const wxString alarmUid = ios >= 5 ? "UID:B2000000-0000-4000-8000-000000000001\n" : "";
        // For iOS 4 the identifier is made up, so the expected text borrows the line the event
        // itself produced. The comparison then still covers its place in the body and everything
        // after it.
        const wxString uid = ios >= 5 ? "UID:0D9C8B7A-6F5E-4D3C-2B1A-0F9E8D7C6B5A\n" : sync.vevent.BeforeFirst('\n') + "\n";
        // iOS 4 has no creation date column, so the stamp given to Load steps in there.
        const wxString stamp = ios >= 5 ? "DTSTAMP:20160401T120000Z\n" : "DTSTAMP:20170714T024000Z\n";
        // A recurring event keeps its zone's wall clock (09:00 in London, 08:00 UTC in summer).
        EXPECT_EQ(sync.vevent, uid +
                                   "DTEND;TZID=Europe/London:20160509T094500\n"
                                   "RRULE:FREQ=WEEKLY;INTERVAL=3;UNTIL=20161231T235959Z;WKST=MO\n"
                                   "SUMMARY:Team sync\n"
                                   "DTSTART;TZID=Europe/London:20160509T090000\n" +
                                   stamp +
                                   "LOCATION:Room 4\n"
                                   "DESCRIPTION:Agenda:\\nNumbers\\nPlans\n"
                                   "BEGIN:VALARM\n" +
                                   alarmUid +
                                   "TRIGGER;VALUE=DATE-TIME:20160509T070000Z\n"
                                   "X-APPLE-DEFAULT-ALARM:TRUE\nX-APPLE-LOCAL-DEFAULT-ALARM:TRUE\n"
                                   "ACTION:NONE\nEND:VALARM\n");

        // No end; a rule of frequency 0 writes no RRULE but fills both cells.
        const CalendarEventRecord& call = *Find(loaded, s.call);
        // A missing end is an empty cell and a missing property, not an end equal to the start.
        EXPECT_EQ(call.cells[CalColEnds], "");
        EXPECT_EQ(call.vevent.Find("DTEND"), wxNOT_FOUND);
        EXPECT_EQ(call.vevent.Find("RRULE"), wxNOT_FOUND);
        EXPECT_EQ(call.cells[CalColRepeat], "None");
        EXPECT_EQ(call.cells[CalColEndRepeat], FormatDeviceDate(504921599));
        // Comma, semicolon and backslash are escaped in the body, while the double quotes stay as
        // they are: in a text value they have no special meaning.
        EXPECT_NE(call.vevent.Find("SUMMARY:Call Tokyo office\\, \"Q3\"\\; bring notes\\\\slides\n"), wxNOT_FOUND);
        EXPECT_EQ(call.vevent.Find("VALARM"), wxNOT_FOUND);

        // Three alarms: the first two count.
        EXPECT_EQ(Count(dentist.vevent, "BEGIN:VALARM"), 2);
        EXPECT_NE(dentist.vevent.Find("TRIGGER:-P1D\n"), wxNOT_FOUND) << dentist.vevent;
        EXPECT_EQ(dentist.vevent.Find("-PT10M"), wxNOT_FOUND);

        // 2040: past 2038, the sum of 64 bits.
        const CalendarEventRecord& trip = *Find(loaded, s.trip);
        // The stored number is 1235919600 and still fits 32 bits; adding the 978307200 seconds
        // between 1970 and 2001 gives 2214226800, above the signed 32-bit limit of 2147483647.
        // wxLongLong keeps the step to milliseconds in 64 bits as well.
        EXPECT_EQ(trip.cells[CalColStarts], wxDateTime(wxLongLong(2214226800) * 1000).Format(DateTimeFormat));
        EXPECT_NE(trip.vevent.Find("DTSTART:20400301T150000Z\n"), wxNOT_FOUND);
    }
}

// Loads each database once without a filter and then once for each search, and compares the whole
// list of row ids, so an extra hit fails the test as much as a missing one.
TEST(CalendarEvents, SearchLooksAtSummaryLocationAndDescriptionInBothSchemas) {
    for (int ios : {4, 9}) {
        SCOPED_TRACE(ios);
        CalendarDbBuilder builder(ios);
        const SampleCalendar s = FillSampleCalendar(builder);
        CalEvent blank;  // no summary, location or description at all
        blank.calendar = s.work;
        blank.start = 484000000;
        const int64_t blankRow = builder.Add(blank);
        Loaded loaded;
        Load(builder, ios, loaded);
        // Up to iOS 4 the search clause is always there and keeps only events with some text.
        EXPECT_EQ(Find(loaded, blankRow) != nullptr, ios >= 5);
        // "room 4" and "numbers" are written in lower case where the event has capitals, so the
        // match ignores case. The single quote in "Mum's" would end an SQL string if it were
        // pasted in unescaped, and the double quote is tried as well. A row of -1 means that no
        // event may be found.
        const std::pair<const char*, int64_t> searches[] = {
            {"room 4", s.sync}, {"numbers", s.sync}, {"insurance", s.dentist}, {"Mum's", s.birthday}, {"Q3\"", s.call}, {"nothing", -1}};
        for (const auto& search : searches) {
            // The filter works inside the read, so every search reads the database anew and
            // replaces the events of the last one.
            Load(builder, ios, loaded, search.first);
            std::vector<int64_t> found;
            for (const CalendarEventRecord& e : loaded.events) found.push_back(e.rowId);
            EXPECT_EQ(found, search.second < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{search.second})
                << search.first;
        }
    }
}

// From iOS 5 on the location is a row of Location, read once for all events: a location_id that
// names no row, or none, is no location, and a title of another type reads as its stored text.
TEST(CalendarEvents, ALocationIsItsRowsTitleWhateverItsTypeAndNoneWithoutARow) {
    CalendarDbBuilder builder(9);
    const int64_t home = builder.AddCalendar("Home");
    // Adds an event that differs from the others only in its summary and gives back its row id.
    // The summary is just a name for the reader; the locations are set afterwards by SQL.
    const auto add = [&](const char* summary) {
        CalEvent e;
        e.calendar = home;
        e.summary = summary;
        e.start = 500000000;
        e.zone = "Europe/London";
        return builder.Add(e);
    };
    const int64_t dangling = add("dangling"), none = add("none"), number = add("number"), blob = add("blob"),
                  text = add("text");
    // Rows 700 to 702 hold a number, a blob and a plain text as titles. They are inserted directly
    // so that the stored types are exactly those of the literals.
    builder.Db().Exec("INSERT INTO Location (ROWID, title) VALUES (700, 42), (701, x'52c3a96d00ff'), (702, 'Room 1; A')");
    // There is no WHERE, so the statement reaches every event. The last one added falls into ELSE
    // and gets 702, and 999 is an id for which no Location row was made.
    builder.Db().Exec("UPDATE CalendarItem SET location_id = CASE ROWID WHEN " + std::to_string(dangling) +
                      " THEN 999 WHEN " + std::to_string(none) + " THEN NULL WHEN " + std::to_string(number) +
                      " THEN 700 WHEN " + std::to_string(blob) + " THEN 701 ELSE 702 END");
    Loaded loaded;
    Load(builder, 9, loaded);
    ASSERT_EQ(loaded.events.size(), 5u);
    // Without a location the cell is empty, yet the body still has its LOCATION line with nothing
    // after the colon. The cell shows a title as it is, while the body escapes it: "Room 1; A"
    // becomes "Room 1\; A". In the blob, the zero byte and the byte that isn't valid UTF-8 each
    // read as U+FFFD, so the text isn't cut short at the zero.
    const struct {
        int64_t rowId;
        wxString cell, line;
    } cases[] = {
        {dangling, "", "LOCATION:\n"},
        {none, "", "LOCATION:\n"},
        {number, "42", "LOCATION:42\n"},
        {blob, wxString::FromUTF8("R\xc3\xa9m\xef\xbf\xbd\xef\xbf\xbd"),
         wxString::FromUTF8("LOCATION:R\xc3\xa9m\xef\xbf\xbd\xef\xbf\xbd\n")},
        {text, "Room 1; A", "LOCATION:Room 1\\; A\n"},
    };
    for (const auto& c : cases) {
        const CalendarEventRecord* event = Find(loaded, c.rowId);
        // Fatal, because the lines after it go through the pointer.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->cells[CalColLocation], c.cell) << c.rowId;
        EXPECT_NE(event->vevent.Find(c.line), wxNOT_FOUND) << event->vevent;
    }
    // The search finds an event by its location's title.
    Load(builder, 9, loaded, "Room 1");
    ASSERT_EQ(loaded.events.size(), 1u);
    EXPECT_EQ(loaded.events[0].rowId, text);
}

// The test deletes through the app's code and then looks at the file with python's own sqlite3,
// which also shows that the database remains readable outside the app.
TEST(CalendarEvents, DeleteRemovesTheEventsAndTheDatabaseTriggersTheRest) {
    for (int ios : {4, 5, 9}) {
        SCOPED_TRACE(ios);
        CalendarDbBuilder builder(ios);
        const SampleCalendar s = FillSampleCalendar(builder);
        Loaded loaded;
        Load(builder, ios, loaded);
        DeleteCalendarEvents(loaded.db, ios, {s.dentist, s.sync});
        // Closed before python opens the same file, so no connection of this process holds it
        // while the outside reader looks.
        loaded.db.Close();
        const char* table = ios >= 5 ? "CalendarItem" : "Event";
        // The column that ties an alarm to its event has three names over the versions, the one in
        // Recurrence only two. That is why the loop runs 9 as well as 5.
        const char* owner = ios >= 9 ? "calendaritem_owner_id" : ios >= 5 ? "owner_id" : "entity_id";
        const char* recurrenceOwner = ios >= 5 ? "owner_id" : "event_id";
        std::string out;
        // Four lists are printed, one to a line: the remaining events, the owners of alarms, the
        // owners of recurrences and the events in the occurrence cache. A dependent row left over
        // from a deleted event would show its id in one of the last three.
        ASSERT_EQ(RunPython(std::string("import sqlite3,sys\n"
                                        "db = sqlite3.connect(sys.argv[1])\n"
                                        "q = lambda s: [r[0] for r in db.execute(s)]\n"
                                        "print(q('select ROWID from ") + table + " order by ROWID'))\n"
                                        "print(q('select distinct " + owner + " from Alarm order by 1'))\n"
                                        "print(q('select " + recurrenceOwner + " from Recurrence order by 1'))\n"
                                        "print(q('select event_id from OccurrenceCache order by 1'))\n",
                            {(loaded.dir / "Calendar.sqlitedb").utf8_string()}, &out),
                  0);
        // Built to look like python's printed list, as in "[2, 4, 5]". It serves for the events
        // and again for the cache, where each remaining event has one row. Of these events just
        // the birthday has alarms, and the birthday and the call have recurrences.
        const std::string rest = "[" + std::to_string(s.birthday) + ", " + std::to_string(s.call) + ", " +
                                 std::to_string(s.trip) + "]";
        EXPECT_EQ(out, rest + "\n[" + std::to_string(s.birthday) + "]\n[" + std::to_string(s.birthday) + ", " +
                           std::to_string(s.call) + "]\n" + rest + "\n");
    }
}

// The same calendars are exported under two local time zones, and python prints the instants in
// UTC. The expected text is fixed, so a time that passed through the local zone on its way to the
// file would differ by hours in at least one of the runs.
TEST(CalendarEvents, OneFilePerCalendarWithTheRightInstantsInAnyLocalZone) {
    std::string first;
    for (const char* local : {"America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(local);
        ScopedTimeZone zone(local);
        CalendarDbBuilder builder(9);
        FillSampleCalendar(builder);
        // A second calendar named "Work", and one whose name needs escaping.
        CalEvent standup;
        // It has the same name as the sample's calendar but another id. Files are made by id, so
        // the two must not be merged.
        standup.calendar = builder.AddCalendar("Work");
        standup.summary = "Standup";
        standup.start = 484560000;  // 2016-05-10 08:00 UTC
        standup.end = 484560900;
        standup.zone = "Europe/Berlin";
        builder.Add(standup);
        CalEvent dinner;
        dinner.calendar = builder.AddCalendar("Family, \"Smiths\"");
        dinner.summary = "Family dinner";
        // Long enough to be folded, with characters of two and three octets around the cut. It is
        // also over 60 characters, the length from which the script prints a description, so the
        // expected text shows it unfolded whole.
        dinner.description = std::string(40, 'x') + " Crème brûlée, café au lait, ☕☕☕ and a long line to fold";
        dinner.start = 484599600;  // 2016-05-10 19:00 UTC
        dinner.end = 484606800;
        dinner.zone = "Europe/Paris";
        builder.Add(dinner);
        Loaded loaded;
        Load(builder, 9, loaded);

        // The list sorted by summary: calendars interleave, yet each gets one file.
        std::sort(loaded.events.begin(), loaded.events.end(),
                  [](const CalendarEventRecord& a, const CalendarEventRecord& b) {
                      return a.cells[CalColSummary] < b.cells[CalColSummary];
                  });
        // Gathered after the sort because the entries point at the records' vevent strings, and
        // sorting moves those contents about. The order matters too: files come in the order in
        // which their calendars first turn up, so "Call Tokyo office" puts Work first and
        // "Dentist" puts Home second.
        std::vector<ICalendarEvent> events;
        for (const CalendarEventRecord& e : loaded.events)
            events.push_back({e.calendarId, e.cells[CalColCalendar], &e.vevent});
        TempDir out;
        const std::vector<ICalendarFile> files = BuildICalendarFiles(out / "Calendar.ics", events);
        std::vector<std::string> args;
        for (const ICalendarFile& file : files) {
            ASSERT_TRUE(WriteBytes(file.path, file.bytes));
            args.push_back(file.path.utf8_string());
            for (const std::string& line : Lines(file.bytes)) {
                // Lines cut at the line feed, so a carriage return in last place means the break
                // was CRLF. An empty line would fail as well, since a calendar file has none.
                EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
                EXPECT_LE(line.size(), 76u) << line;  // 75 and the CR
            }
        }
        std::string text;
        // when() turns a timed value into UTC and refuses one without a zone; a plain date is
        // printed as it is. Each file prints a heading with its name and calendar name, then one
        // line for each event, so one comparison covers file names, grouping, order and times.
        ASSERT_EQ(RunPython(R"(
import sys, icalendar
from datetime import datetime, timezone
def when(v):
    if isinstance(v, datetime):
        assert v.tzinfo is not None, 'floating time'
        return v.astimezone(timezone.utc).strftime('%Y-%m-%d %H:%M:%SZ')
    return v.isoformat()
for path in sys.argv[1:]:
    cal = icalendar.Calendar.from_ical(open(path, 'rb').read())
    assert not cal.errors, cal.errors
    print(path.rsplit('/', 1)[1], '|', cal['X-WR-CALNAME'], '|', cal['VERSION'], cal['PRODID'])
    for ev in cal.walk('VEVENT'):
        assert not ev.errors, ev.errors
        assert ev.get('UID') and ev.get('DTSTAMP'), 'UID and DTSTAMP'
        line = [str(ev['SUMMARY']), when(ev.decoded('DTSTART'))]
        line.append(when(ev.decoded('DTEND')) if 'DTEND' in ev else '-')
        if 'RRULE' in ev:
            rule = ev['RRULE']
            line.append(rule.to_ical().decode())
            if 'UNTIL' in rule: line.append('until ' + when(rule['UNTIL'][0]))
        for alarm in ev.walk('VALARM'):
            t = alarm.decoded('TRIGGER')
            line.append('alarm ' + (when(t) if isinstance(t, datetime) else str(t)))
        if 'DESCRIPTION' in ev and len(ev['DESCRIPTION']) > 60: line.append(str(ev['DESCRIPTION']))
        print('  ' + ' | '.join(line))
)",
                            args, &text),
                  0)
            << text;
        // Python writes a negative timedelta with a positive remainder: "-1 day, 23:45:00" is 15
        // minutes before the start, and "-1 day, 0:00:00" is one day before. The parts of RRULE
        // come in icalendar's order, not the file's. The first calendar takes the chosen name, so
        // the second Work can be Calendar-Work.ics without a number. Quotes become underscores in
        // the file name but stay in the calendar's name.
        EXPECT_EQ(text,
                  "Calendar.ics | Work | 2.0 -//Ostrel Software Ltd//Tolvane//EN\n"
                  "  Call Tokyo office, \"Q3\"; bring notes\\slides | 2016-05-11 01:00:00Z | -\n"
                  "  Team sync | 2016-05-09 08:00:00Z | 2016-05-09 08:45:00Z | "
                  "FREQ=WEEKLY;UNTIL=20161231T235959Z;INTERVAL=3;WKST=MO | until 2016-12-31 23:59:59Z | "
                  "alarm 2016-05-09 07:00:00Z\n"
                  "  Trip to Lisbon | 2040-03-01 15:00:00Z | 2040-03-01 16:00:00Z\n"
                  "Calendar-Home.ics | Home | 2.0 -//Ostrel Software Ltd//Tolvane//EN\n"
                  "  Dentist | 2016-05-10 13:30:00Z | 2016-05-10 14:15:00Z | alarm -1 day, 23:45:00 | "
                  "alarm -1 day, 0:00:00\n"
                  "  Mum's birthday | 2016-06-02 | 2016-06-03 | FREQ=YEARLY;INTERVAL=1 | alarm 0:00:00\n"
                  "Calendar-Family, _Smiths_.ics | Family, \"Smiths\" | 2.0 -//Ostrel Software Ltd//Tolvane//EN\n"
                  "  Family dinner | 2016-05-10 19:00:00Z | 2016-05-10 21:00:00Z | " +
                      std::string(40, 'x') + " Crème brûlée, café au lait, ☕☕☕ and a long line to fold\n"
                  "Calendar-Work.ics | Work | 2.0 -//Ostrel Software Ltd//Tolvane//EN\n"
                  "  Standup | 2016-05-10 08:00:00Z | 2016-05-10 08:15:00Z\n");
        if (first.empty()) first = text;
        EXPECT_EQ(text, first);  // the local zone changes nothing
    }
}

// One calendar file carries all the rules, and the same database, with the expected days in its
// OccurrenceCache, goes to python next to it. The script finds an event's row by its summary, so
// the summaries must be unique.
TEST(CalendarEvents, RecurrencesExpandToTheDaysTheDevicesOccurrenceCacheHolds) {
    // Each rule with the occurrences the device cached for it (seconds since 2001, UTC; all-day
    // events at the day's midnight as stored), read back with icalendar and expanded with
    // dateutil's rrule.
    struct Rule {
        const char* summary;
        double start;
        const char* zone;
        // Values in the order used below: frequency (2 weekly, 3 monthly, 4 yearly), interval, end
        // date, first day of the week (1 is Monday), count and the device's text for the days. A 0
        // as end date or count means that there is none.
        CalRecurrence recurrence;
        std::vector<const char*> days;  // what OccurrenceCache holds, as UTC times
    };
    // Two rows worked through. Payday takes the last of the weekdays Monday to Friday: July 31,
    // 2016 is a Sunday, so July gives the 29th. Fortnightly has an end date and no count:
    // 489000000 is June 30 at 17:20 UTC, so June 20 is the last one and July 4 falls outside. In
    // Course the end date is exactly the fourth occurrence, June 1 at 17:00, so the count and the
    // end agree.
    const std::vector<Rule> rules = {
        {"Mother's Day", 484358400, "_float", {4, 1, 0, 0, 5, "O=5;D=+2SU"},
         {"2016-05-08", "2017-05-14", "2018-05-13", "2019-05-12", "2020-05-10"}},
        {"Gym", 484506000, "Europe/London", {2, 1, 0, 1, 5, "D=0MO,0WE,0FR"},
         {"2016-05-09 17:00", "2016-05-11 17:00", "2016-05-13 17:00", "2016-05-16 17:00", "2016-05-18 17:00"}},
        {"Rent", 486432000, "_float", {3, 1, 0, 0, 4, "M=1"}, {"2016-06-01", "2016-07-01", "2016-08-01", "2016-09-01"}},
        {"Review", 486036000, "Atlantic/Reykjavik", {3, 1, 0, 0, 3, "D=-1FR"},
         {"2016-05-27 10:00", "2016-06-24 10:00", "2016-07-29 10:00"}},
        {"Payday", 486345600, "_float", {3, 1, 0, 0, 3, "D=0MO,0TU,0WE,0TH,0FR;S=-1"},
         {"2016-05-31", "2016-06-30", "2016-07-29"}},
        {"Fortnightly", 484506000, "Europe/London", {2, 2, 489000000, 1, 0, ""},
         {"2016-05-09 17:00", "2016-05-23 17:00", "2016-06-06 17:00", "2016-06-20 17:00"}},
        // 09:00 in London across the end of summer time: 08:00 UTC, then 09:00 UTC.
        {"Standup", 498384000, "Europe/London", {2, 1, 0, 1, 4, ""},
         {"2016-10-17 08:00", "2016-10-24 08:00", "2016-10-31 09:00", "2016-11-07 09:00"}},
        // Mondays 10:00 in Sydney, the day before in UTC, across the end of its summer time.
        {"Sydney call", 480207600, "Australia/Sydney", {2, 1, 0, 1, 4, "D=0MO"},
         {"2016-03-20 23:00", "2016-03-27 23:00", "2016-04-04 00:00", "2016-04-11 00:00"}},
        // The last day of each month: a month of 30 days has its own last day.
        {"Month end", 486345600, "_float", {3, 1, 0, 0, 3, "M=-1"}, {"2016-05-31", "2016-06-30", "2016-07-31"}},
        // An ordinal in a weekly rule is no part of it (RFC 5545 allows one in monthly and yearly rules).
        {"Class", 484592400, "Europe/London", {2, 1, 0, 1, 3, "D=+1TU"},
         {"2016-05-10 17:00", "2016-05-17 17:00", "2016-05-24 17:00"}},
        // A count and the end date the device worked out from it: one of them is written.
        {"Course", 484678800, "Europe/London", {2, 1, 486493200, 1, 4, ""},
         {"2016-05-11 17:00", "2016-05-18 17:00", "2016-05-25 17:00", "2016-06-01 17:00"}},
        // Zones whose rules changed after the event began: 09:00 in New York under the rule of
        // 2006 (summer time from April 2), 10:00 in Sao Paulo before Brazil's last summer time
        // ended, Moscow at +4 from 2011 to 2014, Zurich before its first summer time in 1981.
        {"Old US rule", 164556000, "America/New_York", {2, 1, 0, 1, 4, ""},
         {"2006-03-20 14:00", "2006-03-27 14:00", "2006-04-03 13:00", "2006-04-10 13:00"}},
        {"Brazilian summer", 505656000, "America/Sao_Paulo", {2, 1, 0, 1, 8, ""},
         {"2017-01-09 12:00", "2017-01-16 12:00", "2017-01-23 12:00", "2017-01-30 12:00", "2017-02-06 12:00",
          "2017-02-13 12:00", "2017-02-20 13:00", "2017-02-27 13:00"}},
        {"Moscow at +4", 360223200, "Europe/Moscow", {4, 1, 0, 0, 4, ""},
         {"2012-06-01 06:00", "2013-06-01 06:00", "2014-06-01 06:00", "2015-06-01 07:00"}},
        {"Zurich in 1980", -649526400, "Europe/Zurich", {4, 1, 0, 0, 3, ""},
         {"1980-06-02 08:00", "1981-06-02 07:00", "1982-06-02 07:00"}},
    };
    CalendarDbBuilder builder(9);
    const int64_t calendar = builder.AddCalendar("Home");
    builder.Db().Exec("DELETE FROM OccurrenceCache");
    for (const Rule& rule : rules) {
        CalEvent event;
        event.calendar = calendar;
        event.summary = rule.summary;
        event.start = rule.start;
        event.end = rule.start + 3600;
        event.zone = rule.zone;
        // In this table the floating zone doubles as the mark of an all-day event. A floating
        // event with a time has a test of its own further down.
        event.allDay = std::string(rule.zone) == "_float";
        event.recurrence = rule.recurrence;
        event.uuid = std::string("R-") + rule.summary;
        const int64_t id = builder.Add(event);
        // Clears whatever adding the event put into the cache, so that just the days of the table
        // are left for comparison.
        builder.Db().Exec("DELETE FROM OccurrenceCache WHERE event_id = " + std::to_string(id));
        for (const char* day : rule.days) {
            // SQLite turns the text into Unix seconds, and taking off 978307200 gives seconds
            // since 2001: "2016-05-08" becomes 1462665600 - 978307200 = 484358400, the start of
            // Mother's Day above.
            const std::string seconds = builder.Db().Scalar(
                std::string("SELECT CAST(strftime('%s', '") + day + "') AS INTEGER) - 978307200");
            builder.Db().Exec("INSERT INTO OccurrenceCache (day, event_id, calendar_id, occurrence_date) VALUES (" +
                              seconds + ", " + std::to_string(id) + ", " + std::to_string(calendar) + ", " + seconds +
                              ")");
        }
    }
    Loaded loaded;
    Load(builder, 9, loaded);
    TempDir out;
    const wxString ics = WriteOneCalendar(loaded, out);
    ASSERT_FALSE(ics.empty());
    // The bytes are taken from the builder after the cache rows went in, and written beside the
    // calendar file for python to open.
    ASSERT_TRUE(WriteBytes(out / "Calendar.sqlitedb", builder.Bytes()));
    std::string report;
    // The script takes three occurrences more than the cache has, so a rule that runs on too long
    // shows up. Zoned events are expanded in wall-clock time and then placed in the zone twice;
    // the loop stops at the first zone that disagrees, which leaves its wrong list in got for the
    // message. Mismatches are collected and printed together, and the exit code tells the test.
    EXPECT_EQ(RunPython(R"(
import io, sys, sqlite3, icalendar
from datetime import datetime, timedelta, timezone
from itertools import islice
from dateutil.rrule import rrulestr
from dateutil import tz as dtz
text = open(sys.argv[1], 'rb').read()
cal = icalendar.Calendar.from_ical(text)
# The file's own VTIMEZONEs, as dateutil reads them.
own = dtz.tzical(io.StringIO(text.decode('utf-8')))
db = sqlite3.connect(sys.argv[2])
epoch = datetime(2001, 1, 1, tzinfo=timezone.utc)
problems = []
for ev in cal.walk('VEVENT'):
    name = str(ev['SUMMARY'])
    start = ev.decoded('DTSTART')
    rule = ev['RRULE'].to_ical().decode()
    parts = ev['RRULE']
    if 'COUNT' in parts and 'UNTIL' in parts: problems.append('%s (%s): COUNT and UNTIL' % (name, rule))
    if parts['FREQ'][0] not in ('MONTHLY', 'YEARLY') and any(not str(d).isalpha() for d in parts.get('BYDAY', [])):
        problems.append('%s (%s): an ordinal BYDAY' % (name, rule))
    row = db.execute('select ROWID, all_day from CalendarItem where summary=?', (name,)).fetchone()
    cached = [epoch + timedelta(seconds=s) for (s,) in
              db.execute('select occurrence_date from OccurrenceCache where event_id=? order by 1', (row[0],))]
    # A few more than the device holds: a rule that never ends shows as one too long.
    tzid = str(ev['DTSTART'].params.get('TZID', ''))
    if isinstance(start, datetime) and start.tzinfo is not None and tzid:
        # Repeats at the wall-clock time of the event's zone: expanded in local time, each
        # occurrence then placed in that zone, once as the system's zone of that name says
        # (icalendar's reading) and once as the file's VTIMEZONE says (dateutil's).
        show = lambda d: d.strftime('%Y-%m-%d %H:%M')
        for zone in (start.tzinfo, own.get(tzid)):
            aware = rrulestr(rule, dtstart=start)
            until = aware._until.astimezone(start.tzinfo).replace(tzinfo=None) if aware._until else None
            place = (lambda d: zone.localize(d)) if hasattr(zone, 'localize') else (lambda d: d.replace(tzinfo=zone))
            local = aware.replace(dtstart=start.replace(tzinfo=None), until=until)
            got = [place(d).astimezone(timezone.utc) for d in islice(local, len(cached) + 3)]
            if [show(d) for d in got] != [show(d) for d in cached]: break
    elif isinstance(start, datetime):
        got = [d.astimezone(timezone.utc) for d in islice(rrulestr(rule, dtstart=start), len(cached) + 3)]
        show = lambda d: d.strftime('%Y-%m-%d %H:%M')
    else:
        days = rrulestr(rule, dtstart=datetime(start.year, start.month, start.day))
        got = [d.date() for d in islice(days, len(cached) + 3)]
        show = lambda d: d.isoformat()
    if row[1]: cached = [c.date() for c in cached]
    if [show(d) for d in got] != [show(d) for d in cached]:
        problems.append('%s (%s): %s != %s' % (name, rule, [show(d) for d in got], [show(d) for d in cached]))
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)",
                        {ics.utf8_string(), (out / "Calendar.sqlitedb").utf8_string()}, &report),
              0)
        << report;
}

// Works on paths and bytes in memory; nothing is written to the folders named here, so they
// needn't exist.
TEST(CalendarEvents, FilesOfFurtherCalendarsLieBesideTheChosenOne) {
    const wxString body = "SUMMARY:x\n";
    // Five events in four calendars, told apart by id: 2 and 4 share a name but not a file, and
    // the second entry of calendar 1 joins the first. The slash can't stay in a file name, and
    // calendar 3 has no name to use.
    const std::vector<ICalendarEvent> events = {
        {1, "Home", &body}, {2, "a/b", &body}, {3, "", &body}, {1, "Home", nullptr}, {4, "a/b", &body}};
    struct Case {
        const char* chosen;
        std::vector<const char*> paths;
    };
    // The first calendar gets the chosen path untouched, even without an extension. The others add
    // their name to its stem and end in .ics: "a/b" gives "-a_b", an empty name gives "-Calendar",
    // and the second "a/b" takes " (2)" because the path before it is in use.
    const Case cases[] = {
        {"/tmp/x.y/Calendar.ics", {"/tmp/x.y/Calendar.ics", "/tmp/x.y/Calendar-a_b.ics", "/tmp/x.y/Calendar-Calendar.ics",
          "/tmp/x.y/Calendar-a_b (2).ics"}},
        // A name without an extension: the folder's dot is not the name's.
        {"/tmp/x.y/cal", {"/tmp/x.y/cal", "/tmp/x.y/cal-a_b.ics", "/tmp/x.y/cal-Calendar.ics", "/tmp/x.y/cal-a_b (2).ics"}},
    };
    for (const Case& c : cases) {
        const std::vector<ICalendarFile> files = BuildICalendarFiles(c.chosen, events);
        // Fatal, so that the loop below can index both lists by one counter.
        ASSERT_EQ(files.size(), c.paths.size());
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].path, c.paths[i]);
    }
    // An event without its body is left out: a VEVENT must have its DTSTART.
    const std::string home = BuildICalendarFiles("/tmp/c.ics", events)[0].bytes;
    EXPECT_NE(home.find("BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"), std::string::npos);
    // No events: one calendar with no name.
    const std::vector<ICalendarFile> none = BuildICalendarFiles("/tmp/c.ics", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].bytes.find("X-WR-CALNAME:\r\n"), std::string::npos);
}

TEST(CalendarEvents, ADateOnlyEventEndsTheDayAfterItsLastDay) {
    // Floating times are stored as if UTC: 486518400 is 2016-06-02 00:00.
    constexpr int64_t june2 = 486518400, day = 86400;
    // DTEND of a date-only event names the first day no longer covered. With an end at June 2 plus
    // three days, midnight of June 5 is the end itself and the last day is June 4, so 20160605 is
    // written; one second more touches June 5 and gives 20160606. In the last case the length is
    // three days exactly, but the end lies one second into June 2, so it is the end's own day that
    // counts.
    const struct {
        int64_t start, end;
        const char* dtend;
    } cases[] = {
        {june2, june2 + 3 * day - 1, "20160605"},  // three days, ending a second before midnight
        {june2, june2 + 3 * day, "20160605"},      // ending at midnight: that day is not covered
        {june2, june2 + 3 * day + 1, "20160606"},  // a second into the fourth day
        {june2, june2 + day - 1, "20160603"},
        {june2, june2, "20160603"},                // no length: still one day
        {june2, june2 - day, "20160603"},          // an end before the start
        {june2 - 3 * day + 1, june2 + 1, "20160603"},  // starting late on a day
    };
    for (int ios : {4, 9}) {
        CalendarDbBuilder builder(ios);
        const int64_t calendar = builder.AddCalendar("Home");
        // Row ids in the order of the cases, so that the check below can pair them without relying
        // on the order of loading.
        std::vector<int64_t> rows;
        for (const auto& c : cases) {
            CalEvent event;
            event.calendar = calendar;
            event.summary = "Away";
            event.start = double(c.start);
            event.end = double(c.end);
            event.allDay = 1;
            rows.push_back(builder.Add(event));
        }
        Loaded loaded;
        Load(builder, ios, loaded);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "iOS " << ios << ", case " << i);
            const CalendarEventRecord* event = Find(loaded, rows[i]);
            ASSERT_NE(event, nullptr);
            // The line feeds on both sides make this a match of a whole line, so a date with a
            // time after it wouldn't pass.
            EXPECT_NE(event->vevent.Find(wxString("\nDTEND;VALUE=DATE:") + cases[i].dtend + "\n"), wxNOT_FOUND)
                << event->vevent;
        }
    }
}

TEST(CalendarEvents, LongLinesFoldIntoLinesOfAtMost75OctetsAndUnfoldToTheValue) {
    // "DESCRIPTION:" takes 12 octets, so 63 more make 75 and 64 make 76. In the last three the
    // 75-octet limit falls inside a character: two-octet ones reach 12 + 2 * 31 = 74, three-octet
    // ones 13 + 3 * 20 = 73, and four-octet ones 14 + 4 * 15 = 74. Cutting at a fixed 75 would
    // split the next character.
    const std::string cases[] = {
        std::string(300, 'a'),
        std::string(63, 'b'),  // with the name exactly 75 octets: not folded
        std::string(64, 'c'),  // 76: one continuation line
        [] { std::string s; for (int i = 0; i < 150; ++i) s += "\xC3\xA9"; return s; }(),        // é
        [] { std::string s = "x"; for (int i = 0; i < 100; ++i) s += "\xE2\x98\x95"; return s; }(),  // ☕
        [] { std::string s = "xy"; for (int i = 0; i < 60; ++i) s += "\xF0\x9F\x8E\x82"; return s; }(),  // 🎂
    };
    for (const std::string& value : cases) {
        SCOPED_TRACE(value);
        const std::string content = "DESCRIPTION:" + value;
        const wxString vevent = wxString::FromUTF8(content) + "\n";
        const std::string text = ICalendarText("Home", {&vevent});
        const size_t begin = text.find("\r\nDESCRIPTION:");
        ASSERT_NE(begin, std::string::npos);
        // The property is the only one in this event, so what lies between the two marks is the
        // folded value and nothing else.
        const size_t end = text.find("\r\nEND:VEVENT\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> lines;
        // Starts after the CRLF found first and takes one physical line per turn. The last line's
        // break is the one at end, which moves at to end + 2 and stops the loop.
        for (size_t at = begin + 2; at < end + 2;) {
            const size_t cr = text.find("\r\n", at);
            lines.push_back(text.substr(at, cr - at));
            at = cr + 2;
        }
        std::string unfolded;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // The space that opens a continuation line counts towards the 75, so such a line has
            // room for 74 octets of text.
            EXPECT_LE(line.size(), 75u) << "line " << i;
            if (i == 0) {
                unfolded = line;
                continue;
            }
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line[0], ' ') << "line " << i;
            // Never inside a character: every line is whole UTF-8 by itself.
            EXPECT_FALSE(wxString::FromUTF8(line.substr(1)).empty()) << "line " << i;
            unfolded += line.substr(1);
        }
        EXPECT_EQ(unfolded, content);
        // A line is cut only where the next character would not fit.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            // The octet after the space is the first of a character, and it tells the character's
            // length: 0xC3 means two octets, 0xE2 three and 0xF0 four. For the two-octet case that
            // gives 74 + 2 = 76, over the limit, so the cut was due. Without this check, folding
            // far too early would pass.
            const unsigned char next = static_cast<unsigned char>(lines[i + 1][1]);
            const size_t width = next < 0x80 ? 1 : next >= 0xF0 ? 4 : next >= 0xE0 ? 3 : 2;
            EXPECT_GT(lines[i].size() + width, 75u) << "line " << i;
        }
    }
}

TEST(CalendarEvents, ADateNoDateCanSayIsWrittenNowhereAndTheLastOneIsWrittenAsIs) {
    // 9999-12-31 00:00 UTC is the last day a date can say; a damaged file's number past it (or
    // before the year 1) is no date at all, never a date held at some bound.
    constexpr int64_t lastDay = 252423907200;
    CalendarDbBuilder builder(9);
    const int64_t calendar = builder.AddCalendar("Home");
    CalEvent far;
    far.calendar = calendar;
    far.summary = "Far";
    far.start = double(lastDay);
    far.end = double(lastDay);
    far.zone = "Europe/London";
    far.uuid = "FAR";
    // A copy, so calendar and zone are the same and the outcome can differ only through the dates
    // set below.
    CalEvent beyond = far;
    beyond.summary = "Beyond";
    beyond.uuid = "BEYOND";
    // 1e13 seconds is more than 300,000 years. The start, end, creation, repeat end and alarm
    // dates of this event are all out of range together; the next test damages them one at a time.
    beyond.start = 1e13;
    beyond.end = 1e13 + 3600;
    beyond.created = -1e13;
    beyond.recurrence = CalRecurrence{2, 1, int64_t(1e13), 1, 0, ""};
    beyond.alarms = {CalAlarm{}};
    beyond.alarms[0].triggerDate = int64_t(1e13);
    const int64_t farRow = builder.Add(far), beyondRow = builder.Add(beyond);
    Loaded loaded;
    Load(builder, 9, loaded);
    const CalendarEventRecord* farEvent = Find(loaded, farRow);
    const CalendarEventRecord* beyondEvent = Find(loaded, beyondRow);
    ASSERT_TRUE(farEvent && beyondEvent);
    EXPECT_EQ(farEvent->cells[CalColStarts], FormatDeviceDate(lastDay));
    // The alarm column says "None" where there is no date, the other two are empty, and either is
    // accepted. What must not appear is a date.
    for (CalendarColumn column : {CalColStarts, CalColEnds, CalColAlert})
        EXPECT_TRUE(beyondEvent->cells[column].empty() || beyondEvent->cells[column] == "None")
            << column << ": " << beyondEvent->cells[column];
    EXPECT_EQ(beyondEvent->cells[CalColEndRepeat], "Never");
    EXPECT_TRUE(beyondEvent->vevent.empty()) << beyondEvent->vevent;  // no VEVENT without its DTSTART
    TempDir out;
    // Both events are handed to the export, the second with an empty body. The script compares the
    // complete set of events, so a VEVENT for it, even one without dates, would make the result
    // differ.
    const wxString ics = WriteOneCalendar(loaded, out);
    ASSERT_FALSE(ics.empty());
    std::string report;
    EXPECT_EQ(RunPython(R"(
import sys, icalendar
from datetime import datetime, timezone
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
got = {}
for ev in cal.walk('VEVENT'):
    times = {key: ev.decoded(key).astimezone(timezone.utc).isoformat() for key in ('DTSTART', 'DTEND') if key in ev}
    got[str(ev['SUMMARY'])] = (times, 'UNTIL' in ev.get('RRULE', {}), len(ev.walk('VALARM')), 'DTSTAMP' in ev)
want = {'Far': ({'DTSTART': '9999-12-31T00:00:00+00:00', 'DTEND': '9999-12-31T00:00:00+00:00'}, False, 0, True)}
print(got)
sys.exit(0 if got == want else 1)
)",
                        {ics.utf8_string()}, &report),
              0)
        << report;
}

TEST(CalendarEvents, NumbersNoDeviceWritesAreNoDatesAndAnEventWithoutAStartIsLeftOut) {
    // Each stored number out of every real range, in each date column of both schemas, as the
    // SQL literal that stores it (NaN is stored as NULL; a text stays a text in a REAL column).
    const char* const values[] = {"1e18",  "-1e18", "1e300", "9e999", "-9e999", "NULL", "9223372036854775807",
                                  "-9223372036854775808", "'nan'"};
    // The values index the sql array below, so both must keep the same order.
    enum Where { Start, End, Created, RepeatEnd, AlarmDate };
    constexpr int64_t kStart = 484567200;  // 2016-05-10 10:00 UTC
    for (int ios : {4, 9}) {
        SCOPED_TRACE(ios);
        CalendarDbBuilder builder(ios);
        const int64_t calendar = builder.AddCalendar("Home");
        // Remembers which column of which event was damaged and by what, for the check after
        // loading and for its trace message.
        struct Made {
            int64_t row;
            Where where;
            std::string value;
        };
        std::vector<Made> made;
        for (Where where : {Start, End, Created, RepeatEnd, AlarmDate}) {
            if (where == Created && ios <= 4) continue;  // no such column
            for (const char* value : values) {
                // Each event starts out with good values in every date, and then a single one is
                // overwritten. Whatever is missing afterwards is due to that column, and the
                // others must come through unharmed.
                CalEvent e;
                e.calendar = calendar;
                e.summary = std::to_string(int(where)) + " " + value;
                e.start = kStart;
                e.end = kStart + 3600;
                e.zone = "Europe/London";
                e.uuid = "E" + std::to_string(made.size());
                e.created = 484000000;
                // The end is 70 days after the start, 2016-07-19 10:00 UTC, and the alarm lies ten
                // minutes before it, at 09:50. Both instants return in the expected report.
                e.recurrence = CalRecurrence{2, 1, kStart + 86400 * 70, 1, 0, ""};
                e.alarms = {CalAlarm{}};
                e.alarms[0].triggerDate = kStart - 600;
                const int64_t row = builder.Add(e);
                const std::string table = ios <= 4 ? "Event" : "CalendarItem", id = std::to_string(row), v = value;
                // Five statements are built and one is run. The one for creation_date would fail
                // on iOS 4, whose table has no such column, but the loop skips that case before it
                // gets here.
                const std::string sql[] = {
                    "update " + table + " set start_date=" + v + " where ROWID=" + id,
                    "update " + table + " set end_date=" + v + " where ROWID=" + id,
                    "update " + table + " set creation_date=" + v + " where ROWID=" + id,
                    "update Recurrence set end_date=" + v + " where " + (ios <= 4 ? "event_id=" : "owner_id=") + id,
                    "update Alarm set trigger_date=" + v + " where " +
                        (ios <= 4 ? "entity_id=" : "calendaritem_owner_id=") + id};
                builder.Db().Exec(sql[where]);
                made.push_back({row, where, value});
            }
        }
        Loaded loaded;
        Load(builder, ios, loaded);
        size_t withStart = 0;
        for (const Made& m : made) {
            SCOPED_TRACE(std::to_string(int(m.where)) + " " + m.value);
            const CalendarEventRecord* e = Find(loaded, m.row);
            // Even an event with a ruined start stays in the list. It is only left without a body
            // and so out of the export.
            ASSERT_TRUE(e);
            const wxString& body = e->vevent;
            switch (m.where) {
                case Start:
                    // Three things go together: an empty cell, an invalid date for sorting or
                    // display, and an empty body, since a VEVENT can't do without DTSTART.
                    EXPECT_EQ(e->cells[CalColStarts], "");
                    EXPECT_FALSE(e->startShown.IsValid());
                    EXPECT_TRUE(body.empty()) << body;
                    break;
                case End:
                    EXPECT_EQ(e->cells[CalColEnds], "");
                    EXPECT_FALSE(e->endShown.IsValid());
                    EXPECT_EQ(body.Find("DTEND"), wxNOT_FOUND) << body;
                    break;
                // A creation date that can't be read isn't left out like the others, because
                // DTSTAMP is required; the stamp given to Load takes its place.
                case Created: EXPECT_NE(body.Find("\nDTSTAMP:20170714T024000Z\n"), wxNOT_FOUND) << body; break;
                case RepeatEnd:
                    EXPECT_EQ(e->cells[CalColEndRepeat], "Never");
                    EXPECT_EQ(body.Find("UNTIL"), wxNOT_FOUND) << body;
                    break;
                case AlarmDate:
                    EXPECT_EQ(e->cells[CalColAlert], "None");
                    EXPECT_EQ(body.Find("VALARM"), wxNOT_FOUND) << body;
                    break;
            }
            // Damage to another column must not touch the start. These events are counted, as they
            // are the ones that the file has to contain.
            if (m.where != Start) {
                EXPECT_EQ(e->cells[CalColStarts], FormatDeviceDate(kStart));
                EXPECT_NE(body.Find("DTSTART"), wxNOT_FOUND) << body;
                ++withStart;
            }
        }
        // Read back: every event there has its start and no date but the ones stored.
        const std::string report = ReadBack(loaded, R"(
from datetime import timezone
seen = set()
n = 0
for ev in cal.walk('VEVENT'):
    n += 1
    assert not ev.errors, ev.errors
    assert 'DTSTART' in ev and 'DTSTAMP' in ev, ev.to_ical()
    seen.add(ev.decoded('DTSTART').astimezone(timezone.utc).isoformat())
    if 'DTEND' in ev: seen.add(ev.decoded('DTEND').astimezone(timezone.utc).isoformat())
    for until in ev.get('RRULE', {}).get('UNTIL', []): seen.add(until.astimezone(timezone.utc).isoformat())
    for alarm in ev.walk('VALARM'): seen.add(alarm.decoded('TRIGGER').astimezone(timezone.utc).isoformat())
print(n, sorted(seen))
)");
        // The set holds the four good instants and nothing more: alarm, start, end and repeat end.
        // A damaged number held at some limit would add a fifth. With nine values, iOS 4 has 3 * 9
        // = 27 events here and iOS 9 has 4 * 9 = 36.
        EXPECT_EQ(report, std::to_string(withStart) +
                              " ['2016-05-10T09:50:00+00:00', '2016-05-10T10:00:00+00:00', "
                              "'2016-05-10T11:00:00+00:00', '2016-07-19T10:00:00+00:00']\n");
    }
}

// Four events with the same stored times are written and read back, and python marks a value as
// zoned if it has any zone at all. UTC would count as one, so a trailing Z on the times would be
// noticed.
TEST(CalendarEvents, AFloatingTimedEventKeepsItsWallClockTimeInNoZone) {
    ScopedTimeZone local("Asia/Tokyo");  // far from UTC: a time moved through a zone would show
    constexpr int64_t kStart = 486527400;  // 2016-06-02 02:30 as the wall clock stored (read as UTC)
    for (int ios : {4, 9}) {
        SCOPED_TRACE(ios);
        CalendarDbBuilder builder(ios);
        const int64_t calendar = builder.AddCalendar("Home");
        struct Case {
            const char* summary;
            const char* zone;
            int allDay;
            bool repeats;
        };
        // An empty zone name is treated just like "_float". The last case has the same 02:30
        // start, but as an all-day event it loses the time and covers June 2, with June 3 as its
        // end.
        const Case cases[] = {
            {"float", "_float", 0, false},
            {"empty", "", 0, false},
            {"repeats", "_float", 0, true},
            {"all day", "_float", 1, false},
        };
        for (const Case& c : cases) {
            CalEvent e;
            e.calendar = calendar;
            e.summary = c.summary;
            e.start = kStart;
            e.end = kStart + 5400;
            e.zone = c.zone;
            e.allDay = c.allDay;
            // Ends three days after the start at the same time of day. UNTIL must be floating like
            // the start, so it reads 2016-06-05T02:30:00 with no zone.
            if (c.repeats) e.recurrence = CalRecurrence{1, 1, kStart + 86400 * 3, 0, 0, ""};
            builder.Add(e);
        }
        Loaded loaded;
        Load(builder, ios, loaded);
        ASSERT_EQ(loaded.events.size(), std::size(cases));
        // The list shows the wall clock as stored.
        EXPECT_EQ(loaded.events[0].cells[CalColStarts], DeviceDateTime(kStart).Format(DateTimeFormat, wxDateTime::UTC));
        const std::string report = ReadBack(loaded, R"(
for ev in cal.walk('VEVENT'):
    line = [str(ev['SUMMARY'])]
    for key in ('DTSTART', 'DTEND'):
        v = ev.decoded(key)
        line.append(v.isoformat() + ('' if getattr(v, 'tzinfo', None) is None else ' zoned'))
    for until in ev.get('RRULE', {}).get('UNTIL', []): line.append('until ' + until.isoformat())
    print(' | '.join(line))
)");
        EXPECT_EQ(report,
                  "float | 2016-06-02T02:30:00 | 2016-06-02T04:00:00\n"
                  "empty | 2016-06-02T02:30:00 | 2016-06-02T04:00:00\n"
                  "repeats | 2016-06-02T02:30:00 | 2016-06-02T04:00:00 | until 2016-06-05T02:30:00\n"
                  "all day | 2016-06-02 | 2016-06-03\n");
        // The parsed values could hide a zone name that the parser didn't know, so the bodies are
        // searched for it directly.
        for (const CalendarEventRecord& e : loaded.events) EXPECT_EQ(e.vevent.Find("TZID"), wxNOT_FOUND) << e.vevent;
    }
}

TEST(CalendarEvents, ARecurringEventWhoseZoneCantBeWrittenIsInUtc) {
    // Rules from the year 9999 on are past what a VTIMEZONE can say: the times are instants in
    // UTC, and no TZID names a zone the file doesn't define.
    CalendarDbBuilder builder(9);
    CalEvent e;
    e.calendar = builder.AddCalendar("Home");
    e.summary = "Far";
    // London is an hour ahead of UTC in June, so its wall clock would say 11:00. The 10:00
    // expected in DTSTART can only be the instant in UTC.
    e.start = 252405540000;  // 9999-06-01 10:00 UTC
    e.end = e.start + 3600;
    e.zone = "Europe/London";
    e.uuid = "FAR";
    // Weekly, three times. The recurrence is what matters: recurring events otherwise keep the
    // wall clock of their zone, as Team sync does above, and that needs a zone definition in the
    // file.
    e.recurrence = CalRecurrence{2, 1, 0, 1, 3, ""};
    builder.Add(e);
    Loaded loaded;
    Load(builder, 9, loaded);
    ASSERT_EQ(loaded.events.size(), 1u);
    TempDir out;
    const wxString ics = WriteOneCalendar(loaded, out);
    ASSERT_FALSE(ics.empty());
    // The raw bytes are checked before python sees them. The CRLF on both sides ties each match to
    // a whole unfolded line, and the search for TZID covers a VTIMEZONE block as well as the
    // parameters of the dates.
    const std::string bytes = ReadBytes(ics);
    EXPECT_NE(bytes.find("\r\nDTSTART:99990601T100000Z\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\nDTEND:99990601T110000Z\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("TZID"), std::string::npos) << bytes;
    std::string report;
    EXPECT_EQ(RunPython(R"(
import sys, icalendar
from datetime import timezone
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
assert not cal.errors, cal.errors
ev = cal.walk('VEVENT')[0]
print(ev.decoded('DTSTART').utcoffset(), ev['RRULE'].to_ical().decode())
)",
                        {ics.utf8_string()}, &report),
              0)
        << report;
    // An offset of zero shows that the start is read as UTC rather than as floating, and the rule
    // keeps its count of 3 although the zone was given up.
    EXPECT_EQ(report, "0:00:00 FREQ=WEEKLY;COUNT=3;INTERVAL=1;WKST=MO\n");
}
