/*
 * Shows a backup's conversations and messages and carries out deletions, saves and exports on a
 * temporary copy of the database. Reload lists the conversations; a new selection only sets a
 * flag, and the timer then has LoadConversation render the chosen one. Deletions change the open
 * database and mark attachment files; SaveChanges closes it, writes it into the backup and then
 * removes the marked files. m_messageIds and m_copies belong to the messages on display, for
 * deleting one and for opening its links. A save leaves the database closed, so code that needs it
 * calls OpenSmsDatabase first.
 */
#include "views/MessageView.h"

#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "controls/ListColumns.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"
#include "backup/TextHelpers.h"
#include "views/ConversationList.h"
#include "views/MessageDeletes.h"
#include "views/MessageExports.h"
#include "views/MsgViewer.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/utils.h>

namespace {

// These indexes do more than pick an icon: ConversationOfRow reads the image back to learn whether
// a row is an iMessage conversation. The two must stay different, and Reload must set one of them
// on every row.
constexpr int kSmsImage = 6;
constexpr int kIMessageImage = 7;

void ShowDatabaseError(const wxSQLite3Exception& e) {
    ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
}

}  // namespace

CMessageView::CMessageView(wxWindow* parent)
    : PanelSMSMessages(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL, wxEmptyString) {
    Bind(wxEVT_MENU, &CMessageView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CMessageView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CMessageView::OnSelectAll, this, ViewSelectAll);
    Bind(wxEVT_MENU, &CMessageView::OnSelectAllMessages, this, ViewSelectAllMessages);
    Bind(wxEVT_HTML_LINK_CLICKED, &CMessageView::OnHtmlLinkClicked, this);
    Bind(wxEVT_TIMER, &CMessageView::OnTimer, this, ViewMessageTimer);
    Bind(wxEVT_MENU, &CMessageView::OnImportFromFolder, this, ViewImportFromFolder);
    Bind(wxEVT_MENU, &CMessageView::OnImportFromDatabase, this, ViewImportFromDatabase);
    Bind(wxEVT_MENU, &CMessageView::OnImportFromCsv, this, ViewImportFromCsv);

    // The column order is relied on elsewhere: column 0 names the conversation in exports and
    // marks groups, and OnDeleteMessage reads and rewrites the count in column 1.
    m_chatList->InsertColumn(0, _("Address"), wxLIST_FORMAT_LEFT, 180);
    m_chatList->InsertColumn(1, _("Count"), wxLIST_FORMAT_RIGHT, 50);
    m_chatList->InsertColumn(2, _("Last"), wxLIST_FORMAT_RIGHT, 50);
    m_chatList->AddNumericColumn(1);
    m_chatList->AddDateColumn(2);
    // The conversations take their columns' width when the page has room for the messages too.
    ShareRowWidth(m_chatList, 0.55);
    SetYieldingColumn(m_chatList, 0);

    m_timer.SetOwner(this, ViewMessageTimer);
    // The timer polls for a changed selection every 280 milliseconds, so a quick run through the
    // list with the arrow keys renders the row it stops on instead of each one passed.
    m_timer.Start(280);
}

CMessageView::~CMessageView() {
    // Each call mirrors a Bind in the constructor with the same event, method and id; a handler
    // added there needs its counterpart here.
    Unbind(wxEVT_MENU, &CMessageView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CMessageView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CMessageView::OnSelectAll, this, ViewSelectAll);
    Unbind(wxEVT_MENU, &CMessageView::OnSelectAllMessages, this, ViewSelectAllMessages);
    Unbind(wxEVT_HTML_LINK_CLICKED, &CMessageView::OnHtmlLinkClicked, this);
    Unbind(wxEVT_TIMER, &CMessageView::OnTimer, this, ViewMessageTimer);
    Unbind(wxEVT_MENU, &CMessageView::OnImportFromFolder, this, ViewImportFromFolder);
    Unbind(wxEVT_MENU, &CMessageView::OnImportFromDatabase, this, ViewImportFromDatabase);
    Unbind(wxEVT_MENU, &CMessageView::OnImportFromCsv, this, ViewImportFromCsv);
    m_timer.Stop();
}

void CMessageView::OpenSmsDatabase() {
    // SQLite functions belong to one connection, so they are registered after every opening, and
    // the early return avoids doing it twice on the same one. If opening throws, the exception
    // goes to the caller.
    if (m_db.IsOpen()) return;
    OpenDatabase();
    RegisterSmsDbFunctions(m_db, m_iosVersion, m_backup, m_readFunction, m_delAttachmentFunction);
}

