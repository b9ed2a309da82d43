// Loading a backup's file index: Manifest.mbdb with Manifest.mbdx, and Manifest.db, from a
// generated index, into entries and the file index. Prints records per second and the peak
// memory of one load.

#include "backup/BackupRecords.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <string>

namespace {

// Times building the entries and the file index from generated indexes in two layouts. main writes
// each index once into a temporary folder before the benchmarks start; LoadIndex then finds it by
// layout and count, so the two registered benchmarks differ only in the folder they name.
platform::PrivateTempFolder g_root;

wxString Folder(const char* layout, int64_t count) {
    return g_root.Path() + wxString::Format("/%s-%lld", layout, static_cast<long long>(count));
}

void GenerateMbdb(int64_t count) {
    const wxString folder = Folder("mbdb", count);
    if (!wxFileName::FileExists(folder + "/Manifest.mbdb")) bench::WriteMbdbIndex(folder, count);
}

void GenerateManifestDb(int64_t count) {
    const wxString folder = Folder("db", count);
    if (!wxFileName::FileExists(folder + "/Manifest.db")) bench::WriteManifestDb(folder, count);
}

void LoadIndex(benchmark::State& state, const char* layout) {
    const int64_t count = state.range(0);
    const wxString folder = Folder(layout, count);
    long peak = 0;
    for (auto _ : state) {
        const bench::PeakMemory memory;
        // A new object for each iteration, so no load starts with the entries of the one before.
        // Its destruction falls inside the timed loop too.
        CBackupDeviceInfo backup;
        backup.m_folder = folder;
        backup.m_indexed = true;
        if (!backup.BuildEntriesFromIndex()) state.SkipWithError(backup.m_errorText.utf8_str());
        backup.RebuildFileIndex();
        benchmark::DoNotOptimize(backup.FileIndexSize());
        if (int64_t(backup.m_files.size()) != count) state.SkipWithError("wrong entry count");
        peak = std::max(peak, memory.Bytes());
    }
    // The library multiplies count by the iterations and divides by the measured time: 3 loads of
    // 100,000 in 1.5 s give 200,000 records per second.
    state.counters["records/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
    state.counters["bytes/record"] = double(peak) / double(count);
}

void BM_LoadMbdb(benchmark::State& state) { LoadIndex(state, "mbdb"); }
void BM_LoadManifestDb(benchmark::State& state) { LoadIndex(state, "db"); }

BENCHMARK(BM_LoadMbdb)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManifestDb)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    // These counts have to match the Arg values above: LoadIndex writes no index itself, and
    // generating one there would disturb its time and memory figures.
    for (int64_t count : {100000, 300000}) {
        GenerateMbdb(count);
        GenerateManifestDb(count);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_root.Remove();
    return 0;
}
