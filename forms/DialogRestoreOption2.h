#pragma once
// Form: options of restoring a whole backup, with the choice of a full or partial restore and
// the tree of contents to restore.

#include "controls/StatTreeCtrl.h"

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class DialogRestoreOption2 : public wxDialog {
public:
    DialogRestoreOption2(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Restore Options",
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 569),
                         long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogRestoreOption2() override;

    wxPanel* m_panelOuter;
    wxPanel* m_panelOptions;
    wxStaticText* m_staticBackup;  // the backup that is restored
    wxCheckBox* m_checkReboot;
    wxCheckBox* m_checkDontCopy;
    wxCheckBox* m_checkRemove;
    wxStaticText* m_staticPassword;
    wxTextCtrl* m_textPassword;
    wxStaticLine* m_staticLine;
    wxRadioBox* m_radioRestoreType;
    CStatTreeCtrl* m_contentTree;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;

protected:
    virtual void OnRestoreTypeChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

protected:
    FormBindings m_bindings;  // last member: released before the controls go
};
