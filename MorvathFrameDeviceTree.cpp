// The device tree: a device's nodes built when it is attached and removed when it is detached,
// the app nodes with their icons, and the selection operations of the device panels.
#include "DeviceTree.h"

#include "MorvathFrame.h"
#include "device/records/DeviceRecords.h"
#include "device/AppCache.h"
#include "device/panels/AppList.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "device/ConnectedDevices.h"
#include "device/DeviceDetection.h"
#include "device/browsers/FileExplorer.h"
#include "device/panels/SystemLog.h"
#include "media/imageinfo/bounds.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wxsqlite3.h>

#include <cstdlib>
#include <functional>

// Keeps the nodes under m_devicesRoot in step with the attached devices. OnDeviceDetected receives
// each attach or detach event and runs AttachDevice, which builds a device's subtree, or
// DetachDevice, which removes it once the panels have let go. Dialogs let further events in while
// an attach is still running, so m_attachingEntries, m_heldEntries and m_detachedWhileAttaching
// postpone a detach until the last user of the entry is done. Nodes own their file trees through
// CMyDevTreeData, and the lookups hand these out as borrowed pointers. App icons come from those
// already known or from the device, whose icons are then stored in the app cache.
CMyDevTreeData::~CMyDevTreeData() {
    // The tree control deletes an item's data along with the item, so a pointer taken from
    // m_fileNode ends with its node. AttachDevice sets m_fuse on the device node alone; the file
    // nodes below it borrow that one.
    if (m_fileNode) DeleteDevFileTree(m_fileNode);
    delete m_fuse;
}

// Gives null for an invalid item, an item without data and data of another class, so callers can
// chain lookups and test once at the end.
CMyDevTreeData* MorvathFrame::DeviceTreeData(wxTreeItemId item) const {
    return item.IsOk() ? dynamic_cast<CMyDevTreeData*>(m_deviceTree->GetItemData(item)) : nullptr;
}

// Returns the item itself when it is a device. For "System Log" the parents seen are Tools, then
// the device, then the root at level 2, where the device is returned.
wxTreeItemId MorvathFrame::DeviceNodeOf(wxTreeItemId item) const {
    if (!item.IsOk() || item == m_devicesRoot) return wxTreeItemId();
    // At most two steps up; every step is checked, since a node outside the devices has no
    // device above it.
    for (int level = 0; level <= 2; ++level) {
        const wxTreeItemId parent = m_deviceTree->GetItemParent(item);
        if (!parent.IsOk()) return wxTreeItemId();
        if (parent == m_devicesRoot) return item;
        item = parent;
    }
    return wxTreeItemId();
}

// Looks at direct children of the root only and returns an invalid item when no device has this
// UDID.
wxTreeItemId MorvathFrame::FindDeviceItem(const wxString& udid) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(m_devicesRoot, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(m_devicesRoot, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        if (data && data->m_udid == udid) return child;
    }
    return wxTreeItemId();
}

// An invalid parent is accepted, so the result of FindDeviceItem can be passed in untested. The
// search doesn't go below the direct children, and the first match wins.
wxTreeItemId MorvathFrame::FindDeviceChildByType(wxTreeItemId parent, int32_t nodeType) {
    if (!parent.IsOk()) return wxTreeItemId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(parent, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        if (data && data->m_type == nodeType) return child;
    }
    return wxTreeItemId();
}

// ---- attach and detach ----

