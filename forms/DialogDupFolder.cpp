#include "forms/DialogDupFolder.h"

DialogDupFolder::DialogDupFolder(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    m_staticHeading =
        new wxStaticText(m_panelMessage, wxID_ANY, wxS("This destination already contains a folder named:"));
    m_staticHeading->Wrap(-1);
    message->Add(m_staticHeading, 0, wxALL | wxEXPAND, 5);
    m_staticFolder = new wxStaticText(m_panelMessage, wxID_ANY, wxEmptyString);
    m_staticFolder->Wrap(420);
    message->Add(m_staticFolder, 0, wxALL, 5);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    m_staticNotice = new wxStaticText(
        m_panelMessage, wxID_ANY,
        wxS("If any files have the same names, you will be asked if you want to replace those files."));
    m_staticNotice->Wrap(-1);
    message->Add(m_staticNotice, 0, wxALL | wxEXPAND, 5);
    m_staticQuestion = new wxStaticText(m_panelMessage, wxID_ANY, wxS("Do you still want to continue?"));
    m_staticQuestion->Wrap(-1);
    message->Add(m_staticQuestion, 0, wxALL | wxEXPAND, 5);
    m_panelMessage->SetSizer(message);
    m_panelMessage->Layout();
    message->Fit(m_panelMessage);
    top->Add(m_panelMessage, 1, wxALL | wxEXPAND, 5);

    m_panelButtons = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_checkForAll = new wxCheckBox(m_panelButtons, wxID_ANY, wxS("Do this for all conflicts "), wxDefaultPosition,
                                   wxDefaultSize, 0);
    buttons->Add(m_checkForAll, 0, wxALL | wxEXPAND, 5);
    m_sdbSizer = new wxStdDialogButtonSizer();
    m_sdbSizerOK = new wxButton(m_panelButtons, wxID_OK);
    m_sdbSizer->AddButton(m_sdbSizerOK);
    m_sdbSizerCancel = new wxButton(m_panelButtons, wxID_CANCEL);
    m_sdbSizer->AddButton(m_sdbSizerCancel);
    m_sdbSizer->Realize();
    buttons->Add(m_sdbSizer, 1, wxEXPAND, 5);
    m_panelButtons->SetSizer(buttons);
    m_panelButtons->Layout();
    buttons->Fit(m_panelButtons);
    top->Add(m_panelButtons, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogDupFolder::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogDupFolder::OnOK, this);
}

DialogDupFolder::~DialogDupFolder() { m_bindings.UnbindAll(); }
