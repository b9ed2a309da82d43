// The app list panel: its rows, icons and commands, and the size worker.
#include "device/panels/AppList.h"

#include "device/records/DeviceRecords.h"
#include "backup/TextHelpers.h"
#include "controls/CachedImage.h"
#include "device/AppCache.h"
#include "device/AppSize.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "device/ConnectedDevices.h"
#include "device/panels/DevicePanelHost.h"
#include "device/VersionText.h"
#include "forms/FormTools.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>

#include <algorithm>

namespace {

// kImportFromBackupId serves both as a menu entry and as the id of the toolbar's import tool,
// whose drop-down arrow LoadApps switches on or off. kImportFromDeviceId is bound to its handler
// in the constructor.
constexpr int kImportFromDeviceId = 2011;
constexpr int kImportFromBackupId = 1026;
// Index of app_b.png in the list's images. It holds only while LoadApps adds that file fourth,
// after the three column images.
constexpr int kAppImage = 3;

// A 48-pixel image of the program's image folder; a file that can't be read gives a clear one,
// so the indexes after it stay.
wxBitmap LargeListImage(const wxString& fileName) {
    wxImage image = controls::CachedImage(fileName);
    if (!image.IsOk()) {
        // InitAlpha makes the new image opaque, so its alpha bytes, one for each of the 48 * 48
        // pixels, have to be zeroed before nothing of it is seen.
        image.Create(48, 48);
        image.InitAlpha();
        std::fill_n(image.GetAlpha(), 48 * 48, 0);
    } else if (image.GetWidth() != 48 || image.GetHeight() != 48) {
        image.Rescale(48, 48, wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image);
}

// A size of 0 means not known yet: the cell shows the waiting text until OnSizeUpdate writes a
// measured value.
wxString SizeText(uint64_t size) { return size == 0 ? _("Reading") : FormatSize(int64_t(size)); }

}  // namespace

// ---- the size worker ----

CSizeThread::CSizeThread(CAppList* list) : wxThread(wxTHREAD_JOINABLE), m_list(list) {}

CSizeThread::~CSizeThread() = default;

// Runs on the worker thread. The generation goes along with the list so that a report can name the
// fill it belongs to; without a device or any app ids the thread ends at once.
wxThread::ExitCode CSizeThread::Entry() {
    if (m_device && !m_appIds.empty()) m_device->LoadAppSizes(this, m_list, m_generation);
    return nullptr;
}

// Takes the ids from the rows, not from m_apps, so apps hidden by a search are not measured and
// the ids stand in display order. Call it on a filled list and after CancelThread, because storing
// the new worker destroys whatever m_sizeThread still holds. A worker that can't be created or
// started is destroyed here and never gets into m_sizeThread.
void CAppList::StartSizeThread(const char* udid) {
    auto worker = std::make_unique<CSizeThread>(this);
    worker->m_udid = wxString::FromUTF8(udid ? udid : "");
    worker->m_device = m_device;
    worker->m_generation = m_generation;
    for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) {
        const DeviceAppInfo* app = RowApp(row);
        if (app && (m_mode == 0 || app->fileSharing)) worker->m_appIds.Add(app->bundleId);
    }
    if (worker->m_appIds.empty()) return;
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't create thread!");
        return;
    }
    // From Run on the worker may read its fields, so all of them are set above.
    if (worker->Run() != wxTHREAD_NO_ERROR) return;
    wxCriticalSectionLocker lock(m_sizeLock);
    m_sizeThread = std::move(worker);
}

// Moves the worker out of m_sizeThread under the lock and joins it after the lock is released; a
// repeated call finds null and returns. It has to come before m_device changes or the device goes
// away, since the worker keeps its own copy of that pointer.
void CAppList::CancelThread() {
    std::unique_ptr<CSizeThread> worker;
    {
        wxCriticalSectionLocker lock(m_sizeLock);
        worker = std::move(m_sizeThread);
    }
    if (!worker) return;
    // The worker polls its stop request between the device's answers; the join holds no lock
    // and handles no event, so no size report can reach the rows meanwhile.
    if (worker->Delete(nullptr, wxTHREAD_WAIT_BLOCK) != wxTHREAD_NO_ERROR && worker->IsRunning())
        wxLogError("Can't delete the thread!");
    // A worker that had already ended is not joined by the stop request: join it here.
    worker->Wait();
}

