/*
 * Lists the notes of a backup's notes database, previews the selected one as HTML, and lets the
 * user add, edit, delete, export and restore notes. Reload fills the list with dates and titles,
 * each row carrying its note's key as row data; that key leads to the body when a note is
 * selected, opened or exported. New, Open and Delete commit to the database first, then update the
 * list and set m_modified. Exports and searches call SaveChanges before they go on. OldSchema()
 * chooses the SQL for the two forms of the database.
 */
#include "views/NotesView.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"
#include "views/DeviceDate.h"
#include "views/DlgNoteEdit.h"
#include "views/NoteEdits.h"
#include "views/ViewCommands.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/intl.h>

#include <future>
#include <system_error>
#include <vector>

namespace {
// Looked up only to explain an empty or absent list: Notes() changes its texts when the backup has
// this entry.
const char kNoteStoreKey[] = "AppDomainGroup-group.com.apple.notes/NoteStore.sqlite";

void ShowDatabaseError(const wxSQLite3Exception& e) {
    ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
}

// A list row: the creation date (its instant kept for the sort), the title, the key.
CSortListCtrlBase::Row NoteRow(int64_t key, std::optional<int64_t> created, const wxString& title) {
    // The key passes through long because the readers of RowData cast it back to long or long
    // long; it must fit a long to find its note again.
    CSortListCtrlBase::Row row({FormatDeviceDate(created), title}, wxUIntPtr(long(key)));
    row.KeepSortKey(0, CCommonSortListCtrl::DateSortKey(DeviceDateTime(created)));
    return row;
}

// The preview page: the title is the device's text, the body its HTML (which the preview window
// shows without fetching anything it names).
wxString PreviewPage(const wxString& title, const wxString& body) {
    return "<html><body><center><strong>" + EscapeXml(title) + "</strong></center><br><br>" + body + "</body></html>";
}
}  // namespace

CNotesView::CNotesView(wxWindow* parent) : PanelNotes(parent) {
    m_listCtrl->InsertColumn(0, _("Create"), wxLIST_FORMAT_LEFT, 160);
    m_listCtrl->InsertColumn(1, _("Title"), wxLIST_FORMAT_LEFT, 300);
    m_listCtrl->AddDateColumn(0);
    // The preview beside the list keeps a readable share of a narrow page.
    ShareRowWidth(m_listCtrl, 0.6);
    // Each handler bound here is unbound in the destructor with the same arguments, which Unbind
    // needs to find it.
    Bind(wxEVT_MENU, &CNotesView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CNotesView::OnExportCsv, this, ViewExportCsv);
    m_htmlWindow->Bind(wxEVT_HTML_LINK_CLICKED, &CNotesView::OnPreviewLinkClicked, this);
}

CNotesView::~CNotesView() {
    Unbind(wxEVT_MENU, &CNotesView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CNotesView::OnExportCsv, this, ViewExportCsv);
    m_htmlWindow->Unbind(wxEVT_HTML_LINK_CLICKED, &CNotesView::OnPreviewLinkClicked, this);
}

// Both flags are cleared first, and m_loaded is set again only after every row was read, so a
// failure at any step leaves the page marked as not loaded.
bool CNotesView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    m_noteStoreCopy = false;
    // ChangeValue sets the text without sending a text event, so showing the filter can't set off
    // another search.
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    std::vector<CSortListCtrlBase::Row> list;
    bool ok = true;
    try {
        OpenDatabase();
        wxSQLite3Statement statement;
        if (filter.empty()) {
            statement = m_db.PrepareStatement(OldSchema()
                                                  ? "select ROWID,creation_date,title from Note order by creation_date desc"
                                                  : "select z_pk,zcreationdate,ztitle from znote order by zcreationdate desc");
        } else {
            // The numbered parameter ?1 appears twice but is bound once, so title and body are
            // matched against the same pattern. A % or _ typed into the filter acts as a LIKE
            // wildcard.
            statement = m_db.PrepareStatement(
                OldSchema() ? "select Note.ROWID,creation_date,title,data from Note join note_bodies on "
                              "Note.ROWID=note_bodies.note_id where title like ?1 or data like ?1 "
                              "order by creation_date desc"
                            : "select znote.z_pk,zcreationdate,ztitle,zcontent from znote join znotebody on "
                              "znotebody.zowner=znote.z_pk where ztitle like ?1 or zcontent like ?1 "
                              "order by zcreationdate desc");
            statement.Bind(1, "%" + filter + "%");
        }
        wxSQLite3ResultSet rows = statement.ExecuteQuery();
        // A NULL creation date goes into the row as 0 instead of ending the listing.
        while (rows.NextRow())
            list.push_back(NoteRow(rows.GetInt64(0).GetValue(), rows.IsNull(1) ? 0 : CellWhole(rows, 1), CellText(rows, 2)));
    } catch (const wxSQLite3Exception&) {
        // The failed query may mean that the file is a NoteStore.sqlite under the expected name;
        // this table tells. The test reads the same file and can throw as well, in which case the
        // flag stays false and Notes() keeps its general text.
        try {
            m_noteStoreCopy = m_db.IsOpen() && m_db.TableExists("ZICCLOUDSYNCINGOBJECT");
        } catch (const wxSQLite3Exception&) {
        }
        ok = false;  // the page says it can't read the file
    }
    // The rows read before an error stay listed.
    m_listCtrl->AppendRows(std::move(list));
    // Even with some rows listed, m_loaded stays false here, so OnNew writes nothing into a file
    // that couldn't be read to the end.
    if (!ok) return false;
    m_loaded = true;
    return true;
}