bool CMessageView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    // The flag goes up again only after the whole list is filled. Until then, and after a failure,
    // PrepareDelete refuses to delete anything.
    m_loaded = false;
    // ChangeValue sets the text without sending a text event, which SetValue would send. The text
    // matters later too: LoadConversation reads the search from this control.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    ContactNames names;
    LoadBackupContactNames(m_backup, m_formatNumFunction, &names);
    try {
        OpenSmsDatabase();
        const std::vector<ListedConversation> listed =
            ListConversations(ReadConversations(m_db, m_iosVersion, filter), m_iosVersion, &names, filter);
        m_chatList->Freeze();
        long index = 0;
        for (const ListedConversation& item : listed) {
            const long row = m_chatList->InsertItem(index++, item.display,
                                                    item.row.IsIMessage() ? kIMessageImage : kSmsImage);
            m_chatList->SetItem(row, 1, wxString::Format("%d", int(item.row.count)));
            m_chatList->SetItem(row, 2, item.row.hasLast ? FormatSmsDate(item.row.lastUnix) : wxString());
            // The conversation's id travels with the row, so ConversationOfRow finds it from the
            // row alone and no separate list has to be kept in step with deletions.
            m_chatList->SetItemData(row, long(item.row.id));
        }
        m_chatList->Thaw();
    } catch (const wxSQLite3Exception&) {
        // An exception can come before or after the Freeze, so the state is asked first; a list
        // left frozen would no longer repaint.
        if (m_chatList->IsFrozen()) m_chatList->Thaw();
        return false;  // the page says it can't read the file
    }
    m_loaded = true;
    return true;
}

void CMessageView::ClearList() {
    m_chatList->DeleteAllItems();
    m_messageList->Clear();
    // The links of the removed messages must stop resolving, and numbering starts over for the
    // next render.
    m_copies.Reset();
    // Marks no save removed go with the copy they were made for.
    m_delAttachmentFunction.ForgetMarks();
}

bool CMessageView::SaveChanges() {
    bool written = false;
    try {
        // The database is closed before its file is written into the backup, so no open connection
        // still holds the file. The next user opens it again through OpenSmsDatabase.
        if (m_db.IsOpen()) m_db.Close();
        // If the update fails, m_modified stays true and the next save tries again. The result is
        // true only when something was written, so false also covers a page without changes.
        if (m_modified && m_backup && UpdateBackupDatabase(*m_backup, m_tempPath, m_storedPath, m_fileKey)) {
            m_modified = false;
            written = true;
        }
        // Marked files go only after the database was written. In the other order, a failed update
        // would leave a backup whose database still names files that are gone.
        if (written && m_delAttachmentFunction.m_deleted &&
            m_backup->RemoveMarkedFiles(nullptr, nullptr, nullptr, nullptr)) {
            m_delAttachmentFunction.MarksRemoved();
            // Entries moved up in the backup's list: the shown messages' links named old places.
            m_messageList->Clear();
            m_messageIds.clear();
            m_copies.Reset();
            // This makes the next timer tick render the selected conversation again, with links
            // that hold the new positions.
            m_selectionChanged = true;
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return false;
    }
    return written;
}

void CMessageView::LoadConversation(wxArrayString& out, long row, bool render, bool collectIds) {
    const wxString search = m_searchCtrl->GetValue();
    // The ids are cleared before the row is checked, so a bad row leaves none of the previous
    // conversation behind. Exports pass false and leave the ids of the messages on display alone.
    if (collectIds) m_messageIds.clear();
    if (row < 0 || row >= m_chatList->GetItemCount()) return;
    const ConversationRef conversation = ConversationOfRow(row);
    const wxString display = m_chatList->GetCellText(row, 0);
    // Only a render resets the copies. A CSV or Excel export runs through here for every row, and
    // the links of the messages on display have to keep working meanwhile.
    if (render) m_copies.Reset();
    try {
        OpenSmsDatabase();
        // A conversation whose own label holds the search text is read without the filter. With
        // the search "Ann", the row "Ann Lee" passes false, while the row "555" passes true, as it
        // must be listed for something other than its label.
        const bool filter = !search.empty() && !display.Contains(search);
        const std::vector<MessageRow> messages = ReadMessages(m_db, m_iosVersion, conversation, search, filter);
        ConversationRenderer renderer(m_db, m_backup, m_iosVersion, conversation, m_copies);
        for (const MessageRow& message : messages) {
            // The text is added before its id, and Fragment can throw only before either is. After
            // an error the messages rendered so far therefore stay, and texts and ids still match
            // one to one.
            out.Add(render ? renderer.Fragment(message) : renderer.ExportRow(message));
            if (collectIds) m_messageIds.push_back(render ? message.rowId : -1);
        }
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
    }
}

// The leading :: is needed because the member's name hides the free function of the same name
// inside the class.
wxString CMessageView::ExtractImageLink(const wxString& link) { return ::ExtractImageLink(m_backup, link); }

int CMessageView::FindAttachmentPreview(const wxString& key) { return ::FindAttachmentPreview(m_backup, key); }

void CMessageView::OnTimer(wxTimerEvent& /*event*/) { OnTimerTick(); }

void CMessageView::OnTimerTick() {
    if (!m_selectionChanged) return;
    // The timer rests while a conversation loads. A database error opens a message box with an
    // event loop of its own, where further ticks would find the flag still set and start the same
    // load again.
    m_timer.Stop();
    m_messageList->Clear();
    // With no row or several rows selected, the message list just stays empty.
    if (m_chatList->GetSelectedItemCount() == 1) {
        const long row = m_chatList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row >= 0) {
            m_messageList->SetBackgroundColour(wxColour(219, 226, 237));
            wxBusyCursor busy;
            wxArrayString fragments;
            LoadConversation(fragments, row, true, true);
            if (!fragments.empty()) m_messageList->Append(fragments);
        }
    }
    m_selectionChanged = false;
    m_timer.Start(280);
}

