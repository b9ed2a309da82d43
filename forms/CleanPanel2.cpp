/*
 * Builds a column of check boxes inside an untitled static box and sets their starting states. No
 * events are bound, so the boxes are simply read through the protected members by a derived class.
 */
#include "forms/CleanPanel2.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

CleanPanel2::CleanPanel2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* boxSizer = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString),
                                          wxVERTICAL);
    wxStaticBox* box = boxSizer->GetStaticBox();
    // Creates a box and appends it to the sizer at once, so the order of the calls below is the
    // order on screen. The parent is the static box, as wxWidgets advises for controls laid out
    // inside one.
    auto check = [&](const wxString& label, bool checked) {
        auto* c = new wxCheckBox(box, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
        c->SetValue(checked);
        boxSizer->Add(c, 0, wxALL | wxEXPAND, 5);
        return c;
    };
    m_checkThumbnails = check("Camera Roll Thumbnails", false);
    m_checkWebAppCache = check("Web App Cache", false);
    m_checkPassesCache = check("Passes Cache", true);
    m_checkCookies = check("Cookies", false);
    m_checkSmsDrafts = check("SMS Drafts", true);
    m_checkLocationCache = check("Location Cache", false);
    mainSizer->Add(boxSizer, 1, wxALL | wxEXPAND, 5);
    SetSizer(mainSizer);
    Layout();
}

CleanPanel2::~CleanPanel2() = default;