// The preview is emptied along with the rows, so it can't go on showing a note that is no longer
// listed.
void CNotesView::ClearList() {
    m_listCtrl->DeleteAllRows();
    m_htmlWindow->SetPage(wxEmptyString);
}

// Returns false and leaves body untouched when the note has no body row. Database errors are
// thrown to the caller, which reports them.
bool CNotesView::ReadBody(long key, wxString& body) {
    OpenDatabase();
    wxSQLite3Statement statement = m_db.PrepareStatement(
        OldSchema() ? "select data from note_bodies where note_id=?" : "select zcontent from znotebody where zowner=?");
    statement.Bind(1, wxLongLong(key));
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return false;
    body = CellText(rows, 0);
    return true;
}

std::unordered_map<long long, std::string> CNotesView::ReadBodies() {
    // One pass over the bodies for an export of every note: a statement per note costs twenty
    // times the reading. A note with several bodies shows its first, as ReadBody does.
    OpenDatabase();
    std::unordered_map<long long, std::string> bodies;
    wxSQLite3Statement statement = m_db.PrepareStatement(
        OldSchema() ? "select note_id,data from note_bodies order by ROWID" : "select zowner,zcontent from znotebody order by ROWID");
    for (wxSQLite3ResultSet rows = statement.ExecuteQuery(); rows.NextRow();) {
        // A body without an owner belongs to no listed note and has no key to be stored under.
        if (rows.IsNull(0)) continue;
        const long long key = rows.GetInt64(0).GetValue();
        // The order by ROWID makes the first body met the one that is kept. Testing before emplace
        // spares the text conversion for a body that would be dropped.
        if (!bodies.count(key)) bodies.emplace(key, CellUtf8(rows, 1));
    }
    return bodies;
}

// SaveChanges comes before the switch, so edits made on the page are handled before the file is
// copied or read. An empty path from AskPath ends the export with nothing written.
void CNotesView::Export(int kind) {
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            // The extension and the suggested name follow the schema, because this export is the
            // database file itself, not a conversion.
            const wxString path = view_export::AskPath(this, view_export::DatabaseFile(OldSchema() ? "db" : "sqlite"),
                                                       OldSchema() ? "notes.db" : "notes.sqlite");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "notes.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "notes.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        // Any other kind has saved the changes and does nothing more.
        default: break;
    }
}

