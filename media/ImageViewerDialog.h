#pragma once
// The modal image viewer that the editor dispatcher opens for image files: the image fitted to
// the window, exported byte for byte.

#include "forms/ImgViewerDlg.h"

class imageViewerDialog : public imgViewerDlg {
public:
    explicit imageViewerDialog(wxWindow* parent);
    ~imageViewerDialog() override;

    // Shows path under displayName (also the title); false when no image handler reads the file.
    bool LoadFile(const wxString& path, const wxString& displayName);

    // The file name proposed for an export: the display name after its last backslash, else
    // after its last slash.
    static wxString ProposedFileName(const wxString& displayName);

    wndImageViewer* Viewer() const { return m_imageViewer; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnQuit(wxCommandEvent& event) override;

    // The path the user chose to export to; empty when cancelled.
    virtual wxString ChooseExportPath(const wxString& fileName);

private:
    void CloseViewer();

    wxString m_displayName;
    wxString m_imagePath;
};
