#include "forms/NoteEditDlg.h"

#include <wx/statbox.h>

NoteEditDlg::NoteEditDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* titleBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Title"), wxVERTICAL);
    titleBox->SetMinSize(wxSize(-1, 55));
    m_textTitle = new wxTextCtrl(titleBox->GetStaticBox(), wxID_ANY, wxEmptyString);
    m_textTitle->SetMaxLength(255);
    titleBox->Add(m_textTitle, 0, wxALL | wxEXPAND, 5);
    top->Add(titleBox, 0, wxEXPAND, 5);

    auto* bodyBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Body"), wxVERTICAL);
    m_textBody = new wxTextCtrl(bodyBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxTE_MULTILINE);
    m_textBody->SetMaxLength(4096);
    bodyBox->Add(m_textBody, 1, wxALL | wxEXPAND, 5);
    top->Add(bodyBox, 1, wxEXPAND, 5);

    m_sdbSizer = new wxStdDialogButtonSizer();
    m_sdbSizerOK = new wxButton(this, wxID_OK);
    m_sdbSizer->AddButton(m_sdbSizerOK);
    m_sdbSizerCancel = new wxButton(this, wxID_CANCEL);
    m_sdbSizer->AddButton(m_sdbSizerCancel);
    m_sdbSizer->Realize();
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &NoteEditDlg::OnOK, this);
}

NoteEditDlg::~NoteEditDlg() { m_bindings.UnbindAll(); }
