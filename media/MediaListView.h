#pragma once
// The behaviour the four media views share, over their generated form and their view interface:
// tool rules, search, context menu, open, export of the selected rows, select all. Each view
// supplies what differs through a few hooks.

#include "controls/SortListCtrl.h"
#include "media/MediaViewTools.h"
#include "platform/UserInterface.h"
#include "views/PanelBase.h"

#include <wx/intl.h>

#include <memory>
#include <vector>

template <class Form, class Interface>
class MediaListView : public Form, public Interface {
public:
    explicit MediaListView(wxWindow* parent) : Form(parent) {
        this->Bind(wxEVT_MENU, &MediaListView::OnSelectAll, this, wxID_SELECTALL);
    }
    ~MediaListView() override { this->Unbind(wxEVT_MENU, &MediaListView::OnSelectAll, this, wxID_SELECTALL); }

    CCommonSortListCtrl* List() const { return this->m_listCtrl; }

    // The selected rows, in list order.
    std::vector<long> SelectedRows() const { return this->m_listCtrl->SelectedRows(); }

    virtual void SelectAll() {
        for (long row = 0; row < this->m_listCtrl->GetItemCount(); ++row)
            this->m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    void Export(int kind) override {
        this->SaveChanges();
        if (kind != ExportOriginal || !this->m_backup) return;
        media::ExportToFolder(this, *this->m_backup, ExportTexts(), [this] {
            std::vector<media::ExportItem> items;
            for (long row : SelectedRows()) items.push_back({EntryOfRow(row), ExportNameOfRow(row)});
            return items;
        });
    }

    // Exports the selected rows into a known folder (ending with "/"); the count, -1 on cancel.
    long ExportToFolder(const wxString& folder) {
        this->SaveChanges();
        if (!this->m_backup) return 0;
        std::vector<media::ExportItem> items;
        for (long row : SelectedRows()) items.push_back({EntryOfRow(row), ExportNameOfRow(row)});
        return media::ExportItemsToFolder(*this->m_backup, folder, ExportTexts(), items);
    }

    wxWindow* RowsWindow() const override { return this->m_listCtrl; }

protected:
    // The backup entry of a row's file, -1 when the backup doesn't hold it.
    virtual int64_t EntryOfRow(long row) = 0;
    virtual wxString ExportNameOfRow(long row) = 0;
    virtual media::ExportTexts ExportTexts() const = 0;
    virtual wxString DeleteMenuText() const = 0;
    virtual wxString ExportMenuText() const = 0;
    // Deletes the rows (list order) and their stored files. With statements (a page over a
    // database), each runs for every row's key in one transaction, and the database goes back
    // into the backup before any file goes, so it never names files that are gone; a failure there
    // is reported and the rest is left as it was. busyText, when given, shows from then on.
    void DeleteRowsAndFiles(const std::vector<long>& rows, const std::vector<const char*>& statements,
                            const wxString& busyText = wxString()) {
        if (!statements.empty() && !DeleteDatabaseRows(rows, statements)) return;
        std::unique_ptr<ui::BusyIndicator> busy;
        if (!busyText.empty()) busy = ui::Ui().ShowBusy(busyText);
        std::vector<int64_t> entries;
        for (long row : rows) entries.push_back(EntryOfRow(row));
        if (!statements.empty()) {
            this->m_modified = true;
            if (!this->SaveChanges()) return;
        }
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) this->m_listCtrl->DeleteItem(*it);
        media::RemoveEntryFiles(*this->m_backup, entries);
    }

    // Runs each statement, bound to each row's key in turn, in one transaction of the page's
    // database; false after an error, which is shown and rolled back.
    bool DeleteDatabaseRows(const std::vector<long>& rows, const std::vector<const char*>& statements) {
        bool begun = false;
        try {
            this->OpenDatabase();
            this->m_db.Begin();
            begun = true;
            for (long row : rows)
                for (const char* text : statements) {
                    wxSQLite3Statement statement = this->m_db.PrepareStatement(text);
                    statement.Bind(1, wxLongLong(long(this->m_listCtrl->GetItemData(row))));
                    statement.ExecuteUpdate();
                }
            this->m_db.Commit();
        } catch (const wxSQLite3Exception& e) {
            if (begun) {
                try {
                    this->m_db.Rollback();
                } catch (const wxSQLite3Exception&) {
                }
            }
            ui::ShowMessage(_("Database error:\n") + e.GetMessage());
            return false;
        }
        return true;
    }

    // Reruns the page's load with filter (pending changes already saved).
    virtual void Search(const wxString& filter) = 0;
    virtual void OpenSelected() = 0;

    void OnOpen(wxCommandEvent&) override { OpenSelected(); }
    void OnItemActivated(wxListEvent&) override { OpenSelected(); }
    void OnUpdateOpen(wxUpdateUIEvent& event) override {
        event.Enable(this->m_listCtrl->GetSelectedItemCount() == 1);
    }
    void OnUpdateDelete(wxUpdateUIEvent& event) override {
        event.Enable(this->m_listCtrl->GetSelectedItemCount() > 0);
    }
    void OnUpdateExport(wxUpdateUIEvent& event) override {
        event.Enable(this->m_listCtrl->GetSelectedItemCount() > 0);
    }
    // The search control and the Restore tool: enabled while the page shows a backup.
    virtual void OnUpdateLoaded(wxUpdateUIEvent& event) { event.Enable(this->m_loaded); }
    void OnUpdateSearch(wxUpdateUIEvent& event) override { OnUpdateLoaded(event); }
    void OnExport(wxCommandEvent&) override { Export(ExportOriginal); }
    void OnSearch(wxCommandEvent&) override {
        this->SaveChanges();
        Search(this->m_searchCtrl->GetValue());
    }
    void OnSearchCancel(wxCommandEvent&) override {
        this->SaveChanges();
        Search(wxEmptyString);
    }
    void OnListRightDown(wxMouseEvent& event) override {
        media::ShowMediaMenu(this, event, DeleteMenuText(), ExportMenuText());
    }
    void OnSelectAll(wxCommandEvent&) { SelectAll(); }
};
