// The three conflict prompts on a real display: the button that closes each one, the state of its
// "for all" box, Escape, the close box, and the seam through which the store asks them.
#include "controls/dialogs/ConflictDialogs.h"
#include "platform/UserInterface.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>

namespace {

// What the "user" does once the dialog is on the screen.
enum class Act { Yes, No, Ok, Cancel, Escape, CloseBox };

// An action other than Yes, No or Ok maps to the Cancel button. Escape and CloseBox don't get this
// far, because the driver handles them itself. FindWindow searches all levels below the dialog.
wxWindow* ButtonOf(wxWindow* dialog, Act act) {
    const int id = act == Act::Yes ? wxID_YES : act == Act::No ? wxID_NO : act == Act::Ok ? wxID_OK : wxID_CANCEL;
    return dialog->FindWindow(id);
}

// Looks exactly two levels down, so the box must sit in a panel placed directly on the dialog.
// Callers use the result without testing it for null.
wxCheckBox* CheckBoxOf(wxWindow* dialog) {
    for (wxWindow* panel : dialog->GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(child)) return box;
    return nullptr;
}

// Moves the real pointer to the middle of the window in screen coordinates, so the window must be
// visible and uncovered. The first yield lets the move arrive before the click, the second lets
// the click be handled.
void ClickAt(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    wxYield();
    sim.MouseClick();
    wxYield();
}

// Waits until a top-level dialog is shown, optionally ticks its box, then acts on it. A dialog
// that doesn't close is ended after a while so that a fault never hangs the run.
class Driver : public wxTimer {
public:
    // The timer starts here, so the driver has to exist before ShowModal blocks; its ticks then
    // run inside the modal loop. The variable gives extra waiting time in milliseconds, turned
    // into ticks of 50: 2000 becomes 40. It must stay below 9850, or the limit of 200 ticks in
    // Notify is passed before the action is due.
    Driver(Act act, bool tick) : m_act(act), m_tick(tick) {
        const char* hold = std::getenv("MORVATH_CONFLICT_HOLD_MS");
        m_holdTicks = hold ? std::atoi(hold) / 50 : 0;
        Start(50);
    }
    wxString seenTitle;
    wxSize seenSize;
    bool seenCentred = false;

    // Ticks count only while a modal dialog is on the screen. Without extra waiting the fourth
    // tick, about 200 ms in, performs the action. The counter then jumps to 150, so a dialog still
    // open 51 ticks later, roughly 2.5 seconds, is ended with -1.
    void Notify() override {
        wxDialog* dialog = nullptr;
        // The loop has no break, so with nested modal dialogs the last one in the list is taken.
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal()) dialog = d;
        if (!dialog || !dialog->IsShownOnScreen()) return;
        if (++m_ticks < 4 + m_holdTicks) return;  // let it map and settle
        if (m_ticks > 200) {
            dialog->EndModal(-1);
            Stop();
            return;
        }
        if (m_done) return;
        // Set before any clicking, because ClickAt yields and the next tick can arrive in the
        // middle of the action. Without it that tick would act a second time.
        m_done = true;
        // Noted before the action closes the dialog. When the dialog is created inside another
        // call, this is the only way a test can learn its title and size.
        seenTitle = dialog->GetTitle();
        seenSize = dialog->GetSize();
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        const wxPoint centre = dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2;
        // On a display 1280 wide the middle is 640, so a dialog centred anywhere from 638 to 642
        // passes. The vertical tolerance is 40 pixels.
        seenCentred = std::abs(centre.x - screen.width / 2) <= 2 && std::abs(centre.y - screen.height / 2) <= 40;
        // Has to come before the answer, since the button closes the dialog.
        if (m_tick) ClickAt(CheckBoxOf(dialog));
        wxUIActionSimulator sim;
        switch (m_act) {
            case Act::Escape:
                // The simulated key goes to whatever has the focus, so the dialog is given it
                // first.
                dialog->SetFocus();
                wxYield();
                sim.Char(WXK_ESCAPE);
                break;
            case Act::CloseBox:
                dialog->Close();  // what the window manager's close box asks for
                break;
            default:
                ClickAt(ButtonOf(dialog, m_act));
        }
        m_done = true;
        m_ticks = 150;  // from here on only the guard runs
    }

private:
    Act m_act;
    bool m_tick;
    int m_ticks = 0;
    int m_holdTicks = 0;
    bool m_done = false;
};

