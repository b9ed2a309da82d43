/*
 * Declares a master and detail page: the chat list chooses, and the message side shows and acts on
 * the choice. Handlers come in two groups, one for whole chats and one for single messages, and
 * the names with Message or Conversation belong to the second. Each handler skips its event by
 * default, so a derived class overrides just those it needs.
 */
#pragma once
// Form of the messages page: chat tools with a search field, the chat list, and beside it the
// message tools above the HTML list of the chat's messages.

#include "controls/SortListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/htmllbox.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelSMSMessages : public wxPanel {
public:
    // The default of 500 by 300 applies when the caller gives no size; a sizer in the parent may
    // still change it.
    PanelSMSMessages(wxWindow* parent, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
                     long style = wxTAB_TRAVERSAL, const wxString& name = wxEmptyString);
    ~PanelSMSMessages() override;

protected:
    wxAuiToolBar* m_chatToolBar;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolImport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    CCommonSortListCtrl* m_chatList;
    // Parent of the message toolbar and message list, so hiding or disabling it affects both
    // together.
    wxPanel* m_panelMessages;
    wxAuiToolBar* m_messageToolBar;
    wxAuiToolBarItem* m_toolOpenMessage;
    wxAuiToolBarItem* m_toolDeleteMessage;
    wxAuiToolBarItem* m_toolExportConversation;
    wxSimpleHtmlListBox* m_messageList;

    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    // Called on the mouse press of the tool; the default skip lets the press go on to become a
    // normal click.
    virtual void OnExportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnImportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnImport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateImport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnChatSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnChatListRightDown(wxMouseEvent& event) { event.Skip(); }
    // Serves both the open tool and a double click in the message list.
    virtual void OnOpenMessage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpenMessage(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDeleteMessage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDeleteMessage(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExportConversation(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExportConversation(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnMessageListRightDown(wxMouseEvent& event) { event.Skip(); }

    // Protected, so a derived page can reach the same binding set; the destructor of this class
    // empties it.
    FormBindings m_bindings;
};
