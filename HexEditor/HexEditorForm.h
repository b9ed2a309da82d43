#pragma once
// Form of the hex editor dialog: its tool bar above one hex edit panel, and the bindings of the
// close event and the tools to handlers that only skip. The form lives with the hex editor, not in
// forms/, because the panel it lays out is a window of this library.

#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/dialog.h>

class HexEditPanel;

class HexEditor : public wxDialog {
public:
    HexEditor(wxWindow* parent, const wxString& filePath, wxWindowID id = wxID_ANY,
              const wxString& title = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxSize(680, 480),
              long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~HexEditor() override;

    // The tools' ids beside the stock ones; the panel's window id.
    static constexpr int ID_GOTO = 1000;
    static constexpr int ID_FIND_NEXT = 1001;
    static constexpr int ID_HEX_PANEL = 1002;

protected:
    wxAuiToolBar* m_toolBar;
    HexEditPanel* m_hexPanel;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSave(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSave(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUndo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateUndo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRedo(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRedo(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnGoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFind(wxCommandEvent& event) { event.Skip(); }
    virtual void OnFindNext(wxCommandEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
