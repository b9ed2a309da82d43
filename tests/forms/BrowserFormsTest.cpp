// The backup file browser, the media pages, the device panels, the file explorers and the
// clean and message-import forms.

#include "forms/CleanPanel.h"
#include "forms/CleanPanel2.h"
#include "forms/DialogClean.h"
#include "forms/DialogSMS.h"
#include "forms/PanelAppList.h"
#include "forms/PanelFileExplorer.h"
#include "forms/PanelLocalFileExplorer.h"
#include "forms/PanelLog.h"
#include "forms/PanelOthers.h"
#include "forms/PanelPhotos.h"
#include "forms/PanelSysBrowser.h"
#include "forms/PanelToolList.h"
#include "forms/PanelVoiceMemo.h"
#include "forms/PanelVoicemail.h"
#include "tests/forms/ProbeCommon.h"

#include <gtest/gtest.h>

using namespace form_tests;

namespace {

// The dialog itself ends with wxID_OK once the form's handler lets the click go on.
Route OkButton(const char* handler, wxWindow* button) {
    // The route starts as a plain button command, and the flag then records that the toolkit has
    // an answer of its own once the handler skips the event. Help buttons in this file use Command
    // without the flag, since a Help click leaves the dialog open.
    Route route = Command(handler, button, wxEVT_BUTTON);
    route.toolkitHandles = true;
    return route;
}

// Pairs the form with the Probe interface. Routes() says which event on which control should reach
// which handler, and the FORM_HIT overrides below record the handlers that ran. A handler is tied
// to its route only by the name in the string, so a rename has to be made in both places. The tool
// ids must also agree with the tool bar text that FormLayoutTest expects for this form.
class PanelSysBrowserProbe : public PanelSysBrowser, public Probe {
    PROBE_COMMON(PanelSysBrowser)
    std::vector<Route> Routes() override {
        // Tools with an arrow get two action routes on one id: 1032 leads to OnOpenDropDown for
        // the arrow and to OnOpen for the button, and 1035 does the same for import. The update
        // routes share that id again, so 1032 appears three times with three different handlers.
        auto* b = m_toolBar;
        return {ToolMenu("OnBackward", b, 1030),
                ToolUpdate("OnUpdateBackward", b, 1030),
                ToolMenu("OnForward", b, 1031),
                ToolUpdate("OnUpdateForward", b, 1031),
                ToolDropDown("OnOpenDropDown", b, 1032),
                ToolMenu("OnOpen", b, 1032),
                ToolUpdate("OnUpdateOpen", b, 1032),
                ToolMenu("OnDelete", b, 1033),
                ToolUpdate("OnUpdateDelete", b, 1033),
                ToolMenu("OnExport", b, 1034),
                ToolUpdate("OnUpdateExport", b, 1034),
                ToolDropDown("OnImportDropDown", b, 1035),
                ToolMenu("OnImportFiles", b, 1035),
                ToolUpdate("OnUpdateImport", b, 1035),
                ToolMenu("OnRestore", b, 1002),
                ToolUpdate("OnUpdateRestore", b, 1002),
                Command("OnSearch", m_searchCtrl, wxEVT_SEARCH),
                [&] {
                    // The search field reaches OnSearch in two ways, through its search event and
                    // through Enter. Only the Enter route is marked as also handled by the
                    // toolkit. The routes are written out here rather than taken from SearchRoutes
                    // because this form lists no cancel handler.
                    Route r = Command("OnSearch", m_searchCtrl, wxEVT_TEXT_ENTER);
                    r.toolkitHandles = true;
                    return r;
                }(),
                ListEvent("OnItemActivated", m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED),
                ListEvent("OnItemDeselected", m_listCtrl, wxEVT_LIST_ITEM_DESELECTED),
                ListEvent("OnItemSelected", m_listCtrl, wxEVT_LIST_ITEM_SELECTED),
                Mouse("OnListRightDown", m_listCtrl, wxEVT_RIGHT_DOWN)};
    }
    // Twenty-two routes lead to twenty-one handlers, because OnSearch is the target of two of
    // them.
    FORM_HIT(OnBackward, wxCommandEvent)
    FORM_HIT(OnUpdateBackward, wxUpdateUIEvent)
    FORM_HIT(OnForward, wxCommandEvent)
    FORM_HIT(OnUpdateForward, wxUpdateUIEvent)
    FORM_HIT(OnOpenDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    FORM_HIT(OnDelete, wxCommandEvent)
    FORM_HIT(OnUpdateDelete, wxUpdateUIEvent)
    FORM_HIT(OnExport, wxCommandEvent)
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)
    FORM_HIT(OnImportDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnImportFiles, wxCommandEvent)
    FORM_HIT(OnUpdateImport, wxUpdateUIEvent)
    FORM_HIT(OnRestore, wxCommandEvent)
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    LIST_SELECTION_HITS
};

// The media pages: Open, Delete, Export, (Restore), the search field and the list.
template <typename Class, bool restore, bool selection>
class MediaProbe : public Class, public Probe {
    using Form = Class;

public:
    // The constructor, Window and Disconnect are spelled out here because the base is a template
    // parameter. The parent window goes straight to the form, so a probe is created and owned like
    // any other child window.
    explicit MediaProbe(wxWindow* parent) : Class(parent) {}
    // The probe is itself the form's window, so callers holding only a Probe pointer can still
    // walk its children.
    wxWindow* Window() override { return this; }
    // Gives back how many bindings were removed, a number that can be held against the count given
    // at registration. Once this has run the form's handlers are unhooked, so events have to be
    // sent before it.
    size_t Disconnect() override { return this->m_bindings.UnbindAll(); }
    std::vector<Route> Routes() override {
        // Members of a base that depends on a template parameter are not found by plain name
        // lookup, so m_toolBar, m_listCtrl and m_searchCtrl need the explicit this.
        auto* b = this->m_toolBar;
        auto* list = this->m_listCtrl;
        // These six routes hold for all four media forms. The rest is appended according to the
        // two template flags, so a form's total follows from its flags: each flag that is true
        // adds two routes.
        std::vector<Route> r{ToolMenu("OnOpen", b, wxID_OPEN),
                             ToolUpdate("OnUpdateOpen", b, wxID_OPEN),
                             ToolMenu("OnDelete", b, wxID_DELETE),
                             ToolUpdate("OnUpdateDelete", b, wxID_DELETE),
                             ToolMenu("OnExport", b, 1025),
                             ToolUpdate("OnUpdateExport", b, 1025)};
        // An ordinary if is enough although PanelOthers has no Restore tool: the handlers are
        // named by strings, so the branch compiles for a form without them and simply does not
        // run.
        if (restore) {
            r.push_back(ToolMenu("OnRestore", b, 1002));
            r.push_back(ToolUpdate("OnUpdateRestore", b, 1002));
        }
        // The last name is the update handler of the search field. Forms without one pass nullptr
        // in its place, as PanelAppList and PanelLog do.
        SearchRoutes(r, this->m_searchCtrl, "OnSearchCancel", "OnSearch", "OnUpdateSearch");
        r.push_back(ListEvent("OnItemActivated", list, wxEVT_LIST_ITEM_ACTIVATED));
        // This flag must agree with the FORM_HIT lines of the derived probe. With true, the probe
        // has to record OnItemDeselected and OnItemSelected itself, as PanelPhotosProbe and
        // PanelOthersProbe do.
        if (selection) {
            r.push_back(ListEvent("OnItemDeselected", list, wxEVT_LIST_ITEM_DESELECTED));
            r.push_back(ListEvent("OnItemSelected", list, wxEVT_LIST_ITEM_SELECTED));
        }
        // Mouse events do not travel up to parent windows as command events do, so the route names
        // the list itself and not the panel.
        r.push_back(Mouse("OnListRightDown", list, wxEVT_RIGHT_DOWN));
        return r;
    }
    // Only the handlers shared by all four media forms are overridden here. An override for
    // Restore would not fit PanelOthers, so that pair is left to the derived probes.
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    FORM_HIT(OnDelete, wxCommandEvent)
    FORM_HIT(OnUpdateDelete, wxUpdateUIEvent)
    FORM_HIT(OnExport, wxCommandEvent)
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)
    FORM_HIT(OnSearchCancel, wxCommandEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    FORM_HIT(OnUpdateSearch, wxUpdateUIEvent)
    FORM_HIT(OnItemActivated, wxListEvent)
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

// Restore and selection handlers exist only on some media forms, so they are added per form.
class PanelVoicemailProbe : public MediaProbe<PanelVoicemail, true, false> {
    using Form = PanelVoicemail;

public:
    using MediaProbe::MediaProbe;
    // The Form alias in MediaProbe is private, which is why each derived probe declares its own
    // before using FORM_HIT. These two overrides belong to the true given for restore.
    FORM_HIT(OnRestore, wxCommandEvent)
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)
};
// Takes the same flags as the voicemail probe, restore without selection, and so ends up with the
// same fourteen routes on a different form.
class PanelVoiceMemoProbe : public MediaProbe<PanelVoiceMemo, true, false> {
    using Form = PanelVoiceMemo;

public:
    using MediaProbe::MediaProbe;
    FORM_HIT(OnRestore, wxCommandEvent)
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)
};
// Both flags are true here, so this probe has the longest route list of the media forms and adds
// both pairs of overrides.
class PanelPhotosProbe : public MediaProbe<PanelPhotos, true, true> {
    using Form = PanelPhotos;

public:
    using MediaProbe::MediaProbe;
    FORM_HIT(OnRestore, wxCommandEvent)
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)
    FORM_HIT(OnItemDeselected, wxListEvent)
    FORM_HIT(OnItemSelected, wxListEvent)
};
// The reverse of voicemail: no Restore, but selection handlers. Its tool bar accordingly has no
// tool 1002, and asking for a Restore route would aim at a tool that does not exist.
class PanelOthersProbe : public MediaProbe<PanelOthers, false, true> {
    using Form = PanelOthers;

public:
    using MediaProbe::MediaProbe;
    FORM_HIT(OnItemDeselected, wxListEvent)
    FORM_HIT(OnItemSelected, wxListEvent)
};

