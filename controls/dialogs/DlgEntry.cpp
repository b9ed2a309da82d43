/*
 * Two modal dialogs that edit a value handed in and out as text. The constructors parse the text
 * into controls, and OnOK formats the controls back into m_value, which stays empty if the dialog
 * ends any other way.
 */
#include "controls/dialogs/DlgEntry.h"

CDlgBooleanEntry::CDlgBooleanEntry(wxWindow* parent, const wxString& title, const wxString& label,
                                   const wxString& value)
    : DialogBoolean(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(600, 170), wxDEFAULT_DIALOG_STYLE) {
    SetTitle(title);
    m_checkValue->SetLabel(label);
    // Only the exact text "true" checks the box; "True", "1" and an empty value leave it clear.
    m_checkValue->SetValue(value == "true");
}

CDlgBooleanEntry::~CDlgBooleanEntry() = default;

void CDlgBooleanEntry::OnOK(wxCommandEvent&) {
    m_value = m_checkValue->GetValue() ? "true" : "false";
    EndModal(wxID_OK);
}

CDlgDateEntry::CDlgDateEntry(wxWindow* parent, const wxString& title, const wxString& label, const wxString& value)
    : DialogDate(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(503, 170), wxDEFAULT_DIALOG_STYLE) {
    SetTitle(title);
    m_staticPrompt->SetLabel(label);
    wxDateTime when;
    wxString::const_iterator end;
    // The whole text must match: a valid date and time followed by " UTC" stops short of
    // value.end() and counts as no date.
    if (when.ParseFormat(value, "%Y-%m-%d %H:%M:%S", wxDefaultDateTime, &end) && end == value.end() &&
        when.IsValid()) {
        m_datePicker->SetValue(when);
        m_timePicker->SetValue(when);
    } else {
        // Text that is no date shows the current date and time.
        const wxDateTime now = wxDateTime::Now();
        m_datePicker->SetValue(now);
        m_timePicker->SetValue(now);
    }
}

CDlgDateEntry::~CDlgDateEntry() = default;

void CDlgDateEntry::OnOK(wxCommandEvent&) {
    const wxDateTime time = m_timePicker->GetValue();
    const wxDateTime date = m_datePicker->GetValue();
    // Both pickers return a full wxDateTime, so the day is taken from one and the clock time from
    // the other.
    m_value = date.Format("%Y-%m-%d ") + time.Format("%H:%M:%S");
    EndModal(wxID_OK);
}
