#pragma once
// Value entry of the property-list editor: a boolean as a check box, a date as date and time
// fields. The value is text both ways ("true"/"false"; "%Y-%m-%d %H:%M:%S" in local time).

#include "forms/DialogBoolean.h"
#include "forms/DialogDate.h"

class CDlgBooleanEntry : public DialogBoolean {
public:
    CDlgBooleanEntry(wxWindow* parent, const wxString& title, const wxString& label, const wxString& value);
    ~CDlgBooleanEntry() override;

    wxString m_value;  // after OK: "true" or "false"

protected:
    void OnOK(wxCommandEvent& event) override;
};

class CDlgDateEntry : public DialogDate {
public:
    CDlgDateEntry(wxWindow* parent, const wxString& title, const wxString& label, const wxString& value);
    ~CDlgDateEntry() override;

    wxString m_value;  // after OK: the chosen local date and time

protected:
    void OnOK(wxCommandEvent& event) override;
};
