// The contacts, notes, calendar, recent e-mail, Safari and call-history page forms.

#include "forms/PanelCalendar.h"
#include "forms/PanelCallHistory.h"
#include "forms/PanelContacts.h"
#include "forms/PanelNotes.h"
#include "forms/PanelRecentEmail.h"
#include "forms/PanelSafariHistory.h"
#include "forms/PanelSarariBookmarks.h"
#include "tests/forms/ProbeCommon.h"

#include <gtest/gtest.h>

using namespace form_tests;

namespace {

// Delete, Export (with its arrow), Restore and the search field: what every information page has,
// the routes of DELETE_EXPORT_RESTORE_HITS.
void DeleteExportRestore(std::vector<Route>& r, wxAuiToolBar* bar, wxWindow* search) {
    // Adds 11 routes: seven for the tools here and four from SearchRoutes. The ids must equal
    // those the forms connect, or the event finds no handler and the hits stay empty.
    r.push_back(ToolMenu("OnDelete", bar, wxID_DELETE));
    r.push_back(ToolUpdate("OnUpdateDelete", bar, wxID_DELETE));
    // The arrow and the button share id 1025 and differ only in event type, so these two routes
    // show that neither press ends up in the other's handler.
    r.push_back(ToolDropDown("OnExportDropDown", bar, 1025));
    r.push_back(ToolMenu("OnExport", bar, 1025));
    r.push_back(ToolUpdate("OnUpdateExport", bar, 1025));
    r.push_back(ToolMenu("OnRestore", bar, 1002));
    r.push_back(ToolUpdate("OnUpdateRestore", bar, 1002));
    SearchRoutes(r, search, "OnSearchCancel", "OnSearch", "OnUpdateSearch");
}

// Adds two routes. Their handlers are not in DELETE_EXPORT_RESTORE_HITS, so a probe that calls
// this must also override OnOpen and OnUpdateOpen, or the hits stay empty.
void OpenTool(std::vector<Route>& r, wxAuiToolBar* bar) {
    r.push_back(ToolMenu("OnOpen", bar, wxID_OPEN));
    r.push_back(ToolUpdate("OnUpdateOpen", bar, wxID_OPEN));
}

// Ten overrides serve the 11 routes because OnSearch answers both the search event and Enter. The
// class that uses this needs a Form alias and the hits member of Probe, since FORM_HIT refers to
// both.
#define DELETE_EXPORT_RESTORE_HITS                \
    FORM_HIT(OnDelete, wxCommandEvent)            \
    FORM_HIT(OnUpdateDelete, wxUpdateUIEvent)     \
    FORM_HIT(OnExportDropDown, wxAuiToolBarEvent) \
    FORM_HIT(OnExport, wxCommandEvent)            \
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)     \
    FORM_HIT(OnRestore, wxCommandEvent)           \
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)    \
    FORM_HIT(OnSearchCancel, wxCommandEvent)      \
    FORM_HIT(OnSearch, wxCommandEvent)            \
    FORM_HIT(OnUpdateSearch, wxUpdateUIEvent)

// Routes() and the FORM_HIT lines must be kept in step: a route whose handler has no override here
// records nothing and fails the comparison of hits.
class PanelContactsProbe : public PanelContacts, public Probe {
    // Pastes the constructor's name together as PanelContactsProbe, so the class must be called
    // exactly that. It also leaves the access public for the members that follow.
    PROBE_COMMON(PanelContacts)
    std::vector<Route> Routes() override {
        std::vector<Route> r;
        DeleteExportRestore(r, m_toolBar, m_searchCtrl);
        r.push_back(ListEvent("OnItemActivated", m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED));
        r.push_back(ListEvent("OnItemSelected", m_listCtrl, wxEVT_LIST_ITEM_SELECTED));
        r.push_back(Mouse("OnListRightDown", m_listCtrl, wxEVT_RIGHT_DOWN));
        // The only route here aimed at the HTML window; a link event is a command event, so it can
        // climb from there to the form.
        r.push_back(HtmlLink("OnHtmlLinkClicked", m_htmlWindow));
        return r;
    }
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnItemActivated, wxListEvent)
    FORM_HIT(OnItemSelected, wxListEvent)
    FORM_HIT(OnListRightDown, wxMouseEvent)
    FORM_HIT(OnHtmlLinkClicked, wxHtmlLinkEvent)
};

