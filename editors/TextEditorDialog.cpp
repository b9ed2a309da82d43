/*
 * Runs the text editor window: it loads a file into the control, hands the edit commands on to it
 * and settles unsaved changes before the window ends. The close box and Quit both lead to
 * CloseEditor, which may keep the dialog open; otherwise EndEditorDialog ends the modal loop or
 * hides the window.
 */
#include "editors/TextEditorDialog.h"

#include "editors/forms/EditorFormTools.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/persist/toplevel.h>

void EndEditorDialog(wxDialog& dialog) {
    // The modal result is wxID_CANCEL whether or not changes were saved, so a caller can't tell
    // the two apart by it.
    if (dialog.IsModal())
        dialog.EndModal(wxID_CANCEL);
    else
        dialog.Hide();
}

TextEditorDialog::TextEditorDialog(wxWindow* parent)
    : DlgTextEditor(parent, wxID_ANY, _("Text Editor for Windows"), wxDefaultPosition, wxSize(645, 526),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "TextEditor") {
    SetName("textEditor");
    UseWindowGeometryStore();
    OpenAtUsableSize(this);
    // Restoring comes after the default size is set, so a stored size and position win over it.
    wxPersistentRegisterAndRestore(this, "textEditor");
    forms::SetEditorAccelerators(this);
    m_textEditor->InitStyle();
}

TextEditorDialog::~TextEditorDialog() {
    // Saved on the destroy event, sent while the dialog is still whole.
    SendDestroyEvent();
    // Has to follow the destroy event, since the geometry is saved during that event.
    FlushWindowGeometryStore();
}

void TextEditorDialog::OpenFile(const wxString& path, const wxString& displayName) {
    if (!wxFileExists(path)) {
        ui::ShowMessage(_("File doesn't exists."));
        return;
    }
    m_textEditor->LoadFile(path);
    SetTitle(displayName);
}

void TextEditorDialog::ForwardToEditor(wxCommandEvent& event) {
    // A command the control passes on comes back up to this dialog: never send it round again.
    if (!m_textEditor || m_forwarding) return;
    m_forwarding = true;
    // ProcessEvent returns when the event's whole trip is over, including any climb back up to
    // this dialog, so the flag covers all of it.
    m_textEditor->GetEventHandler()->ProcessEvent(event);
    m_forwarding = false;
}

void TextEditorDialog::OnSave(wxCommandEvent&) { m_textEditor->SaveFile(); }

void TextEditorDialog::OnUpdateSave(wxUpdateUIEvent& event) { event.Enable(m_textEditor->GetModify()); }

void TextEditorDialog::OnExport(wxCommandEvent&) {
    const wxString& fileName = m_textEditor->GetFileName();
    wxString wildcard = "All Files (*.*)|*.*";
    if (!fileName.empty()) {
        const wxString name = wxFileName(fileName).GetFullName();
        const int dot = name.Find('.', true);
        // The search runs from the end: "notes.tar.gz" gives dot = 9, ext ".gz" and the filter
        // "(*.gz)|*.gz". A name without a dot gives "(*)|*", which matches all files.
        const wxString ext = dot == wxNOT_FOUND ? wxString() : name.Mid(size_t(dot));
        wildcard = "(*" + ext + ")|*" + ext;
    }
    const wxString path = ui::Ui().ChooseSaveFile(_("Export to"), wxEmptyString, wxEmptyString, wildcard, this);
    if (!path.empty()) m_textEditor->ExportTo(path);
}

void TextEditorDialog::CloseEditor() {
    if (m_textEditor->IsModified()) {
        const int answer = ui::Ui().MessageBox(_("The file has changed.\nDo you want to save the changes?"),
                                               _("Text Editor"), wxYES_NO | wxCANCEL | wxCENTRE, nullptr);
        if (answer == wxCANCEL) return;
        // A save that failed keeps the dialog open with the changes, for another try or No.
        if (answer == wxYES && !m_textEditor->SaveFile()) return;
        // An answer that is neither Yes nor No keeps the dialog open, so changes are dropped on an
        // explicit No alone.
        if (answer != wxYES && answer != wxNO) return;
    }
    EndEditorDialog(*this);
}

void TextEditorDialog::OnClose(wxCloseEvent& event) {
    // A close that can't be refused skips the question, because Cancel could not be honoured.
    if (!event.CanVeto()) {
        EndEditorDialog(*this);
        return;
    }
    // Vetoed before asking: the window is ended by EndEditorDialog, not by the default close
    // handling.
    event.Veto();
    CloseEditor();
}

void TextEditorDialog::OnQuit(wxCommandEvent&) { CloseEditor(); }