void MorvathFrame::OnDeviceDetected(wxThreadEvent& event) {
    // On each path through a detach the acknowledgement comes after the tree work. The early
    // returns below skip the final acknowledgement because the postponed code makes its own.
    DeviceEntry* entry = event.GetPayload<DeviceEntry*>();
    const int code = event.GetInt();
    if (m_browseDevices) {
        // Silences wxWidgets log messages for this block, including those about an icon that can't
        // be loaded during an attach.
        wxLogNull quiet;
        if (code == DeviceAttachedCode) {
            AttachDevice(entry);
        } else if (code == DeviceDetachedCode) {
            if (m_attachingEntries.count(entry) || m_heldEntries.count(entry)) {
                // The attach of this entry is waiting in one of its dialogs, or an import uses
                // the device: the device is detached when they are done.
                m_detachedWhileAttaching.insert(entry);
                // AttachDevice or ReleaseDevice picks the entry out of this set later, then
                // detaches and acknowledges it.
                return;
            }
            // The file explorer may be in a copy or an editor on this device's files: the device
            // goes when the explorer has let go of them.
            if (!m_fileExplorer->ReleaseDevice(entry ? entry->m_device : nullptr, [this, entry] {
                    DetachDevice(entry);
                    AcknowledgeDeviceDetach(entry);
                }))
                return;
            DetachDevice(entry);
        }
    }
    // Whatever the tree shows, nothing here holds the entry any more.
    if (code == DeviceDetachedCode && entry) AcknowledgeDeviceDetach(entry);
}

// Connects, lists the apps, builds the nodes and finally carries out a detach that arrived
// meanwhile. Each dialog can let such a detach in, so m_detachedWhileAttaching is tested again
// after them before more is built.
void MorvathFrame::AttachDevice(DeviceEntry* entry) {
    if (!entry) {
        ui::Ui().MessageBox("ASSERT: detect device.", "Message", wxOK, nullptr);
        return;
    }
    if (!entry->m_udidUsable) {
        // Its UDID would name its backup folder: the device is told about and left alone.
        wxString shown;
        // Printable ASCII stays and every other byte becomes a question mark: 0x41 shows as A,
        // 0x0A as ?, and a two-byte UTF-8 character as two question marks.
        for (const unsigned char c : std::string(entry->m_udid)) shown += c >= 0x20 && c < 0x7F ? wxUniChar(c) : wxUniChar('?');
        ui::ShowMessage(wxString::Format(_("A device was attached whose identifier (UDID) is not one that devices "
                                           "use:\n%s\n\nIt is not connected, and nothing is read from it or saved "
                                           "for it."),
                                         shown));
        return;
    }
    // From here until the erase near the end, a detach of this entry is only noted. A return in
    // between would leave the entry in the set, and its detach would then stay postponed.
    m_attachingEntries.insert(entry);
    const wxString udid = wxString::FromUTF8(entry->m_udid);
    CiDevice* device = entry->m_device;
    std::unique_ptr<ui::ProgressReporter> progress = ui::Ui().CreateProgress(
        _("Device detected..."), _("Device detected, loading information.\nThis may take a long time on first run. Please wait..."),
        100, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ui::ProgressOption::HideWhenDone);

    // An entry whose details are already loaded skips both the connection here and the app listing
    // below.
    bool connected = entry->m_detailsLoaded;
    while (!connected && !m_detachedWhileAttaching.count(entry)) {
        connected = device->Connect(entry->m_udid);
        if (connected) break;
        const wxString question =
            device->ErrorText() + _("\nDo you want to retry?") + "\n" +
            _("If you have enabled a passcode lock on your device please unlock with the passcode.") + "\n" +
            _("If your device invokes a prompt to trust the computer please tap 'Trust'.") + "\n\n" +
            _("Then you can click Yes button to retry connect device.");
        if (ui::Ui().MessageBox(question, _("Error"), wxYES_NO, nullptr) != wxYES) break;
        // Unplugged while the question was open: nothing is left to retry.
        if (m_detachedWhileAttaching.count(entry) || !CiDevice::IsAttached(entry->m_udid)) {
            ui::Ui().MessageBox(_("The device was disconnected."), _("Error"), wxOK, nullptr);
            break;
        }
    }
    // When this fails no node is made, and the DetachDevice call at the end simply finds none to
    // delete.
    if (connected && !m_detachedWhileAttaching.count(entry)) {
        auto* data = new CMyDevTreeData(DeviceNodeType::Device, udid);
        // DetachDevice finds the node by this pointer. The entry, the device and the app list are
        // borrowed, and only the fuse made below belongs to the node.
        data->m_entry = entry;
        data->m_name = device->m_deviceName;
        data->m_version = device->m_productVersion;
        data->m_device = device;
        data->m_apps = entry->m_apps;
        data->m_fuse = new CiFuse(device);
        // The tree item owns data from here on. The pointer stays usable below because a detach,
        // which would delete the node, waits for the end of this method.
        const wxTreeItemId node = m_deviceTree->AppendItem(m_devicesRoot, device->m_deviceName, 3, 3, data);

        // A failed listing costs the device only its app groups; the file system and tool nodes
        // are still added.
        bool listed = true;
        if (!entry->m_detailsLoaded && device->LoadApps(entry->m_apps) < 0) {
            listed = false;
            ui::Ui().MessageBox(_("Could not get APP information from device:\n") + device->ErrorText(), "Message",
                                wxOK, nullptr);
        }
        // The device may have gone while the listing asked its question.
        if (!m_detachedWhileAttaching.count(entry)) {
            if (listed && entry->m_apps && entry->m_apps->count > 0) {
                // This group must be directly followed by the file-sharing group, which
                // AddAppNodes appends before "Raw File System" is added. RefreshFileSharingApps
                // goes from one to the other as neighbouring siblings.
                const wxTreeItemId userApps = m_deviceTree->AppendItem(node, _("User Applications"), 1, 1,
                                                                       new CMyDevTreeData(DeviceNodeType::UserApps, udid));
                // Stays invalid until AddAppNodes meets the first app that shares files, so a
                // device without one gets no empty group.
                wxTreeItemId fileSharing;
                AddAppNodes(node, *data, userApps, &fileSharing, node, progress.get());
            }
            auto* raw = new CMyDevTreeData(DeviceNodeType::RawFileSystem, udid);
            raw->m_fileNode = new CDevFileNode(device, data->m_fuse, wxEmptyString, "/", wxEmptyString, wxEmptyString, false);
            m_deviceTree->AppendItem(node, _("Raw File System"), 7, 7, raw);
            const wxTreeItemId tools =
                m_deviceTree->AppendItem(node, _("Tools"), 4, 4, new CMyDevTreeData(DeviceNodeType::Tools, udid));
            auto* log = new CMyDevTreeData(DeviceNodeType::SystemLog, udid);
            // SelectDeviceToolNode looks for this number: 0 for the system log and 1 for the crash
            // report.
            log->m_index = 0;
            m_deviceTree->AppendItem(tools, _("System Log"), 5, 5, log);
            auto* crash = new CMyDevTreeData(DeviceNodeType::CrashReport, udid);
            crash->m_index = 1;
            m_deviceTree->AppendItem(tools, _("Crash Report"), 6, 6, crash);
            m_deviceTree->Expand(node);
        }
    }
    progress.reset();
    // The entry has to leave this set before the test below. If it is still held, the
    // short-circuit leaves the postponed mark in place for ReleaseDevice; otherwise erase returns
    // 1 for a marked entry and the detach runs now.
    m_attachingEntries.erase(entry);
    if (!m_heldEntries.count(entry) && m_detachedWhileAttaching.erase(entry)) {
        DetachDevice(entry);
        AcknowledgeDeviceDetach(entry);
    }
}

