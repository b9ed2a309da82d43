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
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "backup/CompactText.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

CDbEditorDlg::CDbEditorDlg(wxWindow* parent)
    : dbEditorDlg(parent, wxID_ANY, "Database Editor", wxDefaultPosition, wxSize(711, 534),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("dbEditor");
    UseWindowGeometryStore();
    OpenAtUsableSize(this);
    wxPersistentRegisterAndRestore(this, "dbEditor");
    wxAcceleratorEntry entries[] = {{wxACCEL_CTRL, 'E', wxID_SAVEAS}, {wxACCEL_CTRL, 'Q', wxID_CANCEL}};
    SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(entries)), entries));
    m_grid->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &CDbEditorDlg::OnCellDoubleClick, this);
    m_grid->GetGridWindow()->Bind(wxEVT_MOTION, &CDbEditorDlg::OnGridMotion, this);
}

CDbEditorDlg::~CDbEditorDlg() {
    // Saved on the destroy event, sent while the dialog is still whole.
    m_grid->Unbind(wxEVT_GRID_CELL_LEFT_DCLICK, &CDbEditorDlg::OnCellDoubleClick, this);
    m_grid->GetGridWindow()->Unbind(wxEVT_MOTION, &CDbEditorDlg::OnGridMotion, this);
    SendDestroyEvent();
    FlushWindowGeometryStore();
    if (m_db.IsOpen()) m_db.Close();
}

bool CDbEditorDlg::OpenDatabase(const wxString& path, const wxString& displayName) {
    m_dbPath = path;
    m_displayName = displayName;
    SetTitle(displayName);
    try {
        OpenViewerDatabase(m_db, path, m_budgetMs);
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
    } catch (const wxSQLite3Exception& e) {
        // A schema too large to read in time is no damage the user could not be told of.
        if (IsStatementTimeout(e))
            ui::ShowMessage(wxString::Format(_("This database is not shown: listing its tables and views took too "
                                               "long (more than %d seconds)."),
                                             std::max(1, m_budgetMs / 1000)));
        return false;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// The part of a value a cell keeps: a row of 60 such cells stays small, and the grid never measures
// or draws a page of text for one cell.
constexpr size_t kShownBytes = 256;
// The most of one value the whole-value window shows.
constexpr size_t kWholeBytes = size_t(16) << 20;
// How many rows, and how much of each cell, set a column's width; and the widths it may take.
constexpr int kSizingRows = 100;
constexpr size_t kSizingChars = 60;
constexpr int kMinColumnWidth = 40, kMaxColumnWidth = 360, kColumnPadding = 12;

const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");

// The bytes of a cell as the viewer reads them: a blob that is no text reads as nothing.
std::string_view ViewerCellBytes(wxSQLite3ResultSet& rows, int column) {
    int length = 0;
    const unsigned char* data = rows.GetBlob(column, length);
    if (!data || length <= 0) return std::string_view();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size_t(length));
    if (rows.GetColumnType(column) == WXSQLITE_BLOB && !compact::IsUtf8(bytes.substr(0, std::min(bytes.size(), kWholeBytes))))
        return std::string_view();
    return bytes;
}

// At most limit bytes of text, cut on a character boundary, in the program's strict UTF-8; cut tells
// whether anything was left out.
std::string CutText(std::string_view bytes, size_t limit, bool& cut) {
    cut = bytes.size() > limit;
    if (cut) {
        size_t end = limit;
        for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80; ++back) --end;
        bytes = bytes.substr(0, end);
    }
    return DeviceTextUtf8(bytes);
}

}  // namespace

// The rows of one table or view as the grid shows them: each cell a bounded part of its value.
class CDbEditorDlg::Rows : public wxGridTableBase {
public:
    explicit Rows(std::vector<wxString> labels) : m_labels(std::move(labels)) {}

    void AddRow(wxSQLite3ResultSet& rows) {
        for (int c = 0; c < int(m_labels.size()); ++c) {
            bool cut = false;
            m_cells.push_back(CutText(ViewerCellBytes(rows, c), kShownBytes, cut));
            m_cut.push_back(cut);
        }
        ++m_rowCount;
    }
    const std::string& Cell(int row, int col) const { return m_cells[size_t(row) * m_labels.size() + size_t(col)]; }
    bool IsCut(int row, int col) const { return m_cut[size_t(row) * m_labels.size() + size_t(col)]; }
    bool Holds(int row, int col) const { return row >= 0 && col >= 0 && row < m_rowCount && col < int(m_labels.size()); }

    int GetNumberRows() override { return m_rowCount; }
    int GetNumberCols() override { return int(m_labels.size()); }
    wxString GetValue(int row, int col) override {
        if (!Holds(row, col)) return wxString();
        const wxString text = wxString::FromUTF8(Cell(row, col));
        return IsCut(row, col) ? text + kEllipsis : text;
    }
    void SetValue(int, int, const wxString&) override {}
    bool IsEmptyCell(int row, int col) override { return !Holds(row, col) || Cell(row, col).empty(); }
    wxString GetColLabelValue(int col) override {
        return col >= 0 && col < int(m_labels.size()) ? m_labels[size_t(col)] : wxString();
    }

private:
    std::vector<wxString> m_labels;
    std::vector<std::string> m_cells;
    std::vector<bool> m_cut;
    int m_rowCount = 0;
};

