// The backups tree: one node per loaded backup, its seven group nodes and their domain and folder
// nodes, and the lookups that find and select nodes.
#include "BackupTree.h"

#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "editors/SysBrowser.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/intl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Images of the backups tree's list (built by the frame).
constexpr int FolderImage = 1;
// AddBackupNode picks this one or the next by m_encrypted when it makes the node.
constexpr int EncryptedBackupImage = 3;
constexpr int BackupImage = 4;
constexpr int MediaImage = 5;
constexpr int ContactsImage = 6;

// The group a domain belongs to, by its beginning; the literals are made once.
bool Begins(const wxString& domain, const wxString& prefix) { return domain.compare(0, prefix.length(), prefix) == 0; }
// Has no dash, so it covers all the app kinds below: "AppDomain-", "AppDomainGroup-",
// "AppDomainPlaceholder-" and "AppDomainPlugin-".
const wxString& AppDomainPrefix() {
    static const wxString prefix = wxS("AppDomain");
    return prefix;
}
// System is whatever does not begin with "AppDomain": "HomeDomain" belongs here,
// "AppDomainGroup-x" does not. A domain such as "AppDomainOther-x" fits none of the five tests and
// so appears in no group.
bool IsSystemDomain(const wxString& domain) { return !Begins(domain, AppDomainPrefix()); }
// The dash is needed: without it this test would also take the group, placeholder and plugin
// domains.
bool IsUserAppDomain(const wxString& domain) {
    static const wxString prefix = wxS("AppDomain-");
    return Begins(domain, prefix);
}
bool IsAppGroupDomain(const wxString& domain) {
    static const wxString prefix = wxS("AppDomainGroup-");
    return Begins(domain, prefix);
}
bool IsPlaceholderDomain(const wxString& domain) {
    static const wxString prefix = wxS("AppDomainPlaceholder-");
    return Begins(domain, prefix);
}
bool IsPluginDomain(const wxString& domain) {
    static const wxString prefix = wxS("AppDomainPlugin-");
    return Begins(domain, prefix);
}

// The domains a group node of nodeType holds; null for the other nodes.
bool (*GroupMatches(int32_t nodeType))(const wxString&) {
    switch (nodeType) {
        case SystemFilesNode: return IsSystemDomain;
        case UserAppFilesNode: return IsUserAppDomain;
        case AppGroupFilesNode: return IsAppGroupDomain;
        case AppPlaceholderFilesNode: return IsPlaceholderDomain;
        case AppPluginFilesNode: return IsPluginDomain;
        // Null marks nodes without domain children. FillBackupNode then leaves the node without an
        // expander, and FindBackupPathItem does not search a group of that kind.
        default: return nullptr;
    }
}

// The 16-bit characters of a text: the tree orders labels by them, ordinally.
std::u16string Utf16(const wxString& text) {
    std::u16string units;
    units.reserve(text.length());
    for (wxUniChar c : text) {
        const uint32_t cp = c.GetValue();
        // Where wxString itself holds 16-bit units, surrogates arrive one at a time and pass
        // through here unchanged.
        if (cp < 0x10000) {
            units.push_back(char16_t(cp));
        } else {
            // Splits a character above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00. Such a character
            // therefore sorts before 0xFF01, though its code point is higher.
            units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return units;
}


// The file browser's current backup, where its class has one.
template <class Browser>
auto SetBrowserBackup(Browser& browser, CBackupDeviceInfo* backup, int)
    -> decltype(browser.m_backup = backup, void()) {
    // This overload exists only if Browser has an m_backup that takes the pointer. ShowSysBrowser
    // passes the literal 0, an int, so it is then preferred to the long overload.
    browser.m_backup = backup;
}
// Chosen when the overload above drops out, as 0 also converts to long; the browser is then left
// as it is.
template <class Browser>
void SetBrowserBackup(Browser&, CBackupDeviceInfo*, long) {}

// Only tells the user and returns; each caller has to leave its method itself afterwards.
void ShowAssert(const wxString& text) {
    ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, nullptr);
}

}  // namespace

// The brackets stay even without a valid date: "Phone" then gives "Phone ()", followed by the list
// mark.
wxString BackupNodeLabel(const CBackupDeviceInfo& backup) {
    wxString label = backup.m_displayName + " (";
    if (backup.m_lastBackupDate.IsValid()) label += backup.m_lastBackupDate.Format(DateTimeFormat);
    return label + ")" + backup.ListMark();
}