// Each call needs a matching ReleaseDevice, since a detach that comes in between is carried out
// only there or at the end of an attach.
void MorvathFrame::HoldDevice(DeviceEntry* entry) {
    if (entry) m_heldEntries.insert(entry);
}

void MorvathFrame::ReleaseDevice(DeviceEntry* entry) {
    const auto held = m_heldEntries.find(entry);
    if (held == m_heldEntries.end()) return;
    // Erases one element through its iterator and then counts again, so a postponed detach runs
    // only when no hold on the entry is left and no attach of it is under way.
    m_heldEntries.erase(held);
    if (m_heldEntries.count(entry) || m_attachingEntries.count(entry)) return;
    if (m_detachedWhileAttaching.erase(entry)) {
        DetachDevice(entry);
        AcknowledgeDeviceDetach(entry);
    }
}

// True only while a detach is postponed. It turns false again once the detach is carried out, so
// the answer is useful to a caller that still holds the entry.
bool MorvathFrame::DeviceGone(DeviceEntry* entry) const { return m_detachedWhileAttaching.count(entry) != 0; }

// The pointers are borrowed from m_backupInfo and last only as long as their elements stay in
// m_backups.
std::vector<CBackupDeviceInfo*> MorvathFrame::LoadedBackups() {
    std::vector<CBackupDeviceInfo*> backups;
    for (const auto& backup : m_backupInfo.m_backups) backups.push_back(backup.get());
    return backups;
}

