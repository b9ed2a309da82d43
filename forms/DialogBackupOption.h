/*
 * Declares a dialog whose controls are public, so its creator can preset and read them directly
 * around showing it.
 */
#pragma once
// Form: where a new device backup is written.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

class DialogBackupOption : public wxDialog {
public:
    DialogBackupOption(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Backup Options",
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 201),
                       long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogBackupOption() override;

    wxRadioBox* m_radioWhere;
    wxDirPickerCtrl* m_dirPicker;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    // The default handlers skip the event, which lets wxDialog close on OK or Cancel; an override
    // that does not skip must end the dialog itself.
    virtual void OnBackupFolderChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
