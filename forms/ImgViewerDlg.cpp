/*
 * Builds the image dialog in one pass: tool bar, viewer, sizers, then bindings that send tool
 * clicks and the close event to virtual handlers a derived class can override. The bindings come
 * last, when the controls exist, and the destructor removes them before wxWidgets deletes the
 * child controls.
 */
#include "forms/ImgViewerDlg.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

imgViewerDlg::imgViewerDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_TEXT, "toolbar");
    m_toolBar->AddTool(wxID_SAVEAS, "Export", forms::FormImage("document-export.png"), wxNullBitmap,
                       wxITEM_NORMAL, "Export current image file.(CTRL+E)");
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(wxID_CANCEL, "Quit", forms::FormImage("door_out.png"), wxNullBitmap,
                       wxITEM_NORMAL, "Close Image Viewer Window.(CTRL+Q)");
    // Realize lays out the tools, so it has to follow the last AddTool call.
    m_toolBar->Realize();
    top->Add(m_toolBar, 0, wxEXPAND | wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_imageViewer = new wndImageViewer(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxHSCROLL | wxVSCROLL);
    m_imageViewer->SetScrollRate(5, 5);
    row->Add(m_imageViewer, 1, wxEXPAND | wxALL, 5);
    top->Add(row, 1, wxEXPAND | wxALL, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(this, wxEVT_CLOSE_WINDOW, &imgViewerDlg::OnClose, this);
    m_bindings.Bind(this, wxEVT_TOOL, &imgViewerDlg::OnExport, this, wxID_SAVEAS);
    // The tool sends a tool event, not a button event, so wxDialog's built-in Cancel button
    // handling does not see it; leaving the dialog is up to OnQuit.
    m_bindings.Bind(this, wxEVT_TOOL, &imgViewerDlg::OnQuit, this, wxID_CANCEL);
}

imgViewerDlg::~imgViewerDlg() { m_bindings.UnbindAll(); }
