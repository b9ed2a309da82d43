// Launching the program until the backups tree and the first backup's summary are shown, with a
// generated Manifest.db backup of 300,000 (and 1,000,000) files in the backup folder, beside the
// same program started with an empty backup folder in the same run. Each launch is a new process
// (this program again, running the real application object) with a home folder of its own; it
// reports when the frame has filled the tree and shown the summary, and its peak memory then.
// Needs a display: xvfb-run -a build/bench_startup [DATA_FOLDER] [COUNT...]
// DATA_FOLDER keeps the generated backups between runs (default: a private temporary folder).

#include "MorvathApp.h"
#include "MorvathFrame.h"
#include "bench/BenchSupport.h"
#include "platform/TempFolder.h"

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// --- the launched program ---

// The real application object; it writes "<time> <peak KiB>" to the report descriptor once the
// tree is filled and, when a backup was expected, its summary is shown and painted.
class ProbeApp : public MorvathApp {
public:
    ProbeApp(int report, bool expectBackup) : m_report(report), m_expectBackup(expectBackup) {}

    bool OnInit() override {
        if (!MorvathApp::OnInit()) return false;
        Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
            event.Skip();
            Check();
        });
        // Idle events come only after other events; the timer makes sure one comes.
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Check(); });
        m_timer.Start(5);
        return true;
    }

private:
    void Check() {
        auto* frame = dynamic_cast<MorvathFrame*>(m_frame);
        if (!frame || !frame->m_backupsLoaded) return;
        if (m_expectBackup && (!frame->m_currentBackup || !frame->m_panelBackupSummary->IsShown())) return;
        frame->Update();
        const std::string line = std::to_string(Now()) + " " + std::to_string(PeakKiB()) + "\n";
        if (::write(m_report, line.data(), line.size()) < 0) std::perror("report");
        _exit(0);
    }

    int m_report;
    bool m_expectBackup;
    wxTimer m_timer;
};

int RunProbe(int argc, char** argv, int report, bool expectBackup) {
    wxApp::SetInstance(new ProbeApp(report, expectBackup));
    return wxEntry(argc, argv);
}

// --- the measuring side ---

struct Launch {
    double seconds = -1;
    double mib = -1;
};

Launch LaunchOnce(const std::string& self, const std::string& home, bool expectBackup) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    ::unlink((home + "/Tolvane").c_str());
    const double start = Now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        const std::string fd = std::to_string(pipeEnds[1]);
        ::execl(self.c_str(), self.c_str(), "--probe", fd.c_str(), expectBackup ? "1" : "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[128];
    // A launch that never reports (a message box waiting for an answer) is stopped after two minutes.
    const int flags = ::fcntl(pipeEnds[0], F_GETFL);
    ::fcntl(pipeEnds[0], F_SETFL, flags | O_NONBLOCK);
    while (Now() - start < 120) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) text.append(buffer, size_t(got));
        if (got == 0 || text.find('\n') != std::string::npos) break;
        ::usleep(2000);
    }
    ::close(pipeEnds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    Launch launch;
    double ready = 0;
    long kib = 0;
    if (std::sscanf(text.c_str(), "%lf %ld", &ready, &kib) == 2) {
        launch.seconds = ready - start;
        launch.mib = double(kib) / 1024.0;
    }
    return launch;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

std::string MakeHome(const wxString& root, const std::string& name) {
    const wxString home = root + "/" + name;
    wxFileName::Mkdir(home + "/Apple/MobileSync/Backup", 0700, wxPATH_MKDIR_FULL);
    return std::string(home.utf8_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--probe") == 0) {
        char* probeArgv[] = {argv[0], nullptr};
        return RunProbe(1, probeArgv, std::atoi(argv[2]), std::strcmp(argv[3], "1") == 0);
    }
    wxInitializer init(argc, argv);
    platform::PrivateTempFolder temp;
    wxString root = argc > 1 ? wxString::FromUTF8(argv[1]) : wxString();
    if (root.empty() || root == "-") root = temp.Create(wxEmptyString);
    std::vector<int64_t> counts;
    for (int a = 2; a < argc; ++a) counts.push_back(std::atoll(argv[a]));
    if (counts.empty()) counts = {300000, 1000000};
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;

    const std::string empty = MakeHome(root, "home-empty");
    const int runs = 5;
    std::printf("%-10s | %-26s %8s %8s | %-26s %8s %8s %7s\n", "files", "empty backup folder", "s", "MiB",
                "with the backup", "s", "MiB", "ratio");
    for (const int64_t count : counts) {
        const std::string home = MakeHome(root, "home-" + std::to_string(count));
        const wxString backup = wxString::FromUTF8(home) + "/Apple/MobileSync/Backup/00008101000B3AC12E3A001E";
        if (!wxFileName::FileExists(backup + "/Manifest.db")) {
            std::fprintf(stderr, "generating %lld files in %s...\n", static_cast<long long>(count),
                         static_cast<const char*>(backup.utf8_str()));
            bench::WriteManifestDb(backup, count);
            bench::WriteBackupPlists(backup, true);
        }
        std::vector<double> floorSeconds, floorMib, seconds, mib;
        for (int r = 0; r < runs; ++r) {
            // Side by side, so that both see the same machine.
            const Launch bare = LaunchOnce(self, empty, false);
            const Launch full = LaunchOnce(self, home, true);
            if (bare.seconds < 0 || full.seconds < 0) {
                std::fprintf(stderr, "a launch did not report\n");
                return 1;
            }
            floorSeconds.push_back(bare.seconds);
            floorMib.push_back(bare.mib);
            seconds.push_back(full.seconds);
            mib.push_back(full.mib);
        }
        const double floor = Median(floorSeconds), time = Median(seconds);
        std::printf("%-10lld | %-26s %8.3f %8.1f | %-26s %8.3f %8.1f %6.2fx\n", static_cast<long long>(count),
                    "median of 5", floor, Median(floorMib), "tree and summary shown", time, Median(mib),
                    time / floor);
        std::fflush(stdout);
    }
    return 0;
}