// This form has neither tool bar nor search field to drive. Activating an item in its list is the
// single event it routes.
class PanelToolListProbe : public PanelToolList, public Probe {
    PROBE_COMMON(PanelToolList)
    std::vector<Route> Routes() override {
        return {ListEvent("OnItemActivated", m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED)};
    }
    FORM_HIT(OnItemActivated, wxListEvent)
};

class PanelAppListProbe : public PanelAppList, public Probe {
    PROBE_COMMON(PanelAppList)
    std::vector<Route> Routes() override {
        // Refresh has no update route, unlike the other two tools. Import on 1026 has both an
        // arrow and a button, hence a drop-down and a menu route on one id.
        auto* b = m_toolBar;
        std::vector<Route> r{ToolMenu("OnRefresh", b, wxID_REFRESH),
                             ToolMenu("OnBrowseAppFiles", b, wxID_EDIT),
                             ToolUpdate("OnUpdateBrowseAppFiles", b, wxID_EDIT),
                             ToolDropDown("OnImportDataFilesDropDown", b, 1026),
                             ToolMenu("OnImportDataFiles", b, 1026),
                             ToolUpdate("OnUpdateImportDataFiles", b, 1026)};
        // With nullptr for the update handler, SearchRoutes leaves that route out. The six tool
        // routes, the search routes and the list routes together have to give the 13 at
        // registration.
        SearchRoutes(r, m_searchCtrl, "OnSearchCancel", "OnSearch", nullptr);
        ListSelectionRoutes(r, m_listCtrl);
        return r;
    }
    FORM_HIT(OnRefresh, wxCommandEvent)
    FORM_HIT(OnBrowseAppFiles, wxCommandEvent)
    FORM_HIT(OnUpdateBrowseAppFiles, wxUpdateUIEvent)
    FORM_HIT(OnImportDataFilesDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnImportDataFiles, wxCommandEvent)
    FORM_HIT(OnUpdateImportDataFiles, wxUpdateUIEvent)
    FORM_HIT(OnSearchCancel, wxCommandEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    LIST_SELECTION_HITS
};

// The log offers no selection or activation handlers, so only the right click on its list is
// routed and ListSelectionRoutes is not used.
class PanelLogProbe : public PanelLog, public Probe {
    PROBE_COMMON(PanelLog)
    std::vector<Route> Routes() override {
        std::vector<Route> r{ToolMenu("OnExport", m_toolBar, 1025),
                             ToolUpdate("OnUpdateExport", m_toolBar, 1025)};
        SearchRoutes(r, m_searchCtrl, "OnSearchCancel", "OnSearch", nullptr);
        r.push_back(Mouse("OnListRightDown", m_listCtrl, wxEVT_RIGHT_DOWN));
        return r;
    }
    FORM_HIT(OnExport, wxCommandEvent)
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)
    FORM_HIT(OnSearchCancel, wxCommandEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    FORM_HIT(OnListRightDown, wxMouseEvent)
};

// The two explorers derive from different forms, and an override must stand inside the class that
// derives from the form. A macro can paste the same overrides into both probes, where a shared
// base class could not. The list has to stay in step with ExplorerRoutes: a handler added to one
// needs its partner in the other.
#define EXPLORER_COMMON_HITS                    \
    FORM_HIT(OnRefresh, wxCommandEvent)         \
    FORM_HIT(OnUpdateRefresh, wxUpdateUIEvent)  \
    FORM_HIT(OnOpenDropDown, wxAuiToolBarEvent) \
    FORM_HIT(OnOpen, wxCommandEvent)            \
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)     \
    FORM_HIT(OnDelete, wxCommandEvent)          \
    FORM_HIT(OnUpdateDelete, wxUpdateUIEvent)   \
    FORM_HIT(OnExport, wxCommandEvent)          \
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)   \
    FORM_HIT(OnSearchCancel, wxCommandEvent)    \
    FORM_HIT(OnSearch, wxCommandEvent)          \
    FORM_HIT(OnTreeSetFocus, wxFocusEvent)      \
    FORM_HIT(OnTreeItemMenu, wxTreeEvent)       \
    FORM_HIT(OnTreeSelChanged, wxTreeEvent)     \
    LIST_SELECTION_HITS                         \
    FORM_HIT(OnListSetFocus, wxFocusEvent)

