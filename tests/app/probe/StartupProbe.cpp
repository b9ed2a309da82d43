// The program's own start-up, watched: the real application object, with an interface that
// answers its questions (a password prompt with the password given on the command line) and says
// on which thread each reached it. Once the window has filled its backups tree it prints what was
// loaded and quits as File > Quit does. Run by tests/app/StartupOrderTest.cpp; in a build with
// ThreadSanitizer it shows that the start-up's threads keep to their own data.
// Usage: startup_probe PASSWORD [quit-at-password]
// With quit-at-password the first password question raises SIGTERM and is left unanswered.

#include "MorvathApp.h"
#include "MorvathFrame.h"
#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void Say(const wxString& line) {
    std::printf("%s\n", static_cast<const char*>(line.utf8_str()));
    std::fflush(stdout);
}

wxString Where() { return wxThread::IsMain() ? "window-thread" : "other-thread"; }

class SilentProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

class AnsweringUi : public ui::UserInterface {
public:
    AnsweringUi(const wxString& password, bool quitAtPassword) : m_password(password), m_quitAtPassword(quitAtPassword) {}
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow*) override {
        Say("message " + Where() + " " + caption + ": " + message.BeforeFirst('\n'));
        return (style & wxYES_NO) ? wxNO : wxOK;
    }
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow*, wxString& password) override {
        Say("password " + Where() + " " + caption + ": " + message.BeforeFirst('\n'));
        if (m_quitAtPassword) {
            // The program is ended while its first question is up: the signal is handled as the
            // dialog's loop would, and nobody answers.
            std::raise(SIGTERM);
            for (int i = 0; i < 100 && !ui::Quitting(); ++i) {
                wxTheApp->Yield(true);
                wxMilliSleep(10);
            }
            return false;
        }
        password = m_password;
        return true;
    }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return wxString(); }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         ui::ProgressOption) override {
        return std::make_unique<SilentProgress>();
    }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }

private:
    wxString m_password;
    bool m_quitAtPassword;
};

class ProbeApp : public MorvathApp {
public:
    ProbeApp(const wxString& password, bool quitAtPassword) : m_ui(password, quitAtPassword) {}

    bool OnInit() override {
        ui::SetUserInterface(&m_ui);
        if (!MorvathApp::OnInit()) return false;
        // The first fill of the tree is done once the start-up is.
        auto* frame = dynamic_cast<MorvathFrame*>(m_frame);
        if (!frame || !frame->m_backupsLoaded) {
            Say("no backups tree");
            return false;
        }
        for (const auto& backup : frame->m_backupInfo.m_backups) {
            Say(wxString::Format("backup %s files=%zu locked=%d", wxFileName(backup->m_folder).GetFullName(),
                                 backup->m_files.size(), backup->m_lockReason.empty() ? 0 : 1));
            for (const auto& app : backup->m_apps) Say("app " + app->m_bundleId + " " + app->m_displayName);
        }
        CallAfter([frame] { frame->Close(true); });
        return true;
    }

    int OnExit() override {
        const int result = MorvathApp::OnExit();
        ui::SetUserInterface(nullptr);
        return result;
    }

private:
    AnsweringUi m_ui;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "quit-at-password") == 0)) {
        std::fprintf(stderr, "usage: %s PASSWORD [quit-at-password]\n", argv[0]);
        return 2;
    }
    wxApp::SetInstance(new ProbeApp(wxString::FromUTF8(argv[1]), argc == 3));
    int count = 1;
    return wxEntry(count, argv);
}
