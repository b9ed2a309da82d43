// gtest main for window tests: starts a real toolkit application on a virtual display of its own.
#include "controls/ToolkitUi.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/image.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
class TestGuiApp : public wxApp, public testing_support::TestServices {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

// A toolkit assertion fails the test at hand; the default handler would open a modal box and the
// runner would hang until its time-out.
void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion \"" << cond.utf8_string() << "\" in " << func.utf8_string() << ": "
        << msg.utf8_string();
}

// Each window-test process runs on an Xvfb of its own, so that runners need not take turns on one
// shared display (and no test's windows, focus or synthetic input can reach another's). The server
// picks a free display number and dies with this process. MORVATH_SHARED_DISPLAY=1 keeps $DISPLAY.
class PrivateDisplay {
public:
    bool Start() {
        if (std::getenv("MORVATH_SHARED_DISPLAY")) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        m_pid = ::fork();
        if (m_pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            if (std::FILE* null = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(null), 1);
                ::dup2(::fileno(null), 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        // A server that doesn't go within seconds is killed: the runner must never outwait its
        // tests' time-out for it.
        for (int waited = 0; ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++waited) {
            if (waited == 100) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                break;
            }
            ::usleep(50000);
        }
        m_pid = -1;
    }
    ~PrivateDisplay() { Stop(); }

private:
    pid_t m_pid = -1;
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_support::PrivateHome home;
    PrivateDisplay display;
    if (!display.Start() && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no display: Xvfb did not start and DISPLAY is not set\n");
        return 2;
    }
    auto* app = new TestGuiApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    ui::InstallToolkitUi();
    app->SetUpServices();
    wxSetAssertHandler(FailTestOnAssert);
    const int rc = RUN_ALL_TESTS();
    app->TearDownServices();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