// Adds an app under userApps, under the file-sharing group, or under both. fileSharing is read and
// written: an invalid item is replaced by a new group under fileSharingParent when the first
// sharing app turns up.
void MorvathFrame::AddAppNodes(wxTreeItemId device, CMyDevTreeData& deviceData, wxTreeItemId userApps,
                               wxTreeItemId* fileSharing, wxTreeItemId fileSharingParent,
                               ui::ProgressReporter* progress) {
    DeviceAppList* apps = deviceData.m_apps;
    if (!apps) return;
    // A leading number of 8.2 gives a node for each app, while 9 gives none and leaves the "User
    // Applications" group empty. File-sharing nodes don't depend on this.
    const bool appNodes = LeadingVersionNumber(deviceData.m_version) < 8.3;
    for (uint64_t i = 0; i < apps->count; ++i) {
        const DeviceAppInfo* app = apps->items[i];
        // Asked for before it is known whether the app gets a node; both of its possible nodes use
        // the same image.
        const int image = GetAppImageId(deviceData.m_device, app->iconData.get(), app->iconSize, app->bundleId,
                                        app->version, app);
        if (appNodes) {
            auto* data = new CMyDevTreeData(DeviceNodeType::App, deviceData.m_udid);
            // The position in the device's app list, not among the siblings. If only apps 2 and 5
            // share files, the two nodes of that group carry 2 and 5.
            data->m_index = i;
            data->m_version = app->version;
            data->m_fileNode = new CDevFileNode(deviceData.m_device, deviceData.m_fuse, wxEmptyString, "/", app->bundleId,
                                                app->name, false);
            m_deviceTree->AppendItem(userApps, app->name, image, image, data);
        }
        if (app->fileSharing) {
            if (!fileSharing->IsOk()) {
                if (!fileSharingParent.IsOk()) continue;  // a refresh makes no group
                *fileSharing = m_deviceTree->AppendItem(fileSharingParent, _("App File Sharing"), 1, 1,
                                                        new CMyDevTreeData(DeviceNodeType::FileSharing, deviceData.m_udid));
            }
            auto* data = new CMyDevTreeData(DeviceNodeType::SharedApp, deviceData.m_udid);
            data->m_index = i;
            data->m_version = app->version;
            data->m_fileNode = new CDevFileNode(deviceData.m_device, deviceData.m_fuse, "/", "Documents", app->bundleId,
                                                app->name, true);
            m_deviceTree->AppendItem(*fileSharing, app->name, image, image, data);
        }
        // Using i + 1 makes the last app reach 100: three apps give 33, 66 and 100. The count
        // can't be zero inside the loop.
        if (progress) progress->Update(int(100 * (i + 1) / apps->count));
    }
    (void)device;
}

