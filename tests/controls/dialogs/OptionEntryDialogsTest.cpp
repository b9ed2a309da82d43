/*
 * Runs the options, value entry and HTML message dialogs modally and checks what they show, return
 * and store. RunModal takes a callback that plays the user while the dialog is open, so checks
 * inside it see the state before the dialog closes and checks after it see the outcome. The option
 * tests share the application's settings and temporary folder, which the fixture resets and
 * restores, and they read stored values back from the settings file. Message boxes and opened
 * links are caught by recording objects, which must exist before the dialog needs them.
 */
#include "controls/dialogs/DlgEntry.h"
#include "controls/dialogs/DlgHtmlMessage.h"
#include "controls/dialogs/DlgViewOption.h"
#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/ShellOpen.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

using namespace testing_support;

namespace {

// --- program options --------------------------------------------------------------------------

class ViewOptionTest : public ::testing::Test {
protected:
    // Accepting the options dialog can switch the running application to another temporary folder,
    // so the current one is remembered here and put back in TearDown.
    void SetUp() override {
        TestApp().ResetConfig();
        savedTemp = wxGetApp().m_tempFolder;
    }
    void TearDown() override { wxGetApp().m_tempFolder = savedTemp; }

    // Writes pending changes out and opens the same file as a second settings object, so the
    // checks see what reached the disk and not what is held in memory. The cast relies on m_config
    // being a ProgramSettings.
    ProgramSettings Reread() {
        wxGetApp().m_config->Flush();
        return ProgramSettings(static_cast<ProgramSettings*>(wxGetApp().m_config)->GetFilePath());
    }

