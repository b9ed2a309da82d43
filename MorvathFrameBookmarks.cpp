// Bookmarks of the main window: add, delete, list in the menu and on the tool bar, go to.
#include "Bookmarks.h"

#include "BackupSummary.h"
#include "BackupTree.h"
#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "device/AppCache.h"
#include "device/browsers/FileExplorer.h"
#include "media/MediaBrowser.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"
#include "views/InfoBrowser.h"

#include <wx/aui/auibar.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace {
// The second tab-separated field of a stored bookmark holds one of these two words. It decides how
// the fields after it are read: folder, group and location for a backup, or UDID, group, app and
// path for a device.
const char kBackupKind[] = "Backup";
const char kDeviceKind[] = "Device";

// SaveBookmarks and LoadBookmarks both build their keys here, counting from 0, so slot 3 is
// "Bookmarks/Bookmark3". With another pattern, bookmarks that are already stored would not be
// found again.
wxString BookmarkKey(int index) { return wxString::Format("Bookmarks/Bookmark%d", index); }

// Group texts of the backup node types, as stored (untranslated).
wxString BackupGroupOf(int32_t nodeType) {
    // A node type not listed here gives an empty text, and BookmarkPosition then stores an empty
    // location as well.
    switch (nodeType) {
    case BackupNode: return "root";
    case SystemFilesNode: return "System Files";
    case UserAppFilesNode: return "User App Files";
    case AppGroupFilesNode: return "App Group Files";
    case AppPlaceholderFilesNode: return "App Placeholder Files";
    case AppPluginFilesNode: return "App Plugin Files";
    case InformationNode: return "User Information Manager";
    case MultimediaNode: return "Multimedia File Manager";
    default: return wxEmptyString;
    }
}

// The node type a stored backup group stands for; -1 for none. Backup groups compare with
// their translation, "root" as it stands.
int32_t BackupNodeTypeOf(const wxString& group) {
    if (group == "root") return BackupNode;
    for (int32_t type : {SystemFilesNode, UserAppFilesNode, AppGroupFilesNode, AppPlaceholderFilesNode,
                         AppPluginFilesNode, InformationNode, MultimediaNode}) {
        if (group == wxGetTranslation(BackupGroupOf(type))) return type;
    }
    // GoToBookmark takes the negative value as "no such group" and selects nothing.
    return -1;
}

wxBitmap LoadToolImage(const wxString& name) {
    const wxString path = platform::ImagePath(name);
    wxImage image;
    // A missing file and one that cannot be read both end as a null bitmap, so LoadBookmarks still
    // adds the tool, without a picture.
    if (!wxFileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_ANY)) return wxNullBitmap;
    return wxBitmap(image);
}

// A known app's icon at tool size, else the generic app image.
wxBitmap AppToolImage(const wxString& bundleId) {
    if (const CBackupAppInfo* app = FindKnownAppIcon(bundleId))
        return wxBitmap(AppIconImage(*app).Scale(24, 24, wxIMAGE_QUALITY_HIGH));
    return LoadToolImage("app32.png");
}

// Group texts of the device node types, as stored.
wxString DeviceGroupOf(int32_t nodeType) {
    // An app node shares its group text with the list node above it. The app field of the bookmark
    // tells them apart: "n/a" for the list, an app id for a single app.
    switch (nodeType) {
    case DeviceNodeType::Device: return "root";
    case DeviceNodeType::UserApps:
    case DeviceNodeType::App: return "User Applications";
    case DeviceNodeType::FileSharing:
    case DeviceNodeType::SharedApp: return "App File Sharing";
    case DeviceNodeType::RawFileSystem: return "Raw File System";
    default: return wxEmptyString;
    }
}
}  // namespace

// Appends the tab-separated parts of text to fields and returns how many it added. Empty parts
// count: "a", two tabs and "b" give 3, and an empty text gives 1 empty field. So fields[0] can be
// read without a test, but the count must be checked before reading further. The array is not
// cleared, so the caller passes an empty one.
int SplitBookmarkText(wxArrayString& fields, const wxString& text) {
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        fields.Add(text.substr(start, tab == wxString::npos ? wxString::npos : tab - start));
        ++count;
        if (tab == wxString::npos) return count;
        start = tab + 1;
    }
}

