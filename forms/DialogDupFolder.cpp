/*
 * Lays out the question asked when a folder name is already taken, with the message in a
 * stretching panel and the buttons in a fixed one beneath. It offers OK and Cancel without a No,
 * so the choice is to go on with the whole folder or to stop.
 */
#include "forms/DialogDupFolder.h"

#include "forms/DialogTools.h"

DialogDupFolder::DialogDupFolder(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    using forms::AddText;
    m_staticHeading =
        AddText(m_panelMessage, message, wxS("This destination already contains a folder named:"), wxALL | wxEXPAND);
    // Empty until the folder's name is set, which has to happen before the dialog is shown.
    m_staticFolder = AddText(m_panelMessage, message, wxEmptyString, wxALL, 420);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    m_staticNotice = AddText(
        m_panelMessage, message,
        wxS("If any files have the same names, you will be asked if you want to replace those files."),
        wxALL | wxEXPAND);
    m_staticQuestion = AddText(m_panelMessage, message, wxS("Do you still want to continue?"), wxALL | wxEXPAND);
    forms::FinishPanel(m_panelMessage, message);
    top->Add(m_panelMessage, 1, wxALL | wxEXPAND, 5);

    // The call also hands back the check box, the button sizer and the buttons through its
    // arguments, and the binds below depend on those pointers.
    m_panelButtons = forms::MakeConflictButtons(this, m_checkForAll, wxALL | wxEXPAND, m_sdbSizer,
                                                {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_panelButtons, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogDupFolder::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogDupFolder::OnOK, this);
}

DialogDupFolder::~DialogDupFolder() { m_bindings.UnbindAll(); }
