#include "HexEditor/HexEditorDialog.h"

#include "HexEditor/HexEditPanel.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"

#include <wx/accel.h>
#include <wx/intl.h>
#include <wx/persist/toplevel.h>

HexEditorDialog::HexEditorDialog(wxWindow* parent, const wxString& filePath,
                                 const wxString& fileName)
    : HexEditor(parent, filePath, wxID_ANY, fileName, wxDefaultPosition, wxSize(680, 480),
                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("hexEditor");
    UseWindowGeometryStore();
    OpenAtUsableSize(this);
    wxPersistentRegisterAndRestore(this, "hexEditor");
    m_FilePath = filePath;
    m_FileName = fileName;
    wxAcceleratorEntry entries[8];
    entries[0].Set(wxACCEL_CTRL, 'E', wxID_SAVEAS);
    entries[1].Set(wxACCEL_CTRL, 'Q', wxID_CANCEL);
    entries[2].Set(wxACCEL_CTRL, 'S', wxID_SAVE);
    entries[3].Set(wxACCEL_CTRL, 'G', ID_GOTO);
    entries[4].Set(wxACCEL_CTRL, 'F', wxID_FIND);
    entries[5].Set(wxACCEL_CTRL, 'Z', wxID_UNDO);
    entries[6].Set(wxACCEL_CTRL, 'Y', wxID_REDO);
    entries[7].Set(wxACCEL_NORMAL, WXK_F3, ID_FIND_NEXT);
    SetAcceleratorTable(wxAcceleratorTable(8, entries));
}

HexEditorDialog::~HexEditorDialog() {
    // The geometry is saved on the destroy event: sent here, while the window is still whole,
    // not from inside the toolkit's base destructor.
    SendDestroyEvent();
    FlushWindowGeometryStore();
}

void HexEditorDialog::OnClose(wxCloseEvent&) { OnCloseOrQuit(); }
void HexEditorDialog::OnQuit(wxCommandEvent&) { OnCloseOrQuit(); }
void HexEditorDialog::OnSave(wxCommandEvent&) { m_hexPanel->Save(); }
void HexEditorDialog::OnUpdateSave(wxUpdateUIEvent& event) { event.Enable(m_hexPanel->IsModified()); }
void HexEditorDialog::OnExport(wxCommandEvent&) { m_hexPanel->Export(); }
void HexEditorDialog::OnUndo(wxCommandEvent&) { m_hexPanel->Undo(); }
void HexEditorDialog::OnUpdateUndo(wxUpdateUIEvent& event) { event.Enable(m_hexPanel->CanUndo()); }
void HexEditorDialog::OnRedo(wxCommandEvent&) { m_hexPanel->Redo(); }
void HexEditorDialog::OnUpdateRedo(wxUpdateUIEvent& event) { event.Enable(m_hexPanel->CanRedo()); }
void HexEditorDialog::OnGoto(wxCommandEvent&) { m_hexPanel->ProcessGoto(); }
void HexEditorDialog::OnFind(wxCommandEvent&) { m_hexPanel->ProcessSearch(); }
// Find Next is Find: every search starts afresh from the cursor.
void HexEditorDialog::OnFindNext(wxCommandEvent&) { m_hexPanel->ProcessSearch(); }

void HexEditorDialog::OnCloseOrQuit() {
    if (m_hexPanel->IsModified()) {
        const int answer = ui::Ui().MessageBox(
            _("The file has changed.\nDo you want to save the changes?"), _("Hex Editor"),
            wxYES_NO | wxCANCEL | wxCENTRE, nullptr);
        if (answer != wxYES && answer != wxNO) return;
        // A save that failed has said why; the changes stay open rather than being lost.
        if (answer == wxYES && !m_hexPanel->Save()) return;
    }
    // The caller owns the dialog (as a rule a local object): end the modal run, and leave the
    // destruction, with the geometry's save, to it.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}