// Null for an invalid item, a node without data and data of another class, so callers test the
// result. The tree owns the object; callers only borrow it.
CMyBakTreeData* MorvathFrame::BackupTreeData(wxTreeItemId item) const {
    if (!item.IsOk()) return nullptr;
    return dynamic_cast<CMyBakTreeData*>(m_backupTree->GetItemData(item));
}

CMyBakTreeData* MorvathFrame::SelectedBackupData() const {
    return BackupTreeData(m_backupTree->GetSelection());
}

// Looks at direct children only and makes none, so children still pending under the parent are not
// found. The first match in tree order is returned, an invalid id if there is none.
wxTreeItemId MorvathFrame::FindBackupChild(
    wxTreeItemId parent, const std::function<bool(const CMyBakTreeData&)>& matches) const {
    if (!parent.IsOk()) return wxTreeItemId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_backupTree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_backupTree->GetNextChild(parent, cookie)) {
        const CMyBakTreeData* data = BackupTreeData(child);
        if (data && matches(*data)) return child;
    }
    return wxTreeItemId();
}

// Pass a backup node. Folder nodes carry their group's type, so a call on a group node would
// return its first domain node instead.
wxTreeItemId MorvathFrame::FindGroupItem(wxTreeItemId backupNode, int32_t nodeType) const {
    return FindBackupChild(backupNode, [nodeType](const CMyBakTreeData& data) {
        return data.m_nodeType == nodeType;
    });
}

// A missing group leaves the selection alone; a found one brings up its page through the selection
// event.
void MorvathFrame::SelectGroupItem(wxTreeItemId backupNode, int32_t nodeType) {
    const wxTreeItemId group = FindGroupItem(backupNode, nodeType);
    if (group.IsOk()) m_backupTree->SelectItem(group);
}

void MorvathFrame::AddPathNodes(wxTreeItemId parent, const wxString& path,
                                CBackupDeviceInfo* backup, int32_t nodeType) {
    if (path.empty() || !parent.IsOk()) return;
    // The '\0' turns off wxSplit's default backslash escape, so a folder name with a backslash
    // stays in one piece.
    const wxArrayString parts = wxSplit(path, '/', '\0');
    const CMyBakTreeData* parentData = BackupTreeData(parent);
    // Paths grow from the parent's: under "HomeDomain", the path "Library/SMS" gives nodes with
    // "HomeDomain/Library" and then "HomeDomain/Library/SMS". A group's path is empty, so its
    // first part becomes the domain, without a leading slash.
    wxString domainPath = parentData ? parentData->m_domainPath : wxString();
    wxTreeItemId current = parent;
    for (const wxString& part : parts) {
        if (!domainPath.empty()) domainPath += "/";
        domainPath += part;

        // Children still to be made are made first, so that none is made twice.
        EnsureBackupChildren(current);
        wxTreeItemId before;
        wxTreeItemId found;
        wxTreeItemIdValue cookie;
        const std::u16string component = Utf16(part);
        for (wxTreeItemId child = m_backupTree->GetFirstChild(current, cookie); child.IsOk();
             child = m_backupTree->GetNextChild(current, cookie)) {
            const wxString label = m_backupTree->GetItemText(child);
            if (label == part) {
                found = child;
                break;
            }
            // Remembers the first sibling that sorts at or after the new part, but walks on, as a
            // node with exactly this label may still follow. Among "Documents" and "tmp", a new
            // "Library" stops at "tmp" and goes in before it.
            if (!before.IsOk() && Utf16(label).compare(component) >= 0) before = child;
        }
        if (found.IsOk()) {
            current = found;
            continue;
        }
        // The tree takes ownership of this object with the insertion below.
        auto* data = new CMyBakTreeData(nodeType, backup, domainPath);
        if (!before.IsOk()) {
            current = m_backupTree->AppendItem(current, part, FolderImage, -1, data);
        } else {
            // The insertion names the sibling to follow, so the one ahead of the found place is
            // needed; if there is none, index 0 puts the node first.
            const wxTreeItemId previous = m_backupTree->GetPrevSibling(before);
            current = previous.IsOk()
                          ? m_backupTree->InsertItem(current, previous, part, FolderImage, -1, data)
                          : m_backupTree->InsertItem(current, 0, part, FolderImage, -1, data);
        }
    }
}

