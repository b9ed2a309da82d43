/*
 * Lays out an HTML view that takes the spare height above a single OK button.
 */
#include "forms/DialogHtmlMessage.h"

#include "forms/DialogTools.h"

DialogHtmlMessage::DialogHtmlMessage(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_htmlWindow = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                                    "htmlWindow");
    top->Add(m_htmlWindow, 1, wxALL | wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // If the handler skips the event, as the default does, wxHtmlWindow loads the link in this
    // same view; an override that does not skip prevents that.
    m_bindings.Bind(m_htmlWindow, wxEVT_HTML_LINK_CLICKED, &DialogHtmlMessage::OnHtmlLinkClicked, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogHtmlMessage::OnOK, this);
}

DialogHtmlMessage::~DialogHtmlMessage() { m_bindings.UnbindAll(); }