void CDbEditorDlg::ShowTable(const wxString& name) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_budgetMs);
    m_grid->BeginBatch();
    m_rows = nullptr;
    m_shownName = name;
    Rows* table = nullptr;
    try {
        wxSQLite3ResultSet rows = m_db.ExecuteQuery("SELECT * FROM " + QuoteSqlIdentifier(name));
        std::vector<wxString> labels;
        for (int c = 0; c < rows.GetColumnCount(); ++c) labels.push_back(rows.GetColumnName(c));
        table = new Rows(std::move(labels));
        // Values by position: a view may name two columns alike.
        int row = 0;
        while (rows.NextRow()) {
            if (row == DbViewerRowLimit) {
                ui::Ui().MessageBox(wxString::Format(_("The table contain more than %d rows, only show %d rows here."),
                                                     DbViewerRowLimit, DbViewerRowLimit),
                                    "Message", wxOK | wxCENTRE, nullptr);
                break;
            }
            // The statement's clock stops only its own steps; filling the grid counts too.
            if (Clock::now() > deadline) throw wxSQLite3Exception(SQLITE_INTERRUPT, "interrupted");
            table->AddRow(rows);
            ++row;
        }
    } catch (const wxSQLite3Exception& e) {
        if (IsStatementTimeout(e))
            ui::Ui().MessageBox(wxString::Format(_("Reading this table took too long (more than %d seconds): only the "
                                                   "rows read by then are shown."),
                                                 m_budgetMs / 1000),
                                _("Database Error"), wxOK | wxCENTRE, nullptr);
        else
            ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
    }
    // The rows read so far, even after a failed step.
    if (!table) table = new Rows({});
    m_grid->SetTable(table, true, wxGrid::wxGridSelectCells);
    m_rows = table;
    SizeColumns(deadline);
    m_grid->EndBatch();
    m_panelGrid->Layout();
}

void CDbEditorDlg::SizeColumns(std::chrono::steady_clock::time_point deadline) {
    if (!m_rows) return;
    // From the header and the first rows' first line, never every cell: a column of long texts
    // gets a bounded width the user can drag wider.
    wxClientDC dc(m_grid);
    const int rows = std::min(m_rows->GetNumberRows(), kSizingRows);
    for (int c = 0; c < m_rows->GetNumberCols(); ++c) {
        dc.SetFont(m_grid->GetLabelFont());
        int width = dc.GetTextExtent(m_rows->GetColLabelValue(c)).GetWidth();
        dc.SetFont(m_grid->GetDefaultCellFont());
        // Past the statement's time the header alone sizes the column.
        for (int r = 0; r < rows && Clock::now() <= deadline; ++r) {
            const wxString text = wxString::FromUTF8(m_rows->Cell(r, c)).BeforeFirst('\n').Left(kSizingChars);
            if (!text.empty()) width = std::max(width, dc.GetTextExtent(text).GetWidth());
        }
        m_grid->SetColSize(c, std::clamp(width + kColumnPadding, kMinColumnWidth, kMaxColumnWidth));
    }
}

wxString CDbEditorDlg::WholeCellText(int row, int column) {
    if (!m_rows || !m_rows->Holds(row, column)) return wxString();
    if (!m_rows->IsCut(row, column)) return wxString::FromUTF8(m_rows->Cell(row, column));
    try {
        wxSQLite3Statement select = m_db.PrepareStatement("SELECT * FROM " + QuoteSqlIdentifier(m_shownName) +
                                                          " LIMIT 1 OFFSET ?");
        select.Bind(1, row);
        wxSQLite3ResultSet rows = select.ExecuteQuery();
        if (!rows.NextRow() || column >= rows.GetColumnCount()) return wxString();
        bool cut = false;
        const wxString text = wxString::FromUTF8(CutText(ViewerCellBytes(rows, column), kWholeBytes, cut));
        return cut ? text + kEllipsis : text;
    } catch (const wxSQLite3Exception& e) {
        ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
        return wxString();
    }
}

wxString CDbEditorDlg::CellTip(int row, int column) const {
    if (!m_rows || !m_rows->Holds(row, column) || !m_rows->IsCut(row, column)) return wxString();
    return wxString::FromUTF8(m_rows->Cell(row, column)) + kEllipsis + "\n\n" +
           _("Double-click the cell to see the whole value.");
}

void CDbEditorDlg::OnCellDoubleClick(wxGridEvent& event) {
    const int row = event.GetRow(), column = event.GetCol();
    if (!m_rows || !m_rows->Holds(row, column)) return;
    const wxString text = WholeCellText(row, column);
    wxDialog window(this, wxID_ANY, m_rows->GetColLabelValue(column), wxDefaultPosition, wxSize(600, 420),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxTextCtrl(&window, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP),
               1, wxEXPAND | wxALL, 5);
    sizer->Add(window.CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 5);
    window.SetSizer(sizer);
    window.ShowModal();
}

void CDbEditorDlg::OnGridMotion(wxMouseEvent& event) {
    event.Skip();
    const wxPoint at = m_grid->CalcUnscrolledPosition(event.GetPosition());
    const wxGridCellCoords cell(m_grid->YToRow(at.y), m_grid->XToCol(at.x));
    if (cell == m_tipCell) return;
    m_tipCell = cell;
    const wxString tip = CellTip(cell.GetRow(), cell.GetCol());
    if (tip.empty())
        m_grid->GetGridWindow()->UnsetToolTip();
    else
        m_grid->GetGridWindow()->SetToolTip(tip);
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