void CMessageView::OnChatSelected(wxListEvent& /*event*/) { m_selectionChanged = true; }

void CMessageView::OpenLink(const wxString& link) {
    // Web addresses are settled first and never reach the file lookups below.
    if (platform::IsAllowedUrl(link)) {
        platform::OpenUrl(link);
        return;
    }
    wxString path;
    if (link.StartsWith(wxS("image:"))) {
        // The full-size picture is copout of the backup at this moment; rendering had only copied
        // its preview. An empty result, as for a file the backup folder lacks, ends the method
        // without a message.
        path = ExtractImageLink(link);
    } else {
        // Only a copy this render made opens; any other target is not ours to hand out.
        path = m_copies.PathOfLink(link);
        if (!path.empty() && !IsSafeAttachmentExtension(wxFileName(path).GetExt()) &&
            ui::Ui().MessageBox(_("This attachment is of a type that could run as a program on this computer.\n"
                                  "Do you want to open it anyway?"),
                                "Message", wxYES_NO | wxCENTRE, nullptr) != wxYES)
            return;
    }
    if (path.empty()) return;
    wxBusyCursor busy;
    platform::OpenFile(path);
}

void CMessageView::OnHtmlLinkClicked(wxHtmlLinkEvent& event) { OpenLink(event.GetLinkInfo().GetHref()); }

void CMessageView::OnOpenMessage(wxCommandEvent& /*event*/) {
    const int selected = m_messageList->GetSelection();
    if (selected == wxNOT_FOUND) return;
    // The viewer shows the fragment already rendered, and its links come back to OpenLink, so they
    // resolve against the same m_copies. The captured this stays valid because ShowModal returns
    // before the viewer goes.
    CMsgViewer viewer(wxGetApp().m_frame, wxID_ANY, "Message Viewer", wxDefaultPosition, wxSize(600, 545),
                      wxCAPTION | wxRESIZE_BORDER, [this](const wxString& link) { OpenLink(link); });
    viewer.m_htmlWindow->SetPage(CMsgViewer::PageFor(m_messageList->GetString(size_t(selected))));
    viewer.ShowModal();
}

ViewToolState CMessageView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_chatList->GetSelectedItemCount();
    state.messagesSelected = m_messageList->GetSelection() == wxNOT_FOUND ? 0 : 1;
    state.messages = int(m_messageList->GetCount());
    return state;
}

void CMessageView::OnUpdateOpenMessage(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewOpen, ToolState()));
}

bool CMessageView::PrepareDelete() {
    if (!m_loaded) return false;  // nothing is shown, so nothing was chosen
    // The check comes before the database is touched, so a backup that can't be written stops the
    // deletion before it could change the temporary copy.
    if (m_backup && !CheckBackupWritable(*m_backup)) return false;
    try {
        OpenSmsDatabase();
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return false;
    }
    return true;
}

