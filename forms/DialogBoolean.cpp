/*
 * Lays out one check box in a static box above OK and Cancel, and binds the buttons to overridable
 * handlers.
 */
#include "forms/DialogBoolean.h"

#include "forms/DialogTools.h"

#include <wx/statbox.h>

DialogBoolean::DialogBoolean(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
    // Starts unticked and without a label; the dialog's user supplies both the text and the
    // initial value.
    m_checkValue = new wxCheckBox(box->GetStaticBox(), wxID_ANY, wxEmptyString);
    box->Add(m_checkValue, 1, wxALL | wxEXPAND, 5);
    top->Add(box, 1, wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 1, wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // MakeStdButtons must have filled the two button pointers by now, since nothing else sets
    // them.
    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogBoolean::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogBoolean::OnOK, this);
}

DialogBoolean::~DialogBoolean() { m_bindings.UnbindAll(); }
