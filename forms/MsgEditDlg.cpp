/*
 * Lays out an HTML window that takes all spare height above a row of buttons; the window starts
 * empty, to be filled through the public m_htmlWindow.
 */
#include "forms/MsgEditDlg.h"

#include "forms/DialogTools.h"

MsgEditDlg::MsgEditDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_htmlWindow = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    top->Add(m_htmlWindow, 1, wxALL | wxEXPAND, 5);

    // m_sdbSizerOK is handed over to be filled by the helper; nothing else here sets it.
    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);
}

// No bindings of its own: OK ends the dialog through the toolkit.
MsgEditDlg::~MsgEditDlg() = default;
