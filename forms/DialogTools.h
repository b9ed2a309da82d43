#pragma once
// Small builders the dialog forms share: the standard button row, a panel's finishing, a line of
// text in a column, and the button panel of the conflict prompts.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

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

// Gives `panel` its sizer, lays it out and fits the panel to it.
void FinishPanel(wxWindow* panel, wxSizer* sizer);

// Adds a static text with `label` on `parent` to `sizer` (proportion 0, border 5), wrapped at
// `wrap`.
wxStaticText* AddText(wxWindow* parent, wxSizer* sizer, const wxString& label, int flags, int wrap = -1);

// The bottom panel of the conflict prompts: the "for all conflicts" box (added with `checkFlags`)
// followed by the buttons.
wxPanel* MakeConflictButtons(wxWindow* parent, wxCheckBox*& forAll, int checkFlags, wxStdDialogButtonSizer*& row,
                             std::initializer_list<StdButton> buttons);

}  // namespace forms
