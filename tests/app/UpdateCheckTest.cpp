/*
 * Exercises the updater from version arithmetic up to the download dialog, and then the proxy
 * settings dialog, with a local HTTP server in place of the real update service. An update test
 * typically puts a news reply into the server's folder, calls the checker and reads the outcome
 * from the recorded messages and the server's request log. Modal dialogs block the calling test,
 * so the code that operates them is queued beforehand and runs inside the dialog's event loop. The
 * settings and the server's environment variable belong to the whole process, so they are reset
 * between uses.
 */
#include "UpdateCheck.h"
#include "controls/CurlDialogs.h"
#include "platform/ProgramSettings.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <functional>

using namespace testing_support;

TEST(UpdateVersions, NumbersAndComparison) {
    const struct {
        const char* text;
        int number;
    } numbers[] = {{"5.6.3", 5630}, {"5.6.3.2", 5632}, {"5.10.0", 6000}, {"6.0.0", 6000},
                   {"garbage", 0},  {"5", 5000},       {"5.6", 5600},    {"-1.0.0", -1000}};
    for (const auto& n : numbers) EXPECT_EQ(VersionToNumber(n.text), n.number) << n.text;

    // Parts are compared as numbers, so 10 beats 9, and a missing part counts as zero, which makes
    // 5.6 equal to 5.6.0. Text without a version sorts below 0.0.1.
    const struct {
        const char *a, *b;
        int sign;
    } cmp[] = {{"5.10.0", "5.9.0", 1}, {"5.10.0", "6.0.0", -1}, {"5.6.3", "5.6.3", 0},
               {"5.6.3.1", "5.6.3", 1}, {"5.6", "5.6.0", 0},     {"garbage", "0.0.1", -1}};
    for (const auto& c : cmp) {
        const int r = CompareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so the comparison may return a difference of whatever
        // size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// Entries of a reply are separated by two blank lines, and the first line of an entry carries its
// version. Both functions depend on that layout.
TEST(UpdateVersions, BetaEntriesAndNotes) {
    EXPECT_EQ(StripBetaEntries("5.7.0 beta\nnew\n\n\n5.6.4\nfix"), "5.6.4\nfix");
    EXPECT_EQ(StripBetaEntries("5.7.1 beta\na\n\n\n5.7.0 beta 2\nb"), "");
    // "beta" in the first character does not count.
    EXPECT_EQ(StripBetaEntries("beta\nx"), "beta\nx");
    const wxString reply = "5.6.5\nA\n\n\n5.6.4\nB\n\n\n5.6.3\nC";
    // The notes stop where the running version's entry begins, and one line break before it goes
    // too: three stood there, two remain. When the version isn't in the reply, the whole reply is
    // returned.
    EXPECT_EQ(ChangeNotesSince(reply, "5.6.3"), "5.6.5\nA\n\n\n5.6.4\nB\n\n");
    EXPECT_EQ(ChangeNotesSince("5.6.5\nA", "5.6.3"), "5.6.5\nA");
}

TEST(About, TextNamesTheLinuxEdition) {
    // The literal holds the program's version, so a new release changes it here, along with the
    // replies below that are chosen to lie around 5.6.3.
    EXPECT_EQ(BuildAboutText(), "Tolvane for iPad iPhone Linux Edition V 5.6.3 [64 bit]");
}

namespace {
// A local update service for one test: MORVATH_UPDATE_SERVER points at it.
class UpdateService {
public:
    // The server serves the folder, so dir must stay declared before server: members are built in
    // that order and destroyed in reverse, and the folder outlives the server. The settings are
    // reset so that one test's proxy options don't reach the next.
    UpdateService() : server(dir.Path()) {
        wxSetEnv("MORVATH_UPDATE_SERVER", server.Address());
        TestApp().ResetConfig();
    }
    ~UpdateService() { wxUnsetEnv("MORVATH_UPDATE_SERVER"); }
    void Reply(const std::string& text) { WriteBytes(dir / "tolvane-news.php", text); }
    std::string Requests() const { return ReadBytes(dir / "requests.log"); }

    TempDir dir;
    LocalHttpServer server;
};

// Runs action on the first shown download dialog once the modal loop is up.
void WhenDownloadDialogShows(std::function<void(wxCurlDownloadDialog&)> action) {
    // The timer is on the heap because this function returns before the first tick; the ticks
    // arrive once the caller has entered the dialog's modal loop.
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, action](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxCurlDownloadDialog*>(w);
            if (dialog && dialog->IsModal()) {
                // Stopped before the action, which may run events itself; another tick would
                // otherwise start the action a second time.
                timer->Stop();
                action(*dialog);
                // Deletion waits until this handler has returned, since the timer owns the handler
                // that is running.
                wxTheApp->CallAfter([timer] { delete timer; });
                return;
            }
        }
    });
    timer->Start(50);
}
}  // namespace

