/*
 * Lays out a choice between two backup targets, a folder picker that starts hidden, and the OK and
 * Cancel buttons. The constructor leaves the picker's visibility to the handler of the radio box.
 */
#include "forms/DialogBackupOption.h"

#include "forms/DialogTools.h"

DialogBackupOption::DialogBackupOption(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    const wxString choices[] = {"Backup to iTunes's default backup folder.", "Backup to another folder."};
    m_radioWhere = new wxRadioBox(this, wxID_ANY, "Where to backup to:", wxDefaultPosition, wxDefaultSize, 2, choices,
                                  1, wxRA_SPECIFY_COLS);
    // Selecting in code sends no event, so the picker is hidden by hand below to agree with choice
    // 0.
    m_radioWhere->SetSelection(0);
    top->Add(m_radioWhere, 0, wxALL | wxEXPAND, 5);
    // The must-exist flag limits the browse dialog; a path typed into the text field may still
    // name no folder.
    m_dirPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, "Select a folder", wxDefaultPosition,
                                      wxDefaultSize, wxDIRP_DIR_MUST_EXIST | wxDIRP_USE_TEXTCTRL, wxDefaultValidator,
                                      "dirpicker");
    // A sizer gives hidden windows no space, so showing the picker later needs another Layout.
    m_dirPicker->Hide();
    top->Add(m_dirPicker, 0, wxALL | wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 1, wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_radioWhere, wxEVT_RADIOBOX, &DialogBackupOption::OnBackupFolderChoice, this);
    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogBackupOption::OnCancel, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogBackupOption::OnOK, this);
}

DialogBackupOption::~DialogBackupOption() { m_bindings.UnbindAll(); }
