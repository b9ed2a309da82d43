// The calendar, notes, Safari history and recent e-mail pages on generated databases of real shape
// (70,000 rows each by default, or BENCH_PAGE_ROWS), each page's Open beside its floor in the same
// run:
//   calendar: 70,000 events in two calendars, a location on one in three, a weekly recurrence on
//             one in ten, one or two alarms on every other (iOS 12's Calendar.sqlitedb);
//   notes:    70,000 notes with bodies of a few hundred bytes (notes.sqlite);
//   history:  70,000 addresses of one to three visits each (History.db);
//   recents:  70,000 e-mail addresses with a name each (iOS 12's Mail Recents).
// A page's Open is the copy out of the backup and its list as first shown; its floor is sqlite3
// reading the rows its exports read (every column they take, the joined tables too). The CSV
// export of each page runs beside them, and after every Open of the page too: x_csv is the
// Opens' time over those exports', both from the same iterations.
// Needs a display: xvfb-run -a build-release/bench_pages
#include "backup/BackupRecords.h"
#include "bench/BenchApp.h"
#include "bench/BenchSupport.h"
#include "bench/PageBench.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/CalendarFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/RecentsFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/TestFiles.h"
#include "views/CalendarView.h"
#include "views/NotesView.h"
#include "views/RecentEmailView.h"
#include "views/SafariHistoryView.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each key is the domain and the relative path of a file that Data() puts into the backup, joined
// by a slash. A path changed here must be changed there too, or the page's Open has nothing to
// find.
const char* const kCalendarKey = "HomeDomain/Library/Calendar/Calendar.sqlitedb";
const char* const kNotesKey = "HomeDomain/Library/Notes/notes.sqlite";
const char* const kHistoryKey = "AppDomain-com.apple.mobilesafari/Library/Safari/History.db";
const char* const kRecentsKey = "HomeDomain/Library/Mail/Recents";

int Rows() { return bench::CountFromEnvironment("BENCH_PAGE_ROWS", 70000); }

void Exec(sqlite3* db, const std::string& sql) { bench::ExecOrAbort(db, sql); }

// The prefix gives the statement after it a table n with i = 1 to rows: for 3, the row 1 is
// followed by 2 and 3, and 3 < 3 ends it. The first row comes unconditionally, so even 0 yields
// one. A WITH clause serves a single statement, so each INSERT needs its own copy; the trailing
// space lets the statement be appended directly.
std::string Numbers(int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(rows) + ") ";
}

