#pragma once
// What the benchmarks of the information pages share: a page in a window of its own, and the
// measured Open of a page on a backup (the copy out of the backup and the list as first shown).

#include "bench/BenchSupport.h"
#include "tests/support/RecordingUi.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CBackupDeviceInfo;

namespace bench {

template <class View>
struct Page {
    explicit Page(int iosVersion) {
        frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(1200, 800));
        view = new View(frame);
        frame->Show();
        view->m_iosVersion = iosVersion;
    }
    ~Page() {
        view->Close();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    wxFrame* frame;
    View* view;
};

// Times the Open of a new page on key of backup at every iteration; counters "rows" (the list's)
// and "peak_MB". With beside, that work (an export of the open page, say) runs untimed after
// every open and tells its seconds: "<name>_ms" is its mean and "x_<name>" the opens' time over
// its, both measured in the same iterations, however fast the machine is at the moment.
template <class View>
void MeasurePageOpen(benchmark::State& state, CBackupDeviceInfo* backup, const char* key, int iosVersion,
                     const char* besideName = nullptr, const std::function<double(View&)>& beside = {}) {
    testing_support::RecordingUi ui;
    long rows = 0, peak = 0;
    double opens = 0, besides = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page<View>>(iosVersion);
        state.ResumeTiming();
        const PeakMemory memory;
        const auto start = std::chrono::steady_clock::now();
        if (!page->view->Open(backup, "", key)) state.SkipWithError("open failed");
        wxTheApp->ProcessIdle();  // the list as it is first shown
        opens += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = page->view->List()->GetItemCount();
        peak = std::max(peak, memory.Bytes());
        state.PauseTiming();
        if (beside) besides += beside(*page->view);
        page.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
    if (beside && besideName && besides > 0) {
        const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters[std::string(besideName) + "_ms"] = 1000 * besides / runs;
        state.counters["x_" + std::string(besideName)] = opens / besides;
    }
}

}  // namespace bench
