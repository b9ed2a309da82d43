#pragma once
// The save-file dialog of the editors' exports, replaceable so that tests choose the path.

#include <wx/string.h>

#include <functional>

class wxWindow;

// Shows the toolkit's save dialog (overwrite prompt, no default folder); empty when cancelled.
wxString ChooseSaveFile(wxWindow* parent, const wxString& message, const wxString& defaultName,
                        const wxString& wildcard);

// Installs a chooser (empty restores the dialog); returns the previous one. The chooser gets the
// same arguments.
using SaveFileChooser = std::function<wxString(wxWindow*, const wxString&, const wxString&, const wxString&)>;
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);
