/*
 * Fills a sortable list with the address book's contacts, shows the card of the selected one,
 * deletes contacts and writes the exports. Reload stores each contact's row id as its list row's
 * data, and the card, the delete and the CSV, Excel and vCard writers take the id from there, so
 * these exports follow the list as it is sorted and filtered. Database work begins with
 * OpenDatabase, and a wxSQLite3Exception is caught in the method that started it. The card's photo
 * reaches the viewer through a temporary file, with m_photoFile holding its path until the next
 * card, a cleared card or the destructor removes it.
 */
#include "views/ContactsView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"
#include "views/ContactsData.h"
#include "views/DeviceDate.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <array>
#include <set>
#include <string>

namespace {
void ShowDatabaseError(const wxSQLite3Exception& e) {
    ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
}

wxString DefaultPhoto() { return platform::ImagePath("photo.png"); }
}  // namespace

CContactsView::CContactsView(wxWindow* parent) : PanelContacts(parent) {
    Bind(wxEVT_MENU, &CContactsView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CContactsView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CContactsView::OnExportVCard, this, ViewExportVCard);
    Bind(wxEVT_MENU, &CContactsView::OnExportVCards, this, ViewExportVCards);
    Bind(wxEVT_MENU, &CContactsView::OnSelectAll, this, ViewSelectAll);
    // The column numbers are relied on elsewhere: Reload fills its cells in this order, ShowCard
    // and WriteVCard read the name from column 1, and the CSV and Excel writers copy columns 1 to
    // 4. Moving a column means changing all of them.
    m_listCtrl->InsertColumn(0, _("Creation Date"), wxLIST_FORMAT_LEFT, 160);
    m_listCtrl->InsertColumn(1, _("Name"), wxLIST_FORMAT_LEFT, 160);
    m_listCtrl->InsertColumn(2, _("Organization"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(3, _("Department"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(4, _("Job Title"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(5, _("Phones"), wxLIST_FORMAT_LEFT, 300);
    m_listCtrl->AddDateColumn(0);
    // The form's fixed sizes would clip a wrapped note to two lines and a few pixels too wide.
    for (wxStaticText* label : {m_textModification, m_textBirthday, m_textNote}) label->SetMinSize(wxDefaultSize);
    m_panelDetails->Bind(wxEVT_SIZE, &CContactsView::OnDetailsSize, this);
    ClearCard();
}

CContactsView::~CContactsView() {
    Unbind(wxEVT_MENU, &CContactsView::OnExportExcel, this, ViewExportExcel);
    Unbind(wxEVT_MENU, &CContactsView::OnExportCsv, this, ViewExportCsv);
    Unbind(wxEVT_MENU, &CContactsView::OnExportVCard, this, ViewExportVCard);
    Unbind(wxEVT_MENU, &CContactsView::OnExportVCards, this, ViewExportVCards);
    Unbind(wxEVT_MENU, &CContactsView::OnSelectAll, this, ViewSelectAll);
    RemovePhotoFile();
}

// False means the database could not be opened or read to its end; m_loaded then stays false, and
// ToolState passes that on to the tools. ChangeValue puts the filter into the search box without
// sending a text event.
bool CContactsView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    try {
        OpenDatabase();
    } catch (const wxSQLite3Exception&) {
        return false;
    }
    std::vector<CSortListCtrlBase::Row> rows;
    bool ok = true;
    try {
        contacts::ReadContactList(m_db, filter, [&](const contacts::ContactRow& contact) {
            CSortListCtrlBase::Row row;
            row.cells = {contact.created, contact.name, contact.organization, contact.department,
                         contact.jobTitle, contact.phones};
            row.data = wxUIntPtr(contact.rowId);
            // The date column keeps a key made from the seconds beside its text. The "no date"
            // value is 1 January 2001 (Unix 978307200) minus 978307201 seconds, which is Unix -1,
            // so it is caught here and gets the key -1 instead of being converted as a real date.
            row.KeepSortKey(0, contact.createdSeconds == contacts::InvalidContactDate
                                   ? -1
                                   : CCommonSortListCtrl::DateSortKey(DeviceDateTime(contact.createdSeconds)));
            rows.push_back(std::move(row));
        });
    } catch (const wxSQLite3Exception&) {
        ok = false;  // the page says it can't read the file
    }
    // The rows read before an error stay listed.
    m_listCtrl->AppendRows(std::move(rows));
    if (!ok) return false;
    m_loaded = true;
    return true;
}

// The card goes with the rows, since it shows a contact of the list that is being emptied.
void CContactsView::ClearList() {
    m_listCtrl->DeleteAllRows();
    ClearCard();
}

// Returns the card to its bare headings and the default picture. The wxLogNull keeps wxWidgets'
// log messages from showing until the method ends.
void CContactsView::ClearCard() {
    wxLogNull quiet;
    m_htmlWindow->SetPage(wxEmptyString);
    SetNote(_("Notes: "));
    m_textBirthday->SetLabelText(_("Birthday: "));
    m_textGroup->SetLabelText(_("Group: "));
    m_textModification->SetLabelText(_("Modification: "));
    m_textName->SetLabelText(wxEmptyString);
    RemovePhotoFile();
    m_photoViewer->SetViewerImage(DefaultPhoto());
}

// Index 0 is the name, 1 the group, 2 the modification, 3 the birthday and 4 the note; any other
// index gives an empty string. The note comes from m_noteLabel because wrapping puts line breaks
// into the control's own text.
wxString CContactsView::CardLabel(int index) const {
    if (index == 4) return m_noteLabel;  // as given, before it wraps
    const wxStaticText* labels[] = {m_textName, m_textGroup, m_textModification, m_textBirthday};
    return index >= 0 && index < 4 ? labels[index]->GetLabelText() : wxString();
}

void CContactsView::OnItemSelected(wxListEvent& event) {
    if (event.GetIndex() < 0) return;
    ShowCard(event.GetIndex());
}

// Takes a list row, not a contact id: the id comes from the row's data, and the name cell goes
// along as the listName of ReadContactLabels.
void CContactsView::ShowCard(long row) {
    const long rowId = long(m_listCtrl->RowData(row));
    const wxString name = m_listCtrl->GetCellText(row, 1);
    try {
        OpenDatabase();
        const contacts::ContactLabels labels = contacts::ReadContactLabels(m_db, rowId, name);
        if (labels.found) {
            m_textName->SetLabelText(labels.name);
            m_textBirthday->SetLabelText(_("Birthday: ") + labels.birthday);
            m_textModification->SetLabelText(_("Modification: ") + labels.modification);
            SetNote(_("Notes") + ": " + labels.note);
        }
        const wxString groups = contacts::ReadContactGroups(m_db, rowId);
        // A contact in no group gets an empty label, without the "Group: " heading that ClearCard
        // shows.
        m_textGroup->SetLabelText(groups.empty() ? wxString() : _("Group: ") + groups);
        m_htmlWindow->SetPage(contacts::ContactCardHtml(m_db, rowId));
        ShowPhoto(rowId);
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
    }
    // Outside the try, so labels set before a database error are laid out too.
    m_panelCard->Layout();
}

// Tries the thumbnail, then the full-size photo, and falls back to the default picture. The
// default is set first, so the early returns for a missing images database, a missing thumbnail or
// a failed write leave it showing.
void CContactsView::ShowPhoto(long rowId) {
    wxLogNull quiet;  // a photo no handler reads is not worth a message
    RemovePhotoFile();
    m_photoViewer->SetViewerImage(DefaultPhoto());
    contacts::ImagesDatabase images(m_backup);
    if (!images.Get()) return;
    wxMemoryBuffer data;
    if (!contacts::ReadContactPhoto(*images.Get(), rowId, contacts::PhotoSize::Thumbnail, data)) return;
    if (!WritePhotoFile(data)) return;
    if (m_photoViewer->SetViewerImage(m_photoFile)) return;
    // Newer devices keep the thumbnail as bare pixels; the full-size photo is an image file.
    wxMemoryBuffer full;
    // The order of the tests matters: WritePhotoFile deletes the thumbnail's file and gives
    // m_photoFile a new path, which SetViewerImage then loads.
    if (contacts::ReadContactPhoto(*images.Get(), rowId, contacts::PhotoSize::FullSize, full) &&
        WritePhotoFile(full) && m_photoViewer->SetViewerImage(m_photoFile))
        return;
    m_photoViewer->SetViewerImage(DefaultPhoto());
}

// After a failed write m_photoFile can still name the partial file, so the next RemovePhotoFile
// deletes it. The result of Close counts as well, since a write error may only show up there.
bool CContactsView::WritePhotoFile(const wxMemoryBuffer& data) {
    RemovePhotoFile();
    // In the run's private folder, 0600: a photo is personal data.
    m_photoFile = platform::CreateUniqueFile(wxGetApp().m_tempFolder, "Contact_Photo");
    if (m_photoFile.empty()) return false;
    wxFile file;
    return file.Open(m_photoFile, wxFile::write) && file.Write(data.GetData(), data.GetDataLen()) == data.GetDataLen() &&
           file.Close();
}

// An empty m_photoFile means there is nothing to remove, so it may be called at any time, also
// twice in a row.
void CContactsView::RemovePhotoFile() {
    if (m_photoFile.empty()) return;
    wxLogNull quiet;
    if (wxFileName::FileExists(m_photoFile)) wxRemoveFile(m_photoFile);
    m_photoFile.clear();
}

void CContactsView::SetNote(const wxString& label) {
    m_noteLabel = label;
    // Forgets the last wrapped width; otherwise a new note in a panel of unchanged width would end
    // at WrapNote's early return and never be shown.
    m_noteWidth = -1;
    WrapNote();
}

// Wrap writes its line breaks into the label, so each pass starts again from m_noteLabel; wrapping
// the control's own text would keep the breaks of an earlier, narrower width. A client width of
// 310 wraps at 300, while one of 25 leaves 15, which is not above 20, and the text stays
// unwrapped.
void CContactsView::WrapNote() {
    // The label's own border of 5 on each side.
    const int width = m_panelDetails->GetClientSize().x - 10;
    // A size event that changes only the height ends here. The width is stored before Layout, so a
    // size event that Layout might cause at the same width ends here too.
    if (width == m_noteWidth) return;
    m_noteWidth = width;
    m_textNote->SetLabelText(m_noteLabel);
    if (width > 20) m_textNote->Wrap(width);
    m_panelDetails->Layout();
}

void CContactsView::OnDetailsSize(wxSizeEvent& event) {
    // Skip lets the panel's default size handling, which lays out its children, still run.
    event.Skip();
    WrapNote();
}

void CContactsView::OnHtmlLinkClicked(wxHtmlLinkEvent& event) {
    wxBusyCursor busy;
    // Only web and mail addresses open; the window itself never follows a link.
    platform::OpenUrl(event.GetLinkInfo().GetHref());
}

// Deletes one contact, the first selected row. The list row, the card and m_modified change only
// after DeleteContact has succeeded, so after a database error the contact is still listed.
void CContactsView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    try {
        OpenDatabase();
        contacts::DeleteContact(m_db, long(m_listCtrl->RowData(row)));
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    m_listCtrl->DeleteRow(row);
    ClearCard();
    m_modified = true;
}

// Every export command ends up here. SaveChanges runs before the path is asked for, and an empty
// path writes nothing.
void CContactsView::Export(int kind) {
    SaveChanges();
    switch (kind) {
        case ExportOriginal: {
            const wxString path = view_export::AskPath(this, view_export::DatabaseFile("db"), "AddressBook.db");
            if (!path.empty() && !CopyTempFile(path)) ui::ShowMessage(_("Error while exporting file."));
            break;
        }
        case ExportCsv: {
            const wxString path = view_export::AskPath(this, view_export::CsvFile(), "AddressBook.csv");
            if (!path.empty()) WriteCsv(path);
            break;
        }
        case ExportXls: {
            const wxString path = view_export::AskPath(this, view_export::XlsFile(), "AddressBook.xls");
            if (!path.empty()) WriteXls(path);
            break;
        }
        case ExportOwnFormat:
        case ExportVCards: {
            // For one file per contact the chosen path gives only the folder and the start of the
            // names: AddressBook.vcf and a contact Ann make AddressBook-Ann.vcf.
            const bool perContact = kind == ExportVCards;
            const wxString path = view_export::AskPath(
                this, perContact ? view_export::VCardFiles() : view_export::VCardFile(), "AddressBook.vcf");
            if (!path.empty()) WriteVCard(path, perContact);
            break;
        }
        default: break;
    }
}

// The whole text is built in memory and written last, so a database error returns before the
// chosen file is touched.
void CContactsView::WriteCsv(const wxString& path) {
    std::string text;
    for (const char* title : contacts::ContactExportTitles) (text += text.empty() ? "" : ",") += title;
    text += "\n";
    const long rows = m_listCtrl->GetItemCount();
    try {
        OpenDatabase();
        contacts::ContactExporter exporter(m_db, nullptr);
        std::array<std::string, 12> fields;
        for (long r = 0; r < rows; ++r) {
            // Four list cells, each followed by a comma, and twelve fields with eleven commas
            // between them make the 16 columns of ContactExportTitles. The creation date and the
            // list's phones column are left out; phones come from ExportFields.
            for (int c = 1; c <= 4; ++c) {
                const wxString cell = m_listCtrl->GetCellText(r, c);
                // Where wxString stores UTF-8 itself this buffer points into cell, so cell has to
                // be a named variable that outlives it.
                const wxScopedCharBuffer utf8 = cell.utf8_str();
                view_export::AppendCsvField(text, std::string(utf8.data(), utf8.length()));
                text += ',';
            }
            if (exporter.ExportFields(long(m_listCtrl->RowData(r)), fields)) {
                for (size_t f = 0; f < fields.size(); ++f) {
                    if (f) text += ',';
                    view_export::AppendCsvField(text, fields[f]);
                }
            }
            text += '\n';
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage("Database error:\n" + e.GetMessage());
        return;
    }
    view_export::WriteUtf8File(path, text, rows);
}

// Sheet row 0 holds the translated titles, so list row r goes to sheet row r + 1. List columns 1
// to 4 become sheet columns 0 to 3 and field f becomes column f + 4, which puts the birthday,
// field 0, in column 4. A contact without an ABPerson row leaves columns 4 to 15 unset.
void CContactsView::WriteXls(const wxString& path) {
    view_export::XlsExport book("Contacts");
    for (size_t c = 0; c < contacts::ContactExportTitles.size(); ++c)
        book.Cell(0, uint32_t(c), wxGetTranslation(contacts::ContactExportTitles[c]));
    const long rows = book.RowsToWrite(m_listCtrl->GetItemCount());
    try {
        OpenDatabase();
        contacts::ContactExporter exporter(m_db, nullptr);
        std::array<std::string, 12> fields;
        for (long r = 0; r < rows; ++r) {
            const uint32_t sheetRow = uint32_t(r + 1);
            for (int c = 1; c <= 4; ++c) book.Cell(sheetRow, uint32_t(c - 1), m_listCtrl->GetCellText(r, c));
            if (exporter.ExportFields(long(m_listCtrl->RowData(r)), fields))
                for (size_t f = 0; f < fields.size(); ++f)
                    book.Cell(sheetRow, uint32_t(f + 4), wxString::FromUTF8(fields[f]));
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    book.Finish(path, rows);
}

void CContactsView::WriteVCard(const wxString& path, bool perContact) {
    const long rows = m_listCtrl->GetItemCount();
    view_export::ExportFile single;
    platform::FolderFiles folder;
    // The single file is written as the cards are made; nothing is left under its name when the
    // export fails. Files of one per contact appear whole and are flushed together at the end.
    if (!perContact && !single.Open(path)) return;
    // With an empty list the folder is neither opened here nor synced below, and the export goes
    // on to report 0 contacts.
    if (perContact && rows > 0 && !folder.Open(wxFileName(path).GetPath())) {
        ui::ShowMessage(_("Could not open file for writing."));
        return;
    }
    try {
        OpenDatabase();
        // Declared before the exporter so that it is destroyed after it: the exporter holds a
        // pointer to this database, whose copy is removed with the object.
        contacts::ImagesDatabase images(m_backup);
        contacts::ContactExporter exporter(m_db, images.Get());
        // The max keeps a negative count from turning into a huge size_t.
        std::vector<int64_t> order(size_t(std::max(rows, 0L)));
        for (long r = 0; r < rows; ++r) order[size_t(r)] = int64_t(long(m_listCtrl->RowData(r)));
        // The ids are given in the order in which the loop below asks for the cards, as
        // ExpectCards wants them.
        exporter.ExpectCards(std::move(order));
        // Shared by all files of this export: a second contact named Ann finds her name taken and
        // gets " (2)".
        std::set<wxString> used;
        std::string card;
        for (long r = 0; r < rows; ++r) {
            const long rowId = long(m_listCtrl->RowData(r));
            const wxString name = m_listCtrl->GetCellText(r, 1);
            card.clear();
            exporter.AppendVCard(card, rowId, name);
            if (!perContact) {
                if (!single.Write(card)) return;
                continue;
            }
            // ContactVCardPath returns a full path, but the folder is already open, so only the
            // file name is passed on.
            const wxString file = wxFileName(contacts::ContactVCardPath(path, name, rowId, used)).GetFullName();
            const platform::FolderFiles::Result written = folder.Write(file, card.data(), card.size());
            if (written != platform::FolderFiles::Written) {
                ui::ShowMessage(written == platform::FolderFiles::CantCreate ? _("Could not open file for writing.")
                                                                             : _("Error while writing to file."));
                return;
            }
        }
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return;
    }
    // Reached only when all cards were made; a failed Finish or Sync returns before the export is
    // reported.
    if (!perContact && !single.Finish()) return;
    if (perContact && rows > 0 && !folder.Sync()) {
        ui::ShowMessage(_("Error while writing to file."));
        return;
    }
    view_export::ReportExported(rows);
}

// The state on which the update handlers for delete, export, restore and search base their answer,
// through ViewToolEnabled.
ViewToolState CContactsView::ToolState() const {
    ViewToolState state;
    state.loaded = m_loaded;
    state.selected = m_listCtrl->GetSelectedItemCount();
    return state;
}

void CContactsView::OnUpdateDelete(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Contacts, ViewDelete, ToolState()));
}

void CContactsView::OnExportDropDown(wxAuiToolBarEvent& event) {
    ShowExportDropDown(this, event, ExportMenuEntries(InfoView::Contacts));
}

// The export button itself copies the database; the other formats arrive as menu commands bound in
// the constructor.
void CContactsView::OnExport(wxCommandEvent& /*event*/) { Export(ExportOriginal); }
void CContactsView::OnExportExcel(wxCommandEvent& /*event*/) { Export(ExportXls); }
void CContactsView::OnExportCsv(wxCommandEvent& /*event*/) { Export(ExportCsv); }
void CContactsView::OnExportVCard(wxCommandEvent& /*event*/) { Export(ExportOwnFormat); }
void CContactsView::OnExportVCards(wxCommandEvent& /*event*/) { Export(ExportVCards); }
void CContactsView::OnSelectAll(wxCommandEvent& /*event*/) { view_export::SelectAllRows(m_listCtrl); }

void CContactsView::OnUpdateExport(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Contacts, ViewExport, ToolState()));
}

void CContactsView::OnRestore(wxCommandEvent& /*event*/) { views::RestoreViewToDevice(this, *this, InfoView::Contacts); }
void CContactsView::OnUpdateRestore(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Contacts, ViewRestore, ToolState()));
}

// Changes such as deletes are saved before the rows are read again. An empty search text lists
// every contact.
void CContactsView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(m_searchCtrl->GetValue());
}

void CContactsView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    ReloadRows(wxEmptyString);
}

void CContactsView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Contacts, ViewSearchControl, ToolState()));
}

void CContactsView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::Contacts));
}

// The texts are matched by position: no database, no rows, unreadable, encrypted.
PanelBase::PageNotes CContactsView::Notes() const {
    return {_("This backup has no address book database."), _("No contacts."),
            _("This backup's address book database can't be read: it is damaged or of a form this page doesn't know."),
            _("This backup is encrypted. Enter the backup password to show its contacts.")};
}
