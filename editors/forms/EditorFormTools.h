#pragma once
// What the text and property-list editor forms share: their tool bar of editing tools, the six
// shortcuts of their dialogs, and the editor settings the forms give their styled-text controls.

#include <wx/stc/stc.h>
#include <wx/toolbar.h>

namespace forms {

// Save, Export | Cut, Copy, Paste | Undo, Redo | Find, Find Next, Replace | Close, realized.
// closeTip and closeHelp are the Close tool's texts.
void AddEditingTools(wxToolBar* toolBar, const wxString& closeTip, const wxString& closeHelp);

// Ctrl+E export, Ctrl+Q close, Ctrl+S save, Ctrl+F find, Ctrl+H replace, F3 find next.
void SetEditorAccelerators(wxWindow* dialog);

// Fold markers as boxed plus and minus in black and white, selection in the system's colours.
void SetEditorMarkers(wxStyledTextCtrl* editor);

}  // namespace forms
