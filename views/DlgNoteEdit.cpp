/*
 * Lets a note's title and body be edited. OK copies both fields out before it checks them, so a
 * refused attempt also updates the members.
 */
#include "views/DlgNoteEdit.h"

#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>

CDlgNoteEdit::CDlgNoteEdit(wxWindow* parent, const wxString& title, const wxString& body)
    : NoteEditDlg(parent, wxID_ANY, "Note Editor", wxDefaultPosition, wxSize(600, 400), wxCAPTION | wxRESIZE_BORDER) {
    // The fields' limits hold for typing; a note the device wrote longer is kept whole.
    m_textTitle->SetMaxLength(std::max<unsigned long>(255, title.length()));
    // A body of 5000 characters raises the limit to 5000; one of 10 leaves it at 4096.
    m_textBody->SetMaxLength(std::max<unsigned long>(4096, body.length()));
    m_textTitle->SetValue(title);
    m_textBody->SetValue(body);
}

CDlgNoteEdit::~CDlgNoteEdit() = default;

void CDlgNoteEdit::OnOK(wxCommandEvent& event) {
    m_title = m_textTitle->GetValue();
    m_body = m_textBody->GetValue();
    if (m_title.empty()) {
        ui::ShowMessage(_("Please enter the title of note."));
        m_textTitle->SetFocus();
        return;
    }
    if (m_body.empty()) {
        ui::ShowMessage(_("Please enter the body of note."));
        m_textBody->SetFocus();
        return;
    }
    // Skipping lets the dialog's default OK handling run; the returns above keep the dialog open.
    event.Skip();
}
