// What the forms look like: tool bars item by item, search buttons, list styles and widths,
// splitter sashes, the clean pages and the clean dialog's page makers.

#include "forms/CleanPanel.h"
#include "forms/CleanPanel2.h"
#include "forms/DialogClean.h"
#include "forms/DialogSMS.h"
#include "forms/PanelFileExplorer.h"
#include "forms/PanelLocalFileExplorer.h"
#include "forms/PanelNotes.h"
#include "forms/PanelPhotos.h"
#include "forms/PanelToolList.h"
#include "tests/forms/FormRouting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include <functional>

using namespace form_tests;

namespace {

// Visits a window before its children and the children in their order, so bars come out in a fixed
// sequence. The tests rely on this: they compare whole lists and take bars[0] as the upper bar of
// the messages panel.
void CollectToolBars(wxWindow* w, std::vector<wxAuiToolBar*>& out) {
    if (auto* bar = dynamic_cast<wxAuiToolBar*>(w)) out.push_back(bar);
    for (wxWindow* child : w->GetChildren()) CollectToolBars(child, out);
}

// A tool bar as text: "|" a separator, a tool's id ("v" behind it when it has a drop-down
// arrow), "S" the search field. (GTK shows a search field's cancel button only while it holds
// text, so whether it is switched on can't be read back here.)
std::string Describe(wxAuiToolBar* bar) {
    // Tools are joined by single spaces. A bar with Delete, a separator and Export with an arrow
    // reads "5038 | 1025v".
    std::string text;
    for (size_t i = 0; i < bar->GetToolCount(); ++i) {
        wxAuiToolBarItem* item = bar->FindToolByIndex(int(i));
        if (!text.empty()) text += ' ';
        // The kind is tested first, so a separator never gets as far as the id branch, where it
        // would be written as a number.
        if (item->GetKind() == wxITEM_SEPARATOR) {
            text += '|';
        } else if (item->GetWindow()) {
            auto* search = dynamic_cast<wxSearchCtrl*>(item->GetWindow());
            // A question mark stands for an embedded control that is not a search field, so an
            // unexpected control fails the comparison instead of passing as S.
            text += search ? "S" : "?";
        } else {
            text += std::to_string(item->GetId()) + (item->HasDropDown() ? "v" : "");
        }
    }
    return text;
}

void DestroyNow(wxWindow* window) {
    // Destroying a top-level window only queues it for deletion, and the idle pass then deletes
    // it. Without that pass, the windows of one test would still be around in the next.
    window->Destroy();
    wxTheApp->ProcessIdle();
}

void Idle() {
    // Handling one event can queue another or ask for more idle time, so a single pass may stop
    // too early. Five rounds are a fixed bound, so the helper cannot hang.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

}  // namespace

TEST(FormLayout, ToolBarsHoldTheirToolsSeparatorsArrowsAndSearchFieldsInOrder) {
    // wxID_OPEN 5000, wxID_NEW 5002, wxID_DELETE 5038, wxID_EDIT 5030, wxID_REFRESH 5123.
    const std::map<std::string, std::vector<std::string>> expected{
        {"PanelSMSMessages", {"5038 | 1025v 1026 | 1002 | S", "5000 | 1027 | 1028"}},
        {"PanelContacts", {"5038 | 1025v | 1002 | S"}},
        {"PanelNotes", {"5002 5000 5038 | 1025v | 1002 | S"}},
        {"PanelCalendar", {"5038 | 1025v | 1002 | S"}},
        {"PanelRecentEmail", {"5038 | 1025v | 1002 | S"}},
        {"PanelSafariHistory", {"5000 5038 | 1025v | 1002 | S"}},
        {"PanelCallHistory", {"5038 | 1025v | 1002 | S"}},
        {"PanelSarariBookmarks", {"5000 5038 | 1025v | 1002 | S"}},
        {"PanelSysBrowser", {"1030 1031 | 1032v 1033 | 1034 1035v | 1002 | S"}},
        {"PanelPhotos", {"5000 5038 | 1025 | 1002 | S"}},
        {"PanelVoicemail", {"5000 5038 | 1025 | 1002 | S"}},
        {"PanelVoiceMemo", {"5000 5038 | 1025 | 1002 | S"}},
        {"PanelOthers", {"5000 5038 | 1025 | | S"}},
        {"PanelToolList", {}},
        {"PanelAppList", {"| 5123 | 5030 | 1026v | S"}},
        {"PanelLog", {"| 1025 | S"}},
        {"PanelFileExplorer", {"| 5123 | 5002 5000v 5038 | 1025 1026v | | S"}},
        {"PanelLocalFileExplorer", {"| 5123 | 5000v 5038 | 1025 | S"}},
        {"CleanPanel", {"5000v | 1025 | S"}},
        {"CleanPanel2", {}},
        {"DialogClean", {"5000v | 1025 | S", "5000v | 1025 | S"}},  // its two file pages
        {"DialogSMS", {}},
    };
    // The table spells the toolkit's ids as plain numbers. If the toolkit numbered them
    // differently, these two checks stop the test before every row fails with a puzzling text.
    ASSERT_EQ(wxID_REFRESH, 5123);
    ASSERT_EQ(wxID_EDIT, 5030);
    // Walks every registered form, including those registered by other test sources, so a newly
    // registered form needs a row in the table even when it has no tool bar.
    for (auto& [name, entry] : FormRegistry()) {
        SCOPED_TRACE(name);
        auto* frame = new wxFrame(nullptr, wxID_ANY, name);
        // The form is a child of the frame and goes away with it, so the probe must not be used
        // after DestroyNow.
        Probe* probe = entry.make(frame);
        std::vector<wxAuiToolBar*> bars;
        CollectToolBars(probe->Window(), bars);
        std::vector<std::string> described;
        for (wxAuiToolBar* bar : bars) described.push_back(Describe(bar));
        // This has to come before the lookup below, since at() throws for a missing name. The
        // message says what to add.
        ASSERT_TRUE(expected.count(name)) << "no expected tool bars for this form";
        EXPECT_EQ(described, expected.at(name));
        DestroyNow(frame);
    }
}

TEST(FormLayout, ToolClicksTellTheArrowFromTheButtonAndReachThePanelBeforeTheFrame) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "clicks", wxPoint(0, 0), wxSize(900, 500));
    int frameDeletes = 0;
    // Stands in for the main window's own Delete command and counts only what the panel lets
    // through.
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameDeletes; }, wxID_DELETE);
    Probe* probe = FormRegistry().at("PanelSMSMessages").make(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(probe->Window(), 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    Idle();
    // Showing a window takes effect only after the window system has answered, and the tool
    // rectangles used below need a finished layout. Hence the pause between two rounds of events.
    wxMilliSleep(200);
    Idle();

    std::vector<wxAuiToolBar*> bars;
    CollectToolBars(probe->Window(), bars);
    ASSERT_EQ(bars.size(), 2u);
    // The first bar is the one described above as "5038 | 1025v 1026 | 1002 | S", which holds the
    // tools clicked here.
    wxAuiToolBar* chats = bars[0];

    // A left click at a point of a tool bar, as the tool bar receives it; what reached the
    // form, update-UI calls left out.
    auto click = [&](int id, std::function<wxPoint(const wxRect&)> where) {
        // Earlier hits are dropped, so the result belongs to this click alone.
        probe->hits.clear();
        const wxPoint at = where(chats->GetToolRect(id));
        // The events come in the order a real mouse gives them: move, press, release. The button
        // counts as held only during the press.
        for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(type);
            e.m_x = at.x;
            e.m_y = at.y;
            e.m_leftDown = type == wxEVT_LEFT_DOWN;
            e.SetEventObject(chats);
            chats->GetEventHandler()->ProcessEvent(e);
        }
        Idle();
        Hits commands;
        // Update-UI handlers can run at any idle moment, so their names are filtered out.
        // Otherwise the comparison would depend on timing.
        for (const std::string& hit : probe->hits)
            if (hit.rfind("OnUpdate", 0) != 0) commands.push_back(hit);
        return commands;
    };
    // Eight pixels in from the left edge lies on the button part, and three in from the right lies
    // on the arrow if the tool has one. Both points are at half height.
    auto button = [](const wxRect& r) { return wxPoint(r.x + 8, r.y + r.height / 2); };
    auto arrow = [](const wxRect& r) { return wxPoint(r.GetRight() - 3, r.y + r.height / 2); };

    EXPECT_EQ(click(1025, button), Hits{"OnExport"});
    // The tool bar reports every press as a drop-down too; the form passes on only the arrow's.
    EXPECT_EQ(click(1025, arrow), Hits{"OnExportDropDown"});
    // Import has no arrow: its right edge is the button too.
    EXPECT_EQ(click(1026, arrow), Hits{"OnImport"});
    // Delete shares its id with the main window's Delete: the panel gets it first. Its default
    // handler lets it go on, so a view that handles it must not skip it (or the frame deletes
    // the selected backup as well).
    EXPECT_EQ(click(wxID_DELETE, button), Hits{"OnDelete"});
    // Export and Import have other ids and do not count here, so the 1 comes from the Delete click
    // that the panel's default handler let go on.
    EXPECT_EQ(frameDeletes, 1);
    DestroyNow(frame);
}

