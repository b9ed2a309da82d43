// The contacts page on a generated address book of real shape (70,000 people by default, or
// BENCH_CONTACTS): one to three phones each, an e-mail address on every other, a postal address
// on one in five, an organisation, a birthday or a note on some, a photo on one in ten. Each step
// of the page beside its floor in the same run:
//   open (the page's Open: the copy out of the backup and the list)  vs  sqlite3 reading the rows;
//   CSV, one vCard file                                               vs  sqlite3 reading their rows;
//   one vCard file                                                    vs  that, then writing as many bytes;
//   one vCard file per contact                                        vs  writing as many files of that size.
// Needs a display: xvfb-run -a build/bench_contacts
#include "backup/BackupRecords.h"
#include "bench/BenchApp.h"
#include "bench/BenchSupport.h"
#include "bench/PageBench.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/RecordingUi.h"
#include "views/ContactsView.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kBookKey = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";

int People() { return bench::CountFromEnvironment("BENCH_CONTACTS", 70000); }

void Exec(sqlite3* db, const std::string& sql) { bench::ExecOrAbort(db, sql); }

// The address book, filled in bulk by SQL over the device's schema.
std::string GenerateBook(int people) {
    testing_support::AddressBookBuilder book;
    sqlite3* db = book.Db().Handle();
    Exec(db, "BEGIN");
    const char* labels[] = {"_$!<Mobile>!$_", "_$!<Home>!$_", "_$!<Work>!$_", "iPhone"};
    for (const char* label : labels) book.Label(label);  // ROWIDs 1 to 4
    for (const char* key : {"Street", "City", "State", "ZIP", "Country"}) book.EntryKey(key);  // 1 to 5
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                          std::to_string(people) + ") ";
    const std::string first = "(CASE i%12 WHEN 0 THEN 'Anna' WHEN 1 THEN 'Ben' WHEN 2 THEN 'Chloé' WHEN 3 THEN 'Dan' "
                              "WHEN 4 THEN 'Emily' WHEN 5 THEN 'Farid' WHEN 6 THEN 'Grace' WHEN 7 THEN 'Hiroshi' "
                              "WHEN 8 THEN 'Ivan' WHEN 9 THEN 'Jo' WHEN 10 THEN 'Kate' ELSE 'Liam' END)";
    const std::string last = "('Surname' || ((i*7919)%9973))";
    Exec(db, n + "INSERT INTO ABPerson (ROWID, First, Last, Middle, Organization, JobTitle, Note, Kind, Birthday, "
                 "Nickname, FirstSort, LastSort, CreationDate, ModificationDate, StoreID, FirstSortSection, "
                 "LastSortSection, DisplayName) SELECT i, " + first + ", " + last +
                 ", CASE WHEN i%9=0 THEN 'M.' END, CASE WHEN i%4=0 THEN 'Company ' || (i%500) || ', Ltd' END, "
                 "CASE WHEN i%4=0 THEN 'Engineer' END, CASE WHEN i%7=0 THEN 'Met at the conference; "
                 "call back\nafter 10:30' END, 0, CASE WHEN i%3=0 THEN CAST(-400000000 + (i%20000)*86400 AS TEXT) END, "
                 "NULL, " + first + ", " + last + ", 300000000 + i*600, 400000000 + i*60, 0, substr(" + first +
                 ",1,1), 'S', NULL FROM n");
    // Phones: a mobile for everyone, a home number for one in three, a work number for one in five.
    Exec(db, n + "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                 "SELECT i*10, i, 3, 0, 1, '+44 7700 ' || printf('%06d', i) FROM n");
    Exec(db, n + "INSERT INTO ABMultiValue SELECT i*10+1, i, 3, 1, 2, '+44 20 7946 ' || printf('%04d', i%10000) "
                 "FROM n WHERE i%3=0");
    Exec(db, n + "INSERT INTO ABMultiValue SELECT i*10+2, i, 3, 2, 3, '+1 (555) 01' || printf('%02d', i%100) "
                 "FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValue SELECT i*10+3, i, 4, 0, CASE WHEN i%4=0 THEN 3 ELSE 2 END, "
                 "'person' || i || '@example.com' FROM n WHERE i%2=0");
    Exec(db, n + "INSERT INTO ABMultiValue SELECT i*10+4, i, 5, 0, 2, NULL FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValueEntry SELECT i*10+4, 1, i || ' High Street' FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValueEntry SELECT i*10+4, 2, 'Leeds' FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValueEntry SELECT i*10+4, 3, 'West Yorkshire' FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValueEntry SELECT i*10+4, 4, 'LS1 ' || (i%9) || 'AB' FROM n WHERE i%5=0");
    Exec(db, n + "INSERT INTO ABMultiValueEntry SELECT i*10+4, 5, 'United Kingdom' FROM n WHERE i%5=0");
    Exec(db, "COMMIT");
    return book.Bytes();
}

std::string GenerateImages(int people) {
    testing_support::AddressBookImagesBuilder images;
    const std::string thumbnail = testing_support::SampleContactPhoto(64, 64);
    const std::string full = testing_support::SampleContactPhoto(320, 320);
    Exec(images.Db().Handle(), "BEGIN");
    for (int i = 10; i <= people; i += 10) images.Add(i, thumbnail, full);
    Exec(images.Db().Handle(), "COMMIT");
    return images.Bytes();
}

struct Generated {
    wxString root, backupFolder, book, images;
    std::unique_ptr<CBackupDeviceInfo> backup;
    size_t cardBytes = 0;  // the average size of one contact's file
    size_t singleBytes = 0;  // the size of the one vCard file
};

Generated& Data() {
    static Generated g = [] {
        Generated d;
        d.root = wxGetApp().m_tempFolder + "/contacts";
        wxFileName::Mkdir(d.root, 0700, wxPATH_MKDIR_FULL);
        std::fprintf(stderr, "generating an address book of %d people...\n", People());
        testing_support::BackupFixtureSpec spec;
        spec.productVersion = "9.3.5";
        const std::string book = GenerateBook(People());
        const std::string images = GenerateImages(People());
        spec.files.push_back({"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book});
        spec.files.push_back({"HomeDomain", "Library/AddressBook/AddressBookImages.sqlitedb", images});
        d.backupFolder = d.root + "/backup";
        std::string reason;
        if (!testing_support::WriteBackupFixture(d.backupFolder, spec, &reason)) std::abort();
        d.backup = testing_support::LoadBackupFolder(d.backupFolder);
        if (!d.backup) std::abort();
        d.book = d.root + "/book.sqlitedb";
        d.images = d.root + "/images.sqlitedb";
        FILE* out = std::fopen(d.book.fn_str(), "wb");
        std::fwrite(book.data(), 1, book.size(), out);
        std::fclose(out);
        out = std::fopen(d.images.fn_str(), "wb");
        std::fwrite(images.data(), 1, images.size(), out);
        std::fclose(out);
        return d;
    }();
    return g;
}

// The contacts page in a window.
using Page = bench::Page<CContactsView>;

sqlite3* OpenRead(const wxString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// Every row of a query, its texts and blobs touched.
size_t Scan(sqlite3* db, const char* sql) { return bench::ScanRows(db, sql); }

const char* const kListRows = "select ROWID,First,Middle,Last,Nickname,Organization,Department,JobTitle,CreationDate "
                              "from ABPerson order by First,Middle,Last";
const char* const kPhones = "select record_id,value from ABMultiValue where property=3";
const char* const kPersons = "select ROWID,First,Middle,Last,Nickname,Organization,Department,JobTitle,Note,Birthday,"
                             "Prefix,Suffix from ABPerson";
const char* const kValues = "select UID,record_id,property,identifier,label,value from ABMultiValue";
const char* const kEntries = "select parent_id,key,value from ABMultiValueEntry";

void BM_OpenPage(benchmark::State& state) {
    bench::MeasurePageOpen<CContactsView>(state, Data().backup.get(), kBookKey, 9);
    state.counters["contacts"] = state.counters["rows"];
}

void BM_OpenFloor(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = OpenRead(Data().book);
        benchmark::DoNotOptimize(Scan(db, kListRows) + Scan(db, kPhones));
        sqlite3_close(db);
    }
}

// The rows the CSV and vCard exports read, read by sqlite3 alone.
void ReadExportRows() {
    sqlite3* db = OpenRead(Data().book);
    sqlite3* images = OpenRead(Data().images);
    benchmark::DoNotOptimize(Scan(db, kPersons) + Scan(db, kValues) + Scan(db, kEntries) +
                             Scan(db, "select value from ABMultiValueLabel") +
                             Scan(images, "select record_id,data from ABFullSizeImage"));
    sqlite3_close(images);
    sqlite3_close(db);
}

// A file of bytes written and flushed; false when it can't be.
bool WriteFlushed(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (size_t at = 0; written && at < bytes.size(); at += 1u << 20)
        written = ::write(fd, bytes.data() + at, std::min<size_t>(1u << 20, bytes.size() - at)) >= 0;
    written = written && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return written;
}

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One export of the open page; kind as the Export menu gives it.
void Export(benchmark::State& state, int kind) {
    Generated& data = Data();
    testing_support::RecordingUi ui;
    Page page(9);
    if (!page.view->Open(data.backup.get(), "", kBookKey)) state.SkipWithError("open failed");
    const wxString folder = data.root + "/out";
    long peak = 0;
    // The single file's floors, each run beside every export in the same iteration, so that
    // their ratios hold however fast the machine is at the moment.
    double exported = 0, rowsFloor = 0, fileFloor = 0;
    const std::string floorPath = std::string((data.root + "/floor.vcf").fn_str());
    for (auto _ : state) {
        state.PauseTiming();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(folder, 0700);
        state.ResumeTiming();
        const bench::PeakMemory memory;
        const auto start = std::chrono::steady_clock::now();
        if (kind == ExportCsv) page.view->WriteCsv(folder + "/AddressBook.csv");
        if (kind == ExportOwnFormat) page.view->WriteVCard(folder + "/AddressBook.vcf", false);
        if (kind == ExportVCards) page.view->WriteVCard(folder + "/AddressBook.vcf", true);
        exported += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, memory.Bytes());
        if (kind == ExportOwnFormat) {
            state.PauseTiming();
            const std::string bytes(size_t(wxFileName::GetSize(folder + "/AddressBook.vcf").GetValue()), 'x');
            rowsFloor += SecondsOf(ReadExportRows);
            fileFloor += SecondsOf([&] {
                ReadExportRows();
                if (!WriteFlushed(floorPath, bytes)) state.SkipWithError("write");
            });
            state.ResumeTiming();
        }
    }
    if (kind == ExportOwnFormat && rowsFloor > 0 && fileFloor > 0) {
        state.counters["x_rows_floor"] = exported / rowsFloor;
        state.counters["x_rows_and_file_floor"] = exported / fileFloor;
        const double runs = double(state.iterations());
        state.counters["rows_floor_ms"] = 1000.0 * rowsFloor / runs;
        state.counters["rows_and_file_floor_ms"] = 1000.0 * fileFloor / runs;
    }
    if (kind == ExportOwnFormat) data.singleBytes = size_t(wxFileName::GetSize(folder + "/AddressBook.vcf").GetValue());
    // BENCH_KEEP_VCARD names a file that takes a copy of the single vCard file, to compare builds.
    if (const char* keep = std::getenv("BENCH_KEEP_VCARD"); keep && kind == ExportOwnFormat)
        wxCopyFile(folder + "/AddressBook.vcf", wxString::FromUTF8(keep));
    if (kind == ExportVCards) {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files);
        uint64_t total = 0;
        for (const wxString& file : files) total += wxFileName::GetSize(file).GetValue();
        data.cardBytes = files.empty() ? 0 : size_t(total / files.size());
        state.counters["files"] = double(files.size());
    }
    state.counters["peak_MB"] = double(peak) / 1048576.0;
    if (ui.messages.empty() || !ui.messages.back().text.Contains("records exported"))
        state.SkipWithError("the export did not finish");
}

void BM_Csv(benchmark::State& state) { Export(state, ExportCsv); }
void BM_VCard(benchmark::State& state) { Export(state, ExportOwnFormat); }
void BM_VCardPerContact(benchmark::State& state) { Export(state, ExportVCards); }

void BM_ExportRowsFloor(benchmark::State& state) {
    for (auto _ : state) ReadExportRows();
}

// The rows floor and then writing a file of the one vCard file's size, flushed: what the single
// vCard file costs at the least, its writing included.
void BM_VCardFloor(benchmark::State& state) {
    Generated& data = Data();
    const std::string bytes(data.singleBytes ? data.singleBytes : 1u << 20, 'x');
    const std::string path = std::string((data.root + "/floor.vcf").fn_str());
    for (auto _ : state) {
        ReadExportRows();
        if (!WriteFlushed(path, bytes)) state.SkipWithError("write");
    }
    state.counters["file_MB"] = double(bytes.size()) / 1048576.0;
}

// As many files of the per-contact export's average size, written one by one.
void BM_FilesFloor(benchmark::State& state) {
    Generated& data = Data();
    const size_t size = data.cardBytes ? data.cardBytes : 400;
    const std::string bytes(size, 'x');
    const wxString folder = data.root + "/floor";
    for (auto _ : state) {
        state.PauseTiming();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(folder, 0700);
        const std::string base = std::string(folder.fn_str()) + "/AddressBook-";
        state.ResumeTiming();
        for (int i = 0; i < People(); ++i) {
            const int fd = ::open((base + std::to_string(i) + ".vcf").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write");
            ::close(fd);
        }
    }
    state.counters["file_bytes"] = double(size);
}

BENCHMARK(BM_OpenPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VCard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportRowsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VCardFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VCardPerContact)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxApp>(argc, argv); }