// Exports the rows as listed, so a filtered list gives a filtered file in the current order. The
// whole text is built in memory and written at the end; an error on the way returns before any
// file is touched.
void CNotesView::WriteCsv(const wxString& path) {
    std::string text = "Create,Title,Content\n";
    const long rows = m_listCtrl->GetItemCount();
    try {
        const std::unordered_map<long long, std::string> bodies = ReadBodies();
        for (long r = 0; r < rows; ++r) {
            for (int column : {0, 1}) {
                const wxString cell = m_listCtrl->GetCellText(r, column);
                const wxScopedCharBuffer utf8 = cell.utf8_str();
                // A cell with text whose UTF-8 form is empty failed to convert. The export stops
                // there rather than write a blank field in its place.
                if (!cell.empty() && utf8.length() == 0) {
                    view_export::ReportUnconvertibleText();
                    return;
                }
                view_export::AppendCsvField(text, std::string(utf8.data(), utf8.length()));
                text += ',';
            }
            // The row's key finds its body. A note without one still gets its line, ending in an
            // empty third field: date,title, and then the line break.
            const auto body = bodies.find(static_cast<long long>(m_listCtrl->RowData(r)));
            if (body != bodies.end()) view_export::AppendCsvField(text, body->second);
            text += '\n';
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    view_export::WriteUtf8File(path, text, rows);
}

void CNotesView::WriteXls(const wxString& path) {
    view_export::XlsExport book("Notes");
    book.Cell(0, 0, "Create");
    book.Cell(0, 1, "Title");
    book.Cell(0, 2, "Content");
    // This count, not the list's own, bounds both loops below and is what Finish receives.
    const long rows = book.RowsToWrite(m_listCtrl->GetItemCount(), 3);
    try {
        // The bodies are read on a worker, which alone uses the database meanwhile, while the
        // list's texts are gathered here.
        OpenDatabase();
        // Declared outside the inner try so that it is still there for get() below. It stays
        // invalid when no thread could be started, which is how the later line knows to read the
        // bodies itself.
        std::future<std::unordered_map<long long, std::string>> reading;
        try {
            // The future of std::async waits for its task when destroyed, so the worker can't
            // outlive this block and use the page afterwards, even if gathering the texts throws.
            // The list is a window and is read on this thread only.
            reading = std::async(std::launch::async, [this] { return ReadBodies(); });
        } catch (const std::system_error&) {
            // No thread to be had: the bodies are read below.
        }
        // Two texts per row, one after the other: row 3 has its date at index 6 and its title at
        // index 7, and its key at index 3 of keys.
        std::vector<std::string> texts;
        std::vector<long long> keys;
        texts.reserve(size_t(rows) * 2);
        keys.reserve(size_t(rows));
        for (long r = 0; r < rows; ++r) {
            texts.push_back(book.CellUtf8Of(m_listCtrl->GetCellText(r, 0)));
            texts.push_back(book.CellUtf8Of(m_listCtrl->GetCellText(r, 1)));
            keys.push_back(static_cast<long long>(m_listCtrl->RowData(r)));
        }
        // get() waits for the worker and rethrows on this thread what ReadBodies threw there, so
        // the catch below reports a database error from either path. Called before the gathering
        // loop, it would make the two jobs run one after the other.
        const std::unordered_map<long long, std::string> bodies = reading.valid() ? reading.get() : ReadBodies();
        for (long r = 0; r < rows; ++r) {
            // Row 0 of the sheet holds the headings, so list row r goes to sheet row r + 1.
            book.CellUtf8(uint32_t(r + 1), 0, texts[2 * size_t(r)]);
            book.CellUtf8(uint32_t(r + 1), 1, texts[2 * size_t(r) + 1]);
            const auto body = bodies.find(keys[size_t(r)]);
            if (body != bodies.end()) book.CellUtf8(uint32_t(r + 1), 2, body->second);
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    book.Finish(path, rows);
}

// Built anew for each update event, so the tools follow the current selection and load state
// without anything having to notify them.
ViewToolState CNotesView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_listCtrl->GetSelectedItemCount();
    return state;
}

void CNotesView::OnItemSelected(wxListEvent& event) {
    const long row = event.GetIndex();
    // The event's index is checked against the list before it is used to fetch row data.
    if (row < 0 || row >= m_listCtrl->GetItemCount()) return;
    try {
        wxString body;
        // The title is taken from the list cell and only the body from the database, which is why
        // Open has to keep that cell up to date.
        if (ReadBody(long(m_listCtrl->RowData(row)), body))
            m_htmlWindow->SetPage(PreviewPage(m_listCtrl->GetCellText(row, 1), body));
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
    }
}

// The event isn't skipped, so the preview stays on the note instead of loading the link into
// itself.
void CNotesView::OnPreviewLinkClicked(wxHtmlLinkEvent& event) {
    // Only web and mail addresses open, and only on a click.
    platform::OpenUrl(event.GetLinkInfo().GetHref());
}

// Both checks come before the editor opens, so nobody types a note that then can't be stored.
void CNotesView::OnNew(wxCommandEvent& /*event*/) {
    if (!m_loaded) return;  // no notes file to write into
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    CDlgNoteEdit editor(this, wxEmptyString, wxEmptyString);
    if (editor.ShowModal() != wxID_OK) return;
    // Taken after the editor closes, so the note is dated when it was accepted. The same value
    // goes into the database and the new list row, which therefore show one date.
    const int64_t now = NoteDateNow();
    int64_t key;
    try {
        OpenDatabase();
        key = InsertNote(m_db, OldSchema(), editor.m_title, editor.m_body, now);
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return;
    }
    // The top row matches Reload's order, newest first. It is added only after the insert
    // succeeded, with the key that insert returned, so the new note can be opened or deleted right
    // away.
    m_listCtrl->InsertRow(0, NoteRow(key, now, editor.m_title));
    m_modified = true;
}

void CNotesView::OnUpdateNew(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewNew, ToolState()));
}

void CNotesView::OnOpen(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    // Searching from -1 finds the first selected row; with several selected, only that one is
    // opened.
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    const long key = long(m_listCtrl->RowData(row));
    const wxString title = m_listCtrl->GetCellText(row, 1);
    wxString body;
    try {
        // Without a body row there is nothing to edit, and UpdateNote would have no row to put the
        // new text into.
        if (!ReadBody(key, body)) return;
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return;
    }
    CDlgNoteEdit editor(this, title, body);
    if (editor.ShowModal() != wxID_OK) return;
    // Nothing to write, and nothing to save, when the note stays as it was.
    if (editor.m_title == title && editor.m_body == body) return;
    try {
        OpenDatabase();
        UpdateNote(m_db, OldSchema(), key, editor.m_title, editor.m_body, NoteDateNow());
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return;
    }
    // Only the title cell changes: the list shows the creation date, and UpdateNote sets just the
    // modification date. The selection doesn't change either, so the preview has to be refreshed
    // here.
    m_listCtrl->SetRowCell(row, 1, editor.m_title);
    m_htmlWindow->SetPage(PreviewPage(editor.m_title, editor.m_body));
    m_modified = true;
}

void CNotesView::OnUpdateOpen(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewOpen, ToolState()));
}