// Gets the bundle id out of a backup location, to choose the tool's picture.
// "AppDomain-com.example.notes/Documents/a.txt" is cut at the first slash and then loses its
// prefix, which leaves "com.example.notes". Groups that do not belong to an app, and the "n/a"
// location, give an empty string, and LoadBookmarks then uses the general backup picture.
wxString BookmarkAppBundleId(const wxString& group, const wxString& location) {
    if (group != "User App Files" && group != "App Group Files" && group != "App Placeholder Files")
        return wxEmptyString;
    if (location == "n/a") return wxEmptyString;
    wxString id = location.BeforeFirst('/');
    // The dash in the first prefix keeps it from matching group and placeholder domains, so one
    // prefix at most fits. An id with none of them is returned as it stands.
    for (const char* prefix : {"AppDomain-", "AppDomainGroup-group.", "AppDomainPlaceholder-"}) {
        if (id.StartsWith(prefix)) {
            id = id.Mid(wxStrlen(prefix));
            break;
        }
    }
    return id;
}

// Writes every slot, not just the used ones: with 3 bookmarks, slots 3 and up get an empty text.
// Otherwise the last entry would come back from its old slot after a deletion. The first failed
// write ends the method with false, before the flush.
bool MorvathFrame::SaveBookmarks() {
    ProgramSettings* config = wxGetApp().m_config;
    if (!config) return false;
    for (int i = 0; i < MaxBookmarks; ++i) {
        const wxString text = size_t(i) < m_bookmarks.size() ? m_bookmarks[i] : wxString();
        if (!config->Write(BookmarkKey(i), text)) return false;
    }
    config->Flush();
    return true;
}

// Reads the list back from the settings and rebuilds the menu items and tools from it. Since
// m_bookmarks is replaced by what is stored, a change made in memory must go through SaveBookmarks
// first or it is lost here.
bool MorvathFrame::LoadBookmarks() {
    ProgramSettings* config = wxGetApp().m_config;
    if (!config) return false;
    const bool onToolbar = config->ReadBool("Options/Bookmark On Toolbar", true);
    m_bookmarks.clear();
    for (int i = 0; i < MaxBookmarks; ++i) {
        wxString text;
        if (!config->Read(BookmarkKey(i), &text)) return false;
        // Empty slots are dropped, so the list has no gaps even where the stored slots do.
        if (!text.empty()) m_bookmarks.Add(text);
    }

    // The whole id range is cleared, not just the ids of the current list, because the list may
    // have been longer before. The inner loops repeat until no item or tool with that id is left.
    for (int id = FirstBookmarkId; id < FirstBookmarkId + MaxBookmarks; ++id) {
        while (wxMenuItem* item = m_menuBookmarks->FindItem(id)) m_menuBookmarks->Destroy(item);
        while (m_toolbarMain->FindTool(id)) m_toolbarMain->DeleteTool(id);
    }

    for (size_t j = 0; j < m_bookmarks.size() && j < size_t(MaxBookmarks); ++j) {
        wxArrayString fields;
        const int count = SplitBookmarkText(fields, m_bookmarks[j]);
        // An entry with another number of fields gets no menu item or tool, but it stays in the
        // list and keeps its number.
        if (count != 5 && count != 6) continue;
        // The id is the position in m_bookmarks, counting skipped entries too. GoToBookmark
        // subtracts FirstBookmarkId to get back to the same entry, so both must count alike.
        const int id = FirstBookmarkId + int(j);
        const wxString& name = fields[0];
        m_menuBookmarks->Append(id, name, _("Goto bookmark position."), wxITEM_NORMAL);
        if (!onToolbar) continue;
        wxBitmap image;
        if (fields[1] == kBackupKind) {
            const wxString bundleId = BookmarkAppBundleId(fields[3], fields[4]);
            image = bundleId.empty() ? LoadToolImage("database32.png") : AppToolImage(bundleId);
        } else if (fields[1] == kDeviceKind) {
            // For a device the app field is the app id itself, with no domain prefix to cut. "n/a"
            // there means that the bookmark points at the list of apps.
            const bool app = (fields[3] == "User Applications" || fields[3] == "App File Sharing") && fields[4] != "n/a";
            image = app ? AppToolImage(fields[4]) : LoadToolImage("device32.png");
        }
        m_toolbarMain->AddTool(id, name, image, _("Goto bookmark ") + name, wxITEM_NORMAL);
    }
    m_toolbarMain->Realize();
    // The tool bar's pane keeps the size it had when it was added: give it the new one.
    FitToolBarPane();
    m_mgr.Update();
    return true;
}

