// Not a check: opens the hex editor on a file for a few seconds so that it can be looked at.
//   MORVATH_HEX_FILE=/path/file [MORVATH_SHOW_SIZE=500x400] build/test_hexeditor --gtest_also_run_disabled_tests
//       --gtest_filter=HexEditorShow.DISABLED_Show
// (for instance under ../shared/tools/xshot, which saves the screen; MORVATH_SHOW_MS sets the time).
#include "HexEditor/HexEditorDialog.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>

TEST(HexEditorShow, DISABLED_Show) {
    const char* file = std::getenv("MORVATH_HEX_FILE");
    ASSERT_NE(file, nullptr);
    HexEditorDialog dialog(nullptr, wxString::FromUTF8(file), wxString::FromUTF8(file));
    int width = 0, height = 0;
    if (const char* size = std::getenv("MORVATH_SHOW_SIZE"); size && std::sscanf(size, "%dx%d", &width, &height) == 2)
        dialog.SetSize(width, height);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndModal(wxID_CANCEL); });
    timer.StartOnce(std::atoi(std::getenv("MORVATH_SHOW_MS") ? std::getenv("MORVATH_SHOW_MS") : "6000"));
    dialog.ShowModal();
}