// Appends without sorting, so callers add nodes in their final order. The label may differ from
// the end of domainPath, as it does for app domains, and path searches go by domainPath.
wxTreeItemId MorvathFrame::AppendFolderNode(wxTreeItemId parent, const wxString& label, CBackupDeviceInfo* backup,
                                            int32_t nodeType, const wxString& domainPath, bool hasChildren) {
    auto* data = new CMyBakTreeData(nodeType, backup, domainPath);
    data->m_childrenPending = hasChildren;
    const wxTreeItemId node = m_backupTree->AppendItem(parent, label, FolderImage, -1, data);
    // Shows the expander on a node that has no children yet. Without it the user couldn't open the
    // node, and opening is what has the pending children made.
    if (hasChildren) m_backupTree->SetItemHasChildren(node, true);
    return node;
}

void MorvathFrame::EnsureBackupChildren(wxTreeItemId item) {
    CMyBakTreeData* data = BackupTreeData(item);
    if (!data || !data->m_childrenPending) return;
    // Cleared before any child is added, so that later calls for this node return at once and add
    // nothing twice.
    data->m_childrenPending = false;
    CBackupDeviceInfo* backup = data->m_backup;
    const int32_t nodeType = data->m_nodeType;
    if (!backup) return;
    // An empty domain path means a group node, whose type picks the method that lists its domains.
    if (data->m_domainPath.empty()) {
        switch (nodeType) {
            case SystemFilesNode: AddSystemDomainNodes(item, backup); break;
            case UserAppFilesNode: AddUserAppNodes(item, backup); break;
            case AppGroupFilesNode: AddAppGroupNodes(item, backup); break;
            case AppPlaceholderFilesNode: AddAppPlaceholderNodes(item, backup); break;
            case AppPluginFilesNode: AddAppPluginNodes(item, backup); break;
            default: break;
        }
        return;
    }
    // A domain node or a folder node: the folders directly below it, in the tree's order.
    const wxString domainPath = data->m_domainPath;
    // "HomeDomain/Library/SMS" splits into the domain "HomeDomain" and the folder "Library/SMS".
    // The path of a domain node has no slash and gives an empty folder.
    const wxString domain = domainPath.BeforeFirst('/');
    const wxString folder = domainPath.Find('/') == wxNOT_FOUND ? wxString() : domainPath.AfterFirst('/');
    std::vector<CBackupDeviceInfo::SubfolderName> names = backup->SubfolderNames(domain, folder);
    // Pairs each sort key with its index, so every key is built once and the names stay in place.
    // Equal keys keep the order of the list through the index.
    std::vector<std::pair<std::u16string, size_t>> order;
    order.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) order.emplace_back(Utf16(names[i].name), i);
    std::sort(order.begin(), order.end());
    for (const auto& [key, i] : order)
        AppendFolderNode(item, names[i].name, backup, nodeType, domainPath + "/" + names[i].name, names[i].subfolders);
}

// The event comes before the node opens, so the children are there in time to be shown.
void MorvathFrame::OnBackupTreeExpanding(wxTreeEvent& event) {
    EnsureBackupChildren(event.GetItem());
    event.Skip();
}

void MorvathFrame::AddBackupPathNodes(const wxString& path, CBackupDeviceInfo* backup) {
    const wxTreeItemId selected = m_backupTree->GetSelection();
    const CMyBakTreeData* data = BackupTreeData(selected);
    if (!data) return;
    // Cuts by length without comparing, so path must lie at or below the selected node. With
    // "HomeDomain/Library" selected, "HomeDomain/Library/New/" leaves "/New/", and the next two
    // lines make that "New". The selected node's own path leaves nothing to add.
    wxString rest = path.Mid(data->m_domainPath.length());
    if (rest.StartsWith("/")) rest.erase(0, 1);
    if (rest.EndsWith("/")) rest.RemoveLast();
    AddPathNodes(selected, rest, backup, data->m_nodeType);
}