// Removes the first bookmark with exactly this name, in memory alone: the caller saves and
// reloads, so that several removals cost one rebuild. Returns false if no name matches.
bool MorvathFrame::RemoveBookmark(const wxString& name) {
    for (size_t i = 0; i < m_bookmarks.size(); ++i) {
        wxArrayString fields;
        SplitBookmarkText(fields, m_bookmarks[i]);
        if (fields[0] == name) {
            m_bookmarks.RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Describes the current selection as the stored fields that follow the name: four for a backup,
// five for a device, which with the name makes the 5 or 6 that the readers accept. The side that
// is shown decides which tree is asked. An empty result means that nothing usable is selected.
wxString MorvathFrame::BookmarkPosition() {
    if (m_panelBackupSide->IsShown()) {
        const CMyBakTreeData* data = SelectedBackupData();
        if (!data || !data->m_backup) return wxEmptyString;
        const wxString group = BackupGroupOf(data->m_nodeType);
        wxString location;
        switch (data->m_nodeType) {
        case BackupNode: location = "n/a"; break;
        // The two browsers are notebooks, so the place to return to is the title of the open page.
        // With no page open the location stays empty.
        case InformationNode:
            if (m_infoBrowser->GetSelection() != wxNOT_FOUND)
                location = m_infoBrowser->GetPageText(size_t(m_infoBrowser->GetSelection()));
            break;
        case MultimediaNode:
            if (m_mediaBrowser->GetSelection() != wxNOT_FOUND)
                location = m_mediaBrowser->GetPageText(size_t(m_mediaBrowser->GetSelection()));
            break;
        default:
            // File nodes store their domain path, which GoToBookmark hands to FindBackupPathItem
            // to find the node again.
            location = group.empty() ? wxString() : data->m_domainPath;
        }
        return wxString(kBackupKind) + "\t" + data->m_backup->m_folder + "\t" + group + "\t" + location;
    }
    const CMyDevTreeData* data = DeviceTreeData(m_deviceTree->GetSelection());
    if (!data) return wxEmptyString;
    const wxString group = DeviceGroupOf(data->m_type);
    wxString app, path;
    switch (data->m_type) {
    case DeviceNodeType::Device:
    case DeviceNodeType::UserApps:
    case DeviceNodeType::FileSharing:
        app = "n/a";
        path = "n/a";
        break;
    case DeviceNodeType::RawFileSystem:
        app = "n/a";
        path = m_fileExplorer->GetCurrentPath();
        break;
    case DeviceNodeType::App:
    case DeviceNodeType::SharedApp:
        // An app node without a file node gives an empty id rather than "n/a", which would stand
        // for the list of apps.
        app = data->m_fileNode ? data->m_fileNode->m_appId : wxString();
        path = m_fileExplorer->GetCurrentPath();
        break;
    default:
        break;
    }
    return wxString(kDeviceKind) + "\t" + data->m_udid + "\t" + group + "\t" + app + "\t" + path;
}

// Drops the bookmarks of backups whose folder isGone reports as gone; device bookmarks are not
// touched. The settings, menu and tool bar are rewritten only if something was removed.
void MorvathFrame::ForgetBackupBookmarks(const std::function<bool(const wxString&)>& isGone) {
    bool removed = false;
    // Runs from the end, so that RemoveAt shifts only entries that were already looked at.
    for (size_t i = m_bookmarks.size(); i-- > 0;) {
        wxArrayString fields;
        const int count = SplitBookmarkText(fields, m_bookmarks[i]);
        if ((count == 5 || count == 6) && fields[1] == kBackupKind && isGone(fields[2])) {
            m_bookmarks.RemoveAt(i);
            removed = true;
        }
    }
    if (!removed) return;
    // The order matters: LoadBookmarks reads the settings, and would bring the removed entries
    // back if they were not saved first.
    SaveBookmarks();
    LoadBookmarks();
}

void MorvathFrame::OnAddBookmark(wxCommandEvent&) {
    m_focusSwitch = false;
    // Sets the flag back to true on every way out of this method, including the early returns and
    // a cancelled name dialog. It holds a reference, so it acts on the member itself.
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{m_focusSwitch};

    if (m_bookmarks.size() >= size_t(MaxBookmarks)) {
        ui::ShowMessage("Bookmark full (max 20 bookmarks), please remove some useless bookmark first.");
        return;
    }
    // Asking for a name is pointless when the selection holds no position to go back to.
    const wxString position = BookmarkPosition();
    if (position.empty()) {
        ui::ShowMessage(_("Please select a backup or a device to bookmark first."));
        return;
    }
    wxArrayString names;
    // The name is everything before the first tab, so the later fields need not be split here.
    for (const wxString& text : m_bookmarks) names.Add(text.BeforeFirst('\t'));

    wxString name;
    // Asks again until the name is neither empty nor taken; cancelling the dialog leaves without a
    // change. Names must be unique because OnDeleteBookmarks removes by name. The comparison is
    // case-sensitive, so "Home" and "home" can both exist.
    for (;;) {
        if (!ui::Ui().AskText(_("Please enter bookmark name:"), "Bookmark Name", this, name)) return;
        // A tab would split the name into fields of its own.
        name.Replace("\t", " ");
        if (name.empty()) continue;
        if (names.Index(name) != wxNOT_FOUND) {
            ui::ShowMessage(_("The bookmark name already exists, please enter another one."));
            continue;
        }
        break;
    }
    m_bookmarks.Add(name + "\t" + position);
    SaveBookmarks();
    LoadBookmarks();
}

void MorvathFrame::OnDeleteBookmarks(wxCommandEvent&) {
    if (m_bookmarks.empty()) {
        ui::ShowMessage(_("There is no bookmark to delete."));
        return;
    }
    m_focusSwitch = false;
    wxArrayString names;
    // This copy keeps the order shown in the dialog while m_bookmarks shrinks. If entries 0 and 2
    // of A, B, C are chosen, removing A moves C to position 1, but names[2] is still C.
    for (const wxString& text : m_bookmarks) names.Add(text.BeforeFirst('\t'));
    wxArrayInt selections;
    if (ui::Ui().ChooseMany(_("Please select bookmark(s) that you want to delete:"), _("Delete bookmark(s)"), names,
                            this, selections)) {
        for (int index : selections) {
            if (index >= 0 && size_t(index) < names.size()) RemoveBookmark(names[size_t(index)]);
        }
        SaveBookmarks();
        LoadBookmarks();
    }
    m_focusSwitch = true;
}

// Looks through the direct children of parent for the app or shared-app node with this bundle id.
// Another node type, an invalid parent or no match gives an invalid item, which callers test with
// IsOk().
wxTreeItemId MorvathFrame::FindDeviceAppItem(wxTreeItemId parent, int nodeType, const wxString& bundleId) {
    if (!parent.IsOk() || (nodeType != DeviceNodeType::App && nodeType != DeviceNodeType::SharedApp))
        return wxTreeItemId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_deviceTree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_deviceTree->GetNextChild(parent, cookie)) {
        const CMyDevTreeData* data = DeviceTreeData(child);
        if (data && data->m_type == nodeType && data->m_fileNode && data->m_fileNode->m_appId == bundleId) return child;
    }
    return wxTreeItemId();
}

// Takes a bookmark apart and selects its place in the backup tree or the device tree. The place is
// looked up afresh by folder or UDID, group and path, so a target that has gone ends in a message
// or in no selection.
void MorvathFrame::GoToBookmark(wxCommandEvent& event) {
    const int index = event.GetId() - FirstBookmarkId;
    // A command without a bookmark behind it (a stale tool or menu item) does nothing.
    if (index < 0 || size_t(index) >= m_bookmarks.size()) return;
    const wxString text = m_bookmarks[size_t(index)];
    wxArrayString fields;
    const int count = SplitBookmarkText(fields, text);
    if ((count == 5 || count == 6) && fields[1] == kBackupKind) {
        const wxString& folder = fields[2];
        const wxString& group = fields[3];
        const wxString& location = fields[4];
        const wxTreeItemId backupNode = FindBackupItem(folder);
        if (!backupNode.IsOk()) {
            ui::ShowMessage(_("The backup in \n") + folder +
                            _("\nnot loaded, please select File->Open in main menu to load it first."));
            return;
        }
        m_focusSwitch = true;
        m_backupTree->SetFocus();
        const int32_t type = BackupNodeTypeOf(group);
        if (type == BackupNode) {
            m_backupTree->SelectItem(backupNode);
            return;
        }
        if (type < 0) return;
        const wxTreeItemId groupNode = FindGroupItem(backupNode, type);
        // A backup without that group has nothing to show.
        if (!groupNode.IsOk()) return;
        if (type == InformationNode || type == MultimediaNode) {
            m_backupTree->SelectItem(groupNode);
            // The casts give both branches one common type, which the conditional operator needs
            // for two different notebook classes.
            SelectPageByTitle(type == InformationNode ? static_cast<wxAuiNotebook*>(m_infoBrowser)
                                                      : static_cast<wxAuiNotebook*>(m_mediaBrowser),
                              location);
            return;
        }
        if (location == "n/a") {
            m_backupTree->SelectItem(groupNode);
            return;
        }
        // The search starts at the group node, so a path is found only within the group it was
        // stored for.
        const wxTreeItemId found = FindBackupPathItem(groupNode, location);
        if (!found.IsOk()) {
            ui::ShowMessage(_("The path \n") + location + _("\nno longer exists in the backup."));
            return;
        }
        m_backupTree->SelectItem(found);
        return;
    }
    if ((count == 5 || count == 6) && fields[1] == kDeviceKind) {
        const wxString& udid = fields[2];
        const wxString& group = fields[3];
        const wxString& app = fields[4];
        // A stored device bookmark of five fields has no path: it shows the node only.
        const wxString path = count == 6 ? fields[5] : wxString("n/a");
        wxTreeItemId device = FindDeviceItem(udid);
        if (!device.IsOk()) {
            // Without Ctrl, a device that is not connected is replaced by the one
            // GetNextDeviceItem returns, so a bookmark can open the same place on another device.
            // Holding Ctrl insists on the bookmarked device.
            if (wxGetKeyState(WXK_CONTROL)) {
                ui::ShowMessage(_("The device not connected, please connect it to computer first."));
                return;
            }
            device = GetNextDeviceItem();
            if (!device.IsOk()) {
                ui::ShowMessage("No device connected.");
                return;
            }
        }
        m_focusSwitch = true;
        m_deviceTree->SetFocus();
        // Opens the stored path in the file explorer; "n/a" means there is none. It is called
        // after SelectItem, because BuildDeviceSummary points the explorer at the node when the
        // selection changes, and the path has to be looked up there.
        const auto locate = [this, &path] {
            if (path != "n/a" && !m_fileExplorer->LocatePath(path).IsOk())
                ui::ShowMessage(_("The path \n") + path + _("\nnot found on the device."));
        };
        if (group == "root") {
            m_deviceTree->SelectItem(device);
        } else if (group == "User Applications" || group == "App File Sharing") {
            const bool sharing = group == "App File Sharing";
            const wxTreeItemId groupNode =
                FindDeviceChildByType(device, sharing ? DeviceNodeType::FileSharing : DeviceNodeType::UserApps);
            // Stays invalid when the bookmark is for the list itself (app is "n/a"), which is no
            // error: the group node is then selected instead.
            const wxTreeItemId appNode =
                groupNode.IsOk() && app != "n/a"
                    ? FindDeviceAppItem(groupNode, sharing ? DeviceNodeType::SharedApp : DeviceNodeType::App, app)
                    : wxTreeItemId();
            if (!groupNode.IsOk() || (app != "n/a" && !appNode.IsOk())) {
                ui::ShowMessage(_("The App \n") + app + _("\nnot found on the device."));
                return;
            }
            m_deviceTree->SelectItem(appNode.IsOk() ? appNode : groupNode);
            if (appNode.IsOk()) locate();
        } else if (group == "Raw File System") {
            const wxTreeItemId raw = FindDeviceChildByType(device, DeviceNodeType::RawFileSystem);
            if (!raw.IsOk()) return;
            m_deviceTree->SelectItem(raw);
            locate();
        }
        return;
    }
    // Reached when the number of fields is wrong or the second field is neither of the two kinds.
    ui::ShowMessage(_("Invalid bookmark:\n") + text);
}