TEST(FormLayout, SplittersPlaceTheirSashOnceAndThenLeaveItToTheUser) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "sash", wxPoint(0, 0), wxSize(900, 600));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // All three forms share one frame, stacked one above the other, so a single Show and Idle
    // places every sash.
    auto* clean = new CleanPanel(frame);
    auto* explorer = new PanelFileExplorer(frame);
    auto* local = new PanelLocalFileExplorer(frame);
    sizer->Add(clean, 1, wxEXPAND);
    sizer->Add(explorer, 1, wxEXPAND);
    sizer->Add(local, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    Idle();

    // Gives the first splitter among the direct children, or null. The cast on the last line is
    // needed because a lambda without a declared return type must return the same type everywhere.
    auto splitterOf = [](wxWindow* form) {
        for (wxWindow* child : form->GetChildren())
            if (auto* s = dynamic_cast<wxSplitterWindow*>(child)) return s;
        return static_cast<wxSplitterWindow*>(nullptr);
    };
    wxSplitterWindow* middle = splitterOf(clean);
    ASSERT_TRUE(middle);
    // The clean page splits its width in half. Three pixels of tolerance absorb rounding and the
    // width of the sash.
    EXPECT_NEAR(middle->GetSashPosition(), middle->GetClientSize().x / 2, 3);
    // The casts give both pointers one type, without which the braced list has no common element
    // type to loop over.
    for (wxWindow* form : {static_cast<wxWindow*>(explorer), static_cast<wxWindow*>(local)}) {
        wxSplitterWindow* s = splitterOf(form);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetSashPosition(), 200);
        // The tree pane is not made narrower than 200 pixels.
        s->SetSashPosition(120);
        EXPECT_GE(s->GetSashPosition(), 200);
        // A wider position is allowed and must survive idle time. If the initial placement ran
        // again on each idle event, the sash would jump back to 200.
        s->SetSashPosition(320);
        Idle();
        EXPECT_EQ(s->GetSashPosition(), 320) << "a later idle event moved the user's sash";
    }
    // The same check for the centred sash: 150 must not be pulled back to the middle.
    middle->SetSashPosition(150);
    Idle();
    EXPECT_EQ(middle->GetSashPosition(), 150);
    DestroyNow(frame);
}

