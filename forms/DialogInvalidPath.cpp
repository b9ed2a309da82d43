#include "forms/DialogInvalidPath.h"

DialogInvalidPath::DialogInvalidPath(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    auto text = [this, message](const wxString& label, int flags) {
        wxStaticText* control = new wxStaticText(m_panelMessage, wxID_ANY, label);
        control->Wrap(-1);
        message->Add(control, 0, flags, 5);
        return control;
    };
    m_staticHeading = text(wxS("Below path is not a valid path in iTunes backup:"), wxALL | wxEXPAND);
    m_staticPath = new wxStaticText(m_panelMessage, wxID_ANY, wxEmptyString);
    m_staticPath->Wrap(420);
    message->Add(m_staticPath, 0, wxALL, 5);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    m_staticWarning =
        text(wxS("Add this path may cause the backup can't be restore to your device."), wxALL | wxEXPAND);
    m_staticQuestion = text(wxS("Do you still want to continue?"), wxALL | wxEXPAND);
    m_staticBlank = text(wxEmptyString, wxALL);
    m_staticYesHint = text(wxS("Press Yes button to force import."), wxALL | wxEXPAND);
    m_staticNoHint = text(wxS("Press No button to skip this path."), wxALL | wxEXPAND);
    m_staticCancelHint = text(wxS("Press Cancel to abort import."), wxALL | wxEXPAND);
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

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogInvalidPath::OnCancel, this);
    m_bindings.Bind(m_sdbSizerNo, wxEVT_BUTTON, &DialogInvalidPath::OnNo, this);
    m_bindings.Bind(m_sdbSizerYes, wxEVT_BUTTON, &DialogInvalidPath::OnYes, this);
}

DialogInvalidPath::~DialogInvalidPath() { m_bindings.UnbindAll(); }