// The routes of EXPLORER_COMMON_HITS.
void ExplorerRoutes(std::vector<Route>& r, wxAuiToolBar* b, wxWindow* search, wxWindow* tree, wxWindow* list) {
    // Routes are appended and the vector is never cleared, so a caller may put its own routes in
    // first, as PanelFileExplorerProbe does with eight.
    r.push_back(ToolMenu("OnRefresh", b, wxID_REFRESH));
    r.push_back(ToolUpdate("OnUpdateRefresh", b, wxID_REFRESH));
    r.push_back(ToolDropDown("OnOpenDropDown", b, wxID_OPEN));
    r.push_back(ToolMenu("OnOpen", b, wxID_OPEN));
    r.push_back(ToolUpdate("OnUpdateOpen", b, wxID_OPEN));
    r.push_back(ToolMenu("OnDelete", b, wxID_DELETE));
    r.push_back(ToolUpdate("OnUpdateDelete", b, wxID_DELETE));
    r.push_back(ToolMenu("OnExport", b, 1025));
    r.push_back(ToolUpdate("OnUpdateExport", b, 1025));
    SearchRoutes(r, search, "OnSearchCancel", "OnSearch", nullptr);
    // The tree and the list each report focus to a handler of their own. Focus events do not
    // travel up to the parent, so each route must name the control itself.
    r.push_back(Focus("OnTreeSetFocus", tree));
    r.push_back(TreeEvent("OnTreeItemMenu", tree, wxEVT_TREE_ITEM_MENU));
    r.push_back(TreeEvent("OnTreeSelChanged", tree, wxEVT_TREE_SEL_CHANGED));
    ListSelectionRoutes(r, list);
    r.push_back(Focus("OnListSetFocus", list));
}