// Shows one dialog, lets a driver answer it and returns the result code with the "for all" flag.
// Both are read from the dialog object, which outlives the modal loop; the return value of
// ShowModal isn't used. The type needs a constructor taking a parent and the members m_result and
// m_forAll.
template <typename Dialog>
std::pair<int, bool> Answer(Act act, bool tick) {
    Dialog dialog(nullptr);
    Driver driver(act, tick);
    dialog.ShowModal();
    driver.Stop();
    EXPECT_TRUE(driver.seenCentred);
    return {dialog.m_result, dialog.m_forAll};
}

// One row: what the user does, whether the box is ticked first, and the result and flag expected
// from that.
struct Case {
    Act act;
    bool tick;
    int result;
    bool forAll;
};

// A tick counts only together with a real answer: Yes with the box ticked gives 5103 and true,
// while Cancel with it ticked gives 5101 and false. Escape and the close box give the same result
// as Cancel.
TEST(ConflictDialogs, FileDuplicateAnswers) {
    const Case cases[] = {
        {Act::Yes, true, 5103, true}, {Act::Yes, false, 5103, false}, {Act::No, true, 5104, true},
        {Act::Cancel, true, 5101, false}, {Act::Escape, false, 5101, false}, {Act::CloseBox, false, 5101, false},
    };
    for (const Case& c : cases) {
        const auto [result, forAll] = Answer<CDlgFileDuplicate>(c.act, c.tick);
        // The number printed on failure is the action's position in Act, counted from 0, so 4 is
        // Escape.
        EXPECT_EQ(result, c.result) << int(c.act);
        EXPECT_EQ(forAll, c.forAll) << int(c.act);
    }
}

TEST(ConflictDialogs, FolderDuplicateAnswers) {
    const Case cases[] = {
        {Act::Ok, true, 5100, true}, {Act::Ok, false, 5100, false}, {Act::Cancel, true, 5101, false},
        {Act::Escape, false, 5101, false},
    };
    for (const Case& c : cases) {
        const auto [result, forAll] = Answer<CDlgFolderDuplicate>(c.act, c.tick);
        EXPECT_EQ(result, c.result) << int(c.act);
        EXPECT_EQ(forAll, c.forAll) << int(c.act);
    }
}

TEST(ConflictDialogs, InvalidPathAnswers) {
    const Case cases[] = {
        {Act::Yes, true, 5103, true}, {Act::No, true, 5104, true}, {Act::No, false, 5104, false},
        {Act::Cancel, true, 5101, false}, {Act::Escape, false, 5101, false},
    };
    for (const Case& c : cases) {
        const auto [result, forAll] = Answer<CDlgInvalidPath>(c.act, c.tick);
        EXPECT_EQ(result, c.result) << int(c.act);
        EXPECT_EQ(forAll, c.forAll) << int(c.act);
    }
}

// Gives the tests the form's protected parts.
class FileProbe : public CDlgFileDuplicate {
public:
    using CDlgFileDuplicate::CDlgFileDuplicate;
    using CDlgFileDuplicate::m_bindings;
    using CDlgFileDuplicate::m_checkForAll;
    using CDlgFileDuplicate::m_panelButtons;
    using CDlgFileDuplicate::m_staticFile;
    using CDlgFileDuplicate::m_staticYesHint;
};
// The using declarations make protected members public without adding state, so the probe behaves
// as the dialog itself.
class FolderProbe : public CDlgFolderDuplicate {
public:
    using CDlgFolderDuplicate::CDlgFolderDuplicate;
    using CDlgFolderDuplicate::m_bindings;
    using CDlgFolderDuplicate::m_staticFolder;
};
class PathProbe : public CDlgInvalidPath {
public:
    using CDlgInvalidPath::CDlgInvalidPath;
    using CDlgInvalidPath::m_bindings;
    using CDlgInvalidPath::m_staticPath;
    using CDlgInvalidPath::m_staticWarning;
};

