/*
 * Lays out the question asked when a file name is already taken: a message panel that gets the
 * spare height, and a button panel below it that keeps its own. The AddText calls append to one
 * sizer, so their order is the reading order.
 */
#include "forms/DialogDupFile.h"

#include "forms/DialogTools.h"

DialogDupFile::DialogDupFile(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    using forms::AddText;
    m_staticHeading = AddText(m_panelMessage, message,
                              wxS("There is already a file with the same name in this location:"), wxALL | wxEXPAND);
    // This text and the next start empty and are filled in for the file in question.
    m_staticFile = AddText(m_panelMessage, message, wxEmptyString, wxALL, 420);
    m_staticFileInfo = AddText(m_panelMessage, message, wxEmptyString, wxALL);
    m_staticQuestion = AddText(m_panelMessage, message, wxS("Do you still want to continue?"), wxALL | wxEXPAND);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    // The three hints describe the Yes, No and Cancel buttons made below, so the texts and the
    // button set must change together.
    m_staticYesHint = AddText(m_panelMessage, message, wxS("Press Yes to replace the file. "), wxALL | wxEXPAND);
    m_staticNoHint = AddText(m_panelMessage, message, wxS("Press No to skip this file."), wxALL | wxEXPAND);
    m_staticCancelHint = AddText(m_panelMessage, message, wxS("Press Cancel to abort."), wxALL | wxEXPAND);
    forms::FinishPanel(m_panelMessage, message);
    top->Add(m_panelMessage, 1, wxALL | wxEXPAND, 5);

    m_panelButtons = forms::MakeConflictButtons(
        this, m_checkForAll, wxALL, m_sdbSizer,
        {{wxID_YES, m_sdbSizerYes}, {wxID_NO, m_sdbSizerNo}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_panelButtons, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // wxDialog closes by itself on Cancel and on its affirmative button, which is OK unless
    // changed, so the handlers for Yes and No have to see to ending the dialog.
    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogDupFile::OnCancel, this);
    m_bindings.Bind(m_sdbSizerNo, wxEVT_BUTTON, &DialogDupFile::OnNo, this);
    m_bindings.Bind(m_sdbSizerYes, wxEVT_BUTTON, &DialogDupFile::OnYes, this);
}

DialogDupFile::~DialogDupFile() { m_bindings.UnbindAll(); }
