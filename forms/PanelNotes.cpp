/*
 * Creates the notes page: a toolbar across the top, and below it a row with the note list on the
 * left and the HTML preview on the right. The constructor works in a fixed order: controls, then
 * sizers and layout, then event bindings, because the bindings take the pointers that the earlier
 * steps set. The handlers themselves are virtual and do nothing here but skip, so the page's
 * behaviour comes from overrides. The destructor unbinds before the controls go away.
 */
#include "forms/PanelNotes.h"

#include "controls/NoFetchHtmlWindow.h"
#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelNotes::PanelNotes(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolNew = AddFormTool(m_toolBar, wxID_NEW, "New", "AddTableHS.png", "Create a new note.");
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png", "Edit current note.");
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected note.");
    m_toolBar->AddSeparator();
    // The last argument, true, is passed for this tool alone, and it is also the one tool that
    // gets a drop-down binding below.
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export Notes to a file on computer.", true);
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore Notes from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    // Realize measures and places the tools, so it has to follow the last tool and the search
    // field.
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    // Width is fixed at 460 while -1 leaves the height to the sizer. wxLC_SINGLE_SEL keeps at most
    // one note selected, which fits a preview that shows one body.
    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(460, -1),
                                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL);
    rowSizer->Add(m_listCtrl, 0, wxALL | wxEXPAND, 2);
    // A note's body is HTML from the device: its preview fetches nothing it names.
    m_htmlWindow = new CNoFetchHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHW_SCROLLBAR_AUTO);
    // Keeps the preview from being squeezed away: the row asks for at least 464 + 204 = 668
    // pixels, borders included.
    m_htmlWindow->SetMinSize(wxSize(200, -1));
    rowSizer->Add(m_htmlWindow, 1, wxALL | wxEXPAND, 2);
    mainSizer->Add(rowSizer, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolNew, wxEVT_MENU, &PanelNotes::OnNew, this);
    m_bindings.BindTool(this, m_toolNew, wxEVT_UPDATE_UI, &PanelNotes::OnUpdateNew, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelNotes::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelNotes::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelNotes::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelNotes::OnUpdateDelete, this);
    // A wxAuiToolBar sends the drop-down event on the mouse press, ahead of the menu event. A
    // handler that does not skip it stops the ordinary click from following.
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelNotes::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelNotes::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelNotes::OnUpdateExport, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelNotes::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelNotes::OnUpdateRestore, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelNotes::OnSearchCancel, &PanelNotes::OnSearch,
                               &PanelNotes::OnUpdateSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelNotes::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelNotes::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelNotes::OnListRightDown, this);
}

PanelNotes::~PanelNotes() {
    // Must come first in teardown, while the toolbar, list and preview that the bindings refer to
    // still exist.
    m_bindings.UnbindAll();
}
