// The junk-file pages: listing, checking, searching and the enabling rules. The preview, the
// menus, opening and exporting are in PanelCleanPreview.cpp.

#include "tools/PanelClean.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "controls/ListColumns.h"
#include "media/MediaViewTools.h"
#include "platform/AppServices.h"

#include <wx/html/htmlwin.h>
#include <wx/intl.h>

namespace {

// The constructor binds these ids, and an event reaches its handler only when it carries the same
// number. 2000 to 2002 are each bound twice, for the command and for its enabling rule.
constexpr int kTimerId = 2027;
constexpr int kSelectAllId = 5037;
constexpr int kOpenWithDefaultId = 2000;
constexpr int kCheckSelectedId = 2001;
constexpr int kUncheckSelectedId = 2002;

}  // namespace

// m_firstLoad stays false here; each derived page sets it in its own constructor.
CPanelClean::CPanelClean(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : CleanPanel(parent, id, pos, size, style, wxEmptyString) {
    m_bindings.Bind(this, wxEVT_TIMER, &CPanelClean::OnTimer, this, kTimerId);
    m_bindings.Bind(this, wxEVT_HTML_LINK_CLICKED, &CPanelClean::OnHtmlLinkClicked, this);
    m_bindings.Bind(this, wxEVT_MENU, &CPanelClean::OnSelectAll, this, kSelectAllId);
    m_bindings.Bind(this, wxEVT_MENU, &CPanelClean::OnOpenWithDefault, this, kOpenWithDefaultId);
    m_bindings.Bind(this, wxEVT_UPDATE_UI, &CPanelClean::OnUpdateOpenWithDefault, this, kOpenWithDefaultId);
    m_bindings.Bind(this, wxEVT_MENU, &CPanelClean::OnCheckSelected, this, kCheckSelectedId);
    m_bindings.Bind(this, wxEVT_UPDATE_UI, &CPanelClean::OnUpdateCheckSelected, this, kCheckSelectedId);
    m_bindings.Bind(this, wxEVT_MENU, &CPanelClean::OnUncheckSelected, this, kUncheckSelectedId);
    m_bindings.Bind(this, wxEVT_UPDATE_UI, &CPanelClean::OnUpdateUncheckSelected, this, kUncheckSelectedId);

    m_listCtrl->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, 24);
    m_listCtrl->InsertColumn(1, _("Name"), wxLIST_FORMAT_LEFT, 380);
    m_listCtrl->InsertColumn(2, "Date Modified", wxLIST_FORMAT_LEFT, 140);
    m_listCtrl->InsertColumn(3, _("Size"), wxLIST_FORMAT_RIGHT, 80);
    // The dialog's first size leaves the list narrower than its columns: the name gives way.
    SetYieldingColumn(m_listCtrl, 1);

    // The id must match the one bound above, or OnTimer would not be reached. The timer repeats
    // every 280 ms until the destructor stops it.
    m_timer.SetOwner(this, kTimerId);
    m_timer.Start(280);
}

// Ticks stop before the handlers are unbound, so none is sent to a page being torn down.
CPanelClean::~CPanelClean() {
    m_timer.Stop();
    m_bindings.UnbindAll();
}

// Looks up by entry position, not by row number, so the order of the rows does not matter. Null
// when no listed record has that position.
CleanFileItem* CPanelClean::FindItem(long itemData) const {
    for (const auto& item : m_files)
        if (item->entryIndex == itemData) return item.get();
    return nullptr;
}

// Merges the visible rows into m_checkStates. Entries hidden by the current filter keep the state
// saved earlier.
void CPanelClean::KeepCheckStates() {
    const long count = m_listCtrl->GetItemCount();
    for (long row = 0; row < count; ++row)
        m_checkStates[int32_t(m_listCtrl->GetItemData(row))] = m_listCtrl->IsItemChecked(row);
}

// Works from the map rather than the rows: with 10 files listed at first and a filter now showing
// 3, all 10 marks are written.
void CPanelClean::MarkCheckedFiles() {
    if (!m_backup) return;
    KeepCheckStates();
    for (const auto& [position, checked] : m_checkStates)
        if (position >= 0 && size_t(position) < m_backup->m_files.size())
            m_backup->m_files[size_t(position)]->SetMarkedForRemoval(checked);
}

// m_checkStates is left alone, so states not yet saved by KeepCheckStates are lost with the rows.
void CPanelClean::ClearFiles() {
    m_listCtrl->DeleteAllCheckItems();
    m_files.clear();
    m_htmlWindow->SetPage(wxEmptyString);
    media::RemoveQuietly(m_previewFile);
}

