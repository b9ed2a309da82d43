/*
 * Lays out a prompt, a date field and a time field side by side, and OK and Cancel. The two fields
 * are independent controls, so whoever uses the dialog splits a value between them and joins the
 * date of one with the time of the other afterwards.
 */
#include "forms/DialogDate.h"

#include "forms/DialogTools.h"

#include <wx/statbox.h>

DialogDate::DialogDate(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
    m_staticPrompt = new wxStaticText(box->GetStaticBox(), wxID_ANY, wxEmptyString);
    // A width of -1 turns wrapping off, so a long prompt set later needs its own line breaks or
    // another Wrap call.
    m_staticPrompt->Wrap(-1);
    box->Add(m_staticPrompt, 1, wxALL | wxEXPAND, 5);

    auto* pickers = new wxBoxSizer(wxHORIZONTAL);
    // An invalid initial date makes the control show today, and the time field below likewise
    // starts at the current time. The style shows the year with its century.
    m_datePicker = new wxDatePickerCtrl(box->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                        wxDefaultSize, wxDP_SHOWCENTURY, wxDefaultValidator, "datectrl");
    pickers->Add(m_datePicker, 1, wxALL | wxEXPAND, 5);
    m_timePicker = new wxTimePickerCtrl(box->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                        wxDefaultSize, wxTP_DEFAULT, wxDefaultValidator, "timectrl");
    pickers->Add(m_timePicker, 1, wxALL | wxEXPAND, 5);
    box->Add(pickers, 1, wxEXPAND, 5);
    top->Add(box, 1, wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 1, wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogDate::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogDate::OnOK, this);
}

DialogDate::~DialogDate() { m_bindings.UnbindAll(); }
