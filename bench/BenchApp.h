#pragma once
// The application object of the benchmarks that need the program's services (a private temp
// folder, settings in it), and their main: Google Benchmark runs inside the started toolkit.

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <memory>

namespace bench {

// Base is wxApp for benchmarks that make windows, wxAppConsole for the others.
template <class Base>
class BenchApp : public Base, public AppServices {
public:
    bool OnInit() override {
        m_tempFolder = m_temp.Create(wxEmptyString);
        if (m_tempFolder.empty()) return false;
        m_settings = std::make_unique<ProgramSettings>(m_tempFolder + "/bench.ini");
        m_config = m_settings.get();
        return true;
    }
    platform::PrivateTempFolder m_temp;
    std::unique_ptr<ProgramSettings> m_settings;
};

template <class Base>
int RunBenchmarksInApp(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxAppConsole::SetInstance(new BenchApp<Base>);
    if (!wxEntryStart(argc, argv)) return 2;
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app->CallOnInit()) return 2;
    benchmark::RunSpecifiedBenchmarks();
    app->OnExit();
    wxEntryCleanup();
    return 0;
}

}  // namespace bench