// ---- the panel ----

CAppList::CAppList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelAppList(parent, id, pos, size, style) {
    wxAcceleratorEntry refresh(wxACCEL_CTRL, 'R', wxID_REFRESH);
    SetAcceleratorTable(wxAcceleratorTable(1, &refresh));
    // The control takes ownership of the image list. The 4 is only an initial capacity: LoadApps
    // adds app icons beyond it.
    m_listCtrl->AssignImageList(new wxImageList(48, 48, true, 4), wxIMAGE_LIST_SMALL);
    // The column numbers are the ones LoadApps and OnSizeUpdate write to. OnSizeUpdate also
    // compares the sort column's title with the two size titles, so a changed title has to change
    // there too.
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 280);
    m_listCtrl->InsertColumn(1, _("App Size"), wxLIST_FORMAT_RIGHT, 120);
    m_listCtrl->InsertColumn(2, _("Data Size"), wxLIST_FORMAT_RIGHT, 120);
    m_listCtrl->InsertColumn(3, _("Version"), wxLIST_FORMAT_LEFT, 120);
    Bind(wxEVT_MENU, &CAppList::OnImportFromDevice, this, kImportFromDeviceId);
    Bind(wxEVT_MENU, &CAppList::OnSelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_THREAD, &CAppList::OnSizeUpdate, this, AppSizeEventId);
}

// The worker is joined first, while the panel it reports to is still whole.
CAppList::~CAppList() {
    CancelThread();
    Unbind(wxEVT_MENU, &CAppList::OnImportFromDevice, this, kImportFromDeviceId);
    Unbind(wxEVT_MENU, &CAppList::OnSelectAll, this, wxID_SELECTALL);
    Unbind(wxEVT_THREAD, &CAppList::OnSizeUpdate, this, AppSizeEventId);
}

// The old worker ends before m_device is replaced. The search is dropped as well, so a keyword
// typed for the previous device or mode doesn't hide rows of the new one; ChangeValue does this
// without sending a text event.
bool CAppList::ShowApps(CiDevice* device, CiFuse* fuse, DeviceAppList* apps, int mode) {
    CancelThread();
    m_device = device;
    m_fuse = fuse;
    m_apps = apps;
    m_mode = uint8_t(mode);
    m_searchText.clear();
    m_searchCtrl->ChangeValue(wxEmptyString);
    return LoadApps(false);
}

void CAppList::ForgetDevice(CiDevice* device) {
    if (!device || device != m_device) return;
    CancelThread();
    // Size reports may still be queued after the join; the new number makes OnSizeUpdate drop
    // them, even if the same device is shown again later.
    ++m_generation;
    m_listCtrl->DeleteAllItems();
    m_listCtrl->m_apps = nullptr;
    m_device = nullptr;
    m_fuse = nullptr;
    m_apps = nullptr;
}

// A row's item data is the app's index in m_apps, not the row number, because the search, the mode
// and sorting all make the two differ. Callers have to expect null.
DeviceAppInfo* CAppList::RowApp(long row) const {
    if (!m_apps || row < 0 || row >= m_listCtrl->GetItemCount()) return nullptr;
    return m_apps->Get(uint64_t(m_listCtrl->GetItemData(row)));
}

