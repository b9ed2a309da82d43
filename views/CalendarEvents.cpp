#include "views/CalendarEvents.h"

#include "backup/CompactText.h"
#include "backup/DeviceDatabase.h"
#include "backup/Digest.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/TempFolder.h"
#include "views/DeviceDate.h"
#include "views/TimeZoneRules.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

const char* const CalendarColumnTitles[CalColumnCount] = {
    "Calendar", "Summary",    "Location", "Description", "Starts",       "Ends", "Time Zone",
    "All Day",  "Repeat",     "End Repeat", "Alert",     "Second Alert", "URL"};
const int CalendarColumnWidths[CalColumnCount] = {100, 150, 80, 200, 150, 150, 90, 60, 70, 70, 100, 100, 200};

namespace {

// Appends text as an iCalendar TEXT value: the runs between characters that need escaping are
// copied whole (the read escapes four texts of every event).
void AppendICalText(wxString& out, const wxString& text) {
    const wxStringCharType* const chars = text.wx_str();
    const size_t length = text.length();
    size_t from = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = static_cast<uint32_t>(chars[i]);
        if ((c >= 0x20 && c != '\\' && c != ';' && c != ',') || c == '\t') continue;
        out.append(chars + from, i - from);
        from = i + 1;
        if (c == '\\' || c == ';' || c == ',') {
            out += wxS('\\');
            out += chars[i];
        } else if (c == '\n') {
            out += wxS("\\n");
        } else if (c == '\r') {
            // A bare CR would end the line for some readers: CR LF and a lone CR are line breaks.
            if (i + 1 < length && chars[i + 1] == '\n') from = ++i + 1;
            out += wxS("\\n");
        }
        // Other control characters may not appear in a TEXT value at all.
    }
    out.append(chars + from, length - from);
}

}  // namespace

wxString EscapeICalText(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    AppendICalText(out, text);
    return out;
}

wxString AlarmOffsetToTrigger(int64_t offset) {
    if (offset == 0) return "PT0S";
    // The magnitude as unsigned, so that the most negative value has one too.
    const uint64_t a = offset < 0 ? uint64_t(0) - uint64_t(offset) : uint64_t(offset);
    wxString value = offset < 0 ? "-P" : "P";
    const uint64_t week = 7 * 86400;
    if (a % week == 0) return value + wxString::Format("%lluW", static_cast<unsigned long long>(a / week));
    const uint64_t days = a / 86400, rest = a % 86400;
    if (days) value += wxString::Format("%lluD", static_cast<unsigned long long>(days));
    if (!rest) return value;
    const unsigned h = unsigned(rest / 3600), m = unsigned(rest % 3600 / 60), s = unsigned(rest % 60);
    // dur-time: hours [minutes [seconds]], minutes [seconds] or seconds; no gap in between.
    value += "T";
    if (h) value += wxString::Format("%uH", h);
    if (m || (h && s)) value += wxString::Format("%uM", m);
    if (s) value += wxString::Format("%uS", s);
    return value;
}

wxString AlarmOffsetToLabel(int64_t offset) {
    switch (offset) {
        case 0: return _("At time of event");
        case -300: return _("5 minutes before");
        case -900: return _("15 minutes before");
        case -1800: return _("30 minutes before");
        case -3600: return _("1 hour before");
        case -7200: return _("2 hours before");
        case -86400: return _("1 day before");
        case -172800: return _("2 days before");
        default: return wxEmptyString;
    }
}