    wxString savedTemp;
};

// With nothing stored the three boxes are ticked, the browser choice is 2 and the engine choice is
// 0. The labels include their trailing spaces. The folder field shows the base folder, not the
// private one created inside it.
TEST_F(ViewOptionTest, AnEmptyStoreShowsTheDefaults) {
    CDlgViewOption dlg(nullptr);
    EXPECT_EQ("Options", dlg.GetTitle());
    EXPECT_EQ(wxSize(600, 470), dlg.GetSize());
    EXPECT_TRUE(dlg.m_checkToolbar->GetValue());
    EXPECT_TRUE(dlg.m_checkBookmarks->GetValue());
    EXPECT_TRUE(dlg.m_checkStatusbar->GetValue());
    EXPECT_EQ(2, dlg.m_radioBrowser->GetSelection());
    EXPECT_EQ(0, dlg.m_radioEngine->GetSelection());
    EXPECT_EQ("Browse Backups        ", dlg.m_radioBrowser->GetString(0));
    EXPECT_EQ("iTunes Restore Engine      ", dlg.m_radioEngine->GetString(1));
    EXPECT_EQ(wxGetApp().TempFolderBase(), dlg.m_dirTemp->GetPath());
    EXPECT_EQ("", dlg.m_dirSysLog->GetPath());
}

// Two stored flags become one choice: 0 for backups only, 1 for devices only, 2 for both. In the
// second row, true and false show choice 0; picking 1 then stores false and true. When both flags
// are off the dialog shows 1, so confirming that choice turns devices on.
TEST_F(ViewOptionTest, BrowseFlagsMapToTheBrowserChoiceAndBack) {
    struct Case {
        bool backups, devices;
        int shown;
        int chosen;
        bool storedBackups, storedDevices;
    };
    const Case cases[] = {
        {true, true, 2, 2, true, true},
        {true, false, 0, 1, false, true},
        {false, true, 1, 0, true, false},
        {false, false, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        // Confirming the dialog in the previous row has written settings, so each row starts from
        // an empty store.
        TestApp().ResetConfig();
        wxGetApp().m_config->Write("Options/Browse Backups", c.backups);
        wxGetApp().m_config->Write("Options/Browse Devices", c.devices);
        // The engine choice runs opposite to its flag: false shows entry 1, and picking entry 0
        // stores 1.
        wxGetApp().m_config->Write("Options/Built-in Restore Engine", false);
        CDlgViewOption dlg(nullptr);
        EXPECT_EQ(c.shown, dlg.m_radioBrowser->GetSelection());
        EXPECT_EQ(1, dlg.m_radioEngine->GetSelection());
        const int rc = RunModal(dlg, [&] {
            dlg.m_radioBrowser->SetSelection(c.chosen);
            dlg.m_radioEngine->SetSelection(0);
            Click(dlg.m_sdbSizerOK);
        });
        ASSERT_EQ(wxID_OK, rc);
        ProgramSettings stored = Reread();
        // The default passed is the opposite of the expected value, so a key that was never
        // written fails the check.
        EXPECT_EQ(c.storedBackups, stored.ReadBool("Options/Browse Backups", !c.storedBackups));
        EXPECT_EQ(c.storedDevices, stored.ReadBool("Options/Browse Devices", !c.storedDevices));
        EXPECT_EQ(1, stored.ReadLong("Options/Built-in Restore Engine", -1));
    }
}

// The first click is refused for the empty temporary folder, the second for the missing log
// folder, and the third succeeds because an empty log folder is allowed. The unticked toolbar box
// must not reach the file before that.
TEST_F(ViewOptionTest, FoldersAreCheckedBeforeAnythingIsStored) {
    RecordingUi ui;
    TempDir base;
    const wxString missing = base / "missing";
    CDlgViewOption dlg(nullptr);
    const int rc = RunModal(dlg, [&] {
        dlg.m_checkToolbar->SetValue(false);
        dlg.m_dirTemp->SetPath("");
        Click(dlg.m_sdbSizerOK);
        // Still being modal means that the click on OK was refused and the dialog stayed open.
        EXPECT_TRUE(dlg.IsModal());
        dlg.m_dirTemp->SetPath(base.Path());
        dlg.m_dirSysLog->SetPath(missing);
        Click(dlg.m_sdbSizerOK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_FALSE(Reread().HasEntry("Options/Show Main Toolbar"));
        dlg.m_dirSysLog->SetPath("");
        Click(dlg.m_sdbSizerOK);
    });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_EQ((std::vector<wxString>{"Folder doesn't exists:\n\n\nPlease select another folder.",
                                     "Folder doesn't exists:\n" + missing + "\n\nPlease select another folder."}),
              ui.Texts());
    EXPECT_EQ("Message", ui.messages[0].caption);
    ProgramSettings stored = Reread();
    EXPECT_EQ(0, stored.ReadLong("Options/Show Main Toolbar", -1));
    EXPECT_EQ(1, stored.ReadLong("Options/Show Statusbar", -1));
    EXPECT_EQ(1, stored.ReadLong("Options/Bookmark On Toolbar", -1));
    EXPECT_EQ(base.Path(), stored.Read("Options/Temporary Folder", ""));
    // The empty folder is really written and not left out: the key exists, and reading it with the
    // default "x" gives an empty string.
    EXPECT_TRUE(stored.HasEntry("Options/System Log Folder"));
    EXPECT_EQ("", stored.Read("Options/System Log Folder", "x"));

    // Later copies go to a new private folder inside the chosen one, without a restart.
    const wxString now = wxGetApp().m_tempFolder;
    EXPECT_NE(savedTemp, now);
    // Compared as folders, so a trailing separator on one side makes no difference.
    EXPECT_TRUE(wxFileName::DirName(base.Path()).SameAs(wxFileName::DirName(wxGetApp().TempFolderBase())));
    EXPECT_TRUE(wxFileName::DirExists(now));
}

// A folder that exists but takes no private folder (here one of the kernel's, which nobody can
// write in) is refused before anything is stored: the next start would fail on it.
TEST_F(ViewOptionTest, ATemporaryFolderThatTakesNoPrivateFolderIsRefused) {
    RecordingUi ui;
    TempDir base;
    const wxString unwritable = "/proc";
    // The folder has to exist, or the dialog would refuse it for being missing and the test would
    // cover the wrong check.
    ASSERT_TRUE(wxFileName::DirExists(unwritable));
    CDlgViewOption dlg(nullptr);
    const int rc = RunModal(dlg, [&] {
        dlg.m_checkStatusbar->SetValue(false);
        dlg.m_dirTemp->SetPath(unwritable);
        Click(dlg.m_sdbSizerOK);
        EXPECT_TRUE(dlg.IsModal());
        // Neither the folder nor the unrelated status bar change may be stored, and the
        // application keeps its current temporary folder.
        EXPECT_FALSE(Reread().HasEntry("Options/Temporary Folder"));
        EXPECT_FALSE(Reread().HasEntry("Options/Show Statusbar"));
        EXPECT_EQ(savedTemp, wxGetApp().m_tempFolder);
        dlg.m_dirTemp->SetPath(base.Path());
        Click(dlg.m_sdbSizerOK);
    });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_EQ((std::vector<wxString>{"Can't create a private temporary folder in:\n/proc\n\nPlease select another "
                                     "folder."}),
              ui.Texts());
    EXPECT_EQ(base.Path(), Reread().Read("Options/Temporary Folder", ""));
    EXPECT_TRUE(wxFileName::DirName(base.Path()).SameAs(wxFileName::DirName(wxGetApp().TempFolderBase())));
}

TEST_F(ViewOptionTest, CancelAndEscapeStoreNothing) {
    // The first round uses the Cancel button, the second the Escape key. The checks after the loop
    // cover both, since the store isn't reset in between.
    for (int way = 0; way < 2; ++way) {
        CDlgViewOption dlg(nullptr);
        const int rc = RunModal(dlg, [&] {
            dlg.m_checkStatusbar->SetValue(false);
            dlg.m_radioBrowser->SetSelection(0);
            if (way == 0) Click(dlg.m_sdbSizerCancel);
            if (way == 1) PressEscape(dlg);
        });
        EXPECT_EQ(wxID_CANCEL, rc);
    }
    EXPECT_FALSE(Reread().HasEntry("Options/Show Statusbar"));
    EXPECT_FALSE(Reread().HasEntry("Options/Browse Backups"));
    EXPECT_EQ(savedTemp, wxGetApp().m_tempFolder);
}

// --- value entry ------------------------------------------------------------------------------

TEST(EntryDialogsTest, BooleanEntryTakesOnlyExactTrue) {
    struct Case {
        const char* given;
        bool checked;
        bool toggle;
        const char* result;
    };
    const Case cases[] = {{"true", true, false, "true"}, {"TRUE", false, false, "false"},
                          {"false", false, true, "true"}, {"", false, false, "false"}};
    for (const Case& c : cases) {
        auto* dlg = new CDlgBooleanEntry(nullptr, "Key", "Label", c.given);
        EXPECT_EQ("Key", dlg->GetTitle());
        EXPECT_EQ("Label", dlg->m_checkValue->GetLabel());
        EXPECT_EQ(wxSize(600, 170), dlg->GetSize());
        EXPECT_EQ(c.checked, dlg->m_checkValue->GetValue()) << c.given;
        const int rc = RunModal(*dlg, [&] {
            if (c.toggle) dlg->m_checkValue->SetValue(!dlg->m_checkValue->GetValue());
            Click(dlg->m_sdbSizerOK);
        });
        EXPECT_EQ(wxID_OK, rc);
        EXPECT_EQ(c.result, dlg->m_value) << c.given;
        dlg->Destroy();
    }
    auto* dlg = new CDlgBooleanEntry(nullptr, "Key", "Label", "true");
    EXPECT_EQ(wxID_CANCEL, RunModal(*dlg, [&] { Click(dlg->m_sdbSizerCancel); }));
    // The result is filled in only on OK. After Cancel it is empty, not the value that was passed
    // in.
    EXPECT_TRUE(dlg->m_value.empty());
    dlg->Destroy();
}

TEST(EntryDialogsTest, DateEntryShowsAndReturnsTheLocalDateAndTime) {
    auto* dlg = new CDlgDateEntry(nullptr, "Date", "Modified", "2011-02-03 04:05:06");
    EXPECT_EQ(wxSize(503, 170), dlg->GetSize());
    EXPECT_EQ("Modified", dlg->m_staticPrompt->GetLabel());
    EXPECT_EQ("2011-02-03", dlg->m_datePicker->GetValue().Format("%Y-%m-%d"));
    EXPECT_EQ("04:05:06", dlg->m_timePicker->GetValue().Format("%H:%M:%S"));
    EXPECT_EQ(wxID_OK, RunModal(*dlg, [&] { Click(dlg->m_sdbSizerOK); }));
    EXPECT_EQ("2011-02-03 04:05:06", dlg->m_value);
    dlg->Destroy();

    // An empty string, a date without a time and a valid value followed by extra text are all
    // rejected as a whole, and the pickers then start at the current moment.
    for (const char* bad : {"", "2011-02-03", "2011-02-03 04:05:06 junk"}) {
        const wxDateTime before = wxDateTime::Now();
        dlg = new CDlgDateEntry(nullptr, "Date", "Modified", bad);
        EXPECT_EQ(before.Format("%Y-%m-%d"), dlg->m_datePicker->GetValue().Format("%Y-%m-%d")) << bad;
        // Taking each value's own midnight off leaves just the time of day, so the date held by
        // the time picker doesn't matter. If the clock read 10:00:00 before and the picker shows
        // 10:00:02, the difference is 2, within the 5 seconds allowed for building the dialog.
        EXPECT_LE(std::abs((dlg->m_timePicker->GetValue() - dlg->m_timePicker->GetValue().GetDateOnly() -
                            (before - before.GetDateOnly()))
                               .GetSeconds()
                               .ToLong()),
                  5)
            << bad;
        EXPECT_EQ(wxID_CANCEL, RunModal(*dlg, [&] { PressEscape(*dlg); }));
        EXPECT_TRUE(dlg->m_value.empty());
        dlg->Destroy();
    }
}

// --- HTML message -----------------------------------------------------------------------------

TEST(HtmlMessageTest, LinksOpenOnlyWebAndMailAddressesAndThePageStays) {
    RecordingOpener opener;
    CDlgHtmlMessage dlg(nullptr);
    EXPECT_EQ(wxSize(442, 505), dlg.GetSize());
    EXPECT_EQ("", dlg.GetTitle());
    dlg.m_htmlWindow->SetPage("<html><body><a href=\"https://example.org/x\">x</a></body></html>");
    // Kept to show afterwards that no click replaced the page.
    const wxString page = dlg.m_htmlWindow->ToText();
    for (const char* href : {"https://example.org/x", "mailto:a@b.c", "file:///etc/passwd", "javascript:alert(1)",
                             "/bin/sh"}) {
        // The click event is built by hand and sent to the HTML window's handler, so no pointer
        // position is needed. Of the five targets the https and mailto ones are passed on, in that
        // order; the file, script and bare path are dropped.
        wxHtmlLinkInfo info(href);
        wxHtmlLinkEvent click(dlg.m_htmlWindow->GetId(), info);
        click.SetEventObject(dlg.m_htmlWindow);
        dlg.m_htmlWindow->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ((std::vector<wxString>{"https://example.org/x", "mailto:a@b.c"}), opener.urls);
    // The local targets must not reach the opener as files either.
    EXPECT_TRUE(opener.files.empty());
    EXPECT_EQ(page, dlg.m_htmlWindow->ToText());
    EXPECT_EQ(wxID_OK, RunModal(dlg, [&] { Click(dlg.m_sdbSizerOK); }));
}

TEST(HtmlMessageTest, PlainTextIsEscaped) {
    CDlgHtmlMessage dlg(nullptr);
    dlg.SetPlainText("Device <b>\"Bob's\" & co</b>\nline two");
    const wxString text = dlg.m_htmlWindow->ToText();
    // Had the text been taken as markup, the <b> tags would have vanished from what the window
    // shows. Finding them literally proves that they were escaped.
    EXPECT_NE(wxNOT_FOUND, text.Find("Device <b>\"Bob's\" & co</b>")) << text;
    EXPECT_NE(wxNOT_FOUND, text.Find("line two"));
}

}  // namespace