// The largest set in these page probes: New and Open add two routes each to the shared 11, and the
// list adds three, which makes 18.
class PanelNotesProbe : public PanelNotes, public Probe {
    PROBE_COMMON(PanelNotes)
    std::vector<Route> Routes() override {
        std::vector<Route> r{ToolMenu("OnNew", m_toolBar, wxID_NEW),
                             ToolUpdate("OnUpdateNew", m_toolBar, wxID_NEW)};
        OpenTool(r, m_toolBar);
        DeleteExportRestore(r, m_toolBar, m_searchCtrl);
        r.push_back(ListEvent("OnItemActivated", m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED));
        r.push_back(ListEvent("OnItemSelected", m_listCtrl, wxEVT_LIST_ITEM_SELECTED));
        r.push_back(Mouse("OnListRightDown", m_listCtrl, wxEVT_RIGHT_DOWN));
        return r;
    }
    FORM_HIT(OnNew, wxCommandEvent)
    FORM_HIT(OnUpdateNew, wxUpdateUIEvent)
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnItemActivated, wxListEvent)
    FORM_HIT(OnItemSelected, wxListEvent)
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

// Calendar and recent e-mail: the shared tools, the search field and a right click on the list.
template <typename Class>
class ListPageProbe : public Class, public Probe {
    using Form = Class;

public:
    // Written out instead of using PROBE_COMMON, which would derive the constructor's name from
    // the form and not from this template.
    explicit ListPageProbe(wxWindow* parent) : Class(parent) {}
    wxWindow* Window() override { return this; }
    // Returns the number of bindings removed, which the tests compare with the registered count;
    // the window itself stays alive, so the routes can be raised again afterwards.
    size_t Disconnect() override { return this->m_bindings.UnbindAll(); }
    std::vector<Route> Routes() override {
        std::vector<Route> r;
        // The members come from a base that depends on the template parameter, so without this->
        // the compiler would not look them up there.
        DeleteExportRestore(r, this->m_toolBar, this->m_searchCtrl);
        r.push_back(Mouse("OnListRightDown", this->m_listCtrl, wxEVT_RIGHT_DOWN));
        return r;
    }
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

// Activation is routed but selection is not, so the list adds two routes here where the contacts
// list adds three.
class PanelSafariHistoryProbe : public PanelSafariHistory, public Probe {
    PROBE_COMMON(PanelSafariHistory)
    std::vector<Route> Routes() override {
        std::vector<Route> r;
        OpenTool(r, m_toolBar);
        DeleteExportRestore(r, m_toolBar, m_searchCtrl);
        r.push_back(ListEvent("OnItemActivated", m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED));
        r.push_back(Mouse("OnListRightDown", m_listCtrl, wxEVT_RIGHT_DOWN));
        return r;
    }
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnItemActivated, wxListEvent)
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

class PanelCallHistoryProbe : public PanelCallHistory, public Probe {
    PROBE_COMMON(PanelCallHistory)
    std::vector<Route> Routes() override {
        std::vector<Route> r;
        DeleteExportRestore(r, m_toolBar, m_searchCtrl);
        // The right click goes to m_treeList, yet the expected handler is still named
        // OnListRightDown; Mouse accepts any window.
        r.push_back(Mouse("OnListRightDown", m_treeList, wxEVT_RIGHT_DOWN));
        return r;
    }
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

class PanelSarariBookmarksProbe : public PanelSarariBookmarks, public Probe {
    PROBE_COMMON(PanelSarariBookmarks)
    std::vector<Route> Routes() override {
        std::vector<Route> r;
        OpenTool(r, m_toolBar);
        DeleteExportRestore(r, m_toolBar, m_searchCtrl);
        r.push_back(Mouse("OnTreeRightDown", m_treeList, wxEVT_RIGHT_DOWN));
        // Activation needs a wxTreeEvent, because the handler's parameter has that type; a list
        // event would not match it.
        r.push_back(TreeEvent("OnTreeItemActivated", m_treeList, wxEVT_TREE_ITEM_ACTIVATED));
        return r;
    }
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    DELETE_EXPORT_RESTORE_HITS
    FORM_HIT(OnTreeRightDown, wxMouseEvent)
    FORM_HIT(OnTreeItemActivated, wxTreeEvent)
};

// The counts are written by hand and not taken from Routes(), so they check both the route list
// and the number of bindings removed. Contacts: 11 shared, three on the list and one link make 15.
// A connection added to a form needs a new route and a higher count here.
RegisterForm contacts("PanelContacts", 15, Make<PanelContactsProbe>);
RegisterForm notes("PanelNotes", 18, Make<PanelNotesProbe>);
// One template serves two forms: 11 shared routes and a right click make 12 for each.
RegisterForm calendar("PanelCalendar", 12, Make<ListPageProbe<PanelCalendar>>);
RegisterForm recentEmail("PanelRecentEmail", 12, Make<ListPageProbe<PanelRecentEmail>>);
// Two for Open, 11 shared and two on the list make 15.
RegisterForm safariHistory("PanelSafariHistory", 15, Make<PanelSafariHistoryProbe>);
RegisterForm callHistory("PanelCallHistory", 12, Make<PanelCallHistoryProbe>);
// The name is the registry key, so a second registration under the same name would replace the
// first and leave that form untested.
RegisterForm bookmarks("PanelSarariBookmarks", 15, Make<PanelSarariBookmarksProbe>);

}  // namespace
