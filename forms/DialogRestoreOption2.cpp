/*
 * Builds the form for choosing between a full and a partial restore, with a tree of contents under
 * the choice. The shared AddRestoreOptions makes the common controls, then calls the lambda, which
 * adds the radio box and the tree to the same column before the panel is finished. No items are
 * added to the tree here.
 */
#include "forms/DialogRestoreOption2.h"

#include "forms/DialogTools.h"

DialogRestoreOption2::DialogRestoreOption2(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    forms::AddRestoreOptions(*this, top, /*dontCopy=*/true, /*remove=*/false, [this](wxSizer* options) {
        const wxString types[] = {"Full Restore", "Partial Restore"};
        // One column for two choices stacks them: index 0 is the full restore, index 1 the partial
        // one.
        m_radioRestoreType =
            new wxRadioBox(m_panelOptions, wxID_ANY, "Please select contents that you want to restore:",
                           wxDefaultPosition, wxDefaultSize, 2, types, 1, wxRA_SPECIFY_COLS);
        m_radioRestoreType->SetSelection(0);
        options->Add(m_radioRestoreType, 0, wxALL | wxEXPAND, 5);
        m_contentTree = new CStatTreeCtrl(m_panelOptions, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS |
                                              wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT);
        // Proportion 1, where the other controls in the column have 0, so spare height goes to the
        // tree.
        options->Add(m_contentTree, 1, wxALL | wxEXPAND, 5);
    });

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
