/*
 * Declares the window's controls and a virtual handler for each event the constructor binds, so
 * that a derived class adds behaviour by overriding alone. A handler left as it is passes its
 * event on through Skip, as if nobody had handled it.
 */
#pragma once
// Form: the property-list editor, a tool bar above a notebook with the XML page and the list page.

#include "editors/PlistTreeView.h"
#include "editors/PlistXmlView.h"
#include "forms/FormBindings.h"

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

class DlgPlistEditor : public wxDialog {
public:
    // On return the controls exist and are bound, so a derived constructor can go on to set them
    // up.
    DlgPlistEditor(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name);
    ~DlgPlistEditor() override;

    // These pointers don't own: each control belongs to its parent window, which deletes it. They
    // must not be deleted by hand.
    wxToolBar* m_toolBar;
    wxNotebook* m_notebook;
    wxPanel* m_panelXml;
    CMyEditor* m_editor;
    wxPanel* m_panelList;
    CMyTreeList* m_treeList;

protected:
    // Skip lets the default close handling run; an override that decides for itself leaves it out.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSave(wxCommandEvent& event) { event.Skip(); }
    // A skipped update event leaves the tool's state unchanged, so a tool is greyed only where an
    // override calls Enable.
    virtual void OnUpdateSave(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCut(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateCut(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnCopy(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateCopy(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnPaste(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdatePaste(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnUndo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateUndo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRedo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRedo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateFind(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnFindNext(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateFindNext(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnReplace(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateReplace(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageChanged(wxBookCtrlEvent& event) { event.Skip(); }
    virtual void OnTreeLeftDClick(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;  // last member: released before the controls go
};