namespace {

// A stored date as an instant; invalid for one no date can say (DeviceUnixTime), which is then
// written nowhere rather than as a wrong date.
wxDateTime Instant(int64_t secondsSince2001) { return DeviceDateTime(secondsSince2001); }

// An instant in UTC in a format of the fixed fields %Y %m %d %H %M %S and plain text, as the
// toolkit writes it, into text; its length, or npos for any other field, or a year before 1900 or
// after 9999, which the toolkit must write.
size_t UtcChars(const wxDateTime& instant, const char* format, char (&text)[128]) {
    // The civil date of the day count (Gregorian, as the toolkit counts).
    const int64_t millis = instant.GetValue().GetValue();
    const int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
    if (seconds < -2208988800 || seconds >= 253402300800) return std::string::npos;
    const int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    const int64_t daySeconds = seconds - days * 86400;
    int64_t year = 0;
    int month = 0, day = 0;
    tz::CivilFromDays(days, &year, &month, &day);
    size_t at = 0;
    for (const char* f = format; *f && at + 8 < sizeof text; ++f) {
        if (*f != '%') {
            text[at++] = *f;
            continue;
        }
        int value = 0, width = 2;
        switch (*++f) {
            case 'Y': value = int(year), width = 4; break;
            case 'm': value = month; break;
            case 'd': value = day; break;
            case 'H': value = int(daySeconds / 3600); break;
            case 'M': value = int(daySeconds / 60 % 60); break;
            case 'S': value = int(daySeconds % 60); break;
            default: return std::string::npos;
        }
        for (int digit = width - 1; digit >= 0; --digit, value /= 10) text[at + size_t(digit)] = char('0' + value % 10);
        at += size_t(width);
    }
    if (at + 8 >= sizeof text) return std::string::npos;
    return at;
}

// Appends UtcChars's text, widened byte by byte, without a text of its own on the way.
void AppendUtc(wxString& out, const wxDateTime& instant, const char* format) {
    char text[128];
    const size_t length = UtcChars(instant, format, text);
    if (length == std::string::npos) {
        out += instant.Format(format, wxDateTime::UTC);
        return;
    }
    wxStringCharType wide[sizeof text];
    for (size_t i = 0; i < length; ++i) wide[i] = wxStringCharType(static_cast<unsigned char>(text[i]));
    out.append(wide, length);
}

wxString UtcText(const wxDateTime& instant, const char* format) {
    wxString out;
    AppendUtc(out, instant, format);
    return out;
}

// Appends the instant of a stored date formatted in UTC; nothing when it is no date.
void AppendUtc(wxString& out, int64_t secondsSince2001, const char* format) {
    const wxDateTime instant = Instant(secondsSince2001);
    if (instant.IsValid()) AppendUtc(out, instant, format);
}

// Appends a number in decimal, as "%lld" writes it.
void AppendNumber(wxString& out, int64_t value) {
    const std::string digits = std::to_string(static_cast<long long>(value));
    out += compact::AsciiText(digits.data(), digits.size());
}

// A list time: local time, or for a floating event the date and time as stored (a floating
// time is kept as if it were UTC, so converting it would move an all-day event to another day).
wxString ListTime(int64_t secondsSince2001, bool floating) {
    if (!floating) return FormatDateTime(Instant(secondsSince2001));
    const std::optional<int64_t> wall = DeviceUnixTime(secondsSince2001);
    return wall ? FormatWallClock(*wall) : wxString();
}

// The local time a list time shows: a floating time's wall clock read as local time.
wxDateTime ListInstant(int64_t secondsSince2001, bool floating) {
    const wxDateTime instant = Instant(secondsSince2001);
    if (!floating || !instant.IsValid()) return instant;
    // The local instant of that wall clock, found through the zone's offset there (mktime would
    // read the zone's file again for every event).
    const int64_t wall = *DeviceUnixTime(secondsSince2001);
    time_t guess = time_t(wall);
    struct tm local;
    for (int step = 0; step < 2; ++step) {
        if (!localtime_r(&guess, &local)) {
            const wxDateTime::Tm tm = instant.GetTm(wxDateTime::UTC);
            return wxDateTime(tm.mday, tm.mon, tm.year, tm.hour, tm.min, tm.sec);
        }
        guess = time_t(wall - local.tm_gmtoff);
    }
    return wxDateTime(wxLongLong(int64_t(guess)) * 1000);
}

// DTEND of a date-only event: the day after the last one the event covers (the end is
// exclusive), never before the day after the start.
wxString DateOnlyEnd(int64_t start, int64_t end) {
    const int64_t day = 86400;
    const auto floorDay = [](int64_t unixTime) { return unixTime / day - (unixTime % day < 0 ? 1 : 0); };
    const std::optional<int64_t> startUnix = DeviceUnixTime(start), endUnix = DeviceUnixTime(end);
    if (!startUnix || !endUnix) return wxString();
    const int64_t startDay = floorDay(*startUnix);
    int64_t endDay = floorDay(*endUnix);
    if (*endUnix != endDay * day) ++endDay;
    if (endDay <= startDay) endDay = startDay + 1;
    const wxDateTime endDate = UnixDateTime(endDay * day);
    return endDate.IsValid() ? UtcText(endDate, "%Y%m%d") : wxString();
}

// A UID for an event the database keeps none for, the same at every export of the same event.
void AppendMadeUpUid(wxString& out, const CalendarEventRecord& event, int64_t start) {
    const std::string key = std::to_string(static_cast<long long>(event.rowId)) + "\x1f" +
                            std::to_string(static_cast<long long>(start)) + "\x1f" +
                            compact::Utf8Of(event.cells[CalColCalendar]) + "\x1f" +
                            compact::Utf8Of(event.cells[CalColSummary]);
    unsigned char digest[20];
    Sha1Buffer(key.data(), key.size(), digest);
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += wxS('-');
        out += wxUniChar(kHex[digest[i] >> 4]);
        out += wxUniChar(kHex[digest[i] & 15]);
    }
}

