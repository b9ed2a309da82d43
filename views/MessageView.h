#pragma once
// The messages page: the conversations of the backup's sms.db (any of its three schema
// generations) with contact names from the backup's address book, and beside them the selected
// conversation rendered as HTML, attachments inline. The SQL and the HTML are plain functions
// (SmsStatements, ConversationList, MessageRendering); this class wires them to the form.

#include "forms/PanelSMSMessages.h"
#include "views/MessageRendering.h"
#include "views/PanelBase.h"
#include "backup/SmsDbFunctions.h"
#include "views/ViewCommands.h"

#include <wx/arrstr.h>
#include <wx/html/htmlwin.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class CMessageView;

// The merge of another backup's messages into a page (tools/), which the program installs: the
// views know no merge of their own. Returns the previous one; none leaves the tool doing nothing.
using MessageImporter = std::function<void(CMessageView&)>;
MessageImporter SetMessageImporter(MessageImporter importer);

class CMessageView : public PanelSMSMessages, public DbPanelBase {
    friend void ImportMessagesFromOtherBackup(CMessageView& view);

public:
    explicit CMessageView(wxWindow* parent);
    ~CMessageView() override;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_chatList; }
    void ClearList() override;
    void Export(int kind) override;
    // Closes the database, writes the copy back when it changed, then removes from the backup the
    // attachment files that deletes marked; true when the copy was written back.
    bool SaveChanges() override;

    // Appends one string per message of the conversation in list row `row`: its HTML fragment
    // (render) or its export row. With collectIds m_messageIds is refilled alongside (the ROWID
    // of each rendered message, -1 for export rows). A negative row appends nothing.
    void LoadConversation(wxArrayString& out, long row, bool render, bool collectIds);
    // The CSV and Excel files of every listed conversation, in the list's order.
    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);
    // The temporary copy of the full-size attachment an "image:" link names, or "".
    wxString ExtractImageLink(const wxString& link);
    // The position of an attachment's preview entry in the backup, or -1.
    int FindAttachmentPreview(const wxString& key);

    CCommonSortListCtrl* ChatList() const { return m_chatList; }
    wxSimpleHtmlListBox* MessageList() const { return m_messageList; }
    wxSearchCtrl* SearchControl() const { return m_searchCtrl; }
    const std::vector<int32_t>& MessageIds() const { return m_messageIds; }
    // The timer's work, for tests that don't wait for it.
    void LoadSelectedConversation() { OnTimerTick(); }
    // The Import tool: runs the installed importer (the message merge) on this page.
    void ImportFromOtherBackup();

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExportDropDown(wxAuiToolBarEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnImportDropDown(wxAuiToolBarEvent& event) override;
    void OnImport(wxCommandEvent& event) override;
    void OnUpdateImport(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnUpdateSearch(wxUpdateUIEvent& event) override;
    void OnChatSelected(wxListEvent& event) override;
    void OnChatListRightDown(wxMouseEvent& event) override;
    void OnOpenMessage(wxCommandEvent& event) override;
    void OnUpdateOpenMessage(wxUpdateUIEvent& event) override;
    void OnDeleteMessage(wxCommandEvent& event) override;
    void OnUpdateDeleteMessage(wxUpdateUIEvent& event) override;
    void OnExportConversation(wxCommandEvent& event) override;
    void OnUpdateExportConversation(wxUpdateUIEvent& event) override;
    void OnMessageListRightDown(wxMouseEvent& event) override;

    void OnHtmlLinkClicked(wxHtmlLinkEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnImportFromFolder(wxCommandEvent& event);
    void OnImportFromDatabase(wxCommandEvent& event);
    void OnImportFromCsv(wxCommandEvent& event);
    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    // The messages view offers no kind 3 or 4: these save and do nothing more.
    void OnExportFormat3(wxCommandEvent& event);
    void OnExportFormat4(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnSelectAllMessages(wxCommandEvent& event);

private:
    // Opens the copy and registers the sms.db functions for the version, unless it is open.
    void OpenSmsDatabase();
    ViewToolState ToolState() const;
    // The delete handlers' first steps: refuses an encrypted backup, opens the database.
    bool PrepareDelete();
    ConversationRef ConversationOfRow(long row) const;
    // Opens a link of a rendered message: an attachment this render copied, or an "image:" link.
    void OpenLink(const wxString& link);
    void OnTimerTick();

    std::vector<int32_t> m_messageIds;
    SMSDbReadFunction m_readFunction;
    DbFormatNumFunction m_formatNumFunction;
    DbDelAttachmentFunction m_delAttachmentFunction;
    bool m_selectionChanged = false;
    wxTimer m_timer;
    AttachmentCopies m_copies;  // the attachments the shown conversation copied out
};
