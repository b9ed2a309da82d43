/*
 * Builds the contacts page: a tool bar on top, and below it a list beside a card for one contact.
 * The card is made of nested panels, with photo and name side by side in a header and the dates,
 * note and HTML window stacked below; each inner panel gets its sizer and layout before the panel
 * around it is finished. The labels start as bare captions, and selection events from the list go
 * to virtual handlers where a derived class can fill them. The bindings are made last, once the
 * controls exist.
 */
#include "forms/PanelContacts.h"

#include "forms/FormTools.h"

#include <wx/settings.h>
#include <wx/sizer.h>

using forms::AddFormTool;

PanelContacts::PanelContacts(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT);
    m_toolDelete = AddFormTool(m_toolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected contact.");
    m_toolBar->AddSeparator();
    m_toolExport = AddFormTool(m_toolBar, 1025, "Export", "document-export.png",
                               "Export contacts to a file on computer.", true);
    m_toolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_toolBar, 1002, "Restore", "restore.png",
                                "Restore contacts from computer to device.");
    m_toolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_toolBar, wxID_ANY);
    m_toolBar->Realize();
    mainSizer->Add(m_toolBar, 0, wxALL | wxEXPAND, 2);

    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    // A virtual list stores no rows: it is told a row count and asks for the text of a cell when
    // it draws it. wxLC_SINGLE_SEL keeps the selection to one row, which fits a card that shows
    // one contact.
    m_listCtrl = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL);
    // Beside the card's fixed width the list keeps a readable width (and its scroll bar a real
    // size) in a narrow page; the card then goes past the page's edge.
    m_listCtrl->SetMinSize(wxSize(150, -1));
    rowSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);

    m_panelCard = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(350, -1), wxTAB_TRAVERSAL);
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);

    m_panelHeader = new wxPanel(m_panelCard, wxID_ANY, wxDefaultPosition, wxSize(-1, 64),
                                wxTAB_TRAVERSAL);
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    m_photoViewer = new wndImageViewer(m_panelHeader, wxID_ANY, wxDefaultPosition, wxSize(64, 64),
                                       wxHSCROLL | wxVSCROLL);
    m_photoViewer->SetScrollRate(5, 5);
    // Proportion 0 keeps the photo at its own width, and the name panel's 1 takes the rest of the
    // header.
    headerSizer->Add(m_photoViewer, 0, wxALL | wxEXPAND, 2);

    m_panelName = new wxPanel(m_panelHeader, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL);
    auto* nameSizer = new wxBoxSizer(wxVERTICAL);
    m_textName = new wxStaticText(m_panelName, wxID_ANY, "Name:", wxDefaultPosition,
                                  wxDefaultSize, 0);
    m_textName->Wrap(-1);
    // Takes the point size of the system's normal font and makes it bold, so the name stays in
    // step with the user's font size.
    m_textName->SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT,
                               wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString));
    nameSizer->Add(m_textName, 0, wxALL, 5);
    m_staticLine = new wxStaticLine(m_panelName, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxLI_HORIZONTAL);
    nameSizer->Add(m_staticLine, 0, wxALL | wxEXPAND, 2);
    m_textGroup = new wxStaticText(m_panelName, wxID_ANY, "Group:", wxDefaultPosition,
                                   wxDefaultSize, 0);
    m_textGroup->Wrap(-1);
    nameSizer->Add(m_textGroup, 0, wxALL, 5);
    m_panelName->SetSizer(nameSizer);
    m_panelName->Layout();
    // Fit brings the panel to the least size its labels need; the header's sizer stretches it
    // later.
    nameSizer->Fit(m_panelName);
    headerSizer->Add(m_panelName, 1, wxALL | wxEXPAND, 2);
    m_panelHeader->SetSizer(headerSizer);
    m_panelHeader->Layout();
    cardSizer->Add(m_panelHeader, 0, wxALL | wxEXPAND, 2);

    m_panelDetails = new wxPanel(m_panelCard, wxID_ANY, wxDefaultPosition, wxSize(350, -1),
                                 wxTAB_TRAVERSAL);
    auto* detailsSizer = new wxBoxSizer(wxVERTICAL);
    // The widths add up: 350 for the text, 5 on each side for its border and 2 on each side for
    // the details panel make 350 + 10 + 4 = 364 pixels asked of the card.
    m_textModification = new wxStaticText(m_panelDetails, wxID_ANY, "Modification:",
                                          wxDefaultPosition, wxSize(350, -1), 0);
    m_textModification->Wrap(-1);
    detailsSizer->Add(m_textModification, 0, wxALL, 5);
    m_textBirthday = new wxStaticText(m_panelDetails, wxID_ANY, "Birthday:", wxDefaultPosition,
                                      wxSize(350, -1), 0);
    m_textBirthday->Wrap(-1);
    detailsSizer->Add(m_textBirthday, 0, wxALL, 5);
    m_textNote = new wxStaticText(m_panelDetails, wxID_ANY, "Note:", wxDefaultPosition,
                                  wxSize(350, 32), 0);
    // Breaks the text at 340 pixels, 10 short of the control's width. Wrap works on the label of
    // the moment, so a new label has to be wrapped again after SetLabel; the other labels pass -1,
    // which means no wrapping.
    m_textNote->Wrap(340);
    detailsSizer->Add(m_textNote, 0, wxALL, 5);
    m_htmlWindow = new wxHtmlWindow(m_panelDetails, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxHW_SCROLLBAR_AUTO);
    detailsSizer->Add(m_htmlWindow, 1, wxALL | wxEXPAND, 2);
    m_panelDetails->SetSizer(detailsSizer);
    m_panelDetails->Layout();
    cardSizer->Add(m_panelDetails, 1, wxALL | wxEXPAND, 2);

    m_panelCard->SetSizer(cardSizer);
    m_panelCard->Layout();
    // Proportion 0 against the list's 1: when the page is widened, the list gets all the extra
    // width.
    rowSizer->Add(m_panelCard, 0, wxALL | wxEXPAND, 0);
    mainSizer->Add(rowSizer, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelContacts::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelContacts::OnUpdateDelete, this);
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelContacts::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelContacts::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelContacts::OnUpdateExport, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelContacts::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelContacts::OnUpdateRestore,
                        this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelContacts::OnSearchCancel,
                               &PanelContacts::OnSearch, &PanelContacts::OnUpdateSearch, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelContacts::OnItemActivated, this);
    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_SELECTED, &PanelContacts::OnItemSelected, this);
    m_bindings.Bind(m_listCtrl, wxEVT_RIGHT_DOWN, &PanelContacts::OnListRightDown, this);
    // If the handler skips, wxHtmlWindow loads the clicked link in place; an override that deals
    // with the link itself should not skip.
    m_bindings.Bind(m_htmlWindow, wxEVT_HTML_LINK_CLICKED, &PanelContacts::OnHtmlLinkClicked, this);
}

PanelContacts::~PanelContacts() {
    m_bindings.UnbindAll();
}