const char* const kWeekDays[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

struct Schema {
    bool old;           // iOS 4 and earlier: Event
    const char* alarmOwner;
};

// An event's first Recurrence row and first two Alarm rows, as a look-up by owner gave them.
struct RecurrenceRow {
    int64_t frequency = 0, interval = 0, weekStart = 0, count = 0, end = 0;
    bool hasEndValue = false, hasCount = false, hasSpecifier = false;
    wxString specifier;
};
struct AlarmRow {
    bool hasInterval = false, hasDate = false;
    int64_t interval = 0, date = 0;
    wxString uid;
};
struct OwnedAlarms {
    AlarmRow rows[2];
    size_t count = 0;
};

// What the read looks up for every event, each table read in one pass: the locations by ROWID,
// the recurrences and alarms by owner in ROWID order; and the texts every event repeats, made
// once (a translation builds its text anew at every call).
struct EventStatements {
    std::unordered_map<int64_t, wxString> locations;
    std::unordered_map<int64_t, RecurrenceRow> recurrences;
    std::unordered_map<int64_t, OwnedAlarms> alarms;
    std::map<int64_t, wxString> triggers;     // TRIGGER lines by offset, made once each
    std::map<int64_t, wxString> alarmLabels;  // Alert cells by offset
    std::map<std::pair<int64_t, wxString>, wxString> specifierParts;  // rule parts by frequency and specifier
    wxString yes = _("Yes"), no = _("No"), floating = _("Floating"), never = _("Never"), none = _("None");
    wxString daily = _("Daily"), weekly = _("Weekly"), biweekly = _("Biweekly"), monthly = _("Monthly"),
             yearly = _("Yearly");
};

// A cell's text, as CellText reads it.
wxString Text(const DeviceStatement& rows, int column) {
    const std::string_view bytes = rows.Blob(column);
    return DeviceText(bytes.data(), bytes.size());
}

// A text cell that most rows repeat (the calendar's title, the time zone): decoded again only when
// its bytes change from the row before.
class RepeatedText {
public:
    const wxString& Read(const DeviceStatement& rows, int column) {
        const std::string_view bytes = rows.Blob(column);
        if (!m_known || bytes != m_bytes) {
            m_bytes.assign(bytes.data(), bytes.size());
            m_text = DeviceText(bytes.data(), bytes.size());
            m_utf8 = compact::Utf8Of(m_text);
            m_known = true;
        }
        return m_text;
    }
    const std::string& Utf8() const { return m_utf8; }

private:
    bool m_known = false;
    std::string m_bytes, m_utf8;
    wxString m_text;
};

Schema SchemaOf(int iosMajor) {
    if (iosMajor <= 4) return {true, "entity_id"};
    return {false, iosMajor >= 9 ? "calendaritem_owner_id" : "owner_id"};
}

std::unique_ptr<DeviceStatement> ListStatement(wxSQLite3Database& db, const Schema& schema, const wxString& filter) {
    wxString sql;
    if (schema.old) {
        sql = "select Event.ROWID,Event.summary,Event.location,Event.description,Event.start_date,Event.end_date,"
              "Event.start_tz,Event.all_day,Calendar.title,Event.calendar_id from Event,Calendar "
              "where Event.calendar_id=Calendar.ROWID "
              "and (Event.summary like ?1 or Event.location like ?1 or Event.description like ?1) "
              "order by Calendar.ROWID,Event.ROWID";
    } else {
        sql = "select CalendarItem.ROWID,CalendarItem.summary,CalendarItem.location_id,CalendarItem.description,"
              "CalendarItem.start_date,CalendarItem.end_date,CalendarItem.start_tz,CalendarItem.all_day,"
              "CalendarItem.url,Calendar.title,CalendarItem.UUID,CalendarItem.creation_date,CalendarItem.calendar_id "
              "from CalendarItem,Calendar where CalendarItem.calendar_id=Calendar.ROWID ";
        // The location is a row of its own here: the search looks at its title.
        if (!filter.empty())
            sql += "and (CalendarItem.summary like ?1 or CalendarItem.description like ?1 or "
                   "(select title from Location where Location.ROWID=CalendarItem.location_id) like ?1) ";
        sql += "order by Calendar.ROWID,CalendarItem.ROWID";
    }
    auto statement = std::make_unique<DeviceStatement>(DeviceDatabaseHandle(db), compact::Utf8Of(sql));
    if (schema.old || !filter.empty()) statement->BindText(1, compact::Utf8Of("%" + filter + "%"));
    return statement;
}

// A list of whole numbers in [low, high], none of them 0, as a rule part's value; empty when an
// item is not such a number (the part is then left out).
wxString NumberList(const wxString& text, long low, long high) {
    wxString out;
    for (const wxString& item : wxSplit(text, ',', '\0')) {
        long value = 0;
        if (!item.ToCLong(&value) || value == 0 || value < low || value > high) return wxString();
        if (!out.empty()) out += ",";
        out += wxString::Format("%ld", value);
    }
    return out;
}

// BYDAY of the device's day list ("0MO,0WE", "+2SU", "-1FR"): an ordinal of 0 is every such day;
// an ordinal only in a monthly or yearly rule, as RFC 5545 allows.
wxString DayList(const wxString& text, bool ordinals) {
    wxString out;
    for (const wxString& item : wxSplit(text, ',', '\0')) {
        if (item.length() < 2) return wxString();
        const wxString code = item.Right(2).Upper();
        if (std::find_if(std::begin(kWeekDays), std::end(kWeekDays), [&](const char* c) { return code == c; }) ==
            std::end(kWeekDays))
            return wxString();
        const wxString number = item.Left(item.length() - 2);
        long ordinal = 0;
        if (!number.empty() && (!number.ToCLong(&ordinal) || ordinal < -53 || ordinal > 53)) return wxString();
        if (!out.empty()) out += ",";
        if (ordinal != 0 && ordinals) out += wxString::Format("%ld", ordinal);
        out += code;
    }
    return out;
}

// The rule parts of the Recurrence table's specifier, which says on which days a rule falls:
// "D=" days of the week, "M=" days of the month, "O=" months, "S=" positions in the set, each a
// comma list, parts apart by ";" ("O=5;D=+2SU" is the 2nd Sunday of May). A part that can't be
// read is left out.
wxString SpecifierParts(const wxString& specifier, int64_t frequency) {
    wxString days, monthDays, months, positions;
    for (const wxString& part : wxSplit(specifier, ';', '\0')) {
        const wxString key = part.BeforeFirst('='), value = part.AfterFirst('=');
        if (value.empty()) continue;
        if (key == "D") days = DayList(value, frequency == 3 || frequency == 4);
        else if (key == "M") monthDays = NumberList(value, -31, 31);
        else if (key == "O") months = NumberList(value, 1, 12);
        else if (key == "S") positions = NumberList(value, -366, 366);
    }
    wxString parts;
    if (!months.empty()) parts += ";BYMONTH=" + months;
    if (!monthDays.empty()) parts += ";BYMONTHDAY=" + monthDays;
    if (!days.empty()) parts += ";BYDAY=" + days;
    // A position picks among the days the other parts give; alone it means nothing.
    if (!positions.empty() && (!days.empty() || !monthDays.empty())) parts += ";BYSETPOS=" + positions;
    return parts;
}

// The Repeat and End Repeat cells of an event, and into rrule (unless null) its RRULE line;
// UNTIL takes the form of DTSTART: a date, a floating wall clock or an instant in UTC.
void AddRecurrence(EventStatements& statements, CalendarEventRecord& event, bool floating, bool dateOnly,
                   wxString* rrule) {
    const auto found = statements.recurrences.find(event.rowId);
    if (found == statements.recurrences.end()) return;
    const RecurrenceRow& row = found->second;
    const int64_t frequency = row.frequency;
    const int64_t interval = row.interval;
    const int64_t weekStart = row.weekStart;
    // An end no date can say is no end.
    const bool hasEnd = row.hasEndValue && row.end > 0 && Instant(row.end).IsValid();
    const int64_t end = hasEnd ? row.end : 0;
    static const wxStringCharType* const kFrequencies[5] = {wxS(""), wxS("DAILY"), wxS("WEEKLY"), wxS("MONTHLY"),
                                                            wxS("YEARLY")};
    switch (frequency) {
        case 0: event.cells[CalColRepeat] = statements.none; break;
        case 1: event.cells[CalColRepeat] = statements.daily; break;
        case 2:
            if (interval == 1) event.cells[CalColRepeat] = statements.weekly;
            if (interval == 2) event.cells[CalColRepeat] = statements.biweekly;
            break;
        case 3: event.cells[CalColRepeat] = statements.monthly; break;
        case 4: event.cells[CalColRepeat] = statements.yearly; break;
        default: break;
    }
    event.cells[CalColEndRepeat] = hasEnd ? ListTime(end, floating) : statements.never;
    // A frequency the device doesn't write has no rule we could state.
    if (frequency < 1 || frequency > 4 || !rrule) return;
    wxString& rule = *rrule;
    rule = wxS("RRULE:FREQ=");
    rule += kFrequencies[frequency];
    if (interval > 0) {
        rule += wxS(";INTERVAL=");
        AppendNumber(rule, interval);
    }
    // A rule ends after a number of times or at a date, never both (RFC 5545); the device's
    // count is the rule as the user set it.
    const int64_t count = row.hasCount ? row.count : 0;
    if (count > 0) {
        rule += wxS(";COUNT=");
        AppendNumber(rule, count);
    } else if (hasEnd)
        AppendUtc(rule, end, dateOnly ? ";UNTIL=%Y%m%d" : floating ? ";UNTIL=%Y%m%dT%H%M%S" : ";UNTIL=%Y%m%dT%H%M%SZ");
    if (row.hasSpecifier) {
        // Recurring events of a calendar share a few rules: each read once.
        auto parts = statements.specifierParts.find({frequency, row.specifier});
        if (parts == statements.specifierParts.end())
            parts = statements.specifierParts.emplace(std::make_pair(frequency, row.specifier),
                                                      SpecifierParts(row.specifier, frequency)).first;
        rule += parts->second;
    }
    if (weekStart >= 1 && weekStart <= 7) {
        rule += wxS(";WKST=");
        rule += compact::AsciiText(kWeekDays[weekStart - 1], 2);
    }
    rule += wxS('\n');
}

// The Alert and Second Alert cells of an event, and into alarms (unless null) its VALARMs.
void AddAlarms(EventStatements& statements, const Schema& schema, CalendarEventRecord& event, wxString* alarms) {
    const auto found = statements.alarms.find(event.rowId);
    if (found == statements.alarms.end()) return;
    for (size_t n = 0; n < found->second.count; ++n) {
        const AlarmRow& row = found->second.rows[n];
        wxString& cell = event.cells[n == 0 ? CalColAlert : CalColSecondAlert];
        const wxString* trigger = nullptr;
        wxString dated;
        if (row.hasInterval) {
            const int64_t offset = row.interval;
            auto label = statements.alarmLabels.find(offset);
            if (label == statements.alarmLabels.end())
                label = statements.alarmLabels.emplace(offset, AlarmOffsetToLabel(offset)).first;
            cell = label->second;
            if (!alarms) continue;
            auto made = statements.triggers.find(offset);
            if (made == statements.triggers.end())
                made = statements.triggers.emplace(offset, wxS("TRIGGER:") + AlarmOffsetToTrigger(offset) + wxS("\n")).first;
            trigger = &made->second;
        } else if (row.hasDate && row.date > 0 && Instant(row.date).IsValid()) {
            cell = FormatDateTime(Instant(row.date));
            if (!alarms) continue;
            AppendUtc(dated, row.date, "TRIGGER;VALUE=DATE-TIME:%Y%m%dT%H%M%SZ\n");
            trigger = &dated;
        } else {
            // An alarm must have a trigger: one without is shown but not written.
            cell = statements.none;
            continue;
        }
        wxString& out = *alarms;
        out += wxS("BEGIN:VALARM\n");
        if (!schema.old && !row.uid.empty()) {
            out += wxS("UID:");
            AppendICalText(out, row.uid);
            out += wxS('\n');
        }
        out += *trigger;
        out += wxS("X-APPLE-DEFAULT-ALARM:TRUE\nX-APPLE-LOCAL-DEFAULT-ALARM:TRUE\nACTION:NONE\nEND:VALARM\n");
    }
}

}  // namespace

