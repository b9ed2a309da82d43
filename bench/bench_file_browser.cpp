// The backup file browser on a generated Manifest.db backup of 300,000 files: listing the top
// level of System Files and of User App Files, a domain's root, a folder of 32 subfolders and a
// folder of 10,000 files, each the first time after the backup was loaded (as a user meets it)
// and once more, until the list is painted. Beside each, in the same run, SQLite answering the
// same folder query on the backup's Manifest.db through its indexes. Medians of 5 loads.
// Needs a display: xvfb-run -a build/bench_file_browser [DATA_FOLDER] [COUNT]

#include "backup/BackupRecords.h"
#include "bench/BenchApp.h"
#include "bench/BenchSupport.h"
#include "editors/SysBrowser.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_argc = 0;
char** g_argv = nullptr;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

class Silent : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// The browser with its row count in reach.
class Browser : public CSysBrowser {
public:
    using CSysBrowser::CSysBrowser;
    long Rows() const { return m_listCtrl->GetItemCount(); }
    // As after a click on a column's header: later listings sort by it.
    void SortBy(int column, const wxString& title) {
        m_listCtrl->m_sortColumn = column;
        m_listCtrl->m_sortColumnTitle = title;
    }
};

struct Case {
    const char* what;
    int kind;            // the backups-tree node type the listing is made for
    std::string folder;  // "domain/relative path", a domain, or empty for the top level
    const char* sortBy = nullptr;  // the column the user sorted by, if any
};

// The rows SQLite gives for the same folder: the domains' roots of the kind at the top level,
// otherwise the rows directly inside the folder, found through the domain and path indexes.
long SqliteFolderQuery(sqlite3* db, const Case& c) {
    sqlite3_stmt* query = nullptr;
    if (c.folder.empty()) {
        const char* like = c.kind == 2 ? "AppDomain-%" : "%";
        sqlite3_prepare_v2(db,
                           "select fileID, domain, relativePath, flags, file from Files where relativePath = '' "
                           "and domain like ?1 and (?2 or domain not like 'AppDomain%')",
                           -1, &query, nullptr);
        sqlite3_bind_text(query, 1, like, -1, SQLITE_STATIC);
        sqlite3_bind_int(query, 2, c.kind == 2);
    } else {
        const size_t slash = c.folder.find('/');
        const std::string domain = c.folder.substr(0, slash);
        const std::string path = slash == std::string::npos ? std::string() : c.folder.substr(slash + 1) + "/";
        sqlite3_prepare_v2(db,
                           "select fileID, domain, relativePath, flags, file from Files where domain = ?1 and "
                           "relativePath > ?2 and relativePath < ?2 || x'ff' and "
                           "instr(substr(relativePath, length(?2) + 1), '/') = 0",
                           -1, &query, nullptr);
        sqlite3_bind_text(query, 1, domain.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(query, 2, path.c_str(), -1, SQLITE_TRANSIENT);
    }
    long rows = 0;
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        if (sqlite3_column_bytes(query, 4) > 0) ++rows;
    }
    sqlite3_finalize(query);
    return rows;
}

wxString Generated(const wxString& root, int64_t count) {
    const wxString folder = root + wxString::Format("/db-%lld", static_cast<long long>(count));
    if (!wxFileName::FileExists(folder + "/Manifest.db")) {
        std::fprintf(stderr, "generating %s...\n", static_cast<const char*>(folder.utf8_str()));
        bench::WriteManifestDb(folder, count);
        bench::WriteBackupPlists(folder, true);
    }
    return folder;
}

int Run() {
    const int argc = g_argc;
    char** argv = g_argv;
    const wxString root = argc > 1 && std::string(argv[1]) != "-" ? wxString::FromUTF8(argv[1]) : wxGetApp().m_tempFolder;
    const int64_t count = argc > 2 ? std::atoll(argv[2]) : 300000;
    const wxString folder = Generated(root, count);

    const std::vector<Case> cases = {
        {"System Files, top level", 1, ""},
        {"User App Files, top level", 2, ""},
        {"HomeDomain's root", 1, "HomeDomain"},
        {"32 subfolders", 1, bench::WideFolder},
        {"10,000 files", 1, bench::LargeFolder},
        {"10,000 files by name", 1, bench::LargeFolder, "Name"},
        {"10,000 files by date", 1, bench::LargeFolder, "Date Modified"},
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1200, 800));
    auto* browser = new Browser(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    frame->Show();
    wxTheApp->Yield();

    const int runs = 5;
    std::vector<std::vector<double>> first(cases.size()), again(cases.size()), floor(cases.size());
    std::vector<long> rows(cases.size()), floorRows(cases.size());
    for (int r = 0; r < runs; ++r) {
        Silent progress;
        auto backup = std::make_unique<CBackupDeviceInfo>();
        backup->m_folder = folder;
        backup->m_progressDialog = &progress;
        if (!backup->LoadBackupInfo()) {
            std::fprintf(stderr, "load failed: %s\n", static_cast<const char*>(backup->m_errorText.utf8_str()));
            return 1;
        }
        backup->m_progressDialog = nullptr;
        browser->m_backup = backup.get();
        for (size_t c = 0; c < cases.size(); ++c) {
            browser->SortBy(cases[c].sortBy ? (std::string(cases[c].sortBy) == "Name" ? 0 : 3) : -1,
                            cases[c].sortBy ? cases[c].sortBy : "");
            for (int pass = 0; pass < 2; ++pass) {
                const auto start = Clock::now();
                browser->ShowFolder(wxString::FromUTF8(cases[c].folder), cases[c].kind);
                browser->Update();
                (pass == 0 ? first : again)[c].push_back(Since(start));
            }
            rows[c] = browser->Rows();
        }
        browser->CloseBackup();
        backup.reset();

        sqlite3* db = nullptr;
        const std::string uri = "file:" + std::string((folder + "/Manifest.db").utf8_str()) + "?mode=ro";
        for (size_t c = 0; c < cases.size(); ++c) {
            const auto start = Clock::now();
            sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            floorRows[c] = SqliteFolderQuery(db, cases[c]);
            sqlite3_close(db);
            floor[c].push_back(Since(start));
        }
    }
    std::printf("%lld files; medians of %d loads\n", static_cast<long long>(count), runs);
    std::printf("%-28s %7s | %10s %10s | %-14s %7s %10s %7s\n", "listing", "rows", "first s", "again s",
                "sqlite3 query", "rows", "s", "ratio");
    for (size_t c = 0; c < cases.size(); ++c)
        std::printf("%-28s %7ld | %10.4f %10.4f | %-14s %7ld %10.4f %6.1fx\n", cases[c].what, rows[c], Median(first[c]),
                    Median(again[c]), "", floorRows[c], Median(floor[c]), Median(first[c]) / Median(floor[c]));
    frame->Destroy();
    return 0;
}

class FileBrowserBench : public bench::BenchApp<wxApp> {
public:
    bool OnInit() override {
        if (!BenchApp::OnInit()) return false;
        // The tool bar's drop-down arrow asserts when painted outside the main window's panes.
        wxSetAssertHandler(nullptr);
        m_result = Run();
        return false;
    }
    int m_result = 0;
};

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    auto* app = new FileBrowserBench;
    wxAppConsole::SetInstance(app);
    if (!wxEntryStart(argc, argv)) return 2;
    app->CallOnInit();
    const int result = app->m_result;
    app->OnExit();
    wxEntryCleanup();
    return result;
}
