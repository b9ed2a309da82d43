#pragma once
// Form: the image viewer dialog, a tool bar (Export, Quit) over one image viewer.

#include "controls/ImageViewer.h"
#include "forms/FormBindings.h"

#include <wx/dialog.h>
#include <wx/toolbar.h>

class imgViewerDlg : public wxDialog {
public:
    imgViewerDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Image Viewer",
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(711, 558),
                 long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~imgViewerDlg() override;

protected:
    wxToolBar* m_toolBar;
    wndImageViewer* m_imageViewer;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }

    FormBindings m_bindings;  // last member: released before the controls go
};
