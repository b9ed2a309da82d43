// The hex editor's contents over big files: opening a sparse file of 8 GiB (time and memory),
// a byte-pattern search over a cached file (bytes per second, both directions) and an expression
// search over 64 MiB (positions per second and read system calls per position).

#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/FileContentBase.h"
#include "HexEditor/core/HexSearch.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>
#include <wx/filefn.h>
#include <wx/init.h>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

platform::PrivateTempFolder g_root;

// Progress and messages go nowhere: the benchmark measures the search, not a window.
class QuietProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 1000; }
};

class QuietUi : public ui::UserInterface {
public:
    int MessageBox(const wxString&, const wxString&, long, wxWindow*) override { return wxOK; }
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return wxString(); }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         int) override {
        return std::make_unique<QuietProgress>();
    }
};

wxString SparseFile(uint64_t size) {
    const wxString path = g_root.Path() + wxString::Format("/sparse-%llu", (unsigned long long)size);
    const int fd = ::open(path.fn_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return wxString();
    ::close(fd);
    return path;
}

// size bytes of a cheap generator, never 0xFF (so an expression looking for it runs to the end).
wxString DataFile(const char* name, uint64_t size) {
    const wxString path = g_root.Path() + "/" + name;
    if (wxFileExists(path)) return path;
    std::ofstream out(path.fn_str(), std::ios::binary);
    std::string chunk(1 << 20, '\0');
    uint32_t x = 12345;
    for (uint64_t done = 0; done < size; done += chunk.size()) {
        for (auto& c : chunk) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>((x >> 16) % 255);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return path;
}

std::unique_ptr<FileContentBase> Open(const wxString& path) {
    std::unique_ptr<FileContentBase> content(CreateFileContent(path));
    if (content && !content->ReadFile(path)) content.reset();
    return content;
}

// Read system calls of this process so far (/proc/self/io).
long ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

void BM_OpenSparseFile(benchmark::State& state) {
    const uint64_t size = uint64_t(state.range(0)) << 30;
    const wxString path = SparseFile(size);
    long peak = 0;
    for (auto _ : state) {
        const bench::PeakMemory memory;
        auto content = Open(path);
        if (!content || content->GetSize() != size) state.SkipWithError("not opened");
        char last[16];
        benchmark::DoNotOptimize(content->Read(last, size - sizeof last, sizeof last));
        peak = std::max(peak, memory.Bytes());
    }
    state.counters["peak_KB"] = double(peak) / 1024.0;
}

void BM_PatternSearch(benchmark::State& state) {
    const uint64_t size = 256ull << 20;
    auto content = Open(DataFile("search-256M", size));
    if (!content) return state.SkipWithError("not opened");
    const std::vector<unsigned char> pattern = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
    const int direction = static_cast<int>(state.range(0));
    uint64_t offset = 0;
    hexsearch::SearchBuffer(*content, pattern, hexsearch::fromBeginning, direction, offset, nullptr);
    for (auto _ : state) {
        const hexsearch::Outcome outcome = hexsearch::SearchBuffer(
            *content, pattern, hexsearch::fromBeginning, direction, offset, nullptr);
        if (outcome != hexsearch::Outcome::NotFound) state.SkipWithError("found what is not there");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.SetLabel(direction == hexsearch::down ? "down" : "up");
}

void BM_ExpressionSearch(benchmark::State& state) {
    const uint64_t size = 64ull << 20;
    auto content = Open(DataFile("expression-64M", size));
    if (!content) return state.SkipWithError("not opened");
    ExpressionPreprocessed code;
    ExpressionParser parser;
    if (!parser.Parse("byte[ @ ] - 255", code)) return state.SkipWithError("no parse");
    long calls = 0;
    for (auto _ : state) {
        const long before = ReadCalls();
        uint64_t offset = 0;
        const hexsearch::Outcome outcome = hexsearch::SearchExpression(
            *content, code, hexsearch::fromBeginning, hexsearch::down, offset, nullptr);
        calls = ReadCalls() - before;
        if (outcome != hexsearch::Outcome::NotFound) state.SkipWithError("found what is not there");
    }
    state.counters["positions/s"] =
        benchmark::Counter(double(size), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["read_calls"] = double(calls);
    state.counters["calls/position"] = double(calls) / double(size);
}

BENCHMARK(BM_OpenSparseFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PatternSearch)->Arg(hexsearch::down)->Arg(hexsearch::up)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpressionSearch)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    QuietUi quiet;
    ui::SetUserInterface(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui::SetUserInterface(nullptr);
    g_root.Remove();
    return 0;
}
