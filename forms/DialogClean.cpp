/*
 * Builds a notebook whose real page classes are merely declared here, by calling function pointers
 * kept in one process-wide record. Where a pointer is null, a plain form takes the page's place,
 * so the dialog still opens. SetCleanPageMakers has to run before a dialog is constructed, because
 * the constructor reads the record once and open dialogs do not change.
 */
#include "forms/DialogClean.h"

#include "forms/DialogTools.h"

#include "forms/CleanPanel.h"
#include "forms/CleanPanel2.h"

#include <algorithm>

namespace {

// A function-local static is created at first use, so makers can be installed even during the
// start-up of another library.
CleanPageMakers& Makers() {
    static CleanPageMakers makers;
    return makers;
}

// Builds one page with its maker, or the bare form when no maker is installed.
template <class Page, class Form>
wxWindow* MakePage(CleanPageMaker<Page> maker, wxWindow* parent, Page*& member, const wxSize& size) {
    // The page comes back a second time as a wxWindow because Page is an incomplete type here and
    // its pointer cannot be converted to the base class.
    wxWindow* window = nullptr;
    if (maker) member = maker(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL, window);
    // The test is on window, not on member, so a maker has to set window or the bare form is built
    // as well.
    if (!window) window = new Form(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    return window;
}

}  // namespace

void SetCleanPageMakers(const CleanPageMakers& makers) {
    Makers() = makers;
}

DialogClean::DialogClean(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* outerSizer = new wxBoxSizer(wxVERTICAL);
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    const CleanPageMakers& makers = Makers();
    // Each page starts at about the size it gets: laid out at the toolkit's default size, its
    // lists and boxes would be given less than their scroll bars and labels need.
    const wxSize pageSize(size.x > 0 ? std::max(size.x - 40, 320) : 640, size.y > 0 ? std::max(size.y - 140, 200) : 360);
    // The default 700 by 500 dialog gives pages of 660 by 360. A 300 by 300 one is held at 320 by
    // 200, and an unset width or height falls back to 640 or 360.
    m_notebook->AddPage(MakePage<CPanelCleanSMS, CleanPanel>(makers.sms, m_notebook,
                                                             m_panelCleanSMS, pageSize),
                        "Junk Message Attachments", true);
    m_notebook->AddPage(MakePage<CPanelCleanCamera, CleanPanel>(makers.camera, m_notebook,
                                                                m_panelCleanCamera, pageSize),
                        "Junk Camera Roll Files", false);
    m_notebook->AddPage(MakePage<CPanelCleanCache, CleanPanel2>(makers.cache, m_notebook,
                                                                m_panelCleanCache, pageSize),
                        "Temporary Files", false);
    innerSizer->Add(m_notebook, 1, wxALL | wxEXPAND, 5);

    m_staticStatus = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, 0, "staticText");
    m_staticStatus->Wrap(-1);
    innerSizer->Add(m_staticStatus, 0, wxALL | wxEXPAND, 5);
    outerSizer->Add(innerSizer, 1, wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(
        this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}, {wxID_HELP, m_sdbSizerHelp}});
    outerSizer->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 10);

    SetSizer(outerSizer);
    Layout();
    Centre(wxBOTH);

    // Cancel has no binding, so its click goes to wxDialog's own handling, which closes the
    // dialog.
    m_bindings.Bind(m_sdbSizerHelp, wxEVT_BUTTON, &DialogClean::OnHelp, this);
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogClean::OnClean, this);
}

DialogClean::~DialogClean() {
    m_bindings.UnbindAll();
}
