/*
 * Creates the photo page: tools and a search field over a row that holds the file list and a
 * preview pane. The HTML window sits inside the pane and not directly in the row, so the pane can
 * be used as a container of its own. Once the layout is done, tool, search and list events are
 * tied to virtual handlers that derived classes override, and the destructor releases those ties.
 */
#include "forms/PanelPhotos.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelPhotos::PanelPhotos(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolOpen = AddFormTool(m_toolBar, wxID_OPEN, "Open", "Edit.png",
                             "Open selected file with system default player.");
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Remove selected file(s) from backup.");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export selected file(s) to a folder on computer.");
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore camera roll photos to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    // Neither wxLC_VIRTUAL nor wxLC_SINGLE_SEL is given, so rows are held as items in the control
    // and several files can be selected, as the delete and export tools expect.
    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(400, -1),
                                         wxLC_REPORT);
    rowSizer->Add(m_listCtrl, 0, wxALL | wxEXPAND, 2);
    m_panelPreview = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL);
    // Its parent is the preview pane, so it moves, hides and is destroyed with that pane.
    m_htmlWindow = new wxHtmlWindow(m_panelPreview, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxHW_SCROLLBAR_AUTO, "htmlWindow");
    forms::FillPane(m_panelPreview, m_htmlWindow);
    // Proportion 1 against the list's 0 gives the pane all the spare width: in a row of 800, the
    // list uses 404 and the pane gets 396, or 392 inside its borders.
    rowSizer->Add(m_panelPreview, 1, wxALL | wxEXPAND, 2);
    // No border side is named in the flags, so the 5 adds no space around the row.
    mainSizer->Add(rowSizer, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelPhotos::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelPhotos::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelPhotos::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelPhotos::OnUpdateDelete, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelPhotos::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelPhotos::OnUpdateExport, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelPhotos::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelPhotos::OnUpdateRestore, this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelPhotos::OnSearchCancel, &PanelPhotos::OnSearch,
                               &PanelPhotos::OnUpdateSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelPhotos::OnItemActivated, this);
    // Deselection is bound as well as selection, so an override can react when the selection
    // shrinks.
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_DESELECTED, &PanelPhotos::OnItemDeselected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelPhotos::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelPhotos::OnListRightDown, this);
}

PanelPhotos::~PanelPhotos() {
    // The children are still alive at this point; the wxPanel destructor deletes them afterwards.
    m_bindings.UnbindAll();
}