void CNotesView::OnItemActivated(wxListEvent& /*event*/) {
    // OnOpen ignores its event and works from the selection, so an empty one is enough.
    wxCommandEvent open(wxEVT_MENU, 0);
    OnOpen(open);
}

void CNotesView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    // The key is read before the row goes, and as a wxLongLong, ready to be bound to both
    // statements.
    const wxLongLong key(long(m_listCtrl->RowData(row)));
    try {
        OpenDatabase();
        // Both statements succeed or neither does. Unlike in InsertNote, the NoteChanges entry is
        // inside the transaction, so a failure to log the deletion also brings the note back.
        wxSQLite3Transaction transaction(&m_db);
        // The first pair is for notes.sqlite, the second for notes.db. Each statement takes the
        // note's key as its single parameter, which lets one loop run either pair.
        const char* const statements[2][2] = {
            {"delete from znote where z_pk=?", "delete from znotebody where zowner=?"},
            {"delete from note where rowid=?", "insert into NoteChanges (record,type) values (?,2)"}};
        for (const char* sql : statements[OldSchema() ? 1 : 0]) {
            wxSQLite3Statement statement = m_db.PrepareStatement(sql);
            statement.Bind(1, key);
            statement.ExecuteUpdate();
        }
        transaction.Commit();
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    // Reached only after the commit; when the delete fails, the row and its preview stay.
    m_listCtrl->DeleteRow(row);
    m_htmlWindow->SetPage(wxEmptyString);
    m_modified = true;
}

void CNotesView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewDelete, ToolState()));
}

void CNotesView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::Notes));
}

// The plain export command gives the database file; the other two formats have commands of their
// own.
void CNotesView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CNotesView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CNotesView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }

void CNotesView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewExport, ToolState()));
}

void CNotesView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::Notes); }
void CNotesView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewRestore, ToolState()));
}

// Changes are saved before the rows are reloaded, here and when the search is cancelled.
void CNotesView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CNotesView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    // An empty filter makes Reload take its unfiltered query and list every note again.
    ReloadRows(wxEmptyString);
}

void CNotesView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Notes, ViewSearchControl, ToolState()));
}

void CNotesView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::Notes));
}

PanelBase::PageNotes CNotesView::Notes() const {
    PageNotes notes{_("This backup has no notes database."), _("No notes."),
                    _("This backup's notes database can't be read: it is damaged or of a form this page doesn't know."),
                    _("This backup is encrypted. Enter the backup password to show its notes.")};
    // From iOS 9 the notes live in NoteStore.sqlite; an old notes.sqlite beside it is left empty.
    const wxString noteStore = _("This backup keeps its notes in NoteStore.sqlite, the form of iOS 9 and later, "
                                 "which this page doesn't read.");
    // Set by Reload when the file it opened turned out to have the newer form's table.
    if (m_noteStoreCopy) notes.unreadable = noteStore;
    // FindEntry gives a position, so 0 is a hit too. Both texts are replaced, because with a
    // NoteStore.sqlite in the backup neither an absent nor an empty notes.sqlite means that there
    // are no notes.
    if (m_backup && m_backup->FindEntry(kNoteStoreKey) >= 0) notes.missing = notes.none = noteStore;
    return notes;
}