void MorvathFrame::AddDomainFolders(wxTreeItemId group, CBackupDeviceInfo* backup,
                                    int32_t nodeType, bool (*matches)(const wxString&)) {
    // The domain nodes of the domains with a folder entry, in the ordinal order the path
    // insertion gives; the folders below each are made when it opens.
    if (!backup) return;
    // Holds the UTF-16 key beside each domain, so that sorting doesn't convert the names at every
    // comparison.
    std::vector<std::pair<std::u16string, CBackupDeviceInfo::DomainSummary>> domains;
    for (CBackupDeviceInfo::DomainSummary& domain : backup->Domains())
        if (domain.folders && matches(domain.domain)) domains.emplace_back(Utf16(domain.domain), std::move(domain));
    // Compares the keys alone; the summary is only carried along.
    std::sort(domains.begin(), domains.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, domain] : domains)
        AppendFolderNode(group, domain.domain, backup, nodeType, domain.domain, domain.subfolders);
}

void MorvathFrame::SortAndLabelAppGroup(wxTreeItemId group, CBackupDeviceInfo* backup,
                                        int32_t nodeType) {
    // The domains are labelled and ordered first and their nodes built in that order; of two
    // labels alike the domain whose folder entry comes first in the list goes first. The folders
    // below a domain come out as the path insertion would make them, when the domain opens.
    if (!backup) return;
    bool (*matches)(const wxString&) = GroupMatches(nodeType);
    // Node types without domain children have no test and get no nodes.
    if (!matches) return;
    struct Domain {
        // Keeps the real domain next to its label: the label is for show and sorting, the domain
        // becomes the node's path.
        CBackupDeviceInfo::DomainSummary summary;
        wxString label;
    };
    std::vector<Domain> domains;
    for (CBackupDeviceInfo::DomainSummary& summary : backup->Domains())
        if (summary.folders && matches(summary.domain)) domains.push_back({std::move(summary), wxString()});
    // Gives an empty name when the bundle id is unknown or its entry is null. It uses find because
    // operator[] would add an entry to the record's map.
    auto appName = [backup](const wxString& bundleId) -> wxString {
        const auto found = backup->m_appsByBundleId.find(bundleId);
        return found == backup->m_appsByBundleId.end() || !found->second
                   ? wxString()
                   : found->second->m_displayName;
    };
    for (Domain& domain : domains) domain.label = AppDomainLabel(nodeType, domain.summary.domain, appName);
    // Ignores case, unlike the ordinal order of the system domains. "Mail" and "mail" tie, and the
    // one with firstFolder 3 then goes before the one with 8, which makes the result repeatable.
    std::sort(domains.begin(), domains.end(), [](const Domain& a, const Domain& b) {
        const int order = a.label.CmpNoCase(b.label);
        return order != 0 ? order < 0 : a.summary.firstFolder < b.summary.firstFolder;
    });
    for (const Domain& domain : domains)
        AppendFolderNode(group, domain.label, backup, nodeType, domain.summary.domain, domain.summary.subfolders);
}

// System domains show under their own names, in ordinal order; the four app groups below go
// through SortAndLabelAppGroup for labels and order.
void MorvathFrame::AddSystemDomainNodes(wxTreeItemId group, CBackupDeviceInfo* backup) {
    AddDomainFolders(group, backup, SystemFilesNode, IsSystemDomain);
}

void MorvathFrame::AddUserAppNodes(wxTreeItemId group, CBackupDeviceInfo* backup) {
    SortAndLabelAppGroup(group, backup, UserAppFilesNode);
}

void MorvathFrame::AddAppGroupNodes(wxTreeItemId group, CBackupDeviceInfo* backup) {
    SortAndLabelAppGroup(group, backup, AppGroupFilesNode);
}

void MorvathFrame::AddAppPlaceholderNodes(wxTreeItemId group, CBackupDeviceInfo* backup) {
    SortAndLabelAppGroup(group, backup, AppPlaceholderFilesNode);
}

void MorvathFrame::AddAppPluginNodes(wxTreeItemId group, CBackupDeviceInfo* backup) {
    SortAndLabelAppGroup(group, backup, AppPluginFilesNode);
}