ConversationRef CMessageView::ConversationOfRow(long row) const {
    ConversationRef conversation;
    conversation.id = int32_t(m_chatList->GetItemData(row));
    conversation.iMessage = m_chatList->GetItemImageIndex(row) == kIMessageImage;
    // A group is recognised by its label alone, so Reload's display text and
    // GroupConversationLabel must stay the same string. A different text for groups would make the
    // renderer and the deletions treat them as single conversations.
    conversation.group = m_chatList->GetCellText(row, 0) == GroupConversationLabel();
    return conversation;
}

void CMessageView::OnDelete(wxCommandEvent& /*event*/) {
    if (!PrepareDelete()) return;
    std::vector<long> rows;
    for (long row = m_chatList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_chatList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    if (m_iosVersion <= 2) {
        // No statement knows such a file: nothing is deleted, and the rows stay.
        for (size_t i = 0; i < rows.size(); ++i) ui::ShowMessage(_("Unknown iOS version."));
        return;
    }
    std::vector<ConversationRef> conversations;
    // The conversations are collected while all rows still exist, since id, image and label are
    // read from the list. The rows go only after the database accepted the deletion, so a failure
    // leaves the list as it was.
    for (long row : rows) conversations.push_back(ConversationOfRow(row));
    try {
        DeleteConversations(m_db, m_iosVersion, conversations, m_delAttachmentFunction);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    m_modified = true;
    m_chatList->Freeze();
    // Rows were collected in ascending order and are deleted from the last one back. With rows 2
    // and 5, deleting 2 first would move the other to 4, and 5 would then name the wrong
    // conversation.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) m_chatList->DeleteItem(*row);
    m_chatList->Thaw();
    m_messageList->Clear();
    m_messageIds.clear();
}

void CMessageView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewDelete, ToolState()));
}

void CMessageView::OnDeleteMessage(wxCommandEvent& /*event*/) {
    if (!PrepareDelete()) return;
    const int selected = m_messageList->GetSelection();
    const long chat = m_chatList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The selected index is also an index into m_messageIds, so it is checked against its size
    // before use.
    if (selected == wxNOT_FOUND || chat < 0 || size_t(selected) >= m_messageIds.size()) return;
    const int32_t message = m_messageIds[size_t(selected)];
    bool conversationGone = false;
    try {
        conversationGone = DeleteMessage(m_db, m_iosVersion, ConversationOfRow(chat), message, m_delAttachmentFunction);
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    // List and ids lose the same index, which keeps every later message matched to its id.
    m_messageList->Delete(unsigned(selected));
    m_messageIds.erase(m_messageIds.begin() + selected);
    // DeleteMessage reports that the conversation went with its message. Its row is then removed;
    // otherwise only the shown count changes, from "5" to "4" for example, without reading the
    // list again.
    if (conversationGone) {
        m_chatList->DeleteItem(chat);
        m_messageList->Clear();
        m_messageIds.clear();
    } else {
        const long count = wxAtol(m_chatList->GetCellText(chat, 1));
        if (count > 0) m_chatList->SetItem(chat, 1, wxString::Format("%d", int(count - 1)));
    }
    m_modified = true;
}

void CMessageView::OnUpdateDeleteMessage(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewDeleteMessage, ToolState()));
}

void CMessageView::Export(int kind) {
    // Saving first puts pending deletions into the backup and closes the database, so the file
    // copied for the original export has no open connection.
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            const wxString path = view_export::AskPath(this, view_export::DatabaseFile("db"), "sms.db");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "messages.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "messages.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        // The kinds that OnExportFormat3 and OnExportFormat4 pass end here: after the save,
        // nothing is written for them.
        default: break;
    }
}

void CMessageView::WriteCsv(const wxString& path) {
    wxString text = MessagesCsvHeader();
    long records = 0;
    // Every listed conversation is exported, selected or not, in the order of the list. A search
    // therefore narrows the export as well.
    for (long row = 0; row < m_chatList->GetItemCount(); ++row) {
        wxArrayString rows;
        LoadConversation(rows, row, false, false);
        records += AppendConversationCsv(text, m_chatList->GetCellText(row, 0), rows);
    }
    view_export::WriteTextFile(path, text, records);
}

void CMessageView::WriteXls(const wxString& path) {
    MessagesWorkbook book;
    for (long row = 0; row < m_chatList->GetItemCount(); ++row) {
        // Past the last row the conversations are still read, to say how many messages were left out.
        wxArrayString rows;
        LoadConversation(rows, row, false, false);
        book.AddConversation(m_chatList->GetCellText(row, 0), rows);
    }
    book.Finish(path);
}

