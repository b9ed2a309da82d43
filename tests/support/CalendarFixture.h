#pragma once
// Calendar.sqlitedb as devices write it: iOS 4 and earlier (Event with its Alarm, Recurrence,
// Attendee, ExceptionDate rows, integer dates) and iOS 5 and later (CalendarItem with Location,
// Participant and the rest, real dates; Alarm owned through owner_id up to iOS 8 and through
// calendaritem_owner_id from iOS 9), with the devices' delete triggers.

#include "tests/support/SqliteFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct BackupFixtureSpec;

struct CalAlarm {
    std::optional<int64_t> triggerInterval;  // seconds from the start; none: NULL
    int64_t triggerDate = 0;                 // seconds since 2001; 0: NULL
    std::string uuid;                        // iOS 5 on
};

struct CalRecurrence {
    int frequency = 0;  // 0 none, 1 daily, 2 weekly, 3 monthly, 4 yearly
    int interval = 1;
    int64_t endDate = 0;  // seconds since 2001; 0: NULL
    int weekStart = 0;
    int count = 0;          // occurrences; 0: until the end date or for ever
    std::string specifier;  // the days it falls on: "D=0MO,0WE", "O=5;D=+2SU", "M=1" …; empty: NULL
};

struct CalEvent {
    int64_t calendar = 1;  // a ROWID that AddCalendar gave
    std::optional<std::string> summary, location, description;
    double start = 0;              // seconds since 2001
    std::optional<double> end;     // none: NULL
    std::string zone = "_float";   // start_tz
    int allDay = 0;
    std::string url;               // iOS 5 on
    std::string uuid;              // iOS 5 on; empty: NULL
    std::optional<double> created; // iOS 5 on
    std::optional<CalRecurrence> recurrence;
    std::vector<CalAlarm> alarms;
};

class CalendarDbBuilder {
public:
    explicit CalendarDbBuilder(int iosMajor);
    // A new calendar of that title (two calendars may share one); returns its ROWID.
    int64_t AddCalendar(const std::string& title);
    // Adds the event with its location, recurrence and alarms; returns its ROWID.
    int64_t Add(const CalEvent& event);

    SqliteFixture& Db() { return m_db; }
    std::string Bytes() { return m_db.Bytes(); }

private:
    int m_ios;
    int64_t m_store = 0;
    SqliteFixture m_db;
};

// The sample calendars every sample backup carries: "Home" and "Work", with an appointment in
// New York with three alarms, a yearly all-day birthday, a meeting every third week in London
// with an alarm at a fixed time and one with no trigger, a call in Tokyo without an end and a
// text that needs escaping, and a trip in 2040.
struct SampleCalendar {
    int64_t home = 0, work = 0;
    int64_t dentist = 0, birthday = 0, sync = 0, call = 0, trip = 0;
};
SampleCalendar FillSampleCalendar(CalendarDbBuilder& db);

// Adds HomeDomain/Library/Calendar/Calendar.sqlitedb with the sample calendars in the schema of
// iosMajor.
void AddSampleCalendar(BackupFixtureSpec& spec, int iosMajor);

}  // namespace testing_support