TEST(UpdateCheck, RepliesWithoutANewerVersion) {
    UpdateService service;
    ASSERT_TRUE(service.server.IsOk());
    const struct {
        const char* reply;
    } cases[] = {{"5.6.3\nCurrent"}, {"5.7.0 beta\nOnly betas\n\n\n5.6.9 beta\nstill"}, {"<html>garbage</html>"},
                 {"5.6.2\nolder"}};
    // The replies stand for an equal version, nothing left once the betas are stripped, no version
    // at all, and an older one.
    for (const auto& c : cases) {
        service.Reply(c.reply);
        RecordingUi ui;
        EXPECT_FALSE(UpdateChecker(false, ProgramVersion, false));
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"No updates are available for Tolvane at this time."}) << c.reply;
        EXPECT_FALSE(UpdateChecker(false, ProgramVersion, true));
        EXPECT_EQ(ui.messages.size(), 1u) << "a quiet check reports nothing";
    }
    EXPECT_NE(service.Requests().find("/tolvane-news.php?os=linux&ver=5.6.3"), std::string::npos);
}

TEST(UpdateCheck, NoAnswerIsReportedOnlyWhenAsked) {
    UpdateService service;
    // Replaces the address set by the fixture, whose destructor still removes the variable
    // afterwards.
    wxSetEnv("MORVATH_UPDATE_SERVER", "http://127.0.0.1:1/");  // nothing listens there
    RecordingUi ui;
    EXPECT_FALSE(UpdateChecker(false, ProgramVersion, true));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(UpdateChecker(false, ProgramVersion, false));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't connecting to server, please try again later."});
}

TEST(UpdateCheck, NewerVersionIsDownloadedAndKeptNotRun) {
    UpdateService service;
    // The third reply needs both rules at once: the beta entry is stripped first, then 5.6.10 must
    // count as newer than 5.6.3, although it sorts lower as text.
    for (const char* reply : {"5.6.4\nFixed things\n\n\n5.6.3\nOld", "5.6.3.1\nFour parts",
                              "5.7.0 beta\nnew\n\n\n5.6.10\nTen"}) {
        service.Reply(reply);
        const std::string installer(300000, 'x');
        WriteBytes(service.dir / "tolvane_setup.exe", installer);
        RecordingUi ui;
        wxString message;
        WhenDownloadDialogShows([&message](wxCurlDownloadDialog& dialog) {
            message = dialog.GetTitle();
            dialog.StartTransfer();
        });
        // The result is false even after a complete download, so the message and the file on disk
        // are what show success.
        EXPECT_FALSE(UpdateChecker(false, ProgramVersion, false)) << reply;
        EXPECT_EQ(message, "Update Tolvane...");
        ASSERT_EQ(ui.messages.size(), 1u) << reply;
        EXPECT_EQ(ui.messages[0].caption, "Update Product");
        const wxString target = GetUpdateDownloadPath();
        EXPECT_NE(ui.messages[0].text.find(target), wxString::npos);
        EXPECT_EQ(ReadBytes(target), installer);
        EXPECT_EQ(::access(target.fn_str(), X_OK), -1) << "the download is never made runnable";
    }
}