TEST(FormLayout, MessageImportDialogPlacesBothSashesAndKeepsTheLowerSplitterHeight) {
    // Makes the two splitters reachable, which the test cannot name from outside the dialog.
    class Dialog : public DialogSMS {
    public:
        using DialogSMS::DialogSMS;
        wxSplitterWindow* upper() { return m_splitter; }
        wxSplitterWindow* lower() { return m_splitter2; }
    };
    auto* dialog = new Dialog(nullptr);
    dialog->Show();
    Idle();
    EXPECT_EQ(dialog->upper()->GetSashPosition(), 388);
    EXPECT_EQ(dialog->lower()->GetSashPosition(), 594);
    // Taken before the resize, as the later check needs the old height for comparison.
    const int upperHeight = dialog->upper()->GetSize().y;
    EXPECT_EQ(dialog->lower()->GetSize().y, 150);
    // The extra height must go to the upper splitter, while the lower one stays at 150 pixels.
    dialog->SetSize(1000, 700);
    dialog->Layout();
    Idle();
    EXPECT_EQ(dialog->lower()->GetSize().y, 150);
    EXPECT_GT(dialog->upper()->GetSize().y, upperHeight);
    DestroyNow(dialog);
}

TEST(FormLayout, ListsKeepTheirWidthsAndPreviewsTakeTheRest) {
    class Notes : public PanelNotes {
    public:
        using PanelNotes::PanelNotes;
        wxWindow* list() { return m_listCtrl; }
        wxWindow* html() { return m_htmlWindow; }
    };
    class Photos : public PanelPhotos {
    public:
        using PanelPhotos::PanelPhotos;
        wxWindow* list() { return m_listCtrl; }
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "widths", wxPoint(0, 0), wxSize(1000, 500));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* notes = new Notes(frame);
    auto* photos = new Photos(frame);
    sizer->Add(notes, 1, wxEXPAND);
    sizer->Add(photos, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    Idle();
    // In a frame 1000 wide, the list's 460 leaves somewhat over 500 pixels for the preview, hence
    // the check for more than 400. Its minimum of 200 matters only in a much narrower window.
    EXPECT_EQ(notes->list()->GetSize().x, 460);
    EXPECT_EQ(notes->html()->GetMinSize().x, 200);
    EXPECT_GT(notes->html()->GetSize().x, 400);
    EXPECT_EQ(photos->list()->GetSize().x, 400);
    // The frame gains 400 pixels, and neither list may take any of them.
    frame->SetSize(1400, 500);
    frame->Layout();
    EXPECT_EQ(notes->list()->GetSize().x, 460);
    EXPECT_EQ(photos->list()->GetSize().x, 400);
    EXPECT_TRUE(notes->list()->HasFlag(wxLC_SINGLE_SEL));
    DestroyNow(frame);
}

TEST(FormLayout, DeviceToolListShowsLargeIconsNotReportRows) {
    class Tools : public PanelToolList {
    public:
        using PanelToolList::PanelToolList;
        wxListCtrl* list() { return m_listCtrl; }
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tools");
    auto* tools = new Tools(frame);
    // Icon view and report view exclude each other, so both are checked: the style flag as set,
    // and the mode the control reports.
    EXPECT_TRUE(tools->list()->HasFlag(wxLC_ICON));
    EXPECT_FALSE(tools->list()->InReportView());
    EXPECT_EQ(tools->list()->GetId(), 1037);
    DestroyNow(frame);
}

TEST(FormLayout, TemporaryFilesPageStartsWithPassesCacheAndSmsDraftsChecked) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "cache");
    auto* page = new CleanPanel2(frame);
    std::vector<std::pair<std::string, bool>> boxes;
    // The walk calls itself, which a lambda held in an auto variable cannot do by name, so it is
    // stored in a std::function and captured by reference.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (auto* c = dynamic_cast<wxCheckBox*>(w))
            boxes.emplace_back(c->GetLabel().ToStdString(), c->GetValue());
        for (wxWindow* child : w->GetChildren()) walk(child);
    };
    // The boxes are collected in child order and compared as a list, so a changed order, label or
    // start value fails the test just as a missing box does.
    walk(page);
    const std::vector<std::pair<std::string, bool>> expected{
        {"Camera Roll Thumbnails", false}, {"Web App Cache", false}, {"Passes Cache", true},
        {"Cookies", false},                {"SMS Drafts", true},     {"Location Cache", false}};
    EXPECT_EQ(boxes, expected);
    DestroyNow(frame);
}