// The explorer of the device's files can also make folders, import, and rename in its list.
class PanelFileExplorerProbe : public PanelFileExplorer, public Probe {
    PROBE_COMMON(PanelFileExplorer)
    std::vector<Route> Routes() override {
        auto* b = m_toolBar;
        // These eight routes are what the device explorer has beyond the local one: five for New
        // Folder and Import, one for a tree item about to expand and two for renaming in the list.
        // They account for the difference between 28 and 20 at registration.
        std::vector<Route> r{ToolMenu("OnNewFolder", b, wxID_NEW),
                             ToolUpdate("OnUpdateNewFolder", b, wxID_NEW),
                             ToolDropDown("OnImportDropDown", b, 1026),
                             ToolMenu("OnImport", b, 1026),
                             ToolUpdate("OnUpdateImport", b, 1026),
                             TreeEvent("OnTreeItemExpanding", m_treeCtrl, wxEVT_TREE_ITEM_EXPANDING),
                             ListEvent("OnBeginLabelEdit", m_listCtrl, wxEVT_LIST_BEGIN_LABEL_EDIT),
                             ListEvent("OnEndLabelEdit", m_listCtrl, wxEVT_LIST_END_LABEL_EDIT)};
        ExplorerRoutes(r, b, m_searchCtrl, m_treeCtrl, m_listCtrl);
        return r;
    }
    EXPLORER_COMMON_HITS
    FORM_HIT(OnNewFolder, wxCommandEvent)
    FORM_HIT(OnUpdateNewFolder, wxUpdateUIEvent)
    FORM_HIT(OnImportDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnImport, wxCommandEvent)
    FORM_HIT(OnUpdateImport, wxUpdateUIEvent)
    FORM_HIT(OnTreeItemExpanding, wxTreeEvent)
    FORM_HIT(OnBeginLabelEdit, wxListEvent)
    FORM_HIT(OnEndLabelEdit, wxListEvent)
};