// A null backup ends with an empty page and, on a first load, leaves m_firstLoad set, so the next
// call still hands the list its backup.
void CPanelClean::LoadArea(CBackupDeviceInfo* backup, const wxString& filter, junk::JunkArea area) {
    if (m_firstLoad) {
        m_listCtrl->m_backup = backup;
    } else {
        // The states are read from the rows, so this has to come before ClearFiles deletes them.
        KeepCheckStates();
        ClearFiles();
    }
    // The states belong to the entries of one backup.
    if (backup != m_backup) m_checkStates.clear();
    // Assigned only after the comparison above, which needs the previous backup.
    m_backup = backup;
    if (!backup) return;
    m_listCtrl->Freeze();
    long row = 0;
    for (const junk::JunkFile& file : junk::ListJunkFiles(*backup, area, filter)) {
        const auto known = m_checkStates.find(file.entryIndex);
        // A remembered state wins over the default: if entry 12 was unchecked, filtered out and is
        // listed again, it comes back unchecked even though m_checkedByDefault is true.
        const bool checked = known != m_checkStates.end() ? known->second : m_checkedByDefault;
        m_checkStates[file.entryIndex] = checked;
        const long at = m_listCtrl->InsertCheckItem(row, uint32_t(file.entryIndex), checked);
        // A failed insert adds no record and does not advance row, so the next file is tried at
        // the same place.
        if (at < 0) continue;
        const wxDateTime modified(time_t(file.modified));
        // The cells go to the index the list returned, which need not be the one asked for.
        m_listCtrl->SetItem(at, 1, file.name, file.icon);
        m_listCtrl->SetItem(at, 2, modified.Format(DateTimeFormat));
        m_listCtrl->SetItem(at, 3, FormatSize(uint64_t(file.size)));
        auto item = std::make_unique<CleanFileItem>();
        item->entryIndex = file.entryIndex;
        item->name = file.name;
        item->size = file.size;
        item->modified = modified;
        item->isImage = file.isImage;
        m_files.push_back(std::move(item));
        ++row;
    }
    m_listCtrl->Thaw();
    m_firstLoad = false;
}

// Lower case is what LoadFiles expects of its filter. The virtual call picks the page's own area.
void CPanelClean::OnSearch(wxCommandEvent& /*event*/) { LoadFiles(m_backup, m_searchCtrl->GetValue().Lower()); }

// Lists again without a filter; check states changed during the search are kept by LoadArea.
void CPanelClean::OnSearchCancel(wxCommandEvent& /*event*/) { LoadFiles(m_backup, wxEmptyString); }

void CPanelClean::OnUpdateSearch(wxUpdateUIEvent& event) { event.Enable(true); }

void CPanelClean::OnItemSelected(wxListEvent& /*event*/) { m_selectionChanged = true; }

void CPanelClean::OnItemDeselected(wxListEvent& /*event*/) { m_selectionChanged = true; }

// Raises the flag itself, so the change is noted whether or not the list sends selection events.
void CPanelClean::OnSelectAll(wxCommandEvent& /*event*/) {
    const long count = m_listCtrl->GetItemCount();
    for (long row = 0; row < count; ++row) m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_selectionChanged = true;
}

// Changes only the rows; the backup's marks follow when MarkCheckedFiles runs.
void CPanelClean::OnCheckSelected(wxCommandEvent& /*event*/) {
    m_listCtrl->SetSelectedChecked(true);
    m_listCtrl->Refresh();
}

void CPanelClean::OnUncheckSelected(wxCommandEvent& /*event*/) {
    m_listCtrl->SetSelectedChecked(false);
    m_listCtrl->Refresh();
}

// Opening needs exactly one row, while exporting and checking below accept one or more.
void CPanelClean::OnUpdateOpen(wxUpdateUIEvent& event) { event.Enable(m_listCtrl->GetSelectedItemCount() == 1); }
void CPanelClean::OnUpdateOpenWithDefault(wxUpdateUIEvent& event) {
    event.Enable(m_listCtrl->GetSelectedItemCount() == 1);
}
void CPanelClean::OnUpdateExport(wxUpdateUIEvent& event) { event.Enable(m_listCtrl->GetSelectedItemCount() > 0); }
void CPanelClean::OnUpdateCheckSelected(wxUpdateUIEvent& event) { event.Enable(m_listCtrl->GetSelectedItemCount() > 0); }
void CPanelClean::OnUpdateUncheckSelected(wxUpdateUIEvent& event) {
    event.Enable(m_listCtrl->GetSelectedItemCount() > 0);
}

// --- the two pages ---

CPanelCleanSMS::CPanelCleanSMS(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : CPanelClean(parent, id, pos, size, style) {
    // Must be set before the first LoadFiles, or LoadArea would take the reload path and never
    // give the list its backup.
    m_firstLoad = true;
}

CPanelCleanSMS::~CPanelCleanSMS() = default;

void CPanelCleanSMS::LoadFiles(CBackupDeviceInfo* backup, const wxString& filter) {
    LoadArea(backup, filter, junk::JunkArea::Messages);
}

CPanelCleanCamera::CPanelCleanCamera(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style)
    : CPanelClean(parent, id, pos, size, style) {
    m_firstLoad = true;
}

CPanelCleanCamera::~CPanelCleanCamera() = default;

void CPanelCleanCamera::LoadFiles(CBackupDeviceInfo* backup, const wxString& filter) {
    LoadArea(backup, filter, junk::JunkArea::CameraRoll);
}
