/*
 * Puts together a restore form from the shared options panel, one extra tick box and an OK and
 * Cancel row. AddRestoreOptions runs the lambda before it returns but after setting
 * m_panelOptions, so the lambda can use that panel as parent, and m_checkCameraRoll is ready when
 * the bindings are made.
 */
#include "forms/DialogRestoreOption.h"

#include "forms/DialogTools.h"

DialogRestoreOption::DialogRestoreOption(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    forms::AddRestoreOptions(*this, top, /*dontCopy=*/false, /*remove=*/true, [this](wxSizer* options) {
        m_checkCameraRoll = new wxCheckBox(m_panelOptions, wxID_ANY, "Always restore Camera Roll photos.");
        // SetValue sends no wxEVT_CHECKBOX, so OnAlwaysRestoreCameraRoll does not run for this
        // starting value.
        m_checkCameraRoll->SetValue(true);
        options->Add(m_checkCameraRoll, 0, wxALL | wxEXPAND, 5);
    });

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_checkCameraRoll, wxEVT_CHECKBOX, &DialogRestoreOption::OnAlwaysRestoreCameraRoll, this);
    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogRestoreOption::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogRestoreOption::OnOK, this);
}

DialogRestoreOption::~DialogRestoreOption() { m_bindings.UnbindAll(); }