// Gives a backup node its data and its groups. The node must have no children, or the groups would
// appear twice; ReloadBackupNode removes the old ones first.
void MorvathFrame::FillBackupNode(wxTreeItemId node, CBackupDeviceInfo* backup) {
    // SetItemData does not free what the node held before. On a new node this deletes null, which
    // does nothing.
    delete m_backupTree->GetItemData(node);
    m_backupTree->SetItemData(node, new CMyBakTreeData(BackupNode, backup, wxEmptyString));

    struct Group {
        int32_t type;
        const char* label;
        int image;
    };
    // The order here is the order in the tree. The table is built once, so the labels are
    // translated as each node is made.
    static const Group groups[] = {
        {SystemFilesNode, "System Files", FolderImage},
        {UserAppFilesNode, "User App Files", FolderImage},
        {InformationNode, "User Information Manager", ContactsImage},
        {MultimediaNode, "Multimedia File Manager", MediaImage},
        {AppGroupFilesNode, "App Group Files", FolderImage},
        {AppPlaceholderFilesNode, "App Placeholder Files", FolderImage},
        {AppPluginFilesNode, "App Plugin Files", FolderImage},
    };
    // A group's domain nodes are made when it opens; whether it has any is known now.
    const std::vector<CBackupDeviceInfo::DomainSummary> domains =
        backup ? backup->Domains() : std::vector<CBackupDeviceInfo::DomainSummary>();
    for (const Group& group : groups) {
        auto* data = new CMyBakTreeData(group.type, backup, wxEmptyString);
        const wxTreeItemId item =
            m_backupTree->AppendItem(node, wxGetTranslation(group.label), group.image, -1, data);
        bool (*matches)(const wxString&) = GroupMatches(group.type);
        // The information and multimedia nodes end here: they open views and have no nodes below.
        if (!matches) continue;
        const bool any = std::any_of(domains.begin(), domains.end(), [matches](const auto& domain) {
            return domain.folders && matches(domain.domain);
        });
        // The tree now owns the object, but the pointer still reaches it. With a null backup the
        // domain list is empty, so no group is marked as pending.
        data->m_childrenPending = any;
        if (any) m_backupTree->SetItemHasChildren(item, true);
    }
}

// A valid node is filled again in place; an invalid one means that a new node is added. False
// means that no record was read, and the tree was not touched.
bool MorvathFrame::LoadBackupIntoTree(const wxString& folder, wxTreeItemId node, bool showNotice,
                                      wxString* failure) {
    std::unique_ptr<CBackupDeviceInfo> record = ReadBackup(folder, showNotice, failure);
    if (!record) return false;
    ShowReadBackup(std::move(record), node);
    return true;
}

// The caller owns the returned record, which is neither in the backup list nor in the tree until
// ShowReadBackup takes it. Null means the read failed.
std::unique_ptr<CBackupDeviceInfo> MorvathFrame::ReadBackup(const wxString& folder, bool showNotice,
                                                            wxString* failure) {
    auto progress = ui::CreateDelayedProgress(_("Loading backup information..."),
                                              _("Loading backup information, please wait..."), 100,
                                              wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                              BackupLoadingProgressOptions, BackupLoadingProgressDelayMs);
    // The reader only borrows the dialog, which goes when this method ends, so the pointer is
    // reset after the read.
    m_backupInfo.m_progressDialog = progress.get();
    std::unique_ptr<CBackupDeviceInfo> record;
    {
        // The inner braces end this scope as soon as the read returns, before the dialog pointer
        // is cleared.
        const LoadingScope loading(*this);
        record = m_backupInfo.ReadBackupFolder(folder, showNotice, failure);
    }
    m_backupInfo.m_progressDialog = nullptr;
    return record;
}

void MorvathFrame::ShowReadBackup(std::unique_ptr<CBackupDeviceInfo> record, wxTreeItemId node) {
    const int32_t position = m_backupInfo.Keep(std::move(record));
    // A negative position means that the list did not take the record, so there is nothing to
    // show.
    if (position < 0) return;
    // The list owns the record and the tree nodes keep this plain pointer, so a record may be
    // deleted only after its nodes have let go of it.
    CBackupDeviceInfo* backup = m_backupInfo.m_backups[size_t(position)].get();
    if (node.IsOk()) {
        FillBackupNode(node, backup);  // the reload that asked tells the change
    } else {
        AddBackupNode(backup, false);
        BackupListChanged();
    }
}

wxTreeItemId MorvathFrame::AddBackupNode(CBackupDeviceInfo* backup, bool atTop) {
    const wxString label = BackupNodeLabel(*backup);
    const int image = backup->m_encrypted ? EncryptedBackupImage : BackupImage;
    // The node has no data until FillBackupNode runs, and BackupTreeData gives null for it up to
    // then.
    const wxTreeItemId node = atTop ? m_backupTree->InsertItem(m_backupsRoot, 0, label, image)
                                    : m_backupTree->AppendItem(m_backupsRoot, label, image);
    FillBackupNode(node, backup);
    return node;
}

