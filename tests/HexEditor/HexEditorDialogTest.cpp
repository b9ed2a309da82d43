// The hex editor dialog: its tools' states, the closing prompt, real keys for the accelerators,
// and its geometry kept between runs.
#include "HexEditor/HexEditPanel.h"
#include "HexEditor/HexEditorDialog.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::RecordingUi;
using testing_support::RunModal;
using testing_support::TempDir;

namespace {

// The tests run the dialog in its own modal loop and act on it from a callback inside that loop,
// while a recorder answers the message boxes. DialogProbe gives them the panel and the toolbar,
// asks for a tool's state through an update-UI event and makes an edit by sending a key to the
// draw area. The fixture gives its file an old modification time, so whether a save took place
// shows in both time and bytes. Whether a close succeeded has to be read inside the callback,
// because once the loop has ended the dialog is no longer modal in any case.
class DialogProbe : public HexEditorDialog {
public:
    using HexEditorDialog::HexEditorDialog;
    HexEditPanel* Panel() { return m_hexPanel; }
    wxAuiToolBar* Tools() { return m_toolBar; }
    // The tool's state as its update-UI handler sets it.
    bool Enabled(int id) {
        // Sending the event directly gives the state at this moment, without waiting for an idle
        // pass to update the toolbar.
        wxUpdateUIEvent event(id);
        event.SetEventObject(this);
        ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    // Types an F over the digit at the cursor and moves on by one digit, so a second call changes
    // the lower half of the same byte.
    void Edit() {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = key.m_uniChar = 'F';
        wxWindow* area = wxWindow::FindWindowByName("ID_PANEL1", this);
        key.SetEventObject(area);
        area->GetEventHandler()->ProcessEvent(key);
    }
    // Takes the same route as the window's close button, so the dialog can ask its question and
    // refuse to close.
    void CloseBox() { Close(); }
};

timespec ModificationTime(const wxString& path) {
    // Starts as zeros, so a file that can't be examined yields time 0.
    struct stat st {};
    ::stat(path.fn_str(), &st);
    return st.st_mtim;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        path = dir / "data.bin";
        ASSERT_TRUE(testing_support::WriteBytes(path, "0123456789"));
        // A time in the past, so a save shows in the modification time.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.fn_str(), times, 0));
        // Read back from the file instead of copied from the constant, so it holds whatever
        // precision the file system keeps.
        before = ModificationTime(path);
    }
    TempDir dir;
    wxString path;
    timespec before{};
    RecordingUi ui;
};

TEST_F(DialogTest, ClosingWithoutChangesAsksNothing) {
    DialogProbe dialog(nullptr, path, "HomeDomain/data.bin");
    EXPECT_EQ("HomeDomain/data.bin", dialog.GetTitle());
    EXPECT_EQ("hexEditor", dialog.GetName());
    EXPECT_FALSE(dialog.Enabled(wxID_SAVE));
    // Eight plain tools, images only, with their tips.
    int tools = 0;
    for (size_t i = 0; i < dialog.Tools()->GetToolCount(); ++i) {
        wxAuiToolBarItem* tool = dialog.Tools()->FindToolByIndex(static_cast<int>(i));
        // Separators count as toolbar items too, so they are left out of the eight.
        if (tool->GetKind() == wxITEM_SEPARATOR) continue;
        ++tools;
        EXPECT_FALSE(tool->HasDropDown()) << tool->GetLabel();
        EXPECT_TRUE(tool->GetBitmapBundle().IsOk()) << tool->GetLabel();
    }
    EXPECT_EQ(8, tools);
    EXPECT_EQ("Goto specified offset.(CTRL+G)", dialog.Tools()->FindTool(HexEditor::ID_GOTO)->GetShortHelp());
    bool closed = false;
    RunModal(dialog, [&] {
        dialog.CloseBox();
        closed = !dialog.IsModal();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(Same(before, ModificationTime(path)));
}

TEST_F(DialogTest, TheClosingPromptSavesOnlyOnYes) {
    // Yes comes last because it changes the file; the two rounds before it compare with the
    // untouched time and contents.
    for (const int answer : {wxCANCEL, wxNO, wxYES}) {
        ui.messages.clear();
        ui.answers = {answer};
        DialogProbe dialog(nullptr, path, "data.bin");
        bool open = false;
        RunModal(dialog, [&] {
            dialog.Edit();
            EXPECT_TRUE(dialog.Enabled(wxID_SAVE));
            EXPECT_TRUE(dialog.Enabled(wxID_UNDO));
            EXPECT_FALSE(dialog.Enabled(wxID_REDO));
            dialog.CloseBox();
            // Only Cancel keeps the dialog open; No closes it and drops the edit.
            open = dialog.IsModal();
        });
        ASSERT_EQ(1u, ui.messages.size());
        EXPECT_EQ("The file has changed.\nDo you want to save the changes?", ui.messages[0].text);
        EXPECT_EQ("Hex Editor", ui.messages[0].caption);
        EXPECT_EQ(answer == wxCANCEL, open);
        if (answer == wxYES) {
            EXPECT_FALSE(Same(before, ModificationTime(path)));
            EXPECT_EQ("\xF0" "123456789", testing_support::ReadBytes(path));  // F typed over the 3 of 0x30
        } else {
            EXPECT_TRUE(Same(before, ModificationTime(path)));
        }
    }
}

TEST_F(DialogTest, UndoingEverythingDisablesSave) {
    DialogProbe dialog(nullptr, path, "data.bin");
    dialog.Edit();
    dialog.Edit();
    EXPECT_TRUE(dialog.Enabled(wxID_SAVE));
    // Two edits need two undos. After them the contents equal the file again, so closing asks
    // nothing, although both edits can still be redone.
    dialog.Panel()->Undo();
    dialog.Panel()->Undo();
    EXPECT_FALSE(dialog.Enabled(wxID_SAVE));
    EXPECT_FALSE(dialog.Enabled(wxID_UNDO));
    EXPECT_TRUE(dialog.Enabled(wxID_REDO));
    RunModal(dialog, [&] { dialog.CloseBox(); });
    EXPECT_TRUE(ui.messages.empty());
}

// Yes, but the file can't be written (its folder is gone): the error shows and the dialog stays.
TEST_F(DialogTest, AFailedSaveKeepsTheDialogOpen) {
    const wxString folder = dir / "gone";
    ASSERT_TRUE(wxMkdir(folder));
    const wxString inside = folder + "/data.bin";
    ASSERT_TRUE(testing_support::WriteBytes(inside, "abc"));
    // Opened while the folder still exists; only the later save meets the missing folder.
    DialogProbe dialog(nullptr, inside, "data.bin");
    ::unlink(inside.fn_str());
    ::rmdir(folder.fn_str());
    // Used up in order: Yes for the first close, whose save fails, and No for the second.
    ui.answers = {wxYES, wxNO};
    bool open = false;
    RunModal(dialog, [&] {
        dialog.Edit();
        dialog.CloseBox();
        // Must be read between the two closes, as the second one does end the dialog.
        open = dialog.IsModal();
        dialog.CloseBox();  // No this time: closes
    });
    EXPECT_TRUE(open);
    EXPECT_EQ((std::vector<wxString>{"The file has changed.\nDo you want to save the changes?",
                                     "Can not create output file.",
                                     "The file has changed.\nDo you want to save the changes?"}),
              ui.Texts());
}

// Real key presses on the display: F3 and Ctrl+F open the search, Ctrl+Q closes.
TEST_F(DialogTest, AcceleratorsReachTheirTools) {
    DialogProbe dialog(nullptr, path, "data.bin");
    int searches = 0;
    wxTimer watcher;
    // The search runs its own modal loop, so the callback below can't get on until it closes. The
    // timer still fires in that loop, counts the search and cancels it.
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* search = dynamic_cast<wxDialog*>(window);
            // EndModal is only valid on a dialog in its modal loop, so one that is still being set
            // up is left for the next tick.
            if (search && search != &dialog && search->GetTitle() == "Search..." && search->IsModal()) {
                ++searches;
                search->EndModal(wxID_CANCEL);
            }
        }
    });
    watcher.Start(50);
    bool open = true;
    RunModal(dialog, [&] {
        wxUIActionSimulator keys;
        dialog.Raise();
        // Real keys go to the window with the focus, so the dialog is raised and the draw area
        // focused before the first one.
        wxWindow::FindWindowByName("ID_PANEL1", &dialog)->SetFocus();
        // Waits 20 * 20 = 400 ms while handling events: key presses come back through the display
        // with a delay, and the watcher needs its 50 ms ticks.
        auto settle = [] {
            for (int i = 0; i < 20; ++i) {
                wxMilliSleep(20);
                wxYield();
            }
        };
        settle();
        keys.Char(WXK_F3);
        settle();
        keys.Char('f', wxMOD_CONTROL);
        settle();
        keys.Char('q', wxMOD_CONTROL);
        settle();
        open = dialog.IsModal();
    });
    watcher.Stop();
    EXPECT_EQ(2, searches);
    EXPECT_FALSE(open);
}

TEST_F(DialogTest, TheGeometrySurvivesBetweenRuns) {
    {
        // The first dialog is closed and destroyed in this scope before the second one reads the
        // geometry.
        DialogProbe dialog(nullptr, path, "data.bin");
        // Without a saved geometry: two thirds of the display, never less than the form's size.
        const wxRect area = wxDisplay(0u).GetClientArea();
        // On a 900 x 600 area two thirds would be 600 x 400, so the minimum of 680 x 480 applies;
        // 1200 x 900 gives 800 x 600.
        EXPECT_EQ(wxSize(std::max(680, area.width * 2 / 3), std::max(480, area.height * 2 / 3)), dialog.GetSize());
        RunModal(dialog, [&] {
            // Larger than the minimum in both directions, so the size can come back unchanged.
            dialog.SetSize(40, 30, 720, 520);
            wxYield();
            dialog.CloseBox();
        });
    }
    DialogProbe again(nullptr, path, "data.bin");
    EXPECT_EQ(wxSize(720, 520), again.GetSize());
    EXPECT_EQ(wxPoint(40, 30), again.GetPosition());
}

}  // namespace
