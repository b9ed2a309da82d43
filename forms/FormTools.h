#pragma once
// Small builders the generated panel forms share: tool images by file name, tools with their
// help texts, the search field that sits at the end of a panel's tool bar, and panes filled by
// one control.

#include <wx/aui/auibar.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/string.h>

namespace forms {

// The image of the program's image folder with that file name, its type found from the file;
// an empty bitmap when the file is missing (the tool then shows its label only).
wxBitmap FormImage(const wxString& fileName);

// Adds a normal tool with the image `imageFile`, `shortHelp` as tool tip and `longHelp`;
// switches its drop-down arrow on when `dropDown`.
wxAuiToolBarItem* AddFormTool(wxAuiToolBar* toolBar, int id, const wxString& label,
                              const wxString& imageFile, const wxString& shortHelp,
                              const wxString& longHelp, bool dropDown = false);

// The same with one help text for both.
inline wxAuiToolBarItem* AddFormTool(wxAuiToolBar* toolBar, int id, const wxString& label,
                                     const wxString& imageFile, const wxString& help,
                                     bool dropDown = false) {
    return AddFormTool(toolBar, id, label, imageFile, help, help, dropDown);
}

// Creates the search field on `toolBar` (empty, Enter processed, search button shown, cancel
// button as asked) and places it on the tool bar as a control with an empty label.
wxSearchCtrl* AddSearchField(wxAuiToolBar* toolBar, int id, bool cancelButton = true);

// Gives `panel` its sizer, lays it out and fits the panel to it.
void FinishPanel(wxWindow* panel, wxSizer* sizer);

// Lets `content`, a child of `pane`, fill the pane with a 2-pixel border and fits the pane to it.
void FillPane(wxPanel* pane, wxWindow* content);

}  // namespace forms
