/*
 * Creates the messages page from two nested layouts. The outer one has the chat toolbar on top and
 * a row below it; the row holds the chat list and a pane, and the pane has its own toolbar and
 * message list. All the events, also those from inside the pane, end in virtual handlers of this
 * one class, so a derived page can react to a chosen chat by filling the message list. Controls
 * are created first, then laid out, then bound, and the destructor removes the bindings.
 */
#include "forms/PanelSMSMessages.h"

#include "forms/FormTools.h"

#include <wx/sizer.h>

using forms::AddFormTool;

PanelSMSMessages::PanelSMSMessages(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    m_chatToolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_TEXT);
    m_toolDelete = AddFormTool(m_chatToolBar, wxID_DELETE, "Delete", "phone-delete.png",
                               "Delete selected chat(s).");
    m_chatToolBar->AddSeparator();
    m_toolExport = AddFormTool(m_chatToolBar, 1025, "Export", "document-export.png",
                               "Export messages to a file on computer.", true);
    m_toolImport = AddFormTool(m_chatToolBar, 1026, "Import", "document-import.png",
                               "Import and merge SMS messages to current backup.");
    m_chatToolBar->AddSeparator();
    m_toolRestore = AddFormTool(m_chatToolBar, 1002, "Restore", "restore.png",
                                "Restore SMS messages from computer to device.");
    m_chatToolBar->AddSeparator();
    m_searchCtrl = forms::AddSearchField(m_chatToolBar, wxID_ANY);
    m_chatToolBar->Realize();
    mainSizer->Add(m_chatToolBar, 0, wxALL | wxEXPAND, 2);

    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    // The list keeps a width of 320 and stores its rows as items, since wxLC_VIRTUAL is not set.
    // Several chats can be selected at once, which the chat delete tool relies on.
    m_chatList = new CCommonSortListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(320, -1),
                                         wxLC_REPORT);
    rowSizer->Add(m_chatList, 0, wxALL | wxEXPAND, 2);

    // Groups the message toolbar and the message list under one parent, so the row sizer treats
    // them as a single right-hand column.
    m_panelMessages = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL);
    auto* messagesSizer = new wxBoxSizer(wxVERTICAL);
    // wxAUI_TB_TEXT, the flag that shows labels on the chat toolbar, is not set on this one.
    m_messageToolBar = new wxAuiToolBar(m_panelMessages, wxID_ANY, wxDefaultPosition,
                                        wxDefaultSize, wxAUI_TB_HORZ_LAYOUT);
    m_toolOpenMessage = AddFormTool(m_messageToolBar, wxID_OPEN, "Open", "Edit.png",
                                    "Open selected message for view more detail.");
    m_messageToolBar->AddSeparator();
    // The ids 1027 here and 1028 below differ from wxID_DELETE and 1025 on the chat toolbar.
    // Command events from both toolbars climb to this panel, so with shared ids a message tool
    // could trigger the chat action.
    m_toolDeleteMessage = AddFormTool(m_messageToolBar, 1027, "Delete", "phone-delete.png",
                                      "Delete selected message.");
    m_messageToolBar->AddSeparator();
    m_toolExportConversation = AddFormTool(m_messageToolBar, 1028, "Export",
                                           "document-export.png",
                                           "Export below messages to a HTML file on computer.");
    m_messageToolBar->Realize();
    // Without wxEXPAND this toolbar keeps its own width, unlike the chat toolbar, which stretches
    // across the page.
    messagesSizer->Add(m_messageToolBar, 0, wxALL, 5);

    // The 0 and nullptr are the count and array of initial entries, so the list starts empty.
    m_messageList = new wxSimpleHtmlListBox(m_panelMessages, wxID_ANY, wxDefaultPosition,
                                            wxDefaultSize, 0, nullptr,
                                            wxLB_EXTENDED | wxLB_ALWAYS_SB);
    messagesSizer->Add(m_messageList, 1, wxALL | wxEXPAND, 2);
    m_panelMessages->SetSizer(messagesSizer);
    m_panelMessages->Layout();
    // Shrinks the pane to the minimum its sizer needs; the outer Layout call below then gives it
    // its real size.
    messagesSizer->Fit(m_panelMessages);
    // At a page width of 500, the chat list takes 324 with borders, which leaves 176 for the pane,
    // or 166 inside its border of 5.
    rowSizer->Add(m_panelMessages, 1, wxALL | wxEXPAND, 5);
    mainSizer->Add(rowSizer, 1, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();

    // Binding through a pointer to a virtual member still calls the override of the derived class.
    m_bindings.BindTool(this, m_toolDelete, wxEVT_MENU, &PanelSMSMessages::OnDelete, this);
    m_bindings.BindTool(this, m_toolDelete, wxEVT_UPDATE_UI, &PanelSMSMessages::OnUpdateDelete,
                        this);
    m_bindings.BindToolDropDown(this, m_toolExport, &PanelSMSMessages::OnExportDropDown, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &PanelSMSMessages::OnExport, this);
    m_bindings.BindTool(this, m_toolExport, wxEVT_UPDATE_UI, &PanelSMSMessages::OnUpdateExport,
                        this);
    m_bindings.BindToolDropDown(this, m_toolImport, &PanelSMSMessages::OnImportDropDown, this);
    m_bindings.BindTool(this, m_toolImport, wxEVT_MENU, &PanelSMSMessages::OnImport, this);
    m_bindings.BindTool(this, m_toolImport, wxEVT_UPDATE_UI, &PanelSMSMessages::OnUpdateImport,
                        this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_MENU, &PanelSMSMessages::OnRestore, this);
    m_bindings.BindTool(this, m_toolRestore, wxEVT_UPDATE_UI, &PanelSMSMessages::OnUpdateRestore,
                        this);
    m_bindings.BindSearchField(m_searchCtrl, &PanelSMSMessages::OnSearchCancel,
                               &PanelSMSMessages::OnSearch, &PanelSMSMessages::OnUpdateSearch,
                               this);
    // Bound for selection but not for deselection, so clearing the selection alone does not call
    // this handler.
    m_bindings.Bind(m_chatList, wxEVT_LIST_ITEM_SELECTED, &PanelSMSMessages::OnChatSelected, this);
    // Mouse events do not climb to the parent window, so a right click has to be caught on the
    // list itself.
    m_bindings.Bind(m_chatList, wxEVT_RIGHT_DOWN, &PanelSMSMessages::OnChatListRightDown, this);
    m_bindings.BindTool(this, m_toolOpenMessage, wxEVT_MENU, &PanelSMSMessages::OnOpenMessage,
                        this);
    m_bindings.BindTool(this, m_toolOpenMessage, wxEVT_UPDATE_UI,
                        &PanelSMSMessages::OnUpdateOpenMessage, this);
    m_bindings.BindTool(this, m_toolDeleteMessage, wxEVT_MENU, &PanelSMSMessages::OnDeleteMessage,
                        this);
    m_bindings.BindTool(this, m_toolDeleteMessage, wxEVT_UPDATE_UI,
                        &PanelSMSMessages::OnUpdateDeleteMessage, this);
    m_bindings.BindTool(this, m_toolExportConversation, wxEVT_MENU,
                        &PanelSMSMessages::OnExportConversation, this);
    m_bindings.BindTool(this, m_toolExportConversation, wxEVT_UPDATE_UI,
                        &PanelSMSMessages::OnUpdateExportConversation, this);
    // A double click shares the open tool's handler, which works because both events are
    // wxCommandEvents. They differ in id and source, so an override should take the message from
    // the list's selection and not from the event.
    m_bindings.Bind(m_messageList, wxEVT_LISTBOX_DCLICK, &PanelSMSMessages::OnOpenMessage, this);
    m_bindings.Bind(m_messageList, wxEVT_RIGHT_DOWN, &PanelSMSMessages::OnMessageListRightDown,
                 this);
}

PanelSMSMessages::~PanelSMSMessages() {
    // Drops the bindings of both toolbars and both lists in one call, before any of those windows
    // is deleted.
    m_bindings.UnbindAll();
}
