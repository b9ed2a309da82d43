// Not a check: shows one of the common dialogs for a few seconds so that it can be looked at.
//   xshot -w 4 -o /tmp/dlg.png -- env MORVATH_SHOW_DIALOG=restore2 build/test_controls
//         --gtest_also_run_disabled_tests --gtest_filter='DialogGallery.*'
// Dialogs: restore, restore2, backup, backup2 (another folder), options, html, boolean, date.
#include "controls/dialogs/DlgBackupOption.h"
#include "controls/dialogs/DlgEntry.h"
#include "controls/dialogs/DlgHtmlMessage.h"
#include "controls/dialogs/DlgRestoreOption.h"
#include "controls/dialogs/DlgViewOption.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <cstdlib>
#include <memory>

// The DISABLED_ prefix makes the test framework skip this in a normal run, where nobody would be
// watching.
TEST(DialogGallery, DISABLED_Show) {
    const char* name = std::getenv("MORVATH_SHOW_DIALOG");
    // Ends the test before a null pointer is turned into a string.
    ASSERT_NE(name, nullptr);
    const wxString which = name;
    std::unique_ptr<wxDialog> dialog;
    if (which == "restore") {
        dialog = std::make_unique<CDlgRestoreOption>(nullptr, true, true, false);
    } else if (which == "restore2") {
        wxArrayString apps;
        for (const char* app : {"Signal", "Maps", "Notes", "Podcasts"}) apps.Add(app);
        // Kept under its own type until the tree has been expanded, because m_contentTree can't be
        // reached through wxDialog. Ownership then moves to the common pointer.
        auto dlg = std::make_unique<CDlgRestoreOption2>(nullptr, true, true, false, apps,
                                                       std::vector<int>{1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1},
                                                       std::vector<int>{1, 0, 1, 0});
        dlg->m_contentTree->ExpandAll(dlg->m_contentTree->GetRootItem());
        dialog = std::move(dlg);
    } else if (which == "backup" || which == "backup2") {
        auto dlg = std::make_unique<CDlgBackupOption>(nullptr);
        if (which == "backup2") {
            // As after a click on "Backup to another folder.".
            dlg->m_radioWhere->SetSelection(1);
            // SetSelection changes the choice without sending an event, so one is built and
            // processed by hand to make the dialog react.
            wxCommandEvent choice(wxEVT_RADIOBOX, dlg->m_radioWhere->GetId());
            choice.SetInt(1);
            dlg->m_radioWhere->GetEventHandler()->ProcessEvent(choice);
        }
        dialog = std::move(dlg);
    } else if (which == "options") {
        dialog = std::make_unique<CDlgViewOption>(nullptr);
    } else if (which == "html") {
        auto dlg = std::make_unique<CDlgHtmlMessage>(nullptr);
        dlg->SetTitle("Restore");
        // Quotes, angle brackets, an ampersand and a line break show whether plain text is
        // displayed literally.
        dlg->SetPlainText("Restore of \"Bob's <iPhone>\" & more finished.\nSecond line.");
        dialog = std::move(dlg);
    } else if (which == "boolean") {
        dialog = std::make_unique<CDlgBooleanEntry>(nullptr, "AllowBackup", "AllowBackup", "true");
    } else if (which == "date") {
        dialog = std::make_unique<CDlgDateEntry>(nullptr, "LastBackupDate", "LastBackupDate",
                                                 "2011-02-03 04:05:06");
    }
    // An unknown name matches no branch and leaves the pointer null.
    ASSERT_TRUE(dialog) << name;
    dialog->Show();
    // The dialog is shown without being modal, so a separate event loop keeps it painted and
    // responsive until the timer ends the loop.
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    // MORVATH_SHOW_MS sets the display time in milliseconds; without it the dialog stays for three
    // seconds.
    timer.StartOnce(std::getenv("MORVATH_SHOW_MS") ? std::atoi(std::getenv("MORVATH_SHOW_MS")) : 3000);
    loop.Run();
}