std::vector<long> CAppList::SelectedRows() const {
    std::vector<long> rows;
    // The search starts before the first row with -1, and GetNextItem answers -1 when no selected
    // row is left, which ends the loop.
    for (long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

// Rebuilds everything the panel shows: images, rows, the import arrow and the size worker. With
// reread false the records in m_apps are used as they are, which is how a search filters them.
// True means the fill was done, even if no app passed the filters; each return after Freeze needs
// its own Thaw.
bool CAppList::LoadApps(bool reread) {
    CancelThread();
    // Raised before the rows are rebuilt, so reports of the worker just stopped no longer match.
    ++m_generation;
    wxBusyCursor busy;
    wxLogNull quiet;
    m_listCtrl->Freeze();
    m_listCtrl->DeleteAllItems();
    wxImageList* images = m_listCtrl->GetImageList(wxIMAGE_LIST_SMALL);
    // Emptying the list restarts the indexes at 0 and drops the app icons of the last fill. The
    // next four calls must keep their order for kAppImage to be right.
    images->RemoveAll();
    images->Add(LargeListImage("column_blank_b.bmp"), wxColour(255, 0, 255));
    images->Add(LargeListImage("column_sortasc_b.bmp"), wxColour(255, 0, 255));
    images->Add(LargeListImage("column_sortdesc_b.bmp"), wxColour(255, 0, 255));
    images->Add(LargeListImage("app_b.png"), wxColour(0, 0, 0));

    if (!m_device || !m_apps) {
        m_listCtrl->Thaw();
        return false;
    }
    if (reread) {
        if (m_fuse) {
            m_fuse->Close();
            m_fuse->m_device = m_device;
        }
        if (m_device->LoadApps(m_apps) < 0) {
            ui::Ui().MessageBox(_("Could not get APP information from device:\n") + m_device->ErrorText(), "Message",
                                wxOK, nullptr);
            m_listCtrl->Thaw();
            m_listCtrl->Refresh();
            return false;
        }
    }
    m_listCtrl->m_apps = m_apps;
    long row = 0;
    for (uint64_t i = 0; i < m_apps->count; ++i) {
        DeviceAppInfo* app = m_apps->items[i];
        if (m_mode == 1 && !app->fileSharing) continue;
        // m_searchText is already lower-cased by OnSearch, so only the app's texts are converted
        // here: a search for "MAIL" is kept as "mail" and finds an app named "Mail". A match in
        // either the identifier or the name is enough.
        if (!m_searchText.empty() && !app->bundleId.Lower().Contains(m_searchText) &&
            !app->name.Lower().Contains(m_searchText))
            continue;
        int image = kAppImage;
        // Identifier and version must both match, so the size and icon of another version are not
        // used. A cached size of 0 leaves the record's size alone. Without a usable icon the loop
        // goes on to later entries, and the row keeps the general image if none has one.
        for (const auto& known : AppInfoCache) {
            if (known->m_bundleId != app->bundleId || known->m_version != app->version) continue;
            if (known->m_appSize != 0) app->appSize = uint64_t(known->m_appSize);
            wxImage icon = AppIconImage(*known);
            if (icon.IsOk()) {
                if (icon.GetWidth() != 48 || icon.GetHeight() != 48) icon.Rescale(48, 48, wxIMAGE_QUALITY_HIGH);
                const int added = images->Add(wxBitmap(icon));
                // Add answers -1 when it fails; the general image then stands in.
                image = added >= 0 ? added : kAppImage;
                break;
            }
        }
        m_listCtrl->InsertItem(row, app->name, image);
        m_listCtrl->SetItem(row, 1, SizeText(app->appSize));
        m_listCtrl->SetItem(row, 2, SizeText(app->dataSize));
        m_listCtrl->SetItem(row, 3, app->version);
        // i counts all records and row only those shown: if the app at 0 is filtered out, the app
        // at 1 becomes row 0 with data 1.
        m_listCtrl->SetItemData(row, long(i));
        ++row;
    }
    // Sorted before the selection is set, so the selected app is the one that ends up on top.
    m_listCtrl->Resort();
    if (row > 0) m_listCtrl->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_listCtrl->Thaw();
    if (reread)
        if (DevicePanelHost* host = FindDevicePanelHost()) host->RefreshFileSharingApps();
    m_iosVersion = LeadingVersionNumber(m_device->m_productVersion);
    // Up to 8.2 both modes offer the import from another device; above it only the file-sharing
    // mode does. OnListRightDown applies the same condition to its menu.
    m_toolBar->SetToolDropDown(kImportFromBackupId, m_iosVersion <= 8.2 || m_mode == 1);
    m_toolBar->Refresh();
    // Last, because the worker's ids are read from the finished rows.
    StartSizeThread(m_device->m_udid);
    return true;
}

// Above 8.2 the commands are off in the all-apps mode whatever is selected; otherwise exactly one
// app must be selected. With 9.0, one selected row gives false in mode 0 and true in mode 1.
bool CAppList::AppCommandsEnabled() const {
    if (m_iosVersion > 8.2 && m_mode == 0) return false;
    return m_listCtrl->GetSelectedItemCount() == 1;
}

void CAppList::OnUpdateBrowseAppFiles(wxUpdateUIEvent& event) { event.Enable(AppCommandsEnabled()); }

void CAppList::OnUpdateImportDataFiles(wxUpdateUIEvent& event) { event.Enable(AppCommandsEnabled()); }

void CAppList::OnRefresh(wxCommandEvent& /*event*/) { LoadApps(true); }

void CAppList::OnSearch(wxCommandEvent& /*event*/) {
    const wxString text = m_searchCtrl->GetValue();
    // An empty keyword keeps the current rows and filter; OnSearchCancel is what removes the
    // filter.
    if (text.empty()) {
        ui::Ui().MessageBox(_("Please enter a keyword for search."), "Message", wxOK, nullptr);
        return;
    }
    m_searchText = text.Lower();
    LoadApps(false);
}

void CAppList::OnSearchCancel(wxCommandEvent& /*event*/) {
    m_searchText.clear();
    m_searchCtrl->ChangeValue(wxEmptyString);
    LoadApps(false);
}

void CAppList::OnItemSelected(wxListEvent& /*event*/) { ShowSelectionStatus(); }

void CAppList::ShowSelectionStatus() {
    wxFrame* frame = wxGetApp().m_frame;
    // Field 1 is the second one, so a status bar with a single field is left alone.
    if (frame && frame->GetStatusBar() && frame->GetStatusBar()->GetFieldsCount() > 1)
        frame->SetStatusText(wxString::Format(_("%ld app(s) selected."), long(m_listCtrl->GetSelectedItemCount())), 1);
}

void CAppList::OnItemDeselected(wxListEvent& event) { OnItemSelected(event); }

void CAppList::OnItemActivated(wxListEvent& event) {
    const DeviceAppInfo* app = RowApp(event.GetIndex());
    if (!app) return;
    if (DevicePanelHost* host = FindDevicePanelHost()) host->SelectDeviceAppNode(app->bundleId);
}

void CAppList::OnBrowseAppFiles(wxCommandEvent& /*event*/) {
    const std::vector<long> rows = SelectedRows();
    // With several rows selected, the topmost one is opened.
    const DeviceAppInfo* app = rows.empty() ? nullptr : RowApp(rows.front());
    if (!app) return;
    if (DevicePanelHost* host = FindDevicePanelHost()) host->SelectDeviceAppNode(app->bundleId);
}

void CAppList::OnSelectAll(wxCommandEvent& /*event*/) { m_listCtrl->SelectAll(); }

// PopupMenu returns only after the menu has closed, so callers can keep the menu on the stack.
void CAppList::PopupAppMenu(wxMenu& menu, const wxPoint& position) { PopupMenu(&menu, position); }

void CAppList::OnListRightDown(wxMouseEvent& event) {
    wxMenu menu;
    menu.Append(wxID_SELECTALL, _("Select all"));
    menu.AppendSeparator();
    menu.Append(kImportFromBackupId, _("Import data files from backup"));
    if (m_iosVersion <= 8.2 || m_mode == 1) menu.Append(kImportFromDeviceId, _("Import data files from another device"));
    menu.AppendSeparator();
    menu.Append(wxID_EDIT, _("Browse app files"));
    // Opened where the click was, in the panel's coordinates.
    PopupAppMenu(menu, ScreenToClient(m_listCtrl->ClientToScreen(event.GetPosition())));
}

// A click on the tool's body is passed on as the backup import command; only the arrow opens the
// menu. The tool is sticky, and so looks pressed, just while that menu is open.
void CAppList::OnImportDataFilesDropDown(wxAuiToolBarEvent& event) {
    if (!event.IsDropDownClicked()) {
        wxCommandEvent command(wxEVT_MENU, kImportFromBackupId);
        OnImportDataFiles(command);
        return;
    }
    m_toolBar->SetToolSticky(event.GetId(), true);
    wxMenu menu;
    menu.Append(kImportFromBackupId, _("Import App data files from backup"));
    menu.Append(kImportFromDeviceId, _("Import App data files from another device"));
    const wxRect tool = m_toolBar->GetToolRect(event.GetId());
    const wxPoint corner = ScreenToClient(m_toolBar->ClientToScreen(wxPoint(tool.GetLeft(), tool.GetBottom() - 1)));
    PopupAppMenu(menu, corner);
    m_toolBar->SetToolSticky(event.GetId(), false);
}

// Finds the app by its identifier, since sorting may have moved rows after the worker took its
// list. The size then goes to the cells, the record, the cache database and AppInfoCache, so the
// next fill can show it at once.
void CAppList::OnSizeUpdate(wxThreadEvent& event) {
    const CAppSize size = event.GetPayload<CAppSize>();
    // A report of an earlier fill, or of a device no longer shown, changes nothing.
    if (!m_device || !m_apps || size.m_generation != m_generation || size.m_udid != m_device->Udid()) return;
    for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) {
        const wxUIntPtr index = m_listCtrl->GetItemData(row);
        if (index >= m_apps->count) continue;
        DeviceAppInfo* app = m_apps->items[index];
        if (app->bundleId != size.m_appId) continue;
        // An app size of 0 is no result: only the data size is taken over, and a known app size
        // stays.
        if (size.m_appSize != 0) {
            m_listCtrl->SetItem(row, 1, FormatSize(int64_t(size.m_appSize)));
            m_listCtrl->SetItem(row, 2, FormatSize(int64_t(size.m_dataSize)));
            app->appSize = size.m_appSize;
            app->dataSize = size.m_dataSize;
            try {
                wxSQLite3Database db;
                if (OpenAppCache(db, wxGetApp().m_appCachePath)) {
                    wxSQLite3Statement update =
                        db.PrepareStatement("UPDATE T_AppCache SET app_size = ? WHERE app_id = ? AND version = ?");
                    update.Bind(1, wxLongLong(int64_t(size.m_appSize)));
                    update.Bind(2, app->bundleId);
                    update.Bind(3, app->version);
                    update.ExecuteUpdate();
                }
            } catch (const wxSQLite3Exception&) {
                // The list and the record keep the size; the cache learns it at a later report.
            }
            // LoadApps reads sizes from these entries, not from the database, so they are brought
            // up to date too.
            for (const auto& known : AppInfoCache)
                if (known->m_bundleId == app->bundleId && known->m_version == app->version) {
                    known->m_appSize = int64_t(size.m_appSize);
                    break;
                }
        } else {
            m_listCtrl->SetItem(row, 2, FormatSize(int64_t(size.m_dataSize)));
            app->dataSize = size.m_dataSize;
        }
        break;
    }
    // Done after the loop, as sorting moves rows; sorting by another column isn't affected by a
    // new size.
    if (m_listCtrl->m_sortColumnTitle == _("App Size") || m_listCtrl->m_sortColumnTitle == _("Data Size"))
        m_listCtrl->Resort();
}

DeviceEntry* CAppList::ShownEntry() const {
    wxCriticalSectionLocker lock(DeviceListLock);
    // Without the check for a null m_device, an entry that has no device yet would match.
    if (!ConnectedDevices || !m_device) return nullptr;
    for (int32_t i = 0; i < ConnectedDevices->m_count; ++i) {
        auto* entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(i));
        if (entry && entry->m_device == m_device) return entry;
    }
    return nullptr;
}
