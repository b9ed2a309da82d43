/*
 * Declares the contacts page as a base class whose constructor sets up the controls and bindings,
 * and whose handlers pass each event on with Skip. A derived class can work through the protected
 * pointers: react to a selection in the list, write the card's labels and HTML, and answer the
 * update events that enable tools. wxWidgets owns the windows through their parents, so the class
 * deletes none of them.
 */
#pragma once
// Form of the contacts page: contact tools with a search field, the contact list, and beside it
// the contact card (photo, name and group, dates, note and an HTML window for the rest).

#include "controls/ImageViewer.h"
#include "controls/SortListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

class PanelContacts : public wxPanel {
public:
    PanelContacts(wxWindow* parent, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(649, 440),
                  long style = wxTAB_TRAVERSAL, const wxString& name = wxEmptyString);
    ~PanelContacts() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    // Created as a virtual list, so its rows are supplied by index on request and not inserted.
    CCommonSortListCtrl* m_listCtrl;
    // Parent of the header and details panels; hiding it hides the whole card, since child windows
    // go with their parent.
    wxPanel* m_panelCard;
    wxPanel* m_panelHeader;
    wndImageViewer* m_photoViewer;
    wxPanel* m_panelName;
    wxStaticText* m_textName;
    wxStaticLine* m_staticLine;
    wxStaticText* m_textGroup;
    wxPanel* m_panelDetails;
    wxStaticText* m_textModification;
    wxStaticText* m_textBirthday;
    wxStaticText* m_textNote;
    wxHtmlWindow* m_htmlWindow;

    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }
    // The plain skip leaves the link to wxHtmlWindow, which opens it in its own area.
    virtual void OnHtmlLinkClicked(wxHtmlLinkEvent& event) { event.Skip(); }

    // Last field, so its destructor runs before those of the fields above.
    FormBindings m_bindings;
};