void MorvathFrame::DetachDevice(DeviceEntry* entry) {
    wxTreeItemId node;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(m_devicesRoot, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(m_devicesRoot, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        // Compares the entry instead of the UDID, so the node removed is the one built for this
        // very attachment.
        if (data && data->m_entry == entry) {
            node = child;
            break;
        }
    }
    if (node.IsOk()) {
        // The panels borrow the selected node's file trees: move the selection off first.
        const wxTreeItemId first = m_deviceTree->GetFirstChild(m_devicesRoot, cookie);
        // Picks a device that survives: with A and B, removing A selects B and removing B selects
        // A. For a sole device there is no other, and the selection stays until the node is
        // deleted.
        const wxTreeItemId other = first != node ? first : m_deviceTree->GetNextSibling(node);
        if (other.IsOk()) m_deviceTree->SelectItem(other);
        // Everything from here to Delete must keep its place before it, because Delete frees the
        // whole subtree's data, file trees and fuse included.
        m_appList->CancelThread();
        if (entry) m_appList->ForgetDevice(entry->m_device);
        // A hidden explorer may still hold this device's file tree.
        if (entry) m_fileExplorer->ReleaseDevice(entry->m_device, nullptr);
        // The log panel lets go of a device whose capture it ran, the capture stopped.
        if (entry) m_systemLog->ForgetDevice(entry->m_device);
        m_deviceTree->Delete(node);
    }
    // Reached even if the entry had no node, as after a declined connection. The first remaining
    // device is selected; with none left, the window goes back to the backup side.
    const wxTreeItemId first = m_deviceTree->GetFirstChild(m_devicesRoot, cookie);
    if (first.IsOk()) {
        m_deviceTree->SelectItem(first);
    } else {
        m_appList->CancelThread();
        m_systemLog->StopLog();
        m_panelBackupSide->Show();
        m_panelDeviceSide->Hide();
        m_panelMain->Layout();
        m_mgr.Update();
        ShowPageStatus();
    }
}

// ---- rebuilding and selecting ----

void MorvathFrame::RefreshFileSharingApps() {
    // Rebuilds both app groups from the list already in memory, without asking the device. It does
    // nothing unless the selected node is one of these groups, directly below a device.
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    if (!selected.IsOk() || selected == m_devicesRoot) return;
    const wxTreeItemId device = m_deviceTree->GetItemParent(selected);
    CMyDevTreeData* deviceData = DeviceTreeData(device);
    if (!deviceData || deviceData->m_type != DeviceNodeType::Device) return;
    wxTreeItemId userApps, fileSharing;
    // The translated label only decides in which direction to look for the other group. The node
    // types are checked below before any child is deleted.
    if (m_deviceTree->GetItemText(selected) == _("App File Sharing")) {
        userApps = m_deviceTree->GetPrevSibling(selected);
        fileSharing = selected;
    } else {
        userApps = selected;
        fileSharing = m_deviceTree->GetNextSibling(selected);
    }
    // The sibling after "User Applications" is the file-sharing group only when it is one.
    const CMyDevTreeData* sharingData = DeviceTreeData(fileSharing);
    if (!sharingData || sharingData->m_type != DeviceNodeType::FileSharing) fileSharing = wxTreeItemId();
    const CMyDevTreeData* userData = DeviceTreeData(userApps);
    if (!userData || userData->m_type != DeviceNodeType::UserApps) return;
    m_deviceTree->Freeze();
    // This also frees the apps' file trees, so pointers obtained earlier from
    // FindDeviceAppGroupNode or ImportAppDataFromDevice are no longer valid. The group nodes stay,
    // and so does the selection.
    m_deviceTree->DeleteChildren(userApps);
    if (fileSharing.IsOk()) m_deviceTree->DeleteChildren(fileSharing);
    // A device that had no file-sharing app when it was attached has no group for them; the
    // refresh makes none (their nodes are skipped).
    AddAppNodes(device, *deviceData, userApps, &fileSharing, wxTreeItemId(), nullptr);
    m_deviceTree->Thaw();
}

// Searches the children of the selected group, which must lie directly below a device. The result
// is true in every case and doesn't tell whether the app was found.
bool MorvathFrame::SelectDeviceAppNode(const wxString& bundleId) {
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    if (!selected.IsOk()) return true;
    const CMyDevTreeData* deviceData = DeviceTreeData(m_deviceTree->GetItemParent(selected));
    if (!deviceData || deviceData->m_type != DeviceNodeType::Device || !deviceData->m_apps) return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(selected, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(selected, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        // Goes from the node to its app through the list index, which works alike in both app
        // groups.
        const DeviceAppInfo* app = data ? deviceData->m_apps->Get(data->m_index) : nullptr;
        if (app && app->bundleId == bundleId) {
            m_deviceTree->SelectItem(child);
            break;
        }
    }
    return true;
}

// Expects the Tools node to be selected, as only its direct children are searched. An index
// without a node leaves the selection alone and still returns true.
bool MorvathFrame::SelectDeviceToolNode(uint64_t index) {
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    if (!selected.IsOk()) return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(selected, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(selected, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        // Only the tools' nodes: the groups below a device carry an index of 0 as well.
        const bool tool = data && (data->m_type == DeviceNodeType::SystemLog || data->m_type == DeviceNodeType::CrashReport);
        if (tool && data->m_index == index) {
            m_deviceTree->SelectItem(child);
            break;
        }
    }
    return true;
}

// Null covers an unknown UDID, a missing group and a missing app alike. With fileSharing false it
// is also the answer for a device whose version gets no app nodes.
CDevFileNode* MorvathFrame::FindDeviceAppGroupNode(const wxString& udid, const wxString& bundleId, bool fileSharing) {
    const wxTreeItemId group =
        FindDeviceChildByType(FindDeviceItem(udid), fileSharing ? DeviceNodeType::FileSharing : DeviceNodeType::UserApps);
    if (!group.IsOk()) return nullptr;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(group, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(group, cookie)) {
        CMyDevTreeData* data = DeviceTreeData(child);
        if (data && data->m_fileNode && data->m_fileNode->m_appId == bundleId) return data->m_fileNode;
    }
    return nullptr;
}

// Tries the app ID first and the name second; only a match of both ID and version is accepted
// without a question. Null means no group, no such app or a refusal, and the caller can't tell
// which. The node returned still belongs to the tree.
CDevFileNode* MorvathFrame::ImportAppDataFromDevice(const wxString& sourceUdid, const wxString& appId,
                                                    const wxString& appName, const wxString& appVersion,
                                                    bool fileSharing) {
    const wxTreeItemId group = FindDeviceChildByType(FindDeviceItem(sourceUdid),
                                                     fileSharing ? DeviceNodeType::FileSharing : DeviceNodeType::UserApps);
    if (!group.IsOk()) return nullptr;
    // Returns the first child whose file node satisfies the test, so the search by ID and the one
    // by name share one loop.
    const auto findApp = [this, group](const std::function<bool(const CDevFileNode&)>& matches) -> CMyDevTreeData* {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_deviceTree->GetFirstChild(group, cookie); child.IsOk();
             child = m_deviceTree->GetNextChild(group, cookie)) {
            CMyDevTreeData* data = DeviceTreeData(child);
            if (data && data->m_fileNode && matches(*data->m_fileNode)) return data;
        }
        return nullptr;
    };
    wxString question;
    CMyDevTreeData* found = findApp([&appId](const CDevFileNode& node) { return node.m_appId == appId; });
    if (found) {
        // Versions are compared as text: 2.0 and 2.0.0 count as different and lead to the
        // question.
        if (found->m_version == appVersion) return found->m_fileNode;
        question = wxString::Format(_("App [%s] found on source device, but in different version:\n[%s] vs [%s]"), appName,
                                    found->m_version, appVersion);
    } else {
        // Reached only when no app has the wanted ID, so a matching ID takes precedence over a
        // matching name. Of several apps with the same name, the first is offered.
        found = findApp([&appName](const CDevFileNode& node) { return node.m_appName == appName; });
        if (!found) return nullptr;
        question = wxString::Format(_("App [%s] found on source device, but in different unique ID:\n[%s] vs [%s]"), appName,
                                    found->m_fileNode->m_appId, appId);
        // A name match can differ in version as well, in which case the one question states both
        // differences.
        if (found->m_version != appVersion)
            question += "\n\n" + wxString::Format(_("And different version:\n[%s] vs [%s]"), found->m_version, appVersion);
    }
    question += "\n\n";
    question += _("Do you want force import data files of this App (may cause the App not works)?");
    const int answer = ui::Ui().MessageBox(question, _("Importing files..."), wxYES_NO | wxCENTRE,
                                           wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return answer == wxYES ? found->m_fileNode : nullptr;
}

// ---- app icons and the app cache ----

namespace {
// Returns the index of the added image, or 2, the default icon, if the tree has no image list.
// Scale makes a 16 by 16 copy and leaves the caller's larger icon as it was.
int AddTreeImage(wxTreeCtrl* tree, const wxImage& icon) {
    wxImageList* images = tree->GetImageList();
    if (!images) return 2;
    const wxImage small = icon.Scale(16, 16, wxIMAGE_QUALITY_HIGH);
    return images->Add(wxBitmap(small));
}
}  // namespace

// Looks for an icon among the known ones, then in the data read from the device. An answer of 2 is
// the default icon, used whenever neither gives a usable picture.
int32_t MorvathFrame::GetAppImageId(CiDevice* device, const unsigned char* iconData, size_t iconSize,
                                    const wxString& bundleId, const wxString& version, const DeviceAppInfo* app) {
    // Comes before the tests of device and iconData, so a known icon is used even when the device
    // supplied none.
    if (const CBackupAppInfo* known = FindKnownAppIcon(bundleId, version))
        return AddTreeImage(m_deviceTree, AppIconImage(*known));
    if (!device || !iconData || iconSize == 0) return 2;
    int32_t result = 2;
    try {
        wxSQLite3Database db;
        if (!OpenAppCache(db, wxGetApp().m_appCachePath)) return 2;
        wxSQLite3Statement count = db.PrepareStatement("SELECT COUNT(*) FROM T_AppCache WHERE app_id = ? AND version = ?");
        count.Bind(1, bundleId);
        count.Bind(2, version);
        if (count.ExecuteScalar() != 0) return 2;  // cached, but without a usable icon

        auto record = std::make_unique<CBackupAppInfo>();
        record->m_bundleId = bundleId;
        record->m_displayName = app ? app->name : wxString();
        record->m_version = version;
        // An icon beyond any real one's size gets the default icon, undecoded.
        if (!imageinfo::BytesWithinBounds(iconData, iconSize, imageinfo::kIconBounds)) return 2;
        wxMemoryInputStream input(iconData, iconSize);
        wxImage icon;
        if (!icon.LoadFile(input, wxBITMAP_TYPE_ANY)) {
            wxLogError("Can't load icon");
            return 2;
        }
        // The record and the cache keep the icon at 48 by 48; AddTreeImage makes the smaller one
        // for the tree.
        icon = icon.Scale(48, 48, wxIMAGE_QUALITY_HIGH);
        // Has to succeed before the database is touched, because the bytes stored further down are
        // read from the record's m_iconPng.
        if (!SetAppIconImage(*record, icon)) return 2;
        // Set before the writes, so that a database error below still leaves the node with its own
        // icon.
        result = AddTreeImage(m_deviceTree, icon);

        // The row is created without an icon, and the update below finds it again by app ID and
        // version to add the PNG bytes.
        wxSQLite3Statement insert = db.PrepareStatement(
            "INSERT INTO T_AppCache (app_id, app_name, version, info, app_size, app_size_str, price, url, app_path) "
            "VALUES (?, ?, ?, '', 0, '0', 0, '', '')");
        insert.Bind(1, bundleId);
        insert.Bind(2, record->m_displayName);
        insert.Bind(3, version);
        insert.ExecuteUpdate();
        wxMemoryBuffer png;
        png.AppendData(record->m_iconPng.data(), record->m_iconPng.size());
        wxSQLite3Statement setIcon =
            db.PrepareStatement("UPDATE T_AppCache SET icon = ? WHERE app_id = ? AND version = ?");
        setIcon.Bind(1, png);
        setIcon.Bind(2, bundleId);
        setIcon.Bind(3, version);
        setIcon.ExecuteUpdate();
        // The record is handed over last. An exception from either write leaves AppInfoCache
        // unchanged, and the unique_ptr frees the record.
        AppInfoCache.push_back(std::move(record));
    } catch (const wxSQLite3Exception&) {
        // The node keeps what it has; the next rebuild tries again.
    }
    return result;
}