void ReadCalendarEvents(wxSQLite3Database& db, int iosMajor, const wxString& filter, int64_t stampUnix,
                        const std::function<void(CalendarEventRecord&)>& sink, CalendarRead what) {
    const bool bodies = what == CalendarRead::CellsAndBodies;
    const Schema schema = SchemaOf(iosMajor);
    // The toolkit's statements check the statement and take the connection's lock at every
    // column: the library's own, for the tens of thousands of rows.
    sqlite3* const handle = DeviceDatabaseHandle(db);
    const std::unique_ptr<DeviceStatement> list = ListStatement(db, schema, filter);
    DeviceStatement& rows = *list;
    const int titleColumn = schema.old ? 8 : 9;
    const int calendarColumn = schema.old ? 9 : 12;
    EventStatements statements;
    if (!schema.old) {
        // A location_id that names no row, or is NULL, is no location.
        for (DeviceStatement locations(handle, "select ROWID,title from Location"); locations.Next();)
            statements.locations.emplace(locations.Int(0), Text(locations, 1));
    }
    // Only owners a look-up by number matches: integers, as the columns' affinity stores them.
    const std::string recurrenceOwner = schema.old ? "event_id" : "owner_id";
    for (DeviceStatement recurrences(handle, "select " + recurrenceOwner +
                                                 ",frequency,end_date,interval,week_start,count,specifier from Recurrence "
                                                 "where typeof(" + recurrenceOwner + ")='integer' order by " +
                                                 recurrenceOwner + ",ROWID");
         recurrences.Next();) {
        const auto added = statements.recurrences.emplace(recurrences.Int(0), RecurrenceRow());
        if (!added.second) continue;  // the first row of an event counts
        RecurrenceRow& row = added.first->second;
        row.frequency = recurrences.Int(1);
        const std::optional<int64_t> end = recurrences.Whole(2);
        row.hasEndValue = end.has_value();
        row.end = end.value_or(0);
        row.interval = recurrences.Int(3);
        row.weekStart = recurrences.Int(4);
        row.hasCount = !recurrences.IsNull(5);
        row.count = row.hasCount ? recurrences.Int(5) : 0;
        // The days a rule falls on are in its RRULE alone.
        row.hasSpecifier = bodies && !recurrences.IsNull(6);
        if (row.hasSpecifier) row.specifier = Text(recurrences, 6);
    }
    for (DeviceStatement alarms(handle, std::string("select ") + schema.alarmOwner + ",trigger_interval,trigger_date" +
                                            (schema.old ? "" : ",UUID") + " from Alarm where typeof(" +
                                            schema.alarmOwner + ")='integer' order by " + schema.alarmOwner + ",ROWID");
         alarms.Next();) {
        OwnedAlarms& owned = statements.alarms[alarms.Int(0)];
        if (owned.count >= 2) continue;  // the first two rows of an event count
        AlarmRow& row = owned.rows[owned.count++];
        const std::optional<int64_t> interval = alarms.Whole(1), date = alarms.Whole(2);
        row.hasInterval = interval.has_value();
        row.interval = interval.value_or(0);
        row.hasDate = date.has_value();
        row.date = date.value_or(0);
        if (!schema.old && bodies) row.uid = Text(alarms, 3);
    }
    // Every event without a creation date has the same stamp.
    const wxString stampLine = bodies ? UtcText(wxDateTime(wxLongLong(stampUnix) * 1000), "DTSTAMP:%Y%m%dT%H%M%SZ\n")
                                      : wxString();
    std::map<std::string, bool> writableZones;
    RepeatedText calendarTitle, zoneText;
    wxString body;
    while (rows.Next()) {
        CalendarEventRecord event;
        event.rowId = rows.Int(0);
        event.calendarId = rows.Int(calendarColumn);
        // A start no date can say (a damaged file's number, NULL) is shown as none, and the event
        // has no body: a VEVENT must have its DTSTART.
        const std::optional<int64_t> startValue = rows.Whole(4);
        const bool hasStart = startValue && Instant(*startValue).IsValid();
        const int64_t start = hasStart ? *startValue : 0;
        const wxString& zone = zoneText.Read(rows, 6);
        const bool floating = zone.empty() || zone == wxS("_float");
        const bool allDay = !rows.IsNull(7) && rows.Int(7) != 0;
        // A floating all-day event is a date; a floating timed one a wall-clock time in no zone.
        const bool dateOnly = floating && allDay;

        event.cells[CalColCalendar] = calendarTitle.Read(rows, titleColumn);
        if (schema.old) {
            event.cells[CalColLocation] = Text(rows, 2);
        } else if (!rows.IsNull(2)) {
            const auto found = statements.locations.find(rows.Int(2));
            if (found != statements.locations.end()) event.cells[CalColLocation] = found->second;
        }
        event.cells[CalColSummary] = Text(rows, 1);
        event.cells[CalColDescription] = Text(rows, 3);
        if (hasStart) {
            event.cells[CalColStarts] = ListTime(start, floating);
            event.startShown = ListInstant(start, floating);
        }
        // The device's word for a time that follows the traveller's zone, said in the user's.
        event.cells[CalColTimeZone] = zone == wxS("_float") ? statements.floating : zone;
        if (!schema.old) event.cells[CalColUrl] = Text(rows, 8);
        event.cells[CalColAllDay] = allDay ? statements.yes : statements.no;
        const std::optional<int64_t> endValue = rows.Whole(5);
        const bool hasEnd = endValue && Instant(*endValue).IsValid();
        if (hasEnd) {
            event.cells[CalColEnds] = ListTime(*endValue, floating);
            event.endShown = ListInstant(*endValue, floating);
        }
        const bool withBody = bodies && hasStart;
        wxString rrule;
        AddRecurrence(statements, event, floating, dateOnly, withBody ? &rrule : nullptr);
        if (!withBody) {
            AddAlarms(statements, schema, event, nullptr);
            sink(event);
            continue;
        }

        // Written into one text that keeps its room from event to event, then copied at its
        // size.
        body.clear();
        body += wxS("UID:");
        if (schema.old || rows.Blob(10).empty())
            AppendMadeUpUid(body, event, start);
        else
            AppendICalText(body, Text(rows, 10));
        body += wxS('\n');
        // A recurring event repeats at its own zone's wall-clock time, across daylight-saving
        // changes, as the device expands it: its times are that zone's local time with the
        // zone's rules beside it. Other timed events are instants in UTC. Each time is at the
        // offset in force at that instant, from the zone's whole history (read once a zone).
        const std::string& zoneName = zoneText.Utf8();
        const int64_t startUnix = *DeviceUnixTime(start);
        const auto history = !floating && !rrule.empty() ? tz::LoadZone(zoneName) : nullptr;
        bool local = false;
        if (history) {
            // Whether the zone's rules can be written depends on the zone alone for starts far
            // from the years iCalendar can't say: worked out once a zone there.
            const bool ordinary = startUnix >= -2208988800 && startUnix < 7258118400;  // 1900 to 2200
            const auto known = ordinary ? writableZones.find(zoneName) : writableZones.end();
            if (known != writableZones.end()) {
                local = known->second;
            } else {
                local = !tz::VTimezone(zoneName, *history, startUnix).empty();
                if (ordinary) writableZones.emplace(zoneName, local);
            }
        }
        // A timed line: the property, then the time in UTC, as the zone's wall clock or as a
        // floating wall clock; none for a time no date can say.
        const auto timed = [&](const wxStringCharType* property, int64_t secondsSince2001) {
            if (!local) {
                const wxDateTime instant = Instant(secondsSince2001);
                if (!instant.IsValid()) return;
                body += property;
                AppendUtc(body, instant, floating ? ":%Y%m%dT%H%M%S\n" : ":%Y%m%dT%H%M%SZ\n");
                return;
            }
            const std::optional<int64_t> unixTime = DeviceUnixTime(secondsSince2001);
            const wxDateTime wall =
                unixTime ? UnixDateTime(*unixTime + tz::OffsetAt(*history, *unixTime)) : wxInvalidDateTime;
            if (!wall.IsValid()) return;
            body += property;
            body += wxS(";TZID=");
            body += zone;
            body += wxS(':');
            AppendUtc(body, wall, "%Y%m%dT%H%M%S\n");
        };
        if (hasEnd) {
            if (!dateOnly) {
                timed(wxS("DTEND"), *endValue);
            } else if (const wxString dateEnd = DateOnlyEnd(start, *endValue); !dateEnd.empty()) {
                body += wxS("DTEND;VALUE=DATE:");
                body += dateEnd;
                body += wxS('\n');
            }
        }
        body += rrule;
        body += wxS("SUMMARY:");
        AppendICalText(body, event.cells[CalColSummary]);
        body += wxS('\n');
        const size_t beforeStart = body.length();
        if (dateOnly)
            AppendUtc(body, start, "DTSTART;VALUE=DATE:%Y%m%d\n");
        else
            timed(wxS("DTSTART"), start);
        if (body.length() == beforeStart) {  // a start whose zone's wall clock no date can say
            AddAlarms(statements, schema, event, nullptr);
            sink(event);
            continue;
        }
        const std::optional<int64_t> created = schema.old ? std::nullopt : rows.Whole(11);
        if (created && Instant(*created).IsValid())
            AppendUtc(body, *created, "DTSTAMP:%Y%m%dT%H%M%SZ\n");
        else
            body += stampLine;
        body += wxS("LOCATION:");
        AppendICalText(body, event.cells[CalColLocation]);
        body += wxS("\nDESCRIPTION:");
        AppendICalText(body, event.cells[CalColDescription]);
        body += wxS('\n');
        AddAlarms(statements, schema, event, &body);
        event.vevent = body;
        sink(event);
    }
}