void MorvathFrame::ReleaseBackupViews() { CloseBackupSide(); }

// Replaces the record while the node keeps its place in the tree. False means only that node was
// not a backup node. When the folder can't be read the node is deleted and the result is still
// true, so callers must not use node afterwards without looking it up.
bool MorvathFrame::ReloadBackupNode(wxTreeItemId node, bool showNotice, wxString* failure) {
    CMyBakTreeData* data = BackupTreeData(node);
    if (!data || data->m_nodeType != BackupNode) {
        ShowAssert("assert:Invalid tree item data.");
        return false;
    }
    CBackupDeviceInfo* record = data->m_backup;
    // Copied now, because the string belongs to the record that is deleted below.
    const wxString folder = record ? record->m_folder : wxString();

    // Nothing may hold the record when it goes: the views, the current backup, the node.
    ReleaseBackupViews();
    // The group and folder nodes hold the record's pointer too, so they go before the record does.
    m_backupTree->DeleteChildren(node);
    delete m_backupTree->GetItemData(node);
    // The null backup marks a node in the middle of a reload: BuildBackupSummary and
    // FindBackupItem both pass over it.
    m_backupTree->SetItemData(node, new CMyBakTreeData(BackupNode, nullptr, wxEmptyString));
    if (record) m_backupInfo.DeleteBackup(record, false);

    // An empty folder counts as a failed load and is not tried.
    const bool loaded = !folder.empty() && LoadBackupIntoTree(folder, node, showNotice, failure);
    BackupListChanged();
    if (!loaded) {
        // The folder no longer loads: its node goes too.
        m_backupTree->Delete(node);
        return true;
    }
    // Selecting a node that is already selected brings no change event, so its page is built
    // directly; otherwise the selection event does it.
    if (m_backupTree->GetSelection() == node)
        BuildBackupSummary(node);
    else
        m_backupTree->SelectItem(node);
    return true;
}

void MorvathFrame::OnBackupTreeToolTip(wxTreeEvent& event) {
    // The whole label, which a narrow pane cuts, and the folder: two backups of one device made
    // at the same minute share their label. Other nodes get their whole label when the pane cuts
    // it, else no tip (a vetoed event clears the previous one).
    const wxTreeItemId item = event.GetItem();
    const CMyBakTreeData* data = BackupTreeData(item);
    // Receives the label's rectangle in the pane. Its right edge is the last pixel inside: in a
    // pane 200 wide, 199 still fits and 200 is cut.
    wxRect text;
    if (data && data->m_nodeType == BackupNode && data->m_backup)
        event.SetToolTip(m_backupTree->GetItemText(item) + "\n" + data->m_backup->m_folder);
    else if (item.IsOk() && m_backupTree->GetBoundingRect(item, text, true) &&
             text.GetRight() >= m_backupTree->GetClientSize().GetWidth())
        event.SetToolTip(m_backupTree->GetItemText(item));
    else
        event.Veto();
}

// Compares the folder text exactly, so another spelling of the same path does not match.
wxTreeItemId MorvathFrame::FindBackupItem(const wxString& folder) {
    return FindBackupChild(m_backupsRoot, [&folder](const CMyBakTreeData& data) {
        return data.m_backup && data.m_backup->m_folder == folder;
    });
}

// Compares addresses only. A null argument would match a node that is being reloaded, so
// SelectBackupNode tests for null before it calls.
wxTreeItemId MorvathFrame::FindBackupNodeOf(const CBackupDeviceInfo* backup) {
    return FindBackupChild(m_backupsRoot,
                           [backup](const CMyBakTreeData& data) { return data.m_backup == backup; });
}

