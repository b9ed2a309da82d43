// The device operations of the file tree (CDevFileNode, declared with the device records): the
// connection check, listing, new folders, renames, deletes and the collection of an app's data.
// Everything runs on the user-interface thread.
#include "device/records/DeviceRecords.h"

#include "backup/TextHelpers.h"
#include "device/AfcReplies.h"
#include "device/CiFuse.h"

#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>
#include <mutex>

namespace {

std::string Utf8(const wxString& text) {
    // utf8_str() may hand out a temporary buffer, so it is kept in a local until the bytes are
    // copied. The length is passed along, so a NUL inside the text does not cut the result short.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// The folder path of a node's children: its path with a "/" at the end.
wxString FolderPath(const CDevFileNode& node) {
    // The root's "/" stays as it is, while "/Documents" becomes "/Documents/". Children keep this
    // as m_parentPath, which is why Rename can append a name to it directly.
    wxString folder = node.GetPath();
    if (!folder.EndsWith("/")) folder += "/";
    return folder;
}

CDevFileNode* RootOf(CDevFileNode* node) {
    while (node->m_parent) node = node->m_parent;
    return node;
}

// Goes downward through m_children, so it has to start at the root for the whole tree to get the
// same pointer. The nodes only borrow the layer; the root's m_ownedFuse owns it.
void ShareLayer(CDevFileNode* node, CiFuse* fuse) {
    node->m_fuse = fuse;
    for (CDevFileNode* child : node->m_children) ShareLayer(child, fuse);
}

// Puts the node back into its unlisted state. Children and flags are cleared together because
// LoadChildren appends: children left behind with m_childrenLoaded false would be listed twice.
// Pointers to nodes below this one are dead afterwards.
void DropChildren(CDevFileNode* node) {
    for (CDevFileNode* child : node->m_children) DeleteDevFileTree(child);
    node->m_children.clear();
    node->m_childrenLoaded = false;
    node->m_listRefused = false;
}

bool IsSkippedPreference(const wxString& name) {
    return name == ".GlobalPreferences.plist" || name == "com.apple.PeoplePicker.plist";
}

}  // namespace

void InstallDeviceFileStatus() {
    static std::once_flag once;
    std::call_once(once, [] {
        CDevFileNode::SetStatSource([](CDevFileNode& node, const wxString& path, struct stat& st) {
            // m_fuse may still be null before this check; once it succeeds the layer exists and is
            // open.
            if (!node.EnsureAppConnection()) return -1;
            return node.m_fuse->GetAttr(Utf8(path), &st);
        });
    });
}

// Has to succeed before m_fuse is used. When Open fails the layer is kept, so the next call takes
// the first branch and asks NeedsReconnect instead of making a second layer.
bool CDevFileNode::EnsureAppConnection() {
    InstallDeviceFileStatus();
    if (m_fuse) {
        if (!m_fuse->NeedsReconnect(m_device, m_appId, m_documentsOnly)) return true;
        m_fuse->Close();
        m_fuse->m_device = m_device;
    } else {
        if (!m_device) return false;
        // One layer for the whole tree, held by its root, so that its nodes share one connection.
        CDevFileNode* root = RootOf(this);
        root->m_ownedFuse = std::make_shared<CiFuse>(m_device);
        ShareLayer(root, root->m_ownedFuse.get());
    }
    const std::string appId = Utf8(m_appId);
    // An empty app id is passed as null, not as an empty string. appId is a named local so that
    // c_str() stays valid during Open.
    if (m_fuse->Open(m_appId.empty() ? nullptr : appId.c_str(), m_documentsOnly) == 0) return true;

    const wxString text = m_fuse->Message();
    if (text.Contains("InstallationLookupFailed")) {
        // The app shares no documents (any more): nothing to tell.
    } else if (text.Contains("ApplicationLookupFailed")) {
        ui::ShowMessage(_("App lookup failed, if the App removed from your device, please select User Applications "
                          "then click Refresh button."));
    } else {
        ui::ShowMessage(text);
    }
    return false;
}

bool CDevFileNode::LoadChildren() {
    if (m_childrenLoaded) return true;
    // Only the too-large case is remembered, so its message is not repeated until DropChildren
    // clears the flag. After other failures the next call tries again.
    if (m_listRefused || !EnsureAppConnection()) return false;
    const wxString folder = FolderPath(*this);
    DeviceFileList entries;
    const int listed = m_fuse->ReadDir(Utf8(folder), entries);
    if (listed == kDeviceFolderTooLarge) {
        m_listRefused = true;
        ui::ShowMessage(wxString::Format(_("The folder %s holds more than %d entries, more than a device's folder "
                                           "does. It is not listed."),
                                         folder, int(kMaxDeviceFolderEntries)));
        return false;
    }
    // 0 counts as a failure too: the node stays unloaded and the next call lists again.
    if (listed <= 0) return false;
    for (const std::string& entry : entries) {
        // The layer has dropped names with "/" and names that are not UTF-8 already.
        if (entry == ".") continue;
        // A ".." entry gets a node as well, hence the IsFolderLink() checks in Rename, DeleteChild
        // and CollectFiles.
        auto* child = new CDevFileNode(m_device, m_fuse, folder, wxString::FromUTF8(entry.data(), entry.size()), m_appId,
                                       m_appName, m_documentsOnly);
        child->m_parent = this;
        m_children.push_back(child);
    }
    m_childrenLoaded = true;
    return true;
}

// Expects path to lie directly in this folder: the new node takes its parent path from path, but
// hangs below this node. For "/Documents/New" the name is "New" and the parent path "/Documents/".
// Null does not prove that nothing was made, since the listing after MakeDir can fail.
CDevFileNode* CDevFileNode::CreateFolder(const wxString& path) {
    const wxString name = path.AfterLast('/');
    if (!IsSafeDeviceName(name) || !EnsureAppConnection()) return nullptr;
    if (m_fuse->MakeDir(Utf8(path)) != 0) return nullptr;
    if (!m_childrenLoaded) {
        // Listed now, the folder comes with the listing.
        if (!LoadChildren()) return nullptr;
        for (CDevFileNode* child : m_children)
            if (child->m_name == name) return child;
        return nullptr;
    }
    auto* child = new CDevFileNode(m_device, m_fuse, path.BeforeLast('/') + "/", name, m_appId, m_appName,
                                   m_documentsOnly);
    child->m_parent = this;
    m_children.push_back(child);
    return child;
}

bool CDevFileNode::Rename(const wxString& newName) {
    // A name with "/" would move the entry elsewhere; "." and ".." are the folder's own links.
    if (!m_parent || IsFolderLink() || !IsSafeDeviceName(newName)) return false;
    if (!EnsureAppConnection()) return false;
    if (m_fuse->Rename(Utf8(GetPath()), Utf8(m_parentPath + newName)) != 0) return false;
    m_name = newName;
    // The status read so far belongs to the old path, so both flags are reset to have it read
    // again.
    m_statLoaded = false;
    m_statFailed = false;
    return true;
}

// On success child is freed together with the nodes below it; on failure it stays in the tree.
// position is used again after the removal, so goOn must not change m_children.
bool CDevFileNode::DeleteChild(CDevFileNode* child, const std::function<bool()>& goOn) {
    const auto position = std::find(m_children.begin(), m_children.end(), child);
    if (position == m_children.end()) return false;
    // Deleting ".." would remove the parent folder.
    if (child->IsFolderLink()) return false;
    if (!EnsureAppConnection()) return false;
    const std::string path = Utf8(child->GetPath());
    if (child->IsDirectory()) {
        if (m_fuse->RemoveTree(path, goOn) != 0) {
            // Part of it may be gone: its listing is read again on next use.
            DropChildren(child);
            return false;
        }
    } else if (m_fuse->RemovePath(path) != 0) {
        return false;
    }
    m_children.erase(position);
    DeleteDevFileTree(child);
    return true;
}

// After true this node no longer exists and the caller may not touch it. The root has no parent
// and is refused.
bool CDevFileNode::Delete(const std::function<bool()>& goOn) {
    return m_parent ? m_parent->DeleteChild(this, goOn) : false;
}

// Adds to the caller's arrays and to totalBytes without clearing them first. Returns the number of
// files added, or -1 when progress reports a cancel; the arrays then keep what was gathered up to
// that point.
int CDevFileNode::CollectAppDataFiles(wxArrayString& appIds, wxArrayString& appNames, const wxString& targetAppId,
                                      wxArrayString& targetIds, wxArrayString& devicePaths, wxArrayInt& sizes,
                                      ui::ProgressReporter* progress, uint64_t& totalBytes) {
    LoadChildren();
    if (progress && !progress->Pulse(wxEmptyString)) return -1;
    int count = 0;
    for (CDevFileNode* child : m_children) {
        if (child->m_parentPath != "/" || (child->m_name != "Library" && child->m_name != "Documents")) continue;
        if (!child->IsDirectory()) continue;
        const int found =
            child->CollectFiles(appIds, appNames, targetAppId, targetIds, devicePaths, sizes, progress, totalBytes);
        if (found < 0) return found;
        count += found;
    }
    return count;
}

int CDevFileNode::CollectFiles(wxArrayString& appIds, wxArrayString& appNames, const wxString& targetAppId,
                               wxArrayString& targetIds, wxArrayString& devicePaths, wxArrayInt& sizes,
                               ui::ProgressReporter* progress, uint64_t& totalBytes) {
    LoadChildren();  // a failure just gives no children
    int count = 0;
    const bool whole = WalkDevFileTree(this, [&](CDevFileNode* child, size_t level) {
        if (progress && !progress->Pulse(wxEmptyString)) return DevWalkStep::Stop;
        const struct stat* st = child->GetStat();
        // The upper four mode bits give the file type: 0x41ED (octal 040755) masks to 0x4000, a
        // folder, and 0x81A4 (octal 100644) to 0x8000, a regular file. An entry without a status
        // is handled as a file of size 0.
        if (st && (st->st_mode & 0xF000) == 0x4000) {
            // A device decides how deep its folders nest: the walk stops at the limit.
            if (child->IsFolderLink() || level + 1 >= size_t(kMaxDeviceTreeDepth))
                return DevWalkStep::Skip;
            // Folders are listed on demand, so the children are read before the walk is told to
            // enter.
            child->LoadChildren();
            return DevWalkStep::Enter;
        }
        if (child->IsFolderLink() || IsSkippedPreference(child->m_name)) return DevWalkStep::Skip;
        const uint64_t size = st ? uint64_t(st->st_size) : 0;
        appIds.Add(child->m_appId);
        appNames.Add(child->m_appName);
        targetIds.Add(targetAppId);
        devicePaths.Add(child->GetPath());
        // Sizes go out in whole MiB, rounded down and capped to fit an int: 1,572,864 bytes give 1
        // and 1,048,575 give 0. totalBytes takes the byte count itself.
        sizes.Add(int(std::min<uint64_t>(size >> 20, INT32_MAX)));
        totalBytes = SaturatingAdd(totalBytes, size);
        ++count;
        return DevWalkStep::Skip;
    });
    return whole ? count : -1;
}