void DeleteCalendarEvents(wxSQLite3Database& db, int iosMajor, const std::vector<int64_t>& rowIds) {
    wxSQLite3Transaction transaction(&db);
    wxSQLite3Statement statement = db.PrepareStatement(SchemaOf(iosMajor).old ? "delete from Event where ROWID=?"
                                                                              : "delete from CalendarItem where ROWID=?");
    for (int64_t rowId : rowIds) {
        statement.Bind(1, wxLongLong(rowId));
        statement.ExecuteUpdate();
        statement.Reset();
    }
    transaction.Commit();
}

namespace {

// Appends one content line, CRLF-terminated, folded so that no line is longer than 75 bytes
// (a continuation line starts with a space), never inside a UTF-8 sequence.
void AppendFolded(std::string& out, const std::string& line) {
    size_t at = 0, limit = 75;
    while (line.size() - at > limit) {
        size_t cut = at + limit;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        limit = 74;
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
}

// Appends text's lines (each ending in a line feed) folded.
void AppendLines(std::string& out, const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string bytes(utf8.data(), utf8.length());
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        AppendFolded(out, bytes.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace

std::string ICalendarText(const wxString& calendarName, const std::vector<const wxString*>& vevents) {
    std::string out;
    AppendLines(out, "BEGIN:VCALENDAR\nPRODID:-//Ostrel Software Ltd//Tolvane//EN\nVERSION:2.0\n"
                     "X-WR-CALNAME:" + EscapeICalText(calendarName) + "\nCALSCALE:GREGORIAN\nMETHOD:PUBLISH\n");
    // Every zone an event's times name, once, before the events, as it was from the earliest of
    // their starts on (a day before its wall-clock time, whatever the offset then).
    std::map<std::string, int64_t> zones;
    for (const wxString* vevent : vevents) {
        if (!vevent) continue;
        for (size_t at = vevent->find("DTSTART;TZID="); at != wxString::npos; at = vevent->find("DTSTART;TZID=", at + 1)) {
            const size_t colon = vevent->find(':', at);
            if (colon == wxString::npos) break;
            const std::string name(vevent->substr(at + 13, colon - at - 13).utf8_str());
            int64_t wall = 0;
            if (!tz::ParseLocalTime(std::string(vevent->substr(colon + 1, 15).utf8_str()), &wall)) continue;
            const auto known = zones.find(name);
            if (known == zones.end() || wall - 2 * 86400 < known->second) zones[name] = wall - 2 * 86400;
        }
    }
    for (const auto& [name, from] : zones) {
        if (const auto history = tz::LoadZone(name))
            AppendLines(out, wxString::FromUTF8(tz::VTimezone(name, *history, from)));
    }
    for (const wxString* vevent : vevents) {
        if (!vevent || vevent->empty()) continue;
        out += "BEGIN:VEVENT\r\n";
        AppendLines(out, *vevent);
        out += "END:VEVENT\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

std::vector<ICalendarFile> BuildICalendarFiles(const wxString& path, const std::vector<ICalendarEvent>& events) {
    struct Group {
        int64_t calendarId;
        wxString name;
        std::vector<const wxString*> vevents;
    };
    std::vector<Group> groups;
    for (const ICalendarEvent& event : events) {
        Group* group = nullptr;
        for (Group& g : groups)
            if (g.calendarId == event.calendarId) group = &g;
        if (!group) {
            groups.push_back({event.calendarId, event.calendarName, {}});
            group = &groups.back();
        }
        group->vevents.push_back(event.vevent);
    }
    if (groups.empty()) groups.push_back({0, wxString(), {}});

    const wxFileName chosen(path);
    std::set<wxString> taken{chosen.GetFullName()};
    std::vector<ICalendarFile> files;
    for (size_t i = 0; i < groups.size(); ++i) {
        wxString target = chosen.GetFullPath();
        if (i > 0) {
            wxString name = MakeValidFileName(groups[i].name.empty() ? wxString("Calendar") : groups[i].name);
            target =
                wxFileName(chosen.GetPath(), platform::UniqueFileName(chosen.GetName() + "-" + name + ".ics", taken))
                    .GetFullPath();
        }
        files.push_back({target, groups[i].name, ICalendarText(groups[i].name, groups[i].vevents)});
    }
    return files;
}
