#include "views/ContactsView.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"
#include "views/ContactsData.h"
#include "views/ViewExports.h"
#include "views/ViewMenus.h"
#include "views/ViewRestore.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <set>

namespace {
void ShowDatabaseError(const wxSQLite3Exception& e) {
    ui::Ui().MessageBox(e.GetMessage(), _("Database Error"), wxOK | wxCENTRE, nullptr);
}

wxString DefaultPhoto() { return platform::ImagePath("photo.png"); }
}  // namespace

CContactsView::CContactsView(wxWindow* parent) : PanelContacts(parent) {
    Bind(wxEVT_MENU, &CContactsView::OnExportExcel, this, ViewExportExcel);
    Bind(wxEVT_MENU, &CContactsView::OnExportCsv, this, ViewExportCsv);
    Bind(wxEVT_MENU, &CContactsView::OnExportVCard, this, ViewExportVCard);
    Bind(wxEVT_MENU, &CContactsView::OnExportVCards, this, ViewExportVCards);
    Bind(wxEVT_MENU, &CContactsView::OnSelectAll, this, ViewSelectAll);
    m_listCtrl->InsertColumn(0, _("Creation Date"), wxLIST_FORMAT_LEFT, 160);
    m_listCtrl->InsertColumn(1, _("Name"), wxLIST_FORMAT_LEFT, 160);
    m_listCtrl->InsertColumn(2, _("Organization"), wxLIST_FORMAT_LEFT, 120);
    m_listCtrl->InsertColumn(3, _("Department"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(4, _("Job Title"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(5, _("Phones"), wxLIST_FORMAT_LEFT, 300);
    m_listCtrl->AddDateColumn(0);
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

bool CContactsView::Reload(CBackupDeviceInfo* /*backup*/, const wxString& filter) {
    m_loaded = false;
    m_searchCtrl->ChangeValue(filter);
    ClearList();
    try {
        OpenDatabase();
    } catch (const wxSQLite3Exception&) {
        return false;
    }
    try {
        long index = 0;
        contacts::ReadContactList(m_db, filter, [&](const contacts::ContactRow& contact) {
            const long row = m_listCtrl->InsertItem(index++, contact.created);
            m_listCtrl->SetItem(row, 1, contact.name);
            m_listCtrl->SetItem(row, 2, contact.organization);
            m_listCtrl->SetItem(row, 3, contact.department);
            m_listCtrl->SetItem(row, 4, contact.jobTitle);
            m_listCtrl->SetItem(row, 5, contact.phones);
            m_listCtrl->SetItemData(row, contact.rowId);
        });
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return false;
    }
    m_loaded = true;
    return true;
}

void CContactsView::ClearList() {
    m_listCtrl->DeleteAllItems();
    ClearCard();
}

void CContactsView::ClearCard() {
    wxLogNull quiet;
    m_htmlWindow->SetPage(wxEmptyString);
    m_textNote->SetLabelText(_("Notes: "));
    m_textBirthday->SetLabelText(_("Birthday: "));
    m_textGroup->SetLabelText(_("Group: "));
    m_textModification->SetLabelText(_("Modification: "));
    m_textName->SetLabelText(wxEmptyString);
    RemovePhotoFile();
    m_photoViewer->SetViewerImage(DefaultPhoto());
}

wxString CContactsView::CardLabel(int index) const {
    const wxStaticText* labels[] = {m_textName, m_textGroup, m_textModification, m_textBirthday, m_textNote};
    return index >= 0 && index < 5 ? labels[index]->GetLabelText() : wxString();
}

void CContactsView::OnItemSelected(wxListEvent& event) {
    if (event.GetIndex() < 0) return;
    ShowCard(event.GetIndex());
}

void CContactsView::ShowCard(long row) {
    const long rowId = long(m_listCtrl->GetItemData(row));
    const wxString name = m_listCtrl->GetCellText(row, 1);
    try {
        OpenDatabase();
        const contacts::ContactLabels labels = contacts::ReadContactLabels(m_db, rowId, name);
        if (labels.found) {
            m_textName->SetLabelText(labels.name);
            m_textBirthday->SetLabelText(_("Birthday: ") + labels.birthday);
            m_textModification->SetLabelText(_("Modification: ") + labels.modification);
            m_textNote->SetLabelText(_("Notes") + ": " + labels.note);
        }
        const wxString groups = contacts::ReadContactGroups(m_db, rowId);
        m_textGroup->SetLabelText(groups.empty() ? wxString() : _("Group: ") + groups);
        m_htmlWindow->SetPage(contacts::ContactCardHtml(m_db, rowId));
        ShowPhoto(rowId);
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
    }
    m_panelCard->Layout();
}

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
    if (contacts::ReadContactPhoto(*images.Get(), rowId, contacts::PhotoSize::FullSize, full) &&
        WritePhotoFile(full) && m_photoViewer->SetViewerImage(m_photoFile))
        return;
    m_photoViewer->SetViewerImage(DefaultPhoto());
}

bool CContactsView::WritePhotoFile(const wxMemoryBuffer& data) {
    RemovePhotoFile();
    // In the run's private folder, 0600: a photo is personal data.
    m_photoFile = platform::CreateUniqueFile(wxGetApp().m_tempFolder, "Contact_Photo");
    if (m_photoFile.empty()) return false;
    wxFile file;
    return file.Open(m_photoFile, wxFile::write) && file.Write(data.GetData(), data.GetDataLen()) == data.GetDataLen() &&
           file.Close();
}

void CContactsView::RemovePhotoFile() {
    if (m_photoFile.empty()) return;
    wxLogNull quiet;
    if (wxFileName::FileExists(m_photoFile)) wxRemoveFile(m_photoFile);
    m_photoFile.clear();
}

void CContactsView::OnHtmlLinkClicked(wxHtmlLinkEvent& event) {
    wxBusyCursor busy;
    // Only web and mail addresses open; the window itself never follows a link.
    platform::OpenUrl(event.GetLinkInfo().GetHref());
}

void CContactsView::OnDelete(wxCommandEvent& /*event*/) {
    if (m_backup && !CheckBackupWritable(*m_backup)) return;
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    try {
        OpenDatabase();
        contacts::DeleteContact(m_db, long(m_listCtrl->GetItemData(row)));
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    m_listCtrl->DeleteItem(row);
    ClearCard();
    m_modified = true;
}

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
            const bool perContact = kind == ExportVCards;
            const wxString path = view_export::AskPath(
                this, perContact ? view_export::VCardFiles() : view_export::VCardFile(), "AddressBook.vcf");
            if (!path.empty()) WriteVCard(path, perContact);
            break;
        }
        default: break;
    }
}

void CContactsView::WriteCsv(const wxString& path) {
    wxString text;
    for (const char* title : contacts::ContactExportTitles) text += wxString(text.empty() ? "" : ",") + title;
    text += "\n";
    const long rows = m_listCtrl->GetItemCount();
    try {
        OpenDatabase();
        for (long r = 0; r < rows; ++r) {
            for (int c = 1; c <= 4; ++c) text += QuoteCsvField(m_listCtrl->GetCellText(r, c)) + ",";
            std::array<wxString, 12> fields;
            if (contacts::ReadContactExportFields(m_db, long(m_listCtrl->GetItemData(r)), fields)) {
                for (size_t f = 0; f < fields.size(); ++f) text += (f ? "," : "") + QuoteCsvField(fields[f]);
            }
            text += "\n";
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage("Database error:\n" + e.GetMessage());
        return;
    }
    view_export::WriteTextFile(path, text, rows);
}

void CContactsView::WriteXls(const wxString& path) {
    view_export::XlsExport book("Contacts");
    for (size_t c = 0; c < contacts::ContactExportTitles.size(); ++c)
        book.Cell(0, uint32_t(c), wxGetTranslation(contacts::ContactExportTitles[c]));
    const long rows = book.RowsToWrite(m_listCtrl->GetItemCount());
    try {
        OpenDatabase();
        for (long r = 0; r < rows; ++r) {
            const uint32_t sheetRow = uint32_t(r + 1);
            for (int c = 1; c <= 4; ++c) book.Cell(sheetRow, uint32_t(c - 1), m_listCtrl->GetCellText(r, c));
            std::array<wxString, 12> fields;
            if (contacts::ReadContactExportFields(m_db, long(m_listCtrl->GetItemData(r)), fields))
                for (size_t f = 0; f < fields.size(); ++f) book.Cell(sheetRow, uint32_t(f + 4), fields[f]);
        }
    } catch (const wxSQLite3Exception& e) {
        ui::ShowMessage(_("Database error:\n") + e.GetMessage());
        return;
    }
    book.Finish(path, rows);
}

void CContactsView::WriteVCard(const wxString& path, bool perContact) {
    wxString text;
    try {
        OpenDatabase();
        contacts::ImagesDatabase images(m_backup);
        std::set<wxString> used;
        for (long r = 0; r < m_listCtrl->GetItemCount(); ++r) {
            const long rowId = long(m_listCtrl->GetItemData(r));
            const wxString name = m_listCtrl->GetCellText(r, 1);
            const wxString card = contacts::ContactVCard(m_db, images.Get(), rowId, name);
            if (!perContact) {
                text += card;
            } else if (!view_export::WriteTextFileQuietly(contacts::ContactVCardPath(path, name, rowId, used), card)) {
                return;
            }
        }
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e);
        return;
    }
    if (!perContact && !view_export::WriteTextFileQuietly(path, text)) return;
    view_export::ReportExported(m_listCtrl->GetItemCount());
}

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

void CContactsView::OnSearch(wxCommandEvent& /*event*/) {
    SaveChanges();
    Reload(m_backup, m_searchCtrl->GetValue());
}

void CContactsView::OnSearchCancel(wxCommandEvent& /*event*/) {
    SaveChanges();
    Reload(m_backup, wxEmptyString);
}

void CContactsView::OnUpdateSearch(wxUpdateUIEvent& event) {
    event.Enable(ViewToolEnabled(InfoView::Contacts, ViewSearchControl, ToolState()));
}

void CContactsView::OnListRightDown(wxMouseEvent& event) {
    ShowListMenu(this, m_listCtrl, event, ListMenuEntries(InfoView::Contacts));
}