void CMessageView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::Messages));
}
void CMessageView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CMessageView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CMessageView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }
void CMessageView::OnExportFormat3(wxCommandEvent& /*event*/) { Export(ExportOwnFormat); }
void CMessageView::OnExportFormat4(wxCommandEvent& /*event*/) { Export(ExportVCards); }
void CMessageView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewExport, ToolState()));
}

void CMessageView::OnExportConversation(wxCommandEvent& /*event*/) {
    const long row = m_chatList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    const wxString path = view_export::AskPath(
        this, view_export::HtmlFile(), "chat_with_" + MakeValidFileName(m_chatList->GetCellText(row, 0)) + ".html");
    if (path.empty()) return;
    wxArrayString fragments;
    // The page is built from the fragments on display, not from the database. A call to
    // SaveChanges before this loop could empty the list, as it does after removing files.
    for (unsigned i = 0; i < m_messageList->GetCount(); ++i) fragments.Add(m_messageList->GetString(i));
    WriteConversationHtml(path, fragments, [this](const wxString& link) {
        // An "image:" link makes the export fetch the full-size picture now, while other links
        // resolve to copies from the render. Anything else gives an empty path, which
        // WriteConversationHtml takes as not ours.
        return link.StartsWith(wxS("image:")) ? ExtractImageLink(link) : m_copies.PathOfLink(link);
    });
}

void CMessageView::OnUpdateExportConversation(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewExportConversation, ToolState()));
}

void CMessageView::OnImportDropDown(wxAuiToolBarEvent& event) {
    ShowToolDropDown(this, event, ImportMenuEntries(), ViewImport);
}

void CMessageView::OnImport(wxCommandEvent& /*event*/) { ImportFromOtherBackup(); }

void CMessageView::OnUpdateImport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewImport, ToolState()));
}

namespace {

MessageImporter& InstalledImporter() {
    // A static inside a function is built at its first use, so an importer can be installed during
    // start-up whatever order other globals are built in.
    static MessageImporter importer;
    return importer;
}

}  // namespace

MessageImporter SetMessageImporter(MessageImporter importer) {
    // The old importer is handed back so that a caller can put it back later. The moved-from
    // object is assigned anew at once, because a move alone leaves its content unspecified.
    MessageImporter previous = std::move(InstalledImporter());
    InstalledImporter() = std::move(importer);
    return previous;
}

void CMessageView::ImportFromOtherBackup() {
    // Without an installed importer the test fails and the command does nothing; calling an empty
    // std::function would throw.
    if (const MessageImporter& importer = InstalledImporter()) importer(*this);
}

void CMessageView::OnImportFromFolder(wxCommandEvent& /*event*/) {}
void CMessageView::OnImportFromDatabase(wxCommandEvent& /*event*/) {}
void CMessageView::OnImportFromCsv(wxCommandEvent& /*event*/) {}

void CMessageView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::Messages); }
void CMessageView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewRestore, ToolState()));
}

void CMessageView::OnSearch(wxCommandEvent& /*event*/) {
    // The save comes before the reload because Reload goes through ClearList, which forgets the
    // marks of attachments still to be removed.
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CMessageView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    // An empty filter lists all conversations again, and Reload also empties the search box with
    // it.
    ReloadRows(wxEmptyString);
}

void CMessageView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Messages, ViewSearchControl, ToolState()));
}

void CMessageView::OnSelectAll(wxCommandEvent& /*event*/) { view_export::SelectAllRows(m_chatList); }

// The message list holds one selected item at a time: there is nothing more to select.
void CMessageView::OnSelectAllMessages(wxCommandEvent& /*event*/) {}

void CMessageView::OnChatListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_chatList, event, ListMenuEntries(InfoView::Messages));
}

void CMessageView::OnMessageListRightDown(wxMouseEvent& event) {
    // The extra argument asks for the menu of the message list instead of that of the
    // conversations.
    ShowListMenu(this, m_messageList, event, ListMenuEntries(InfoView::Messages, true));
}

PanelBase::PageNotes CMessageView::Notes() const {
    // The texts are matched to the fields of PageNotes by position, so their order has to follow
    // its declaration. The third is the one for a Reload that returned false.
    return {_("This backup has no messages database."), _("No conversations."),
            _("This backup's messages database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its messages.")};
}
