// Calendar.sqlitedb from a backup, read as the calendar view reads it: whatever its tables hold
// (texts, huge or fractional dates, odd frequencies and alarm offsets), every event becomes list
// cells and an iCalendar text, and a delete runs under the connection's guards. The first byte
// picks the schema (iOS 4, 7 or 9).
#include "backup/DeviceDatabase.h"
#include "fuzz/support/FuzzSupport.h"
#include "views/CalendarEvents.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int versions[3] = {4, 7, 9};
    const int ios = versions[data[0] % 3];
    fuzzing::EmptyFolder("cal");
    const wxString path = fuzzing::WriteInput("cal/Calendar.sqlitedb", data + 1, size - 1);
    try {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 100);
        std::vector<CalendarEventRecord> events;
        ReadCalendarEvents(db, ios, wxEmptyString, 1500000000, [&](CalendarEventRecord& e) {
            if (events.size() < 64) events.push_back(e);
        });
        std::vector<ICalendarEvent> listed;
        std::vector<int64_t> rows;
        for (const CalendarEventRecord& e : events) {
            listed.push_back({e.calendarId, e.cells[CalColCalendar], &e.vevent});
            rows.push_back(e.rowId);
        }
        BuildICalendarFiles(fuzzing::WorkFolder() + "/cal/out.ics", listed);
        DeleteCalendarEvents(db, ios, rows);
    } catch (const wxSQLite3Exception&) {
    }
    fuzzing::TakeMessageCount();
    return 0;
}
