// The database viewer showing one table: 5,000 rows of 60 short texts (a message table at the
// viewer's row limit) and 400 rows whose cells hold a million characters each (a view built to
// take the window down). Each iteration fills the grid from the statement and sizes its columns,
// as a click on the table in the tree does.
// Needs a display: xvfb-run -a build/bench_db_viewer
#include "bench/BenchApp.h"
#include "editors/DbEditorDialog.h"
#include "tests/support/DeviceDatabaseFixture.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/file.h>

#include <string>

namespace {

wxString WriteDatabase(const std::string& name, const std::string& sql) {
    const wxString path = wxGetApp().m_tempFolder + "/" + name;
    const std::string bytes = testing_support::SqliteDatabaseBytes(sql);
    wxFile out(path, wxFile::write);
    out.Write(bytes.data(), bytes.size());
    return path;
}

std::string WideTable() {
    std::string columns, values;
    for (int c = 0; c < 60; ++c) {
        columns += (c ? ", c" : "c") + std::to_string(c) + " TEXT";
        values += (c ? ", " : "") + std::string("'message text ' || n || ' column ") + std::to_string(c) + "'";
    }
    return "CREATE TABLE wide (" + columns + "); WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
           "WHERE n < 5000) INSERT INTO wide SELECT " + values + " FROM s;";
}

const char kHugeCells[] = "CREATE TABLE t (n INTEGER); WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                          "WHERE n < 400) INSERT INTO t SELECT n FROM s; CREATE VIEW huge AS SELECT n, "
                          "hex(zeroblob(500000)) || n AS big FROM t;";

void Show(benchmark::State& state, const wxString& path, const wxString& table) {
    CDbEditorDlg viewer(nullptr);
    viewer.Show();
    if (!viewer.OpenDatabase(path, "bench.db")) {
        state.SkipWithError("the database did not open");
        return;
    }
    for (auto _ : state) {
        viewer.ShowTable(table);
        benchmark::DoNotOptimize(viewer.m_grid->GetNumberRows());
    }
    state.counters["rows"] = viewer.m_grid->GetNumberRows();
}

void BM_WideTable(benchmark::State& state) {
    static const wxString path = WriteDatabase("wide.db", WideTable());
    Show(state, path, "wide");
}

void BM_MillionCharacterCells(benchmark::State& state) {
    static const wxString path = WriteDatabase("huge.db", kHugeCells);
    Show(state, path, "huge");
}

BENCHMARK(BM_WideTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionCharacterCells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxApp>(argc, argv); }