class PanelLocalFileExplorerProbe : public PanelLocalFileExplorer, public Probe {
    PROBE_COMMON(PanelLocalFileExplorer)
    std::vector<Route> Routes() override {
        // Starts empty and takes the shared routes alone, so its count of 20 is also the count
        // that ExplorerRoutes contributes to the device explorer.
        std::vector<Route> r;
        ExplorerRoutes(r, m_toolBar, m_searchCtrl, m_treeCtrl, m_listCtrl);
        return r;
    }
    EXPLORER_COMMON_HITS
};

class CleanPanelProbe : public CleanPanel, public Probe {
    PROBE_COMMON(CleanPanel)
    std::vector<Route> Routes() override {
        auto* b = m_toolBar;
        // Open has an arrow and Export has none, so only wxID_OPEN gets a drop-down route. This
        // form also names an update handler for its search field, which gives it one route more
        // there than the explorers.
        std::vector<Route> r{ToolDropDown("OnOpenDropDown", b, wxID_OPEN),
                             ToolMenu("OnOpen", b, wxID_OPEN),
                             ToolUpdate("OnUpdateOpen", b, wxID_OPEN),
                             ToolMenu("OnExport", b, 1025),
                             ToolUpdate("OnUpdateExport", b, 1025)};
        SearchRoutes(r, m_searchCtrl, "OnSearchCancel", "OnSearch", "OnUpdateSearch");
        ListSelectionRoutes(r, m_listCtrl);
        return r;
    }
    FORM_HIT(OnOpenDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnOpen, wxCommandEvent)
    FORM_HIT(OnUpdateOpen, wxUpdateUIEvent)
    FORM_HIT(OnExport, wxCommandEvent)
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)
    FORM_HIT(OnSearchCancel, wxCommandEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    FORM_HIT(OnUpdateSearch, wxUpdateUIEvent)
    LIST_SELECTION_HITS
};

class CleanPanel2Probe : public CleanPanel2, public Probe {
public:
    explicit CleanPanel2Probe(wxWindow* parent) : CleanPanel2(parent) {}
    wxWindow* Window() override { return this; }
    // Zero has to agree with the count given at registration. If the form gains a binding, this
    // method, the empty route list and that count all have to change together.
    size_t Disconnect() override { return 0; }  // the form binds nothing
    std::vector<Route> Routes() override { return {}; }
};

