// The bindings a form records are all released when it is destroyed, in order, shared slots once
// per binding, and a source destroyed before the form is skipped.
#include "forms/FormBindings.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

#include <memory>
#include <vector>

namespace {

// Each test builds a small form, sends events by hand to the objects it bound, and reads a call
// log or a counter to learn which slots ran. PanelProbe records six bindings on its own controls,
// on itself and on a handler passed in from outside, here the frame's. The frame outlives the
// panel, so it can still be sent events once the panel is gone. The counts from Count and
// UnbindAll show how many bindings were recorded and how many were really removed.
constexpr int kToolId = 7001;

// A panel form in the shape the generated forms have: controls, then bindings to virtual slots.
class PanelProbe : public wxPanel {
public:
    PanelProbe(wxWindow* parent, wxEvtHandler* outside, std::vector<wxString>* calls)
        : wxPanel(parent, wxID_ANY), m_calls(calls) {
        m_button = new wxButton(this, wxID_ANY, "OK");
        m_search = new wxSearchCtrl(this, wxID_ANY);
        m_bindings.Bind(m_button, wxEVT_BUTTON, &PanelProbe::OnOK, this);
        m_bindings.BindTool(this, kToolId, wxEVT_MENU, &PanelProbe::OnTool, this);
        m_bindings.BindTool(this, kToolId, wxEVT_UPDATE_UI, &PanelProbe::OnUpdateTool, this);
        m_bindings.Bind(m_search, wxEVT_SEARCH, &PanelProbe::OnSearch, this);
        m_bindings.Bind(m_search, wxEVT_TEXT_ENTER, &PanelProbe::OnSearch, this);
        // A source that outlives the form: the only place an event can still be sent afterwards.
        m_bindings.Bind(outside, wxEVT_BUTTON, &PanelProbe::OnOK, this);
    }

    // No slot calls Skip, so an event that reaches one counts as handled and ProcessEvent returns
    // true. The tests rely on that result.
    virtual void OnOK(wxCommandEvent&) { m_calls->push_back("OK"); }
    virtual void OnTool(wxCommandEvent&) { m_calls->push_back("tool"); }
    virtual void OnUpdateTool(wxUpdateUIEvent&) { m_calls->push_back("update"); }
    virtual void OnSearch(wxCommandEvent&) { m_calls->push_back("search"); }

    wxButton* m_button;
    wxSearchCtrl* m_search;
    // Not owned: it points at the fixture's vector, which must outlive the panel.
    std::vector<wxString>* m_calls;
    // Members are destroyed before the wxPanel base, and it is the base that deletes the child
    // controls. The bindings therefore go while the button and search control still exist.
    FormBindings m_bindings;
};

struct FormBindingsTest : ::testing::Test {
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "bindings"); }
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
    std::vector<wxString> calls;
};

// Returns whether some handler took the event, which tells a live binding from a removed one even
// without the call log.
bool SendButton(wxEvtHandler* target, int id = wxID_ANY) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    return target->ProcessEvent(event);
}

}  // namespace

TEST_F(FormBindingsTest, BindingsRouteWhileTheFormLives) {
    auto* panel = new PanelProbe(frame, frame->GetEventHandler(), &calls);
    EXPECT_EQ(panel->m_bindings.Count(), 6u);
    wxCommandEvent click(wxEVT_BUTTON, panel->m_button->GetId());
    click.SetEventObject(panel->m_button);
    // OnOK ends the event at the button. If it climbed on to the frame, the outside binding would
    // log a second "OK".
    panel->m_button->GetEventHandler()->ProcessEvent(click);
    wxCommandEvent tool(wxEVT_MENU, kToolId);
    panel->ProcessWindowEvent(tool);
    // Id 7002 matches neither tool binding, so the log stays at two entries.
    wxCommandEvent otherTool(wxEVT_MENU, kToolId + 1);
    panel->ProcessWindowEvent(otherTool);
    EXPECT_EQ(calls, (std::vector<wxString>{"OK", "tool"}));
    delete panel;
}

TEST_F(FormBindingsTest, EventAfterDestructionReachesNoHandler) {
    for (bool shown : {false, true}) {
        calls.clear();
        auto* panel = new PanelProbe(frame, frame->GetEventHandler(), &calls);
        if (shown) {
            frame->Show();
            wxYield();
        }
        // Proves the outside binding works first; without this, the false result after the delete
        // would show nothing.
        EXPECT_TRUE(SendButton(frame->GetEventHandler()));
        ASSERT_EQ(calls.size(), 1u);
        delete panel;
        // A binding left on the frame would call OnOK on a deleted panel here.
        EXPECT_FALSE(SendButton(frame->GetEventHandler())) << "shown " << shown;
        EXPECT_EQ(calls.size(), 1u) << "shown " << shown;
    }
}

TEST_F(FormBindingsTest, UnbindAllRemovesEachBindingOnceSharedSlotsIncluded) {
    auto panel = std::make_unique<PanelProbe>(frame, frame->GetEventHandler(), &calls);
    // The search event and Enter share one slot: both bindings go, one each.
    EXPECT_EQ(panel->m_bindings.UnbindAll(), 6u);
    EXPECT_EQ(panel->m_bindings.Count(), 0u);
    // The first call emptied the record, so a repeat, such as the one at destruction, has nothing
    // to remove.
    EXPECT_EQ(panel->m_bindings.UnbindAll(), 0u);
    wxCommandEvent search(wxEVT_SEARCH, panel->m_search->GetId());
    panel->m_search->GetEventHandler()->ProcessEvent(search);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FormBindingsTest, SourceDestroyedBeforeTheFormIsSkipped) {
    auto* panel = new PanelProbe(frame, frame->GetEventHandler(), &calls);
    delete panel->m_button;
    // Six were recorded and the button held one, so five are removed: the result counts real
    // removals, not records.
    EXPECT_EQ(panel->m_bindings.UnbindAll(), 5u);
    delete panel;
}

TEST_F(FormBindingsTest, DropDownReachesItsHandlerOnlyFromTheArrowUntilUnbound) {
    // The panel itself is the event source, not the tool bar, so the test can send presses
    // straight to the panel.
    struct DropDownProbe : wxPanel {
        explicit DropDownProbe(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
            auto* bar = new wxAuiToolBar(this, wxID_ANY);
            m_tool = bar->AddTool(kToolId, "Export", wxNullBitmap);
            m_bindings.BindToolDropDown(this, m_tool, &DropDownProbe::OnDropDown, this);
        }
        void OnDropDown(wxAuiToolBarEvent&) { ++arrowPresses; }
        wxAuiToolBarItem* m_tool;
        int arrowPresses = 0;
        FormBindings m_bindings;
    };
    auto* panel = new DropDownProbe(frame);
    // What the tool bar sends on a press: the flag says whether the arrow was hit.
    auto press = [&](bool onArrow, int id = kToolId) {
        wxAuiToolBarEvent event(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, id);
        event.SetDropDownClicked(onArrow);
        return panel->ProcessWindowEvent(event);
    };
    EXPECT_FALSE(press(false)) << "a press beside the arrow goes on to the menu event";
    EXPECT_EQ(panel->arrowPresses, 0);
    EXPECT_TRUE(press(true));
    // The arrow was hit but the id is 7002, so the slot must not run and the counter stays at 1.
    EXPECT_FALSE(press(true, kToolId + 1));
    EXPECT_EQ(panel->arrowPresses, 1);
    EXPECT_EQ(panel->m_bindings.UnbindAll(), 1u);
    EXPECT_FALSE(press(true));
    EXPECT_EQ(panel->arrowPresses, 1);
    delete panel;
}
