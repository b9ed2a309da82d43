#include "editors/DbEditorDialog.h"

#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "editors/TextEditorDialog.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"

#include <wx/accel.h>
#include <wx/intl.h>
#include <wx/persist/toplevel.h>
#include <wx/log.h>

CDbEditorDlg::CDbEditorDlg(wxWindow* parent)
    : dbEditorDlg(parent, wxID_ANY, "Database Editor", wxDefaultPosition, wxSize(711, 534),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("dbEditor");
    UseWindowGeometryStore();
    OpenAtUsableSize(this);
    wxPersistentRegisterAndRestore(this, "dbEditor");
    wxAcceleratorEntry entries[] = {{wxACCEL_CTRL, 'E', wxID_SAVEAS}, {wxACCEL_CTRL, 'Q', wxID_CANCEL}};
    SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(entries)), entries));
}

CDbEditorDlg::~CDbEditorDlg() {
    // Saved on the destroy event, sent while the dialog is still whole.
    SendDestroyEvent();
    FlushWindowGeometryStore();
    if (m_db.IsOpen()) m_db.Close();
}

bool CDbEditorDlg::OpenDatabase(const wxString& path, const wxString& displayName) {
    m_dbPath = path;
    m_displayName = displayName;
    SetTitle(displayName);
    try {
        OpenViewerDatabase(m_db, path);
        if (!m_db.IsOpen()) return false;
        const wxTreeItemId root = m_treeCtrl->AddRoot(_("Database"));
        const wxTreeItemId tables = m_treeCtrl->AppendItem(root, _("Tables"));
        const wxTreeItemId views = m_treeCtrl->AppendItem(root, _("Views"));
        for (const auto& [type, parent] : {std::make_pair("table", tables), std::make_pair("view", views)}) {
            wxSQLite3Statement select =
                m_db.PrepareStatement("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name");
            select.Bind(1, wxString(type));
            wxSQLite3ResultSet rows = select.ExecuteQuery();
            while (rows.NextRow()) m_treeCtrl->AppendItem(parent, CellText(rows, 0));
        }
        m_treeCtrl->ExpandAll();
        return true;
    } catch (const wxSQLite3Exception&) {
        return false;
    }
}

void CDbEditorDlg::ShowTable(const wxString& name) {
    m_grid->BeginBatch();
    if (m_grid->GetNumberCols() > 0) m_grid->DeleteCols(0, m_grid->GetNumberCols());
    if (m_grid->GetNumberRows() > 0) m_grid->DeleteRows(0, m_grid->GetNumberRows());
    try {
        wxSQLite3ResultSet rows = m_db.ExecuteQuery("SELECT * FROM " + QuoteSqlIdentifier(name));
        const int columns = rows.GetColumnCount();
        m_grid->AppendCols(columns);
        for (int c = 0; c < columns; ++c) m_grid->SetColLabelValue(c, rows.GetColumnName(c));
        // Values by position: a view may name two columns alike.
        int row = 0;
        while (rows.NextRow()) {
            if (row == DbViewerRowLimit) {
                ui::Ui().MessageBox(wxString::Format(_("The table contain more than %d rows, only show %d rows here."),
                                                     DbViewerRowLimit, DbViewerRowLimit),
                                    "Message", wxOK | wxCENTRE, nullptr);
                break;
            }
            m_grid->AppendRows(1);
            for (int c = 0; c < columns; ++c) m_grid->SetCellValue(row, c, ViewerCellText(rows, c));
            ++row;
        }
        m_grid->AutoSizeColumns();
        m_grid->AutoSizeRows();
    } catch (const wxSQLite3Exception& e) {
        ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
    }
    m_grid->EndBatch();
    m_panelGrid->Layout();
}

void CDbEditorDlg::OnTreeSelChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    const wxTreeItemId root = m_treeCtrl->GetRootItem();
    if (item.IsOk() && item != root && m_treeCtrl->GetItemParent(item) != root)
        ShowTable(m_treeCtrl->GetItemText(item));
    event.Skip();
}

void CDbEditorDlg::OnExport(wxCommandEvent&) {
    wxString name = m_displayName;
    if (name.Find('\\') != wxNOT_FOUND)
        name = name.AfterLast('\\');
    else
        name = name.AfterLast('/');
    const wxString target = ui::Ui().ChooseSaveFile(_("Export to"), wxEmptyString, platform::FitFileName(name),
                                                    "All Files (*.*)|*.*", this);
    if (target.empty()) return;
    // Written beside the target and renamed over it: a failed export leaves no half file.
    if (!ReplaceFileAtomically(m_dbPath, target)) ui::ShowMessage(_("Error while exporting file."));
}

void CDbEditorDlg::CloseViewer() { EndEditorDialog(*this); }

void CDbEditorDlg::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    CloseViewer();
}

void CDbEditorDlg::OnQuit(wxCommandEvent&) { CloseViewer(); }
