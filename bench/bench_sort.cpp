// Sorting 100,000 rows of each column kind, and reading the check state of every row. The
// comparisons find each row's key by index, so a sort is O(n log n). The floor is the toolkit's
// own SortItems on a list of as many rows whose comparison reads a number by item data: what
// any sort of a list in report mode costs. Each sort of a report list starts from a new random
// order, and runs for a few seconds in all: one sort's time moves too much from run to run. Each
// of the program's sorts has a floor sort beside it, in the same iteration: x_floor is the ratio. The lists' fillers keep their date keys as the views
// do; the virtual lists (the views' and the file browser's) sort their own rows.
// Needs a display: xvfb-run -a build-release/bench_sort
#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "controls/CheckListCtrl.h"
#include "controls/FileListCtrl.h"
#include "controls/SortListCtrl.h"
#include "platform/AppServices.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr long kRows = 100000;
wxFrame* g_frame = nullptr;

// A data-view list whose column 0 holds texts, 1 numbers, 2 dates and 3 sizes.
CCommonSortListCtrl* ListOfFourKinds(long style) {
    auto* l = new CCommonSortListCtrl(g_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
    const char* titles[] = {"Name", "Count", "When", "Size"};
    for (int c = 0; c < 4; ++c) l->InsertColumn(c, titles[c]);
    l->AddNumericColumn(1);
    l->AddDateColumn(2);
    l->AddSizeColumn(3);
    return l;
}

CCommonSortListCtrl* CommonList() {
    static CCommonSortListCtrl* list = [] {
        auto* l = ListOfFourKinds(wxLC_REPORT);
        std::mt19937 random(7);
        const wxDateTime base(1, wxDateTime::Jan, 2005);
        for (long r = 0; r < kRows; ++r) {
            const long row = l->InsertItem(r, wxString::Format("Item %08x", unsigned(random())));
            l->SetItem(row, 1, wxString::Format("%d", int(random() % 1000000) - 500000));
            const wxDateTime when = base + wxTimeSpan::Seconds(random() % 500000000);
            l->SetItem(row, 2, when.Format(DateTimeFormat));
            l->SetItem(row, 3, FormatSize(random() % 5000000000ULL));
            l->SetItemData(row, r);
            l->KeepSortKey(wxUIntPtr(r), 2, CCommonSortListCtrl::DateSortKey(when));
        }
        return l;
    }();
    return list;
}

// The same rows in a virtual list, as the calendar, notes and history pages fill theirs.
CCommonSortListCtrl* VirtualCommonList() {
    static CCommonSortListCtrl* list = [] {
        auto* l = ListOfFourKinds(wxLC_REPORT | wxLC_VIRTUAL);
        std::mt19937 random(7);
        const wxDateTime base(1, wxDateTime::Jan, 2005);
        std::vector<CSortListCtrlBase::Row> rows(kRows);
        for (long r = 0; r < kRows; ++r) {
            CSortListCtrlBase::Row& row = rows[size_t(r)];
            row.cells.push_back(wxString::Format("Item %08x", unsigned(random())));
            row.cells.push_back(wxString::Format("%d", int(random() % 1000000) - 500000));
            const wxDateTime when = base + wxTimeSpan::Seconds(random() % 500000000);
            row.cells.push_back(when.Format(DateTimeFormat));
            row.cells.push_back(FormatSize(random() % 5000000000ULL));
            row.data = wxUIntPtr(r);
            row.KeepSortKey(2, CCommonSortListCtrl::DateSortKey(when));
        }
        l->AppendRows(std::move(rows));
        return l;
    }();
    return list;
}

// The floor: the toolkit's own SortItems on the same rows with the least comparison there is, a
// number read by item data.
std::vector<int64_t>& FloorKeys() {
    static std::vector<int64_t> keys = [] {
        std::mt19937 random(5);
        std::vector<int64_t> k(kRows);
        for (int64_t& key : k) key = int64_t(random());
        return k;
    }();
    return keys;
}

int wxCALLBACK CompareFloor(wxIntPtr first, wxIntPtr second, wxIntPtr descending) {
    const std::vector<int64_t>& keys = FloorKeys();
    const int result = SortSign(keys[size_t(first)], keys[size_t(second)]);
    return descending ? -result : result;
}

// A new random order of a report list's rows (item data 0 to kRows - 1), untimed: every timed
// sort starts from rows in no order, as a list is filled, rather than from the last sort's.
std::vector<uint32_t> g_shuffleKeys;
int wxCALLBACK CompareShuffled(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    return SortSign(g_shuffleKeys[size_t(first)], g_shuffleKeys[size_t(second)]);
}
void Shuffle(wxListCtrl* list) {
    static std::mt19937 random(3);
    g_shuffleKeys.resize(size_t(kRows));
    for (uint32_t& key : g_shuffleKeys) key = uint32_t(random());
    list->Freeze();
    list->SortItems(CompareShuffled, 0);
    list->Thaw();
}

// One floor sort from a new random order; its seconds.
double FloorSort(wxListCtrl* list, bool descending) {
    Shuffle(list);
    const auto start = std::chrono::steady_clock::now();
    list->Freeze();
    list->SortItems(CompareFloor, descending);
    list->Thaw();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SortFloor(benchmark::State& state, wxListCtrl* list) {
    bool descending = false;
    for (auto _ : state) {
        state.PauseTiming();
        Shuffle(list);
        state.ResumeTiming();
        descending = !descending;
        list->Freeze();
        list->SortItems(CompareFloor, descending);
        list->Thaw();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The program's sorts timed by the benchmark, and beside each, untimed by it, a floor sort of the
// report list of as many rows: the ratio of the two sums (x_floor) holds however fast the machine
// is at the moment, where floor and program measured one after the other would not.
class Beside {
public:
    Beside(benchmark::State& state, wxListCtrl* floorList) : m_state(state), m_list(floorList) {}
    void Floor() {
        m_state.PauseTiming();
        m_descending = !m_descending;
        m_floor += FloorSort(m_list, m_descending);
    }
    void Program(const std::function<void()>& sort) {
        const auto start = std::chrono::steady_clock::now();
        m_state.ResumeTiming();
        sort();
        m_state.PauseTiming();
        m_program += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_state.ResumeTiming();
    }
    ~Beside() {
        m_state.SetItemsProcessed(m_state.iterations() * kRows);
        const double runs = double(std::max<benchmark::IterationCount>(m_state.iterations(), 1));
        m_state.counters["floor_ms"] = 1000 * m_floor / runs;
        m_state.counters["x_floor"] = m_floor > 0 ? m_program / m_floor : 0;
    }

private:
    benchmark::State& m_state;
    wxListCtrl* m_list;
    bool m_descending = false;
    double m_floor = 0, m_program = 0;
};

void SortCommon(benchmark::State& state, int column, bool virtualList = false) {
    CCommonSortListCtrl* list = virtualList ? VirtualCommonList() : CommonList();
    list->m_sortColumn = column;
    Beside beside(state, CommonList());
    for (auto _ : state) {
        beside.Floor();
        if (!virtualList) Shuffle(list);
        beside.Program([&] {
            list->m_sortDescending = !list->m_sortDescending;
            list->Resort();
        });
    }
}

CBackupDeviceInfo& Backup() {
    static CBackupDeviceInfo backup = [] {
        CBackupDeviceInfo b;
        std::mt19937 random(11);
        for (long r = 0; r < kRows; ++r) {
            auto entry = std::make_unique<CBackupFileInfo>();
            entry->SetDomain("HomeDomain");
            entry->SetRelativePath(wxString::Format("Library/%08x", unsigned(random())));
            entry->SetMode(random() % 10 == 0 ? 0x41ED : 0x81A4);
            entry->SetSize(random());
            entry->SetModifiedTime(random());
            b.m_files.push_back(std::move(entry));
        }
        return b;
    }();
    return backup;
}

CFileListCtrl* FileList() {
    static CFileListCtrl* list = [] {
        auto* l = new CFileListCtrl(g_frame, wxID_ANY);
        l->InsertColumn(0, "Name");
        l->InsertColumn(1, "Size");
        l->InsertColumn(2, "Date Modified");
        l->m_backup = &Backup();
        for (long r = 0; r < kRows; ++r) {
            l->InsertItem(r, Backup().m_files[r]->RelativePath(), FileImageDocument);
            l->SetItemData(r, r);
        }
        return l;
    }();
    return list;
}

// The file browser's own list: virtual, each row's cell 0 the name it shows.
CVirtualFileListCtrl* VirtualFileList() {
    static CVirtualFileListCtrl* list = [] {
        auto* l = new CVirtualFileListCtrl(g_frame, wxID_ANY);
        l->InsertColumn(0, "Name");
        l->InsertColumn(1, "Size");
        l->InsertColumn(2, "Date Modified");
        l->m_backup = &Backup();
        std::vector<CSortListCtrlBase::Row> rows;
        rows.reserve(kRows);
        for (long r = 0; r < kRows; ++r)
            rows.push_back(CVirtualFileListCtrl::MakeRow(size_t(r), Backup().m_files[r]->RelativePath()));
        l->SetRows(std::move(rows));
        return l;
    }();
    return list;
}

void SortFiles(benchmark::State& state, int column, const char* title, bool virtualList = false) {
    CFileListCtrl* list = virtualList ? static_cast<CFileListCtrl*>(VirtualFileList()) : FileList();
    list->m_sortColumn = column;
    list->m_sortColumnTitle = title;
    Beside beside(state, FileList());
    for (auto _ : state) {
        beside.Floor();
        if (!virtualList) Shuffle(list);
        beside.Program([&] {
            list->m_sortDescending = !list->m_sortDescending;
            list->Resort();
        });
    }
}

void BM_SortItemsFloor(benchmark::State& s) { SortFloor(s, CommonList()); }
void BM_SortItemsFloorFiles(benchmark::State& s) { SortFloor(s, FileList()); }
void BM_SortText(benchmark::State& s) { SortCommon(s, 0); }
void BM_SortNumeric(benchmark::State& s) { SortCommon(s, 1); }
void BM_SortDate(benchmark::State& s) { SortCommon(s, 2); }
void BM_SortSize(benchmark::State& s) { SortCommon(s, 3); }
void BM_SortBackupFilesByName(benchmark::State& s) { SortFiles(s, 0, "Name"); }
void BM_SortBackupFilesBySize(benchmark::State& s) { SortFiles(s, 1, "Size"); }
void BM_SortBackupFilesByDate(benchmark::State& s) { SortFiles(s, 2, "Date Modified"); }
void BM_SortVirtualText(benchmark::State& s) { SortCommon(s, 0, true); }
void BM_SortVirtualDate(benchmark::State& s) { SortCommon(s, 2, true); }
void BM_SortFileBrowserByName(benchmark::State& s) { SortFiles(s, 0, "Name", true); }
void BM_SortFileBrowserByDate(benchmark::State& s) { SortFiles(s, 2, "Date Modified", true); }

void BM_CheckStateOfEveryRow(benchmark::State& state) {
    static CCommonCheckSortListCtrl* list = [] {
        auto* l = new CCommonCheckSortListCtrl(g_frame, wxID_ANY);
        l->InsertColumn(0, "Name");
        for (long r = 0; r < kRows; ++r) l->InsertCheckItem(r, r, r % 3 == 0, "row");
        return l;
    }();
    for (auto _ : state) {
        long ticked = 0;
        for (long row = 0; row < kRows; ++row) ticked += list->IsItemChecked(row);
        benchmark::DoNotOptimize(ticked);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_SortItemsFloor)->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortNumeric)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortDate)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortSize)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortItemsFloorFiles)->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_SortBackupFilesByName)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortBackupFilesBySize)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortBackupFilesByDate)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SortVirtualText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortVirtualDate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortFileBrowserByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortFileBrowserByDate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckStateOfEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    g_frame = new wxFrame(nullptr, wxID_ANY, "bench");
    benchmark::RunSpecifiedBenchmarks();
    g_frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
