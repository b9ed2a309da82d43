#include "forms/FormTools.h"

#include "platform/Paths.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>

namespace forms {

wxBitmap FormImage(const wxString& fileName) {
    const wxString path = platform::ImagePath(fileName);
    if (!wxFileName::FileExists(path)) return wxBitmap();
    wxLogNull quiet;  // an unreadable image leaves the tool without a picture, not a log window
    return wxBitmap(path, wxBITMAP_TYPE_ANY);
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
