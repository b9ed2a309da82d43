/*
 * Shows one image in a modal dialog and copies the file it came from when the user exports.
 * LoadFile remembers the path and the display name, and the export later reads that same file
 * again, so the copy is made of the original bytes and not of the picture on screen. The window
 * geometry is restored in the constructor and written out in the destructor.
 */
#include "media/ImageViewerDialog.h"

#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"

#include <wx/accel.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/persist/toplevel.h>

#include <vector>

namespace {

// The whole source is read before the target is touched, so a failed or short read leaves the
// target as it was. An empty source is copied as an empty file.
bool CopyWhole(const wxString& source, const wxString& target) {
    wxFFile in(source, "rb");
    if (!in.IsOpened()) return false;
    const wxFileOffset length = in.Length();
    if (length < 0) return false;
    std::vector<char> bytes(static_cast<size_t>(length));
    if (length > 0 && in.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
    return platform::WriteFileAtomically(target, bytes.data(), bytes.size());
}

}  // namespace

imageViewerDialog::imageViewerDialog(wxWindow* parent)
    : imgViewerDlg(parent, wxID_ANY, "Image Viewer", wxDefaultPosition, wxSize(711, 558),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("imageViewer");
    UseWindowGeometryStore();
    wxPersistentRegisterAndRestore(this, "imageViewer");
    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_CTRL, 'E', wxID_SAVEAS);
    keys[1].Set(wxACCEL_CTRL, 'Q', wxID_CANCEL);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
}

imageViewerDialog::~imageViewerDialog() {
    // The geometry is saved on the destroy event; sent here, while the window is still whole,
    // rather than from the toolkit's base destructor.
    SendDestroyEvent();
    // Has to follow the event above, which is what saves the geometry.
    FlushWindowGeometryStore();
}

bool imageViewerDialog::LoadFile(const wxString& path, const wxString& displayName) {
    m_imagePath = path;
    m_displayName = displayName;
    SetTitle(displayName);
    return m_imageViewer->SetViewerImage(path);
}

wxString imageViewerDialog::ProposedFileName(const wxString& displayName) {
    // The backslash is looked for first and wins over a slash: a/b\c.png gives c.png.
    const int backslash = displayName.Find('\\', true);
    if (backslash != wxNOT_FOUND) return displayName.Mid(backslash + 1);
    const int slash = displayName.Find('/', true);
    if (slash != wxNOT_FOUND) return displayName.Mid(slash + 1);
    return displayName;
}

void imageViewerDialog::CloseViewer() {
    // EndModal is valid only while the dialog runs modally; Hide covers the other case.
    if (IsModal()) EndModal(wxID_CANCEL);
    Hide();
}

void imageViewerDialog::OnClose(wxCloseEvent&) { CloseViewer(); }

void imageViewerDialog::OnQuit(wxCommandEvent&) { CloseViewer(); }

wxString imageViewerDialog::ChooseExportPath(const wxString& fileName) {
    wxFileDialog dialog(this, _("Export to"), wxEmptyString, fileName, "All Files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return wxString();
    return dialog.GetPath();
}

void imageViewerDialog::OnExport(wxCommandEvent&) {
    const wxString target = ChooseExportPath(ProposedFileName(m_displayName));
    if (target.empty()) return;
    if (!CopyWhole(m_imagePath, target))
        ui::Ui().MessageBox(_("Error while exporting file."), "Message", wxOK | wxCENTRE, nullptr);
}