wxTreeItemId MorvathFrame::FindBackupPathItem(wxTreeItemId node, const wxString& path) {
    // A node's domain path is its parent's, "/" and its label, so the search goes down only
    // where the path continues; it makes the levels it passes through.
    if (!node.IsOk()) return wxTreeItemId();
    // A group or folder that was never opened has no children yet, and the search would miss what
    // lies below it.
    EnsureBackupChildren(node);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_backupTree->GetFirstChild(node, cookie); child.IsOk();
         child = m_backupTree->GetNextChild(node, cookie)) {
        const CMyBakTreeData* data = BackupTreeData(child);
        if (data && data->m_domainPath == path) return child;
        // The added "/" keeps to whole names: "HomeDomain/Lib" is not entered for
        // "HomeDomain/Library".
        if (data && !data->m_domainPath.empty() && !path.StartsWith(data->m_domainPath + "/")) continue;
        // A group holds only the domains it lists.
        bool (*matches)(const wxString&) = data && data->m_domainPath.empty() ? GroupMatches(data->m_nodeType) : nullptr;
        // Keeps the search from filling groups that can't hold the path: for
        // "AppDomain-x/Documents" only the User App group is entered. Backup nodes have an empty
        // path too, but are let through.
        if (data && data->m_domainPath.empty() && data->m_nodeType != BackupNode &&
            (!matches || !matches(path.BeforeFirst('/'))))
            continue;
        // The recursion makes the child's own children first, so only the levels along the path
        // are built.
        const wxTreeItemId below = FindBackupPathItem(child, path);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

// Looks only among the selected node's direct children, by full domain path. Deleting the node
// takes everything below it as well; a path not found changes nothing.
void MorvathFrame::DeleteBackupTreeChild(const wxString& path) {
    const wxTreeItemId child = FindBackupChild(
        m_backupTree->GetSelection(),
        [&path](const CMyBakTreeData& data) { return data.m_domainPath == path; });
    if (child.IsOk()) m_backupTree->Delete(child);
}

void MorvathFrame::SelectBackupNode(CBackupDeviceInfo* backup, const wxString& path,
                                    int32_t nodeType) {
    // The null test comes first, since FindBackupNodeOf would match null to a node without a
    // record.
    const wxTreeItemId backupNode = backup ? FindBackupNodeOf(backup) : wxTreeItemId();
    if (!backupNode.IsOk()) {
        ShowAssert("assert: backup tree data error: no backup info assigned.");
        return;
    }
    const wxTreeItemId group = FindGroupItem(backupNode, nodeType);
    if (!group.IsOk()) {
        ShowAssert("assert: no system files assigned: " + m_backupTree->GetItemText(backupNode));
        return;
    }
    // An empty path stands for the group itself.
    if (path.empty()) {
        m_backupTree->SelectItem(group);
        return;
    }
    // Starts at the backup node, so the path's domain decides which group is entered; nodeType
    // then only had to name an existing group.
    const wxTreeItemId found = FindBackupPathItem(backupNode, path);
    if (!found.IsOk()) {
        ShowAssert("assert: backup tree data error: path not found:[" + path + "]");
        return;
    }
    m_backupTree->SelectItem(found);
}

void MorvathFrame::SelectBackupTreeItem(wxTreeItemId item) {
    if (!item.IsOk()) return;
    // A new selection shows its folder through the change event. The node already selected brings
    // none, so its folder is shown directly below.
    if (m_backupTree->GetSelection() != item) {
        m_backupTree->SelectItem(item);
        return;
    }
    const CMyBakTreeData* data = BackupTreeData(item);
    if (data && data->m_backup) ShowSysBrowser(data->m_backup, data->m_domainPath, data->m_nodeType);
}

void MorvathFrame::ShowSysBrowser(CBackupDeviceInfo* backup, const wxString& path,
                                  int32_t nodeType) {
    // Set before ShowFolder, which is given only the path and the type and not the backup.
    SetBrowserBackup(*m_sysBrowser, backup, 0);
    m_sysBrowser->ShowFolder(path, nodeType);
    ShowBackupPage(m_sysBrowser, true);
}

// Gives the device after the selected one, without wrapping: with devices A, B and C, a selection
// inside B gives C, and C gives C again. With no selection, or the root selected, it gives the
// first device, or an invalid id if there are none.
wxTreeItemId MorvathFrame::GetNextDeviceItem() {
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    if (!selected.IsOk() || selected == m_devicesRoot) {
        wxTreeItemIdValue cookie;
        return m_deviceTree->GetFirstChild(m_devicesRoot, cookie);
    }
    wxTreeItemId device = selected;
    // Climbs from any node inside a device to the device itself, the direct child of the root.
    // Leaving the tree at the top makes the id invalid, which ends the loop.
    while (device.IsOk() && m_deviceTree->GetItemParent(device) != m_devicesRoot)
        device = m_deviceTree->GetItemParent(device);
    if (!device.IsOk()) return wxTreeItemId();
    const wxTreeItemId next = m_deviceTree->GetNextSibling(device);
    return next.IsOk() ? next : device;
}
