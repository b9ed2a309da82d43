/*
 * Declares a dialog whose controls are protected, so a derived class fills in the folder name and
 * reads the check box.
 */
#pragma once
// Form of the prompt shown when a folder of the same name is already at an export's target.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

class DialogDupFolder : public wxDialog {
public:
    DialogDupFolder(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxS("Export Folder"),
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 350),
                    long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogDupFolder() override;

protected:
    // Skipping passes the click on to wxDialog, which then closes with the button's id.
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

    // The dialog owns these windows through the wxWidgets parent chain, so the pointers are never
    // deleted here.
    wxPanel* m_panelMessage;
    wxStaticText* m_staticHeading;
    wxStaticText* m_staticFolder;
    wxStaticLine* m_staticLine;
    wxStaticText* m_staticNotice;
    wxStaticText* m_staticQuestion;
    wxPanel* m_panelButtons;
    wxCheckBox* m_checkForAll;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;
    FormBindings m_bindings;
};
