/*
 * Drives windows by handing made-up events straight to their handlers, and dialogs by queueing a
 * script that runs once the modal loop is turning. ProcessEvent returns after the handlers have
 * run, so a test can check the effect at once; Settle is for work the toolkit has queued. RunModal
 * serves dialogs the test shows itself, ModalScripts those shown by the code under test.
 */
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

namespace testing_support {

void Settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxMilliSleep(20);
        wxYield();
    }
}

void SendMouse(wxWindow* window, wxEventType type, const wxPoint& pt, bool ctrl, bool shift) {
    wxMouseEvent event(type);
    event.SetPosition(pt);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.SetControlDown(ctrl);
    event.SetShiftDown(shift);
    // A real press or double click reports its button as down, while a release reports it as up,
    // so other types leave the flag unset.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) event.SetLeftDown(true);
    if (type == wxEVT_RIGHT_DOWN) event.SetRightDown(true);
    window->GetEventHandler()->ProcessEvent(event);
}

// Only the key-down event is sent; no wxEVT_CHAR follows it as it would after a real key press.
void SendKey(wxWindow* window, int keyCode, bool ctrl) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = keyCode;
    event.SetControlDown(ctrl);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void Click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void PressEscape(wxDialog& dialog) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = WXK_ESCAPE;
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

int RunModal(wxDialog& dialog, const std::function<void()>& script) {
    // Queued before ShowModal blocks, so the modal loop picks it up. Holding the dialog by
    // reference works because this function doesn't return until ShowModal does.
    dialog.CallAfter([&dialog, script] {
        script();
        // The script may already have closed the dialog, and EndModal is only valid on a modal
        // one.
        if (dialog.IsModal()) dialog.EndModal(-1);
    });
    return dialog.ShowModal();
}

namespace {

// Searches depth first and tests the window itself before its children.
wxAuiToolBar* FirstToolBar(wxWindow* w) {
    if (auto* bar = dynamic_cast<wxAuiToolBar*>(w)) return bar;
    for (wxWindow* child : w->GetChildren())
        if (wxAuiToolBar* bar = FirstToolBar(child)) return bar;
    return nullptr;
}

}  // namespace

void ExpectSharedToolsStayInPanel(const std::function<wxWindow*(wxWindow* frame)>& makePanel) {
    const int sharedIds[] = {wxID_DELETE, wxID_OPEN, 1002};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    int frameCommands = 0, frameUpdates = 0;
    for (int id : sharedIds) {
        // Command and update events climb from the tool bar to its parents, so these counters rise
        // if the panel lets one through.
        frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameCommands; }, id);
        frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent&) { ++frameUpdates; }, id);
    }
    wxAuiToolBar* bar = FirstToolBar(makePanel(frame));
    EXPECT_TRUE(bar);
    for (int id : sharedIds) {
        // The expectation above doesn't stop the function, so a null bar is caught here; ids the
        // bar lacks are skipped.
        if (!bar || !bar->FindTool(id)) continue;
        wxCommandEvent click(wxEVT_MENU, id);
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
        wxUpdateUIEvent update(id);
        update.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(update);
        EXPECT_FALSE(update.GetEnabled()) << id;
    }
    EXPECT_EQ(frameCommands, 0);
    EXPECT_EQ(frameUpdates, 0);
    frame->Destroy();
    // Destroy only schedules the frame for deletion. The idle pass deletes it now, while the
    // counters its handlers refer to still exist.
    wxTheApp->ProcessIdle();
}

}  // namespace testing_support


namespace testing_support {

struct ModalScripts::Hook : wxModalDialogHook {
    std::vector<std::function<void(wxDialog&)>> scripts;
    int shown = 0;
    int Enter(wxDialog* dialog) override {
        // Scripts are given out in the order dialogs enter, nested ones included: with two
        // scripts, the third dialog gets none and is just ended.
        const size_t index = size_t(shown++);
        std::function<void(wxDialog&)> script = index < scripts.size() ? scripts[index] : nullptr;
        dialog->CallAfter([dialog, script] {
            if (script) script(*dialog);
            if (dialog->IsModal()) dialog->EndModal(-1);
        });
        // wxID_NONE lets the dialog go on; another value would become ShowModal's result without
        // the dialog being shown.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

ModalScripts::ModalScripts(std::vector<std::function<void(wxDialog&)>> scripts) : m_hook(new Hook) {
    m_hook->scripts = std::move(scripts);
    m_hook->Register();
}

// The toolkit keeps a plain pointer to the hook, so it must be unregistered before m_hook frees
// it.
ModalScripts::~ModalScripts() { m_hook->Unregister(); }

int ModalScripts::Shown() const { return m_hook->shown; }

}  // namespace testing_support