namespace {
// Counts the maker's calls, so the test can tell that the dialog called it exactly once.
int g_madeSms = 0;
// A maker hands its result back in two ways: the window through the reference parameter and the
// page object as the return value. The test relies on the dialog using the window even when the
// page pointer is null.
CPanelCleanSMS* MakeMarkedSmsPage(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                  const wxSize& size, long style, wxWindow*& window) {
    ++g_madeSms;
    // The window's name is the mark by which the test recognizes this page in the notebook. The
    // parent owns it, so nothing here deletes it.
    window = new wxPanel(parent, id, pos, size, style, "madeByMaker");
    return nullptr;  // the real page class lives with the cleaner
}
}  // namespace

TEST(FormLayout, CleanDialogOpensOnJunkMessagesAndBuildsItsPagesWithTheInstalledMakers) {
    class Dialog : public DialogClean {
    public:
        using DialogClean::DialogClean;
        wxNotebook* book() { return m_notebook; }
    };
    {
        // With no makers installed, the dialog fills its notebook with the plain forms.
        Dialog bare(nullptr);
        ASSERT_EQ(bare.book()->GetPageCount(), 3u);
        EXPECT_EQ(bare.book()->GetSelection(), 0);
        EXPECT_EQ(bare.book()->GetPageText(0), "Junk Message Attachments");
        EXPECT_EQ(bare.book()->GetPageText(1), "Junk Camera Roll Files");
        EXPECT_EQ(bare.book()->GetPageText(2), "Temporary Files");
        EXPECT_TRUE(dynamic_cast<CleanPanel*>(bare.book()->GetPage(0)));
        EXPECT_TRUE(dynamic_cast<CleanPanel2*>(bare.book()->GetPage(2)));
        EXPECT_EQ(bare.GetSize(), wxSize(700, 500));
    }
    CleanPageMakers makers;
    // Only the message page gets a maker. The others stay unset, so the camera roll page must
    // still be a plain CleanPanel.
    makers.sms = MakeMarkedSmsPage;
    // The makers have to be installed before the dialog is built, because its pages are made
    // during construction.
    SetCleanPageMakers(makers);
    {
        Dialog made(nullptr);
        EXPECT_EQ(g_madeSms, 1);
        EXPECT_EQ(made.book()->GetPage(0)->GetName(), "madeByMaker");
        EXPECT_TRUE(dynamic_cast<CleanPanel*>(made.book()->GetPage(1)));
    }
    // The makers are shared by every clean dialog created afterwards, so they are reset here.
    // Otherwise later tests would get the marked page and raise the counter.
    SetCleanPageMakers(CleanPageMakers());
}
