/*
 * Lays down a dialog whose controls and click handlers are protected, so it takes a derived class
 * to fill in the path and act on the answer. The constructor binds the buttons to the virtual
 * handlers, and an override receives the click without binding anything itself.
 */
#pragma once
// Form of the prompt shown when a path to import is not one a backup can hold.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

class DialogInvalidPath : public wxDialog {
public:
    DialogInvalidPath(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxS("Import Files"),
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 373),
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~DialogInvalidPath() override;

protected:
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    // Skipping hands the click on to wxDialog, which by itself closes on OK and Cancel but not on
    // No or Yes; those two need an override that ends the dialog.
    virtual void OnNo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnYes(wxCommandEvent& event) { event.Skip(); }

    wxPanel* m_panelMessage;
    wxStaticText* m_staticHeading;
    wxStaticText* m_staticPath;
    wxStaticLine* m_staticLine;
    wxStaticText* m_staticWarning;
    wxStaticText* m_staticQuestion;
    wxStaticText* m_staticBlank;
    wxStaticText* m_staticYesHint;
    wxStaticText* m_staticNoHint;
    wxStaticText* m_staticCancelHint;
    wxPanel* m_panelButtons;
    wxCheckBox* m_checkForAll;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerYes;
    wxButton* m_sdbSizerNo;
    wxButton* m_sdbSizerCancel;
    FormBindings m_bindings;
};