// An abort by the user stays silent, while a failed transfer is reported with a way to get the
// file by hand.
TEST(UpdateCheck, AbortAndFailedDownload) {
    UpdateService service;
    service.Reply("5.7.0\nNew");
    {
        RecordingUi ui;
        WhenDownloadDialogShows([](wxCurlDownloadDialog& dialog) { dialog.AbortTransfer(); });
        EXPECT_FALSE(UpdateChecker(false, ProgramVersion, false));
        EXPECT_TRUE(ui.messages.empty());
    }
    {
        RecordingUi ui;  // no installer on the server: the download fails
        WhenDownloadDialogShows([](wxCurlDownloadDialog& dialog) { dialog.StartTransfer(); });
        EXPECT_FALSE(UpdateChecker(false, ProgramVersion, false));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.StartsWith("Download not completed, please try again later or download from "));
        EXPECT_TRUE(ui.messages[0].text.EndsWith(" manually."));
    }
}

TEST(UpdateCheck, QuietStartUpCheckNeverWaitsForTheServer) {
    UpdateService service;
    service.Reply("5.7.0\nNew");
    WriteBytes(service.dir / "stall", "tolvane-news.php\n");
    RecordingUi ui;
    StartQuietUpdateCheck();  // returns although the server never answers
    // Waits up to 20 * 50 ms = 1 s for the request to reach the log, so that the stop below meets
    // a check that is really under way.
    for (int i = 0; i < 20 && service.Requests().empty(); ++i) wxMilliSleep(50);
    EXPECT_FALSE(service.Requests().empty());
    StopQuietUpdateCheck();  // and gives up at once when the program ends
    EXPECT_TRUE(ui.messages.empty());
}

TEST(UpdaterProxy, DialogOpensWithTheStoredValuesAndKeepsThePasswordOffDisk) {
    TestApp().ResetConfig();
    ProgramSettings& config = *wxGetApp().m_config;
    config.Write("Options/Use Proxy", true);
    config.Write("Options/Proxy Host", wxString("proxy.local"));
    config.Write("Options/Proxy User", wxString("anna"));
    config.Write("Options/Proxy Port", 3128L);
    config.Write("Options/Proxy Password", wxString("left by an old version"));

    // OK without typing keeps every value; the password typed once lives for the session only.
    wxString shownHost;
    // Queued before the call below, because that call doesn't return until the dialog is closed.
    // The captured string is still alive when the handler runs.
    wxTheApp->CallAfter([&shownHost] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* d = dynamic_cast<wxCurlConnectionSettingsDialog*>(w)) {
                shownHost = d->m_host->GetValue();
                d->m_password->SetValue("secret");
                d->EndModal(wxID_OK);
            }
        }
    });
    EditUpdaterProxy(nullptr);
    EXPECT_EQ(shownHost, "proxy.local");
    EXPECT_TRUE(config.ReadBool("Options/Use Proxy", false));
    EXPECT_EQ(config.Read("Options/Proxy Host", ""), "proxy.local");
    EXPECT_EQ(config.Read("Options/Proxy User", ""), "anna");
    EXPECT_EQ(config.ReadLong("Options/Proxy Port", 0), 3128);
    // The entry written above is removed, not just ignored. It also means that the password
    // offered in the second dialog can't come from the settings.
    EXPECT_FALSE(config.HasEntry("Options/Proxy Password"));
    EXPECT_EQ(ReadBytes(config.GetFilePath()).find("secret"), std::string::npos);

    // Cancel writes the stored values back unchanged; the session password is offered again.
    wxString shownPassword;
    wxTheApp->CallAfter([&shownPassword] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* d = dynamic_cast<wxCurlConnectionSettingsDialog*>(w)) {
                shownPassword = d->m_password->GetValue();
                // A changed field makes the cancel meaningful: "other" must not reach the
                // settings.
                d->m_host->SetValue("other");
                d->EndModal(wxID_CANCEL);
            }
        }
    });
    EditUpdaterProxy(nullptr);
    EXPECT_EQ(shownPassword, "secret");
    EXPECT_EQ(config.Read("Options/Proxy Host", ""), "proxy.local");
}
