/*
 * Builds the browser panel and wires it up. The constructor creates the tool bar and list, lays
 * them out, then binds their events; the bindings come last because they take the tool and control
 * pointers set before them. The handlers are virtual and do nothing but skip by default, so a
 * subclass supplies the behaviour. The bindings go through m_bindings, which lets the destructor
 * undo them with one call.
 */
#include "forms/PanelSysBrowser.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelSysBrowser::PanelSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolBackward = AddFormTool(m_toolBar, 1030, "Backward", "GoToPrevious.png", "Go backward.");
    m_toolForward = AddFormTool(m_toolBar, 1031, "Forward", "GoToNextHS.png", "Go forward.");
    m_toolBar->AddSeparator();
    // Open and Import pass a trailing true, and these are the two tools with a BindToolDropDown
    // call further down; keep the two in step.
    m_toolOpen = AddFormTool(m_toolBar, 1032, "Open", "Edit.png",
                             "Open current item for view and edit.", true);
    m_toolDelete = AddFormTool(m_toolBar, 1033, "Delete", "phone-delete.png",
                               "Delete selected item(s).");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1034, "Export", "document-export.png",
                               "Export selected item(s) to a folder on computer.");
    m_toolImport = AddFormTool(m_toolBar, 1035, "Import", "document-import.png",
                               "Import file(s) to current folder of backup.", true);
    m_toolBar->AddSeparator();
    // 1002 is the main frame's Restore command as well.
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore selected files from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, 1036, false);
    // Realize works out the bar's size from its tools and the search field, so it has to follow
    // the last one added.
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    // A virtual list stores no rows: it is told a row count and asks the control for the text of a
    // row when it draws it.
    m_listCtrl = new CVirtualFileListCtrl(this, 1037, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL);
    // Proportion 1 against the bar's 0 gives the list the spare height. In a panel 400 high with a
    // bar of 30, the bar takes 34 with its borders and the list gets 366 - 4 = 362.
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    SetSizer(mainSizer);
    Layout();

    // These pointers name virtual methods, so a subclass's override runs although the binding is
    // made here, before the subclass is constructed.
    m_bindings.BindTool(this, m_toolBackward, wxEVT_MENU, &PanelSysBrowser::OnBackward, this);
    m_bindings.BindTool(this, m_toolBackward, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateBackward,
                        this);
    m_bindings.BindTool(this, m_toolForward, wxEVT_MENU, &PanelSysBrowser::OnForward, this);
    m_bindings.BindTool(this, m_toolForward, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateForward,
                        this);
    m_bindings.BindToolDropDown(this, m_toolOpen, &PanelSysBrowser::OnOpenDropDown, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_MENU, &PanelSysBrowser::OnOpen, this);
    m_bindings.BindTool(this, m_toolOpen, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateOpen, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelSysBrowser::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateDelete,
                        this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelSysBrowser::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateExport,
                        this);
    m_bindings.BindToolDropDown(this, m_toolImport, &PanelSysBrowser::OnImportDropDown, this);
    m_bindings.BindTool(this, m_toolImport, wxEVT_MENU, &PanelSysBrowser::OnImportFiles, this);
    m_bindings.BindTool(this, m_toolImport, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateImport,
                        this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelSysBrowser::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelSysBrowser::OnUpdateRestore,
                        this);
    // The search button and the Enter key lead to the same handler.
    m_bindings.Bind(m_searchCtrl, wxEVT_SEARCH, &PanelSysBrowser::OnSearch, this);
    m_bindings.Bind(m_searchCtrl, wxEVT_TEXT_ENTER, &PanelSysBrowser::OnSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelSysBrowser::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_DESELECTED, &PanelSysBrowser::OnItemDeselected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelSysBrowser::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelSysBrowser::OnListRightDown, this);
}

PanelSysBrowser::~PanelSysBrowser() {
    // Runs while the child controls still exist, as wxWindow destroys them later; by now a
    // subclass's overrides are already gone.
    m_bindings.UnbindAll();
}
