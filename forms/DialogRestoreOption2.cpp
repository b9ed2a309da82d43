#include "forms/DialogRestoreOption2.h"

#include "forms/DialogTools.h"

DialogRestoreOption2::DialogRestoreOption2(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_panelOuter = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_panelOptions = new wxPanel(m_panelOuter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    auto* options = new wxBoxSizer(wxVERTICAL);

    m_checkReboot = new wxCheckBox(m_panelOptions, wxID_ANY, "Reboot device after restore (Recommended).");
    m_checkReboot->SetValue(true);
    options->Add(m_checkReboot, 0, wxALL | wxEXPAND, 5);
    m_checkDontCopy = new wxCheckBox(m_panelOptions, wxID_ANY,
                                     "Don't copy backup (by default, iTunes will make a copy of backup after restore).");
    m_checkDontCopy->SetValue(true);
    options->Add(m_checkDontCopy, 0, wxALL | wxEXPAND, 5);
    m_checkRemove = new wxCheckBox(m_panelOptions, wxID_ANY, "Remove items from device that will not be restored.");
    options->Add(m_checkRemove, 0, wxALL | wxEXPAND, 5);
    m_staticPassword = new wxStaticText(m_panelOptions, wxID_ANY,
                                        "Password (If the backup is protected by password, please enter it here):");
    m_staticPassword->Wrap(-1);
    options->Add(m_staticPassword, 0, wxALL | wxEXPAND, 5);
    m_textPassword = new wxTextCtrl(m_panelOptions, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
    options->Add(m_textPassword, 0, wxALL | wxEXPAND, 5);
    m_staticLine = new wxStaticLine(m_panelOptions, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    options->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    const wxString types[] = {"Full Restore", "Partial Restore"};
    m_radioRestoreType = new wxRadioBox(m_panelOptions, wxID_ANY, "Please select contents that you want to restore:",
                                        wxDefaultPosition, wxDefaultSize, 2, types, 1, wxRA_SPECIFY_COLS);
    m_radioRestoreType->SetSelection(0);
    options->Add(m_radioRestoreType, 0, wxALL | wxEXPAND, 5);
    m_contentTree = new CStatTreeCtrl(m_panelOptions, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_HIDE_ROOT |
                                          wxTR_FULL_ROW_HIGHLIGHT);
    options->Add(m_contentTree, 1, wxALL | wxEXPAND, 5);

    forms::FinishPanel(m_panelOptions, options);
    outer->Add(m_panelOptions, 1, wxALL | wxEXPAND, 5);
    forms::FinishPanel(m_panelOuter, outer);
    top->Add(m_panelOuter, 1, wxALL | wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_radioRestoreType, wxEVT_RADIOBOX, &DialogRestoreOption2::OnRestoreTypeChanged, this);
    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogRestoreOption2::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogRestoreOption2::OnOK, this);
}

DialogRestoreOption2::~DialogRestoreOption2() { m_bindings.UnbindAll(); }
