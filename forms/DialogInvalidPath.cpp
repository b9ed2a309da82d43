/*
 * Builds a prompt with three ways out: a message panel with an empty slot for the path on top, and
 * a bottom panel with a tick box and Yes, No and Cancel. The helpers in forms create most of the
 * controls and fill in the button pointers; after that the clicks are bound through m_bindings,
 * and the destructor releases them. The bindings come last because the buttons do not exist
 * earlier.
 */
#include "forms/DialogInvalidPath.h"

#include "forms/DialogTools.h"

DialogInvalidPath::DialogInvalidPath(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    m_panelMessage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* message = new wxBoxSizer(wxVERTICAL);
    // Leaves the wrap argument at its default of -1, which means no wrapping; the path below needs
    // 420 and so calls AddText directly.
    auto text = [this, message](const wxString& label, int flags) {
        return forms::AddText(m_panelMessage, message, label, flags);
    };
    m_staticHeading = text(wxS("Below path is not a valid path in iTunes backup:"), wxALL | wxEXPAND);
    m_staticPath = forms::AddText(m_panelMessage, message, wxEmptyString, wxALL, 420);
    m_staticLine = new wxStaticLine(m_panelMessage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    message->Add(m_staticLine, 0, wxALL | wxEXPAND, 5);
    m_staticWarning =
        text(wxS("Add this path may cause the backup can't be restore to your device."), wxALL | wxEXPAND);
    m_staticQuestion = text(wxS("Do you still want to continue?"), wxALL | wxEXPAND);
    m_staticBlank = text(wxEmptyString, wxALL);
    m_staticYesHint = text(wxS("Press Yes button to force import."), wxALL | wxEXPAND);
    m_staticNoHint = text(wxS("Press No button to skip this path."), wxALL | wxEXPAND);
    m_staticCancelHint = text(wxS("Press Cancel to abort import."), wxALL | wxEXPAND);
    forms::FinishPanel(m_panelMessage, message);
    top->Add(m_panelMessage, 1, wxALL | wxEXPAND, 5);

    // m_checkForAll, m_sdbSizer and the three button pointers go in by reference and are set
    // inside this call, so nothing may read them before it.
    m_panelButtons = forms::MakeConflictButtons(
        this, m_checkForAll, wxALL, m_sdbSizer,
        {{wxID_YES, m_sdbSizerYes}, {wxID_NO, m_sdbSizerNo}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_panelButtons, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerCancel, wxEVT_BUTTON, &DialogInvalidPath::OnCancel, this);
    m_bindings.Bind(m_sdbSizerNo, wxEVT_BUTTON, &DialogInvalidPath::OnNo, this);
    m_bindings.Bind(m_sdbSizerYes, wxEVT_BUTTON, &DialogInvalidPath::OnYes, this);
}

DialogInvalidPath::~DialogInvalidPath() { m_bindings.UnbindAll(); }