// The ROWID of an event is i, and the other tables refer to it by the same i, so rows can be
// linked without reading ids back. Remainders of i decide what an event has: event 60 is in Home
// with a description, the location "Room 20, Leeds", a recurrence and two alarms, while event 61
// is in Work with none of these.
std::string GenerateCalendar(int events) {
    testing_support::CalendarDbBuilder book(12);
    const int64_t home = book.AddCalendar("Home");
    const int64_t work = book.AddCalendar("Work");
    sqlite3* db = book.Db().Handle();
    const std::string n = Numbers(events);
    Exec(db, "BEGIN");
    // A CASE without ELSE leaves NULL, so three descriptions in four and eight addresses in nine
    // are missing, not empty. The commas in the descriptions make the CSV export quote them.
    // has_recurrences uses the i%10 test of the Recurrence insert below, and the two must stay the
    // same.
    Exec(db, n + "INSERT INTO CalendarItem (ROWID, summary, description, start_date, start_tz, end_date, all_day, "
                 "calendar_id, status, url, hidden, has_recurrences, has_attendees, UUID, entity_type, creation_date, "
                 "last_modified) SELECT i, 'Meeting ' || i || ' about the quarterly figures', CASE WHEN i%4=0 THEN "
                 "'Bring the report, and the notes of ' || (i%97) || ' May' END, 400000000 + i*3600, CASE WHEN i%7=0 "
                 "THEN '_float' ELSE 'Europe/London' END, 400000000 + i*3600 + 1800, CASE WHEN i%7=0 THEN 1 ELSE 0 END, "
                 "CASE WHEN i%2=0 THEN " + std::to_string(home) + " ELSE " + std::to_string(work) +
                 " END, 0, CASE WHEN i%9=0 THEN 'https://example.com/m/' || i END, 0, CASE WHEN i%10=0 THEN 1 ELSE 0 "
                 "END, 0, printf('%08X-0000-4000-8000-%012d', i, i), 2, 390000000 + i, 390000000 + i FROM n");
    Exec(db, n + "INSERT INTO Location (ROWID, title, item_owner_id) SELECT i, 'Room ' || (i%40) || ', Leeds', i "
                 "FROM n WHERE i%3=0");
    // Location rows were given the ROWID of their event, so the event's own ROWID is its
    // location_id. The condition repeats the i%3 of the insert above; a wider one would point
    // events at locations that do not exist.
    Exec(db, "UPDATE CalendarItem SET location_id = ROWID WHERE ROWID%3=0");
    Exec(db, n + "INSERT INTO Recurrence (frequency, interval, week_start, count, specifier, owner_id) SELECT 2, 1, 1, 0, "
                 "'D=0MO', i FROM n WHERE i%10=0");
    Exec(db, n + "INSERT INTO Alarm (trigger_interval, calendaritem_owner_id, UUID) SELECT -900, i, 'A' || i FROM n "
                 "WHERE i%2=0");
    // Multiples of six are even, so these events already have the alarm 900 seconds before and now
    // gain one a day before: event 6 has A6 and B6, event 4 only A4. The letters keep the UUIDs
    // distinct.
    Exec(db, n + "INSERT INTO Alarm (trigger_interval, calendaritem_owner_id, UUID) SELECT -86400, i, 'B' || i FROM n "
                 "WHERE i%6=0");
    Exec(db, "COMMIT");
    return book.Bytes();
}

