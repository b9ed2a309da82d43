#include "forms/FormTools.h"

#include "controls/CachedImage.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <map>
#include <utility>

namespace forms {

// The images read so far, by file name and type. The forms and lists of a window load the same
// few images again and again; each is read from disk once per run. A file that didn't load is
// tried again next time.
wxBitmap FormImage(const wxString& fileName) {
    const wxImage image = controls::CachedImage(fileName, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxAuiToolBarItem* AddFormTool(wxAuiToolBar* toolBar, int id, const wxString& label,
                              const wxString& imageFile, const wxString& shortHelp,
                              const wxString& longHelp, bool dropDown) {
    wxAuiToolBarItem* tool = toolBar->AddTool(id, label, FormImage(imageFile), wxNullBitmap,
                                              wxITEM_NORMAL, shortHelp, longHelp, nullptr);
    if (dropDown) toolBar->SetToolDropDown(id, true);
    return tool;
}

wxSearchCtrl* AddSearchField(wxAuiToolBar* toolBar, int id, bool cancelButton) {
    auto* search = new wxSearchCtrl(toolBar, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PROCESS_ENTER, wxDefaultValidator, "searchCtrl");
    search->ShowSearchButton(true);
    search->ShowCancelButton(cancelButton);
    // GTK's own best size for a search entry on a tool bar leaves room for its icon only.
    search->SetMinSize(wxSize(180, -1));
    toolBar->AddControl(search, wxEmptyString);
    return search;
}

void FinishPanel(wxWindow* panel, wxSizer* sizer) {
    panel->SetSizer(sizer);
    panel->Layout();
    sizer->Fit(panel);
}

void FillPane(wxPanel* pane, wxWindow* content) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxALL | wxEXPAND, 2);
    FinishPanel(pane, sizer);
}

}  // namespace forms
