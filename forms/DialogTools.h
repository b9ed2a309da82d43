#pragma once
// Small builders the dialog forms share: the standard button row, a line of text in a column, and
// the button panel of the conflict prompts. Finishing a panel is forms::FinishPanel (FormTools.h).

#include "forms/FormTools.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

namespace forms {

// One button of a standard button row: its stock id and the member that keeps it.
struct StdButton {
    wxWindowID id;
    wxButton*& member;
};

// Creates a button on `parent` for each entry, in order, puts them in a new standard button row
// and realizes it.
wxStdDialogButtonSizer* MakeStdButtons(wxWindow* parent, std::initializer_list<StdButton> buttons);

// Adds a static text with `label` on `parent` to `sizer` (proportion 0, border 5), wrapped at
// `wrap`.
wxStaticText* AddText(wxWindow* parent, wxSizer* sizer, const wxString& label, int flags, int wrap = -1);

// The bottom panel of the conflict prompts: the "for all conflicts" box (added with `checkFlags`)
// followed by the buttons.
wxPanel* MakeConflictButtons(wxWindow* parent, wxCheckBox*& forAll, int checkFlags, wxStdDialogButtonSizer*& row,
                             std::initializer_list<StdButton> buttons);

// The sunken options panel (in an outer panel, added to `top`) the restore forms share: the name of
// the backup (empty), the reboot, copy and remove boxes (the reboot box checked, the other two as asked), the password and a line,
// then what `addRest(column)` adds to the column.
template <class Form, class AddRest>
void AddRestoreOptions(Form& form, wxSizer* top, bool dontCopy, bool remove, AddRest addRest) {
    form.m_panelOuter = new wxPanel(&form, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = form.m_panelOptions = new wxPanel(form.m_panelOuter, wxID_ANY, wxDefaultPosition,
                                                       wxDefaultSize, wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    auto* options = new wxBoxSizer(wxVERTICAL);
    form.m_staticBackup = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                           wxST_ELLIPSIZE_MIDDLE);
    options->Add(form.m_staticBackup, 0, wxALL | wxEXPAND, 5);
    auto check = [panel, options](const wxString& label, bool value) {
        auto* box = new wxCheckBox(panel, wxID_ANY, label);
        if (value) box->SetValue(true);
        options->Add(box, 0, wxALL | wxEXPAND, 5);
        return box;
    };
    form.m_checkReboot = check("Reboot device after restore (Recommended).", true);
    form.m_checkDontCopy =
        check("Don't copy backup (by default, iTunes will make a copy of backup after restore).", dontCopy);
    form.m_checkRemove = check("Remove items from device that will not be restored.", remove);
    form.m_staticPassword = AddText(panel, options,
                                    "Password (If the backup is protected by password, please enter it here):",
                                    wxALL | wxEXPAND);
    form.m_textPassword =
        new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    options->Add(form.m_textPassword, 0, wxALL | wxEXPAND, 5);
    form.m_staticLine = new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    options->Add(form.m_staticLine, 0, wxALL | wxEXPAND, 5);
    addRest(options);

    FinishPanel(panel, options);
    outer->Add(panel, 1, wxALL | wxEXPAND, 5);
    FinishPanel(form.m_panelOuter, outer);
    top->Add(form.m_panelOuter, 1, wxALL | wxEXPAND, 5);
}

}  // namespace forms
