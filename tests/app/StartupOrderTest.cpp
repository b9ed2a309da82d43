// The program's start-up as it runs: the application object reads the backups on a worker while
// the window is built (tests/app/probe/StartupProbe.cpp). The worker must not read what the
// window's construction writes, and what it asks reaches the user on the window's thread. Built
// with ThreadSanitizer (MORVATH_SANITIZE=thread) the same run fails on any race it reports.
#include "MorvathApp.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace testing_support;

namespace {

struct ProbeRun {
    int status = -1;
    std::string out, err;
};

// Runs the probe with home as its home folder; its standard error goes to errFile.
ProbeRun RunProbe(const wxString& home, const char* password, const char* mode = nullptr) {
    ProbeRun run;
    const std::string homePath(home.utf8_str());
    const std::string errPath = homePath + "/probe.err";
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, 2);
        ::setenv("HOME", homePath.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").c_str(), 1);
        ::setenv("TMPDIR", (homePath + "/tmp").c_str(), 1);
        ::execl(MORVATH_STARTUP_PROBE, MORVATH_STARTUP_PROBE, password, mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // A start that hangs (a question nobody answers) is ended; ThreadSanitizer makes it slow.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buffer[4096];
    for (;;) {
        pollfd wait{fds[0], POLLIN, 0};
        if (::poll(&wait, 1, 500) == 1) {
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            run.out.append(buffer, size_t(got));
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            run.out += "(killed: no end in time)\n";
            break;
        }
    }
    ::close(fds[0]);
    ::waitpid(child, &run.status, 0);
    run.err = ReadBytes(wxString::FromUTF8(errPath.c_str()));
    return run;
}

}  // namespace

// At start-up the backups are read while the window builds the list of known apps and the date
// format: the apps a manifest leaves unnamed are named from that list all the same, and the
// password of an encrypted iOS 3 backup is asked on the window's thread, with its date.
TEST(StartupOrder, BackupsReadWhileTheWindowIsBuiltUseWhatItBuilt) {
    TempDir home;
    ASSERT_TRUE(wxFileName::Mkdir(home / "tmp", 0700, wxPATH_MKDIR_FULL));
    const wxString root = home / "Apple/MobileSync/Backup/";
    ASSERT_TRUE(WriteBackupFixture(root + "mbdb", SampleSpec(BackupLayout::Mbdb)));
    BackupFixtureSpec old = SampleSpec(BackupLayout::PerFile);
    old.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(root + "old", old));
    // The app cache of an earlier run names the app the manifests leave unnamed.
    ASSERT_TRUE(wxFileName::Mkdir(home / ".config", 0700, wxPATH_MKDIR_FULL));
    const wxString cache = CreateAppCache(home / ".config");
    ASSERT_EQ(RunPython("import sqlite3,sys\n"
                        "db=sqlite3.connect(sys.argv[1])\n"
                        "db.execute(\"insert into T_AppCache (app_id, app_name, version) "
                        "values ('com.example.weather', 'Weather Pro', '5.1')\")\n"
                        "db.commit()\n",
                        {cache.ToStdString()}),
              0);

    const ProbeRun run = RunProbe(home.Path(), "secret");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;

    // One prompt, on the window's thread, naming the backup and its date; no other message.
    EXPECT_NE(run.out.find("password window-thread Enter Password: Below backup is password protected"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("other-thread"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("message "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("backup old files="), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("backup old files=0"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("locked=1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("backup mbdb files="), std::string::npos) << run.out;
    // The unnamed app takes the cache's name, never its bundle id.
    EXPECT_NE(run.out.find("app com.example.weather Weather Pro\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("app com.example.weather com.example.weather"), std::string::npos) << run.out;
}

// Ended while the first of two encrypted iOS 3 backups asks its password: nobody is there to
// answer, so the second backup's question is never put and the program ends cleanly.
TEST(StartupOrder, AQuitAtTheFirstPasswordQuestionPutsNoSecond) {
    TempDir home;
    ASSERT_TRUE(wxFileName::Mkdir(home / "tmp", 0700, wxPATH_MKDIR_FULL));
    const wxString root = home / "Apple/MobileSync/Backup/";
    BackupFixtureSpec old = SampleSpec(BackupLayout::PerFile);
    old.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(root + "old", old));
    ASSERT_TRUE(WriteBackupFixture(root + "older", old));

    const ProbeRun run = RunProbe(home.Path(), "secret", "quit-at-password");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
    size_t questions = 0;
    for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
        if (run.out.compare(at, 9, "password ") == 0) ++questions;
        if (run.out.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(questions, 1u) << run.out;
    EXPECT_EQ(run.out.find("other-thread"), std::string::npos) << run.out;
    // The program's private folder went with it.
    wxArrayString left;
    wxDir::GetAllFiles(home / "tmp", &left, "", wxDIR_DIRS | wxDIR_FILES);
    EXPECT_TRUE(left.empty());
}
