#pragma once
// The calendar view's reading and writing, free of windows: the events of Calendar.sqlitedb in
// either schema (Event up to iOS 4, CalendarItem from iOS 5 on) as list cells and iCalendar
// event bodies, the iCalendar files of the listed events, and the delete.
//
// iCalendar output is RFC 5545 as calendar programs import it: instants in UTC, floating events
// (a "_float" or empty zone) as dates when all-day and as floating local times otherwise, a UID and a DTSTAMP on every event, a TRIGGER on every
// alarm, CRLF line ends and lines folded at 75 bytes.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The list's columns, in order.
enum CalendarColumn {
    CalColCalendar,
    CalColSummary,
    CalColLocation,
    CalColDescription,
    CalColStarts,
    CalColEnds,
    CalColTimeZone,
    CalColAllDay,
    CalColRepeat,
    CalColEndRepeat,
    CalColAlert,
    CalColSecondAlert,
    CalColUrl,
    CalColumnCount
};
// Their titles (English; translated where shown) and widths.
extern const char* const CalendarColumnTitles[CalColumnCount];
extern const int CalendarColumnWidths[CalColumnCount];

// An iCalendar TEXT value: backslash, ";", "," and line feed escaped with a backslash.
wxString EscapeICalText(const wxString& text);
// The TRIGGER duration of an alarm offset (seconds from the event's start, negative before it):
// "-PT15M", "-P1D", "PT0S", "-P1W", "-PT1H30M", "PT10M" ...
wxString AlarmOffsetToTrigger(int64_t offset);
// The list text of the offsets the device offers ("At time of event" ... "2 days before",
// translated); empty for any other offset.
wxString AlarmOffsetToLabel(int64_t offset);

// One event as read: its list cells and its VEVENT body (content lines, each ending in a line
// feed, without BEGIN:VEVENT and END:VEVENT); no body when the read builds none or the event has
// no start a date can say (a VEVENT needs its DTSTART).
struct CalendarEventRecord {
    int64_t rowId = 0;       // ROWID in Event or CalendarItem
    int64_t calendarId = 0;  // its calendar's ROWID
    wxString cells[CalColumnCount];
    wxString vevent;
    // The local times the Starts and Ends cells show (a date-only event's stored wall clock),
    // invalid where a cell is empty: what the list sorts those columns by.
    wxDateTime startShown, endShown;
};

// What a read builds: the list's cells alone (for the page), or the VEVENT bodies too (for an
// export).
enum class CalendarRead { Cells, CellsAndBodies };

// Reads the events of the schema of iosMajor whose summary, location or description holds
// filter (LIKE, "%" on both sides), calendar by calendar, and hands each to sink. Up to iOS 4 an
// event whose three texts are all NULL is never listed. stampUnix is the DTSTAMP of events whose
// database keeps no creation date; what says whether the bodies are built. Throws
// wxSQLite3Exception; events handed on stay handed on.
void ReadCalendarEvents(wxSQLite3Database& db, int iosMajor, const wxString& filter, int64_t stampUnix,
                        const std::function<void(CalendarEventRecord&)>& sink,
                        CalendarRead what = CalendarRead::CellsAndBodies);

// Deletes the events with rowIds from the event table of the schema of iosMajor in one
// transaction; the database's own triggers remove what refers to them. Throws
// wxSQLite3Exception after rolling back.
void DeleteCalendarEvents(wxSQLite3Database& db, int iosMajor, const std::vector<int64_t>& rowIds);

// A listed event on its way into an iCalendar file.
struct ICalendarEvent {
    int64_t calendarId = 0;
    wxString calendarName;
    const wxString* vevent = nullptr;  // null or empty: no event, left out
};
// One file of the iCalendar export: its path and its whole text (UTF-8).
struct ICalendarFile {
    wxString path;
    wxString calendarName;
    std::string bytes;
};
// The iCalendar files of events, one per calendar (not per name), in the order each calendar
// first comes in events, whatever order the events come in. The first calendar's file is path;
// every other one lies beside it as "<name>-<calendar>.ics", with " (2)", " (3)" ... when two
// calendars come to the same name. No events give one empty calendar at path.
std::vector<ICalendarFile> BuildICalendarFiles(const wxString& path, const std::vector<ICalendarEvent>& events);
// One VCALENDAR: header, one VEVENT per body that is not null or empty, end; CRLF line ends,
// folded.
std::string ICalendarText(const wxString& calendarName, const std::vector<const wxString*>& vevents);
