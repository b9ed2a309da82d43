// The hex editor's contents over big files: opening a sparse file of 8 GiB (time and memory),
// a byte-pattern search over a cached file (bytes per second, both directions, beside a memmem
// loop over the same file in the same run) and expression searches over 64 MiB (positions per
// second, read system calls per position and memory, the first beside a plain loop computing
// the same value).

#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/FileContentBase.h"
#include "HexEditor/core/HexSearch.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>
#include <wx/filefn.h>
#include <wx/init.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Measures opening, byte-pattern search and expression search of the hex editor's file contents on
// files made in one private temporary folder. main creates that folder and installs a silent user
// interface before the benchmarks run, and takes both away afterwards. The two search benchmarks
// get their data from DataFile, open it through Open and time the search with a clock of their
// own. Both must end in NotFound, because the rates divide by the whole file size and a search
// that stopped early would cover less.
platform::PrivateTempFolder g_root;

// Progress and messages go nowhere: the benchmark measures the search, not a window.
class QuietProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 1000; }
};

// Keeps the run from waiting for a person: message boxes answer wxOK, questions are declined, and
// progress goes to a reporter that never reports a cancel.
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
                                                         ui::ProgressOption) override {
        return std::make_unique<QuietProgress>();
    }
};

// ftruncate sets the length without writing data, so on a file system with sparse files 8 GiB
// takes next to no disk space and reads back as zeros. An empty string means failure.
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
    // The name alone decides reuse, so a name must stay tied to one size.
    if (wxFileExists(path)) return path;
    std::ofstream out(path.fn_str(), std::ios::binary);
    std::string chunk(1 << 20, '\0');
    uint32_t x = 12345;
    // Whole 1 MiB chunks are written, so the file has exactly size bytes only when size is a
    // multiple of 1 MiB, as 64 MiB and 256 MiB are.
    for (uint64_t done = 0; done < size; done += chunk.size()) {
        for (auto& c : chunk) {
            x = x * 1103515245u + 12345u;
            // The remainder by 255 is 0 to 254, which is what keeps 0xFF out. The shift takes
            // higher bits, since the low bits of such a generator repeat with short periods.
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
    // Each line is a name and a number. Without the file or the key the result is -1 both times,
    // so the difference of two calls comes out as 0.
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

void BM_OpenSparseFile(benchmark::State& state) {
    // The argument is in GiB: 8 << 30 is 8,589,934,592, which doesn't fit 32 bits, hence the
    // 64-bit type before the shift.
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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The floor of the byte search: the file read in blocks of the search's size, memmem over each
// with the pattern's length less one kept from the block before.
bool MemmemLoop(const wxString& path, const std::vector<unsigned char>& pattern) {
    const int fd = ::open(path.fn_str(), O_RDONLY);
    if (fd < 0) return false;
    std::vector<unsigned char> block(65536);
    // A match cut by a block's end has at most this many bytes in the earlier block: 7 for a
    // pattern of 8. The pattern needs at least one byte, or the subtraction wraps around.
    const size_t keep = pattern.size() - 1;
    size_t held = 0;
    off_t at = 0;
    bool found = false;
    for (;;) {
        // New bytes go behind the held ones: the first read asks for 65,536 bytes, later ones,
        // with 7 held, for 65,529.
        const ssize_t n = ::pread(fd, block.data() + held, block.size() - held, at);
        if (n <= 0) break;
        at += n;
        const size_t length = held + size_t(n);
        if (::memmem(block.data(), length, pattern.data(), pattern.size())) {
            found = true;
            break;
        }
        held = std::min(keep, length);
        // memmove rather than memcpy, because after a short read the tail can overlap the start of
        // the block: with length 10 and 7 held, bytes 3 to 9 move to 0 to 6.
        std::memmove(block.data(), block.data() + length - held, held);
    }
    ::close(fd);
    return found;
}

void BM_PatternSearch(benchmark::State& state) {
    const uint64_t size = 256ull << 20;
    const wxString path = DataFile("search-256M", size);
    auto content = Open(path);
    if (!content) return state.SkipWithError("not opened");
    // Begins with 0xFF, which DataFile never writes, so no match exists and the search has to go
    // through all 256 MiB in either direction.
    const std::vector<unsigned char> pattern = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
    const int direction = static_cast<int>(state.range(0));
    uint64_t offset = 0;
    // An unmeasured pass first, so that the file is in the page cache, as far as memory allows,
    // before the first measured one.
    hexsearch::SearchBuffer(*content, pattern, hexsearch::fromBeginning, direction, offset, nullptr);
    double program = 0, floor = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        const hexsearch::Outcome outcome = hexsearch::SearchBuffer(
            *content, pattern, hexsearch::fromBeginning, direction, offset, nullptr);
        program += Seconds(t);
        if (outcome != hexsearch::Outcome::NotFound) state.SkipWithError("found what is not there");
        // Keeps the memmem loop out of the benchmark's own time, which the bytes per second come
        // from; program and floor are summed by hand for the ratio, where 0.2 s against 0.1 s
        // gives 2.
        state.PauseTiming();
        t = std::chrono::steady_clock::now();
        if (MemmemLoop(path, pattern)) state.SkipWithError("memmem found what is not there");
        floor += Seconds(t);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["floor_bytes/s"] = benchmark::Counter(double(size) * double(state.iterations()) / floor);
    state.counters["x_floor"] = program / floor;
    state.SetLabel(direction == hexsearch::down ? "down" : "up");
}

// The floor of the first expression: a plain loop over the file read in blocks, computing
// byte - 255 at every position.
bool PlainLoop(const wxString& path) {
    const int fd = ::open(path.fn_str(), O_RDONLY);
    if (fd < 0) return false;
    std::vector<unsigned char> block(size_t(4) << 20);
    bool found = false;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n <= 0) break;
        at += n;
        for (ssize_t i = 0; i < n; ++i)
            if (static_cast<long long>(block[size_t(i)]) - 255 == 0) found = true;
        if (found) break;
    }
    ::close(fd);
    return found;
}

// Expressions of the kinds users search for, none of which the data holds (it has no 0xFF).
const char* const kExpressions[] = {
    "byte[ @ ] - 255",
    "dword[ @ ] - 4294967295",
    "word[ @ ] - word[ @ + 2 ] - 65535",
    "double[ @ ] - 1.5",
    "byte[ dword[ @ ] % 1000 + @ ] - 255",
};

void BM_ExpressionSearch(benchmark::State& state) {
    const uint64_t size = 64ull << 20;
    const wxString path = DataFile("expression-64M", size);
    auto content = Open(path);
    if (!content) return state.SkipWithError("not opened");
    // The argument is an index into kExpressions. Parsing happens once, before the loop, so the
    // figures cover the search alone.
    const char* text = kExpressions[state.range(0)];
    ExpressionPreprocessed code;
    ExpressionParser parser;
    if (!parser.Parse(text, code)) return state.SkipWithError("no parse");
    long calls = 0, peak = 0;
    double program = 0, floor = 0;
    for (auto _ : state) {
        const bench::PeakMemory memory;
        const long before = ReadCalls();
        uint64_t offset = 0;
        auto t = std::chrono::steady_clock::now();
        const hexsearch::Outcome outcome = hexsearch::SearchExpression(
            *content, code, hexsearch::fromBeginning, hexsearch::down, offset, nullptr);
        program += Seconds(t);
        calls = ReadCalls() - before;
        peak = std::max(peak, memory.Bytes());
        if (outcome != hexsearch::Outcome::NotFound) state.SkipWithError("found what is not there");
        // Only the first expression has a counterpart in PlainLoop; for the others floor stays 0
        // and the two floor counters are left out below.
        if (state.range(0) == 0) {
            state.PauseTiming();
            t = std::chrono::steady_clock::now();
            if (PlainLoop(path)) state.SkipWithError("the loop found what is not there");
            floor += Seconds(t);
            state.ResumeTiming();
        }
    }
    state.counters["positions/s"] = benchmark::Counter(double(size) * double(state.iterations()) / program);
    if (floor > 0) {
        state.counters["floor_positions/s"] = benchmark::Counter(double(size) * double(state.iterations()) / floor);
        state.counters["x_floor"] = program / floor;
    }
    state.counters["read_calls"] = double(calls);
    state.counters["calls/position"] = double(calls) / double(size);
    state.counters["peak_KB"] = double(peak) / 1024.0;
    state.SetLabel(text);
}

BENCHMARK(BM_OpenSparseFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PatternSearch)->Arg(hexsearch::down)->Arg(hexsearch::up)->Unit(benchmark::kMillisecond)->Repetitions(3);
// DenseRange includes its upper end, so five expressions give the indexes 0 to 4, and one added to
// the array is run without a change here.
BENCHMARK(BM_ExpressionSearch)->DenseRange(0, int(std::size(kExpressions)) - 1)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init(argc, argv);
    if (g_root.Create(wxEmptyString).empty()) return 1;
    QuietUi quiet;
    ui::SetUserInterface(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // quiet lives on main's stack, so the pointer to it is taken back before it goes out of scope.
    ui::SetUserInterface(nullptr);
    g_root.Remove();
    return 0;
}
