/*
 * Declares a dialog with public controls, so outside code can set them before it is shown and read
 * them afterwards; the class itself neither loads nor stores settings.
 */
#pragma once
// Form: the program's Options dialog.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

class DialogViewOption : public wxDialog {
public:
    DialogViewOption(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Options",
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 470),
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogViewOption() override;

    wxCheckBox* m_checkToolbar;
    wxCheckBox* m_checkBookmarks;
    wxCheckBox* m_checkStatusbar;
    wxRadioBox* m_radioBrowser;
    wxRadioBox* m_radioEngine;
    wxDirPickerCtrl* m_dirTemp;
    wxDirPickerCtrl* m_dirSysLog;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    // Skipping lets wxDialog do its own work for OK, which is to validate and close; an override
    // that neither skips nor ends the dialog leaves it open.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
