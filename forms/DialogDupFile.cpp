#include "forms/DialogDupFile.h"

DialogDupFile::DialogDupFile(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    m_staticHeading = new wxStaticText(m_panelMessage, wxID_ANY,
                                       wxS("There is already a file with the same name in this location:"));
    m_staticHeading->Wrap(-1);
    message->Add(m_staticHeading, 0, wxALL | wxEXPAND, 5);
    m_staticFile = new wxStaticText(m_panelMessage, wxID_ANY, wxEmptyString);
    m_staticFile->Wrap(420);
    message->Add(m_staticFile, 0, wxALL, 5);
    m_staticFileInfo = new wxStaticText(m_panelMessage, wxID_ANY, wxEmptyString);
    m_staticFileInfo->Wrap(-1);
    message->Add(m_staticFileInfo, 0, wxALL, 5);
    m_staticQuestion = new wxStaticText(m_panelMessage, wxID_ANY, wxS("Do you still want to continue?"));
    m_staticQuestion->Wrap(-1);
    message->Add(m_staticQuestion, 0, wxALL | wxEXPAND, 5);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    m_staticYesHint = new wxStaticText(m_panelMessage, wxID_ANY, wxS("Press Yes to replace the file. "));
    m_staticYesHint->Wrap(-1);
    message->Add(m_staticYesHint, 0, wxALL | wxEXPAND, 5);
    m_staticNoHint = new wxStaticText(m_panelMessage, wxID_ANY, wxS("Press No to skip this file."));
    m_staticNoHint->Wrap(-1);
    message->Add(m_staticNoHint, 0, wxALL | wxEXPAND, 5);
    m_staticCancelHint = new wxStaticText(m_panelMessage, wxID_ANY, wxS("Press Cancel to abort."));
    m_staticCancelHint->Wrap(-1);
    message->Add(m_staticCancelHint, 0, wxALL | wxEXPAND, 5);
    m_panelMessage->SetSizer(message);
    m_panelMessage->Layout();
    message->Fit(m_panelMessage);
    top->Add(m_panelMessage, 1, wxALL | wxEXPAND, 5);

    m_panelButtons = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_checkForAll = new wxCheckBox(m_panelButtons, wxID_ANY, wxS("Do this for all conflicts "), wxDefaultPosition,
                                   wxDefaultSize, 0);
    buttons->Add(m_checkForAll, 0, wxALL, 5);
    m_sdbSizer = new wxStdDialogButtonSizer();
    m_sdbSizerYes = new wxButton(m_panelButtons, wxID_YES);
    m_sdbSizer->AddButton(m_sdbSizerYes);
    m_sdbSizerNo = new wxButton(m_panelButtons, wxID_NO);
    m_sdbSizer->AddButton(m_sdbSizerNo);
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

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogDupFile::OnCancel, this);
    m_bindings.Bind(m_sdbSizerNo, wxEVT_BUTTON, &DialogDupFile::OnNo, this);
    m_bindings.Bind(m_sdbSizerYes, wxEVT_BUTTON, &DialogDupFile::OnYes, this);
}

DialogDupFile::~DialogDupFile() { m_bindings.UnbindAll(); }
