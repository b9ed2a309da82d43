/*
 * Asks for a save path through the installed chooser or, when there is none, through wxFileDialog;
 * one function-local static holds the chooser for the whole program.
 */
#include "editors/SaveFileChoice.h"

#include <wx/filedlg.h>

namespace {
SaveFileChooser& Chooser() {
    static SaveFileChooser chooser;
    return chooser;
}
}  // namespace

wxString ChooseSaveFile(wxWindow* parent, const wxString& message, const wxString& defaultName,
                        const wxString& wildcard) {
    if (Chooser()) return Chooser()(parent, message, defaultName, wildcard);
    wxFileDialog dialog(parent, message, wxEmptyString, defaultName, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// Passing the returned chooser back in restores the earlier state, even when it was empty.
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser) {
    SaveFileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}
