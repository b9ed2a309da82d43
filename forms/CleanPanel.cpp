/*
 * Builds a tool bar above a splitter that holds a file list and an HTML preview, then routes their
 * events to handlers that pass the event on unless a derived class overrides them. Handlers are
 * bound by pointer to virtual members, so an override is reached without binding again. The sash
 * is placed twice, once at construction and once at the first idle event, when the real width is
 * known.
 */
#include "forms/CleanPanel.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

CleanPanel::CleanPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png",
                             "Open current item for view and edit.", true);
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected file(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D,
                                      "splitter");
    // This binding stays out of m_bindings because the handler removes it itself after one run.
    m_splitter->Bind(wxEVT_IDLE, &CleanPanel::OnSplitterIdle, this);
    // A minimum above zero also keeps the user from dragging a pane shut, which would unsplit the
    // window.
    m_splitter->SetMinimumPaneSize(120);

    m_panelList = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "panel");
    // Taller than its header from the start: a list laid out shorter than that gives its rows'
    // window a negative height, which the toolkit complains of.
    m_listCtrl = new CCheckSortListCtrl(m_panelList, wxID_ANY, wxDefaultPosition,
                                        wxSize(400, 200), wxLC_REPORT);
    m_listCtrl->SetMinSize(wxSize(120, 120));
    forms::FillPane(m_panelList, m_listCtrl);

    m_panelPreview = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL, "panel");
    m_htmlWindow = new wxHtmlWindow(m_panelPreview, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxHW_SCROLLBAR_AUTO, "htmlWindow");
    forms::FillPane(m_panelPreview, m_htmlWindow);

    // Position 0 asks for the middle, but the splitter has not been laid out in its parent yet, so
    // OnSplitterIdle asks again.
    m_splitter->SplitVertically(m_panelList, m_panelPreview, 0);
    mainSizer->Add(m_splitter, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    // Bound last, when the controls and tool items the calls refer to exist.
    m_bindings.BindToolDropDown(this, m_toolOpen, &CleanPanel::OnOpenDropDown, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &CleanPanel::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &CleanPanel::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &CleanPanel::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &CleanPanel::OnUpdateExport, this);
    m_bindings.BindSearchField(m_searchCtrl, &CleanPanel::OnSearchCancel, &CleanPanel::OnSearch,
                               &CleanPanel::OnUpdateSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &CleanPanel::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_DESELECTED, &CleanPanel::OnItemDeselected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &CleanPanel::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &CleanPanel::OnListRightDown, this);
}

CleanPanel::~CleanPanel() {
    // Done here because the base class destroys the child controls later, when this object's
    // handlers can no longer be called.
    m_bindings.UnbindAll();
}

void CleanPanel::OnSplitterIdle(wxIdleEvent&) {
    // With a splitter 600 pixels wide, 0 puts the sash at about 300.
    m_splitter->SetSashPosition(0);
    // Without this the sash would jump back to the middle at every idle event, undoing the user's
    // drags.
    m_splitter->Unbind(wxEVT_IDLE, &CleanPanel::OnSplitterIdle, this);
}
