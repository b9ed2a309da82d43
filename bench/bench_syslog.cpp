// The system-log capture of 100,000 lines of about 120 bytes: the session's byte handler with its
// log file (the path every byte of the relay takes), the same lines through the real device
// library from the simulator's syslog_relay, and the panel's refresh and search over them, which
// must stay quick enough for its 280 ms timer.
// The panel step needs a display: xvfb-run -a build/bench/bench_syslog
#include "bench/BenchSupport.h"
#include "device/CiDevice.h"
#include "device/panels/SystemLog.h"
#include "bench/BenchApp.h"
#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "tests/support/DeviceSimulator.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/srchctrl.h>
#include <wx/utils.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kLines = 100000;
constexpr int kLength = 120;

// The relay's bytes for kLines lines, each ended by a line feed and a NUL as devices send them.
const std::string& RelayBytes() {
    static const std::string bytes = [] {
        std::string out;
        char head[96];
        for (int i = 0; i < kLines; ++i) {
            const int n = std::snprintf(head, sizeof head, "Jan  2 10:%02d:%02d Phone kernel[0] <Notice>: line %d ",
                                        i / 60 % 60, i % 60, i);
            out.append(head, size_t(n));
            out.append(size_t(kLength - n), 'x');
            out += '\n';
        }
        return out;
    }();
    return bytes;
}

void BM_CaptureBytes(benchmark::State& state) {
    const std::string& bytes = RelayBytes();
    const wxString file = wxGetApp().m_tempFolder + "/bench.log";
    long peak = 0;
    for (auto _ : state) {
        bench::PeakMemory memory;
        auto device = std::make_unique<CiDevice>();
        device->m_logFile = std::fopen(file.utf8_string().c_str(), "w");
        for (char byte : bytes) device->OnSyslogChar(byte);
        benchmark::DoNotOptimize(device->Count());
        peak = std::max(peak, memory.Bytes());
        device.reset();
        wxRemoveFile(file);
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak MB"] = double(peak) / (1 << 20);
}

void BM_CaptureThroughTheRelay(benchmark::State& state) {
    testing_support::DeviceSimulator simulator;
    if (!simulator.Ok()) {
        state.SkipWithError(simulator.Error().c_str());
        return;
    }
    const std::string udid = "BENCH-SYSLOG";
    simulator.Plug(testing_support::MakeDeviceScript(
        udid, "\"syslog\": {\"generate\": {\"count\": " + std::to_string(kLines) + ", \"length\": " +
                  std::to_string(kLength) + "}}"));
    for (auto _ : state) {
        CiDevice device;
        if (!device.Connect(udid.c_str()) || !device.StartSystemLog()) {
            state.SkipWithError(device.m_error);
            return;
        }
        while (device.Appended() < uint64_t(kLines)) wxMilliSleep(1);
        device.StopSystemLog();
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The panel with its list in reach.
struct Panel : CSystemLog {
    using CSystemLog::CSystemLog;
    using CSystemLog::m_listCtrl;
    using CSystemLog::OnSearch;
    using CSystemLog::m_searchCtrl;
};

// A shown panel over a session that holds the 100,000 lines.
struct ShownPanel {
    ShownPanel() {
        for (char byte : RelayBytes()) device.OnSyslogChar(byte);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 700));
        panel = new Panel(frame);
        frame->Show();
        panel->m_device = &device;
        panel->m_listCtrl->m_device = &device;
    }
    ~ShownPanel() {
        panel->StopTimer();
        panel->m_device = nullptr;
        panel->m_listCtrl->m_device = nullptr;
        panel->m_listCtrl->m_rows = nullptr;
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    CiDevice device;
    wxFrame* frame;
    Panel* panel;
};

void BM_PanelRefresh(benchmark::State& state) {
    ShownPanel shown;
    wxTimerEvent tick(shown.panel->m_timer);
    for (auto _ : state) {
        // A line arrives, then the timer's refresh and the redraw of the rows shown.
        shown.device.AppendUtf8("Jan  2 11:00:00 Phone kernel[0] <Notice>: one more");
        shown.panel->OnTimer(tick);
        shown.panel->m_listCtrl->Update();
    }
}

void BM_PanelSearch(benchmark::State& state) {
    ShownPanel shown;
    for (auto _ : state) {
        // Every 1,000th line matches; the search looks at all of them.
        shown.panel->m_searchCtrl->ChangeValue("000 x");
        wxCommandEvent search;
        shown.panel->OnSearch(search);
        shown.panel->m_listCtrl->Update();
        benchmark::DoNotOptimize(shown.panel->m_listCtrl->GetItemCount());
    }
}

BENCHMARK(BM_CaptureBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CaptureThroughTheRelay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PanelRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxApp>(argc, argv); }
