/*
 * Creates controls that several dialogs share and hands them back through return values and
 * reference parameters. MakeConflictButtons calls MakeStdButtons with its own panel, so there the
 * buttons are children of that panel and not of the dialog.
 */
#include "forms/DialogTools.h"

namespace forms {

wxStdDialogButtonSizer* MakeStdButtons(wxWindow* parent, std::initializer_list<StdButton> buttons) {
    auto* row = new wxStdDialogButtonSizer();
    for (const StdButton& button : buttons) {
        // The entry is const, but `member` is a reference, so this writes the form's own pointer.
        button.member = new wxButton(parent, button.id);
        row->AddButton(button.member);
    }
    // AddButton files a button under a role by its stock id; Realize then places them in the
    // platform's order, whatever the order of the list, so it must follow the last AddButton.
    row->Realize();
    return row;
}

wxStaticText* AddText(wxWindow* parent, wxSizer* sizer, const wxString& label, int flags, int wrap) {
    auto* text = new wxStaticText(parent, wxID_ANY, label);
    text->Wrap(wrap);
    sizer->Add(text, 0, flags, 5);
    return text;
}

wxPanel* MakeConflictButtons(wxWindow* parent, wxCheckBox*& forAll, int checkFlags, wxStdDialogButtonSizer*& row,
                             std::initializer_list<StdButton> buttons) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    forAll = new wxCheckBox(panel, wxID_ANY, wxS("Do this for all conflicts "), wxDefaultPosition, wxDefaultSize, 0);
    sizer->Add(forAll, 0, checkFlags, 5);
    row = MakeStdButtons(panel, buttons);
    sizer->Add(row, 1, wxEXPAND, 5);
    FinishPanel(panel, sizer);
    return panel;
}

}  // namespace forms