class DialogCleanProbe : public DialogClean, public Probe {
    PROBE_COMMON(DialogClean)
    std::vector<Route> Routes() override {
        // The handler behind the OK button is called OnClean, not OnOK. OkButton marks it as also
        // handled by the toolkit, so the dialog closes when the handler skips the click.
        return {Command("OnHelp", m_sdbSizerHelp, wxEVT_BUTTON),
                OkButton("OnClean", m_sdbSizerOK)};
    }
    FORM_HIT(OnHelp, wxCommandEvent)
    FORM_HIT(OnClean, wxCommandEvent)
};

class DialogSMSProbe : public DialogSMS, public Probe {
    PROBE_COMMON(DialogSMS)
    std::vector<Route> Routes() override {
        // Each of the three lists has its own pair of handlers for selection and right click. With
        // the preview link, Help and OK that makes nine routes. A mix-up between the lists would
        // show up as the wrong handler name being recorded.
        return {ListEvent("OnChatSelected", m_chatList, wxEVT_LIST_ITEM_SELECTED),
                Mouse("OnChatListRightDown", m_chatList, wxEVT_RIGHT_DOWN),
                ListEvent("OnMessageSelected", m_messageList, wxEVT_LIST_ITEM_SELECTED),
                Mouse("OnMessageListRightDown", m_messageList, wxEVT_RIGHT_DOWN),
                ListEvent("OnAttachmentSelected", m_attachmentList, wxEVT_LIST_ITEM_SELECTED),
                Mouse("OnAttachmentListRightDown", m_attachmentList, wxEVT_RIGHT_DOWN),
                HtmlLink("OnPreviewLinkClicked", m_previewHtml),
                Command("OnHelp", m_sdbSizerHelp, wxEVT_BUTTON),
                OkButton("OnOK", m_sdbSizerOK)};
    }
    FORM_HIT(OnChatSelected, wxListEvent)
    FORM_HIT(OnChatListRightDown, wxMouseEvent)
    FORM_HIT(OnMessageSelected, wxListEvent)
    FORM_HIT(OnMessageListRightDown, wxMouseEvent)
    FORM_HIT(OnAttachmentSelected, wxListEvent)
    FORM_HIT(OnAttachmentListRightDown, wxMouseEvent)
    FORM_HIT(OnPreviewLinkClicked, wxHtmlLinkEvent)
    FORM_HIT(OnHelp, wxCommandEvent)
    FORM_HIT(OnOK, wxCommandEvent)
};

// These objects do their work in their constructors, during static initialization and so before
// any test runs. The name is the key under which other tests look the form up, and FormLayoutTest
// fails for a name missing from its table. The number matches the routes listed: 16 for the tools,
// 2 for the search field and 4 for the list make 22.
RegisterForm sysBrowser("PanelSysBrowser", 22, Make<PanelSysBrowserProbe>);
// Photos has two routes more than voicemail, namely the selection pair.
RegisterForm photos("PanelPhotos", 16, Make<PanelPhotosProbe>);
RegisterForm voicemail("PanelVoicemail", 14, Make<PanelVoicemailProbe>);
RegisterForm voiceMemo("PanelVoiceMemo", 14, Make<PanelVoiceMemoProbe>);
// The same 14 as voicemail, reached differently: the Restore pair is gone and the selection pair
// takes its place.
RegisterForm others("PanelOthers", 14, Make<PanelOthersProbe>);
RegisterForm toolList("PanelToolList", 1, Make<PanelToolListProbe>);
RegisterForm appList("PanelAppList", 13, Make<PanelAppListProbe>);
RegisterForm log("PanelLog", 6, Make<PanelLogProbe>);
// The eight routes of its own plus the 20 shared with the local explorer.
RegisterForm fileExplorer("PanelFileExplorer", 28, Make<PanelFileExplorerProbe>);
RegisterForm localExplorer("PanelLocalFileExplorer", 20, Make<PanelLocalFileExplorerProbe>);
RegisterForm cleanPanel("CleanPanel", 13, Make<CleanPanelProbe>);
RegisterForm cleanPanel2("CleanPanel2", 0, Make<CleanPanel2Probe>);
RegisterForm dialogClean("DialogClean", 2, Make<DialogCleanProbe>);
RegisterForm dialogSms("DialogSMS", 9, Make<DialogSMSProbe>);

}  // namespace
