/*
 * Edits a property list in two synchronised views, a tree and its XML text. The text editor is the
 * one that loads, saves and exports, so changes made in the tree must pass through FlushTree
 * before any of these. Changing pages carries the content across: the tree is parsed anew from the
 * text, and a modified tree is written back as text. Closing flushes the tree too, then asks about
 * unsaved changes.
 */
#include "editors/PlistEditorDialog.h"

#include "editors/TextEditorDialog.h"
#include "editors/forms/EditorFormTools.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"

#include <wx/intl.h>
#include <wx/persist/toplevel.h>
#include <wx/mstream.h>

// The saved geometry is restored after OpenAtUsableSize, so it takes precedence over the default
// size.
plistEditorDialog::plistEditorDialog(wxWindow* parent)
    : DlgPlistEditor(parent, wxID_ANY, "plist Editor for Windows", wxDefaultPosition, wxSize(645, 526),
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER, "plistEditor") {
    SetName("plistEditor");
    UseWindowGeometryStore();
    OpenAtUsableSize(this);
    wxPersistentRegisterAndRestore(this, "plistEditor");
    Bind(wxEVT_MENU, &plistEditorDialog::ForwardToEditor, this, wxID_SELECTALL);
    forms::SetEditorAccelerators(this);
    m_editor->InitXmlStyle();
}

// The geometry is flushed after the destroy event, because that event is what saves it.
plistEditorDialog::~plistEditorDialog() {
    // Saved on the destroy event, sent while the dialog is still whole.
    SendDestroyEvent();
    FlushWindowGeometryStore();
    Unbind(wxEVT_MENU, &plistEditorDialog::ForwardToEditor, this, wxID_SELECTALL);
}

// For a missing file the dialog keeps its former path, text and title.
void plistEditorDialog::OpenFile(const wxString& path, const wxString& displayName) {
    if (!wxFileExists(path)) {
        ui::ShowMessage(_("File doesn't exists."));
        return;
    }
    m_filePath = path;
    m_displayName = displayName;
    m_editor->LoadFile(path);
    SetTitle(displayName);
}

// Command events travel up from a control to its parents. One the editor leaves unhandled would
// come back to this dialog and be forwarded again without end; m_forwarding stops that.
void plistEditorDialog::ForwardToEditor(wxCommandEvent& event) {
    if (!m_editor || m_forwarding) return;
    m_forwarding = true;
    m_editor->GetEventHandler()->ProcessEvent(event);
    m_forwarding = false;
}

// Replaces the editor's text with the tree's document, indented by 2. If there is no valid
// document or it can't be written out, the text stays as it was. The tree's m_modified is left
// set; Save clears it.
void plistEditorDialog::FlushTree() {
    wxMemoryOutputStream out;
    if (!m_treeList->m_doc.IsOk() || !m_treeList->m_doc.Save(out, 2)) return;
    const size_t length = size_t(out.GetLength());
    std::string bytes(length, '\0');
    out.CopyTo(bytes.data(), length);
    m_editor->SetPlistText(bytes.data(), bytes.size());
}

// Page 1 is the tree, page 0 the XML text. An unmodified tree isn't written back, which keeps the
// text's own formatting.
void plistEditorDialog::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetSelection() == 1) {
        const std::string text = m_editor->GetUtf8Text();
        // The stream reads from the string's memory without copying it, so text must live until
        // LoadXml returns.
        wxMemoryInputStream in(text.data(), text.size());
        m_treeList->LoadXml(in);
    } else if (event.GetSelection() == 0 && m_treeList->m_modified) {
        FlushTree();
    }
    event.Skip();
}

// SaveFile writes the editor's text, so tree edits have to be flushed first.
bool plistEditorDialog::Save() {
    if (OnListPage() && m_treeList->m_modified) {
        FlushTree();
        m_treeList->m_modified = false;
    }
    return m_editor->SaveFile();
}

void plistEditorDialog::OnSave(wxCommandEvent&) { Save(); }

// A changed tree enables saving by itself; changed text does so only when the editor is writable.
void plistEditorDialog::OnUpdateSave(wxUpdateUIEvent& event) {
    event.Enable(m_treeList->m_modified || (m_editor->GetModify() && !m_editor->GetReadOnly()));
}

// The undo history belongs to the text editor, so the command is off on the tree page.
void plistEditorDialog::OnUpdateUndo(wxUpdateUIEvent& event) {
    event.Enable(OnXmlPage() && !m_editor->GetReadOnly() && m_editor->CanUndo());
}

void plistEditorDialog::OnUpdateRedo(wxUpdateUIEvent& event) {
    event.Enable(OnXmlPage() && !m_editor->GetReadOnly() && m_editor->CanRedo());
}

void plistEditorDialog::OnFind(wxCommandEvent& event) {
    if (OnListPage())
        m_treeList->ShowFindDialog();
    else
        ForwardToEditor(event);
}

void plistEditorDialog::OnFindNext(wxCommandEvent& event) {
    if (OnListPage())
        m_treeList->FindNext();
    else
        ForwardToEditor(event);
}

// Exports the current state, unsaved tree edits included. The proposed name is the last part of
// the display name: "Library/Info.plist" gives "Info.plist".
void plistEditorDialog::OnExport(wxCommandEvent&) {
    if (OnListPage() && m_treeList->m_modified) FlushTree();
    wxString defaultName, wildcard = "All Files (*.*)|*.*";
    if (m_displayName.empty()) {
        wildcard = _("Property List File(*.plist)|*.plist");
    } else if (m_displayName.Find('\\') != wxNOT_FOUND) {
        defaultName = m_displayName.AfterLast('\\');
    } else {
        defaultName = m_displayName.AfterLast('/');
    }
    const wxString path =
        ui::Ui().ChooseSaveFile(_("Export to"), wxEmptyString, platform::FitFileName(defaultName), wildcard, this);
    if (!path.empty()) m_editor->ExportTo(path);
}

// Flushed before the question, so that IsModified judges text which includes the tree's edits.
void plistEditorDialog::CloseEditor() {
    if (OnListPage() && m_treeList->m_modified) FlushTree();
    if (m_editor->IsModified()) {
        const int answer = ui::Ui().MessageBox(_("The file has changed.\nDo you want to save the changes?"),
                                               _("plist Editor"), wxYES_NO | wxCANCEL | wxCENTRE, nullptr);
        // Cancel, or any answer other than Yes and No, keeps the dialog open.
        if (answer != wxYES && answer != wxNO) return;
        // A save that failed keeps the dialog open with the changes, for another try or No.
        if (answer == wxYES && !m_editor->SaveFile()) return;
    }
    EndEditorDialog(*this);
}

// A close that can't be vetoed ends the dialog without asking or saving. Otherwise the event is
// vetoed and CloseEditor alone decides whether the dialog ends.
void plistEditorDialog::OnClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        EndEditorDialog(*this);
        return;
    }
    event.Veto();
    CloseEditor();
}

void plistEditorDialog::OnQuit(wxCommandEvent&) { CloseEditor(); }

void plistEditorDialog::OnTreeLeftDClick(wxMouseEvent& event) {
    m_treeList->EditSelectedItem();
    event.Skip();
}
