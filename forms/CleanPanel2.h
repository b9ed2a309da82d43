#pragma once
// Form of the "Temporary Files" page of the clean-backup dialog: one check box per kind of
// temporary data.

#include <wx/checkbox.h>
#include <wx/panel.h>

class CleanPanel2 : public wxPanel {
public:
    CleanPanel2(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = wxEmptyString);
    ~CleanPanel2() override;

protected:
    wxCheckBox* m_checkThumbnails;
    wxCheckBox* m_checkWebAppCache;
    wxCheckBox* m_checkPassesCache;
    wxCheckBox* m_checkCookies;
    wxCheckBox* m_checkSmsDrafts;
    wxCheckBox* m_checkLocationCache;
};