// Titles, sizes and labels are compared exactly, down to trailing spaces, so any change of wording
// has to be made here too. The number of bindings matches the buttons that can answer: three for
// the file and path dialogs, two for the folder dialog.
TEST(ConflictDialogs, FormsHoldTheirTextsSizesAndBindings) {
    FileProbe file(nullptr);
    file.SetFileName("HomeDomain/Library/Notes/readme.txt");
    EXPECT_EQ(file.GetTitle(), "Export File");
    EXPECT_EQ(file.GetSize(), wxSize(600, 364));
    EXPECT_EQ(file.m_staticFile->GetLabel(), "HomeDomain/Library/Notes/readme.txt");
    EXPECT_EQ(file.m_staticYesHint->GetLabel(), "Press Yes to replace the file. ");
    EXPECT_EQ(file.m_checkForAll->GetLabel(), "Do this for all conflicts ");
    EXPECT_FALSE(file.m_checkForAll->GetValue());
    for (int id : {wxID_YES, wxID_NO, wxID_CANCEL}) {
        wxWindow* button = file.FindWindow(id);
        ASSERT_TRUE(button) << id;
        EXPECT_EQ(button->GetParent(), file.m_panelButtons);
        EXPECT_GT(button->GetPosition().x, file.m_checkForAll->GetPosition().x);
    }
    // Zero means not answered yet; it differs from every code in the tables above.
    EXPECT_EQ(file.m_result, 0);
    EXPECT_EQ(file.m_bindings.Count(), 3u);

    FolderProbe folder(nullptr);
    folder.SetFolderName("/home/anna/Export/Library");
    EXPECT_EQ(folder.GetTitle(), "Export Folder");
    EXPECT_EQ(folder.GetSize(), wxSize(600, 350));
    EXPECT_EQ(folder.m_staticFolder->GetLabel(), "/home/anna/Export/Library");
    EXPECT_EQ(folder.m_bindings.Count(), 2u);

    PathProbe path(nullptr);
    path.SetPath("HomeDomain/Odd/place");
    EXPECT_EQ(path.GetTitle(), "Import Files");
    EXPECT_EQ(path.GetSize(), wxSize(600, 373));
    EXPECT_EQ(path.m_staticWarning->GetLabel(), "Add this path may cause the backup can't be restore to your device.");
    EXPECT_EQ(path.m_bindings.Count(), 3u);

    // Teardown of a dialog never shown releases every binding it made.
    EXPECT_EQ(file.m_bindings.UnbindAll(), 3u);
    EXPECT_EQ(folder.m_bindings.UnbindAll(), 2u);
    EXPECT_EQ(path.m_bindings.UnbindAll(), 3u);
}

TEST(ConflictDialogs, TheStoreAsksThroughTheInstalledPrompts) {
    // Starts as true so that the first call can be seen to clear it. With no prompt installed the
    // answer is Cancel, without a dialog.
    bool forAll = true;
    ui::SetConflictPrompt(nullptr);
    EXPECT_EQ(ui::Ui().AskConflict(ui::ConflictKind::FileExists, "a", "", nullptr, forAll), ui::ConflictCancel);
    EXPECT_FALSE(forAll);

    InstallConflictPrompts();
    Driver driver(Act::Yes, true);
    // The title passed in replaces the dialog's own "Export File". The empty title in the later
    // call leaves that dialog's default, "Import Files", in place.
    EXPECT_EQ(ui::Ui().AskConflict(ui::ConflictKind::FileExists, "HomeDomain/x", "Import File", nullptr, forAll),
              ui::ConflictYes);
    // A driver left running would also count ticks on the next dialog, starting from 150, and
    // could end it early.
    driver.Stop();
    EXPECT_TRUE(forAll);
    EXPECT_EQ(driver.seenTitle, "Import File");
    EXPECT_EQ(driver.seenSize, wxSize(600, 364));

    Driver escape(Act::Escape, false);
    EXPECT_EQ(ui::Ui().AskConflict(ui::ConflictKind::InvalidPath, "HomeDomain/x", "", nullptr, forAll),
              ui::ConflictCancel);
    escape.Stop();
    EXPECT_EQ(escape.seenTitle, "Import Files");
    // The prompt is shared by the whole process, so it is removed again to keep later tests from
    // opening dialogs.
    ui::SetConflictPrompt(nullptr);
}

}  // namespace