// Note and body share the number i as their keys and point at each other through ZBODY and ZOWNER,
// one body to each note. Creation dates rise with i, so a list with the newest first runs against
// the order of insertion. Z_PRIMARYKEY is where Core Data keeps the highest key used for each
// entity, hence its update to the number of notes at the end.
std::string GenerateNotes(int notes) {
    const std::string n = Numbers(notes);
    return testing_support::SqliteDatabaseBytes(
        testing_support::NotesSqliteSchema() + "BEGIN;" + n +
        "INSERT INTO ZNOTE (Z_PK, Z_ENT, Z_OPT, ZINTEGERID, ZBODY, ZSTORE, ZCREATIONDATE, ZMODIFICATIONDATE, ZTITLE, "
        "ZSUMMARY) SELECT i, 3, 1, i, i, 1, 300000000 + i*1000, 300000000 + i*1000, 'Shopping list ' || i, 'Milk' "
        "FROM n;" + n +
        "INSERT INTO ZNOTEBODY (Z_PK, Z_ENT, Z_OPT, ZOWNER, ZCONTENT) SELECT i, 4, 1, i, '<div>Milk, eggs, ' || i || "
        "' apples</div><div>Call the plumber about the boiler before Friday; the number is in the other note.</div>"
        "<div>Book the car in for its service, and ask about the tyres.</div>' FROM n;"
        "UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(notes) + " WHERE Z_NAME IN ('Note', 'NoteBody');COMMIT;");
}

std::string GenerateHistory(int items) {
    const std::string n = Numbers(items);
    return testing_support::SqliteDatabaseBytes(
        testing_support::SafariHistoryDbSql({}) + "BEGIN;" + n +
        "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, should_recompute_derived_visit_counts, "
        "visit_count_score) SELECT i, 'https://www.example.com/articles/' || i || '/a-headline-of-some-length', "
        "1 + i%3, X'00', 0, 100 FROM n;" + n +
        "INSERT INTO history_visits (history_item, visit_time, title) SELECT i, 500000000 + i*60.5, 'A headline of "
        "some length, number ' || i FROM n;" + n +
        "INSERT INTO history_visits (history_item, visit_time, title) SELECT i, 400000000 + i*60.5, 'Older title' "
        "FROM n WHERE i%3<>0;COMMIT;");
}

// The backup is what the pages open; the paths are loose files with the same bytes, which sqlite3
// can open directly for the floors.
struct Generated {
    wxString root;
    std::unique_ptr<CBackupDeviceInfo> backup;
    wxString calendar, notes, history, recents;  // plain copies for the floors
};

// Binary mode and the explicit size matter, since database bytes contain zeros. A failed open or a
// short write ends the run, so no benchmark measures a truncated file. The path is returned so
// that a caller can store it in the same statement.
wxString WriteCopy(const wxString& path, const std::string& bytes) {
    FILE* out = std::fopen(path.fn_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
    std::fclose(out);
    return path;
}

// The fixture's Recents schema, filled in place at path.
std::string GenerateRecents(const wxString& path, int recents) {
    WriteCopy(path, testing_support::RecentsBytes(12, {}));
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here and not a new, empty database.
    if (sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    const std::string n = Numbers(recents);
    Exec(db, "BEGIN");
    Exec(db, n + "INSERT INTO recents (ROWID, address, kind, last_date, dates) SELECT i, 'someone.' || i || "
                 "'@mail.example.com', 'email', 1500000000000 + i*60000, '' FROM n");
    Exec(db, n + "INSERT INTO contacts (recent_id, display_name) SELECT i, 'Someone Surname ' || i FROM n");
    Exec(db, "COMMIT");
    // The connection is closed before the file is read back, so the bytes returned are those of
    // the finished database. The file itself stays in place as the floor's copy.
    sqlite3_close(db);
    return testing_support::ReadBytes(path);
}

// Everything is generated once, on the first call, and kept until the program ends. The folder has
// to exist before GenerateRecents writes into it. Each database then goes two ways, into the
// backup fixture and into a plain file, so a page and its floor read the same rows. Any failure
// aborts, since times taken on partial data would mean nothing.
Generated& Data() {
    static Generated g = [] {
        Generated d;
        d.root = wxGetApp().m_tempFolder + "/pages";
        wxFileName::Mkdir(d.root, 0700, wxPATH_MKDIR_FULL);
        std::fprintf(stderr, "generating %d events, notes, history items and recent addresses...\n", Rows());
        const std::string calendar = GenerateCalendar(Rows());
        const std::string notes = GenerateNotes(Rows());
        const std::string history = GenerateHistory(Rows());
        const std::string recents = GenerateRecents(d.root + "/Recents", Rows());
        // An empty string counts as a generator that failed.
        if (calendar.empty() || notes.empty() || history.empty() || recents.empty()) std::abort();
        testing_support::BackupFixtureSpec spec;
        // The iOS version of the backup has to agree with the 12 given to the pages and to the
        // calendar and recents fixtures.
        spec.productVersion = "12.4";
        spec.files.push_back({"HomeDomain", "Library/Calendar/Calendar.sqlitedb", calendar});
        spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite", notes});
        spec.files.push_back({"AppDomain-com.apple.mobilesafari", "Library/Safari/History.db", history});
        spec.files.push_back({"HomeDomain", "Library/Mail/Recents", recents});
        std::string reason;
        if (!testing_support::WriteBackupFixture(d.root + "/backup", spec, &reason)) std::abort();
        d.backup = testing_support::LoadBackupFolder(d.root + "/backup");
        if (!d.backup) std::abort();
        d.calendar = WriteCopy(d.root + "/calendar.sqlitedb", calendar);
        d.notes = WriteCopy(d.root + "/notes.sqlite", notes);
        d.history = WriteCopy(d.root + "/History.db", history);
        d.recents = d.root + "/Recents";
        return d;
    }();
    return g;
}

// The page's open, and beside each its CSV export (x_csv: the opens over the exports).
template <class View>
void OpenPage(benchmark::State& state, const char* key) {
    // Calling Data() here has the databases generated before MeasurePageOpen starts any clock.
    const wxString path = Data().root + "/beside.csv";
    bench::MeasurePageOpen<View>(state, Data().backup.get(), key, 12, "csv", [&](View& view) {
        // The previous export is removed before the clock starts, so each one writes a new file
        // and the removal is not counted in x_csv.
        if (wxFileExists(path)) wxRemoveFile(path);
        const auto start = std::chrono::steady_clock::now();
        view.WriteCsv(path);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}

// The page is opened once, outside the loop, so the iterations time the export alone. The ui is
// declared before the page and so outlives it, recording what the page reports in place of showing
// it.
template <class View>
void ExportCsv(benchmark::State& state, const char* key) {
    Generated& data = Data();
    testing_support::RecordingUi ui;
    bench::Page<View> page(12);
    // SkipWithError does not leave the function; it makes the loop below run no iterations, so
    // WriteCsv is not called on a page that failed to open.
    if (!page.view->Open(data.backup.get(), "", key)) state.SkipWithError("open failed");
    const wxString path = data.root + "/out.csv";
    for (auto _ : state) {
        if (wxFileExists(path)) wxRemoveFile(path);
        page.view->WriteCsv(path);
    }
    // WriteCsv's outcome is read from the recorded messages: the last one has to be the report of
    // exported records. Otherwise the time is thrown out as an error.
    if (ui.messages.empty() || !ui.messages.back().text.Contains("records exported"))
        state.SkipWithError("the export did not finish");
}

// Every row of the queries, their texts and blobs touched.
void Floor(benchmark::State& state, const wxString& path, const std::vector<const char*>& queries) {
    // The database is opened and closed in each iteration, so each starts with an empty SQLite
    // page cache of its own. The sum of bytes goes to DoNotOptimize to keep the compiler from
    // dropping the reads.
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        size_t bytes = 0;
        for (const char* sql : queries) bytes += bench::ScanRows(db, sql);
        benchmark::DoNotOptimize(bytes);
        sqlite3_close(db);
    }
}

void BM_CalendarOpen(benchmark::State& s) { OpenPage<CCalendarView>(s, kCalendarKey); }
void BM_CalendarFloor(benchmark::State& s) {
    // Data() is evaluated as an argument, before the loop in Floor, so generation stays out of the
    // time. Only the calendar's title is joined in SQL; locations, recurrences and alarms are read
    // whole, one query each. The sort by calendar is part of the floor.
    Floor(s, Data().calendar,
          {"select i.ROWID,i.summary,i.location_id,i.description,i.start_date,i.end_date,i.start_tz,i.all_day,i.url,"
           "c.title,i.UUID,i.creation_date,i.calendar_id from CalendarItem i join Calendar c on c.ROWID=i.calendar_id "
           "order by i.calendar_id",
           "select ROWID,title from Location", "select owner_id,frequency,interval,count,end_date,specifier from Recurrence",
           "select calendaritem_owner_id,trigger_interval,trigger_date,UUID from Alarm"});
}
void BM_CalendarCsv(benchmark::State& s) { ExportCsv<CCalendarView>(s, kCalendarKey); }

void BM_NotesOpen(benchmark::State& s) { OpenPage<CNotesView>(s, kNotesKey); }
void BM_NotesFloor(benchmark::State& s) {
    // Notes and bodies are read by separate queries, with no join. BM_NotesExports uses the same
    // two texts for its own floor, so change them together.
    Floor(s, Data().notes, {"select z_pk,zcreationdate,ztitle from znote order by zcreationdate desc",
                            "select zowner,zcontent from znotebody"});
}
void BM_NotesCsv(benchmark::State& s) { ExportCsv<CNotesView>(s, kNotesKey); }

// The notes' CSV and Excel exports of the open page, each beside the floor (sqlite3 reading the
// columns they write) in the same iteration; x_csv and x_xls are the medians of the ratios.
void BM_NotesExports(benchmark::State& state) {
    Generated& data = Data();
    testing_support::RecordingUi ui;
    bench::Page<CNotesView> page(12);
    if (!page.view->Open(data.backup.get(), "", kNotesKey)) state.SkipWithError("open failed");
    const wxString csv = data.root + "/notes-out.csv", xls = data.root + "/notes-out.xls";
    const auto seconds = [](const std::function<void()>& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Each export is divided by the floor of its own iteration, so a slow spell of the machine
    // weighs on both sides: a floor of 0.05 s and an export of 0.20 s give 4.0. The benchmark's
    // own time covers the floor, both exports and the removal of the old files, so the counters
    // are the figures to read.
    std::vector<double> csvRatios, xlsRatios, floors;
    for (auto _ : state) {
        for (const wxString& path : {csv, xls})
            if (wxFileExists(path)) wxRemoveFile(path);
        const double floor = seconds([&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(data.notes.utf8_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            size_t bytes = bench::ScanRows(db, "select z_pk,zcreationdate,ztitle from znote order by zcreationdate desc");
            bytes += bench::ScanRows(db, "select zowner,zcontent from znotebody");
            benchmark::DoNotOptimize(bytes);
            sqlite3_close(db);
        });
        csvRatios.push_back(seconds([&] { page.view->WriteCsv(csv); }) / floor);
        xlsRatios.push_back(seconds([&] { page.view->WriteXls(xls); }) / floor);
        floors.push_back(floor);
    }
    // The vector is taken by value, so sorting leaves the caller's order alone. Seven iterations
    // give the fourth value; an even count gives the upper of the middle two. The empty case
    // arises when the page failed to open and the loop did not run.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floor_ms"] = 1000 * median(floors);
    state.counters["x_csv"] = median(csvRatios);
    state.counters["x_xls"] = median(xlsRatios);
    // One iteration makes two exports, so fewer than two messages means that at least one of them
    // reported nothing. Only the text of the last message, after the Excel export, is looked at.
    if (ui.messages.size() < 2 || !ui.messages.back().text.Contains("records exported"))
        state.SkipWithError("the exports did not finish");
}

void BM_HistoryOpen(benchmark::State& s) { OpenPage<CSafariHistoryView>(s, kHistoryKey); }
void BM_HistoryFloor(benchmark::State& s) {
    Floor(s, Data().history, {"select id,url,visit_count from history_items",
                              "select history_item,title,visit_time from history_visits"});
}
void BM_HistoryCsv(benchmark::State& s) { ExportCsv<CSafariHistoryView>(s, kHistoryKey); }

void BM_RecentEmailOpen(benchmark::State& s) { OpenPage<CRecentEmailView>(s, kRecentsKey); }
void BM_RecentEmailFloor(benchmark::State& s) {
    // Each generated address has exactly one contact, so the join returns one row per address. The
    // sort does real work, as text order differs from insertion order: someone.10@ comes before
    // someone.2@.
    Floor(s, Data().recents,
          {"select recents.ROWID, contacts.display_name, kind, address, last_date from recents, "
           "contacts where contacts.recent_id = recents.ROWID order by kind, address"});
}
void BM_RecentEmailCsv(benchmark::State& s) { ExportCsv<CRecentEmailView>(s, kRecentsKey); }

// The fixed count replaces the library's own choice of how often to repeat, which keeps a run over
// this many rows bounded.
BENCHMARK(BM_CalendarOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalendarFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalendarCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotesOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotesCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
// Seven iterations, an odd number, give the medians a true middle value.
BENCHMARK(BM_NotesExports)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_HistoryOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecentEmailOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecentEmailFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecentEmailCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// A null handler turns off wxWidgets' asserts for the whole process, not just the tool bar's.
// Failures here show up through SkipWithError or abort instead. Both settings are made before any
// benchmark builds a page.
int main(int argc, char** argv) {
    // The tool bar's drop-down arrow asserts when painted outside the main window's panes.
    wxSetAssertHandler(nullptr);
    wxLog::SetActiveTarget(new wxLogStderr);  // no message box stops a run
    return bench::RunBenchmarksInApp<wxApp>(argc, argv);
}
