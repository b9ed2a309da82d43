// The browser's panel: listing, search, history, opening files, selection and status texts.
// Export, import, delete and restore are in SysBrowserCommands.cpp.

#include "editors/SysBrowser.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "controls/EmptyNote.h"
#include "controls/ListColumns.h"
#include "controls/MenuEntries.h"
#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <string_view>

namespace {

using namespace sys_browser_ids;

void Report(const wxString& text) { ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, nullptr); }

// A domain shorter than the prefix simply compares unequal, because compare() clips the range to
// the string's end.
bool Begins(const wxString& domain, const wxString& prefix) { return domain.compare(0, prefix.length(), prefix) == 0; }

// Whether a listing of a folder kind (a backups-tree node type) shows a domain. The prefixes are
// made once: this runs for every entry of a search.
bool KindKeeps(int kind, const wxString& domain) {
    // The hyphen decides the match: "AppDomainGroup-group.x" begins with "AppDomain" but not with
    // "AppDomain-". Kind 1 uses the form without a hyphen and so shuts out all the app families at
    // once, while kind 2 takes plain app domains and leaves groups, placeholders and plugins to
    // kinds 5, 6 and 7.
    static const wxString app = wxS("AppDomain"), user = wxS("AppDomain-"), group = wxS("AppDomainGroup-"),
                          placeholder = wxS("AppDomainPlaceholder-"), plugin = wxS("AppDomainPlugin-");
    switch (kind) {
        case 1: return !Begins(domain, app);
        case 2: return Begins(domain, user);
        case 5: return Begins(domain, group);
        case 6: return Begins(domain, placeholder);
        case 7: return Begins(domain, plugin);
        // An unlisted kind keeps nothing, so its listing and its search both come out empty.
        default: return false;
    }
}

// A search under System Files also finds the group, placeholder and plugin domains.
bool SearchKeeps(int kind, const wxString& domain) {
    static const wxString user = wxS("AppDomain-");
    return kind == 1 ? !Begins(domain, user) : KindKeeps(kind, domain);
}

// The cast picks the wxDateTime constructor that takes seconds since the Unix epoch; the one for a
// double would read a Julian day number. The text is in local time.
wxString FormatTime(uint32_t seconds) { return wxDateTime(time_t(seconds)).Format(DateTimeFormat); }

// The display name of the app a domain belongs to, or empty.
wxString AppName(CBackupDeviceInfo& backup, const wxString& domain) {
    const CBackupAppInfo* app = backup.FindAppByDomain(domain);
    return app ? app->m_displayName : wxString();
}

// The name a domain's root shows in a listing of a folder kind.
wxString RootName(CBackupDeviceInfo& backup, int kind, const wxString& domain) {
    // Kinds 5, 6 and 7 rewrite the domain into the "AppDomain-" form of the app it belongs to,
    // since that is the key the app lookup is given. When no app name is found, the bare
    // identifier is shown instead.
    wxString lookup = domain;
    wxString tail;
    switch (kind) {
        case 2: {
            const wxString name = AppName(backup, domain);
            return name.empty() ? domain : name;
        }
        case 5: lookup.Replace("AppDomainGroup-group.", "AppDomain-"); break;
        case 6: lookup.Replace("AppDomainPlaceholder-", "AppDomain-"); break;
        case 7:
            // The last dotted part of a plugin domain is taken as the plugin's own.
            // "AppDomainPlugin-com.example.app.share" splits into the tail ".share" and the lookup
            // "AppDomain-com.example.app", so an app named Notes gives "Notes.share", and an
            // unknown one "com.example.app.share".
            if (domain.Find('.') != wxNOT_FOUND) {
                tail = "." + domain.AfterLast('.');
                lookup = domain.BeforeLast('.');
            }
            lookup.Replace("AppDomainPlugin-", "AppDomain-");
            break;
        default: return domain;
    }
    wxString name = AppName(backup, lookup);
    if (name.empty()) {
        name = lookup;
        name.Replace("AppDomain-", "");
    }
    return name + tail;
}

}  // namespace

// Builds ten characters in the style of ls from a Unix mode: the type, then read, write and
// execute for owner, group and others. 0x41ED gives "drwxr-xr-x" and 0x81A4 gives "-rw-r--r--".
wxString FormatPermissions(uint16_t mode) {
    wxString text;
    // The type is a value in the top four bits, not a set of flags, so it is masked and compared
    // whole. Types other than folder and symbolic link show as "-".
    const uint16_t type = mode & 0xF000;
    text += type == 0x4000 ? 'd' : type == 0xA000 ? 'l' : '-';
    text += (mode & 0x100) ? 'r' : '-';
    text += (mode & 0x80) ? 'w' : '-';
    // The set-user-id bit takes the place of the execute bit: "s" appears whether or not the owner
    // may execute. The group's set-id bit below works the same way.
    text += (mode & 0x800) ? 's' : (mode & 0x40) ? 'x' : '-';
    text += (mode & 0x20) ? 'r' : '-';
    text += (mode & 0x10) ? 'w' : '-';
    text += (mode & 0x400) ? 's' : (mode & 0x8) ? 'x' : '-';
    text += (mode & 0x4) ? 'r' : '-';
    text += (mode & 0x2) ? 'w' : '-';
    text += (mode & 0x1) ? 'x' : '-';
    return text;
}

CSysBrowser::CSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelSysBrowser(parent, id, pos, size, style) {
    m_listCtrl->InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 380);
    m_listCtrl->InsertColumn(1, _("Size"), wxLIST_FORMAT_RIGHT, 80);
    m_listCtrl->InsertColumn(2, _("Permission"), wxLIST_FORMAT_LEFT, 90);
    m_listCtrl->InsertColumn(3, _("Date Modified"), wxLIST_FORMAT_LEFT, 150);
    m_listCtrl->InsertColumn(4, _("Date Created"), wxLIST_FORMAT_LEFT, 150);
    FitDateColumn(m_listCtrl, 3);
    FitDateColumn(m_listCtrl, 4);
    // These cells are computed from the entry whenever the list asks for them, so a changed entry
    // needs just a row refresh. The name and folder texts are not answered here; they are handed
    // over when a row is made.
    m_listCtrl->SetCellText([](const CBackupFileInfo& entry, int column) -> wxString {
        switch (column) {
            case 1: return FormatSize(entry.Size());
            case 2: return FormatPermissions(entry.Mode());
            case 3: return FormatTime(entry.ModifiedTime());
            case 4: return FormatTime(entry.BirthTime());
            default: return wxString();
        }
    });
    // Handlers bound here must be unbound in the destructor with the same event, method, object
    // and id, or Unbind finds no match.
    Bind(wxEVT_MENU, &CSysBrowser::OnOpenWithSystem, this, OpenWithSystem);
    Bind(wxEVT_UPDATE_UI, &CSysBrowser::OnUpdateOpen, this, OpenWithSystem);
    Bind(wxEVT_MENU, &CSysBrowser::OnSelectAll, this, SelectAll);
    Bind(wxEVT_MENU, &CSysBrowser::OnImportFolder, this, ImportFolder);
}

CSysBrowser::~CSysBrowser() {
    // Goes first, while the list control still exists, because it empties the list and clears its
    // backup pointer.
    CloseBackup();
    Unbind(wxEVT_MENU, &CSysBrowser::OnOpenWithSystem, this, OpenWithSystem);
    Unbind(wxEVT_UPDATE_UI, &CSysBrowser::OnUpdateOpen, this, OpenWithSystem);
    Unbind(wxEVT_MENU, &CSysBrowser::OnSelectAll, this, SelectAll);
    Unbind(wxEVT_MENU, &CSysBrowser::OnImportFolder, this, ImportFolder);
}

void CSysBrowser::CloseBackup() {
    // The rows name entries of the backup by position: once it may be freed, no row, sort or
    // history step may reach it.
    m_history.clear();
    m_historyPos = 0;
    m_replaying = false;
    m_backup = nullptr;
    m_listCtrl->m_backup = nullptr;
    m_listCtrl->DeleteAllRows();
    m_showingSearch = false;
}

// Null without a backup, so callers test the result before they use a row.
CBackupFileInfo* CSysBrowser::RowEntry(long row) const { return m_backup ? m_listCtrl->RowEntry(row) : nullptr; }

// The index must be a valid position in the backup's file list. Both the folder listing and the
// search make their rows here, so folder totals are filled in for either.
CSortListCtrlBase::Row CSysBrowser::MakeRow(size_t index, const wxString& name, const wxString& folder) {
    CBackupFileInfo& entry = *m_backup->m_files[index];
    // A folder shows the total below it, worked out once and kept in the entry.
    if (entry.IsFolder() && entry.Size() == 0) m_backup->ComputeFolderStats(index);
    return CVirtualFileListCtrl::MakeRow(index, name, folder);
}

// Finds the column by its translated title, and not by a fixed position. It is there while search
// results are shown; a negative result means it is absent.
int CSysBrowser::FolderColumn() const { return FindColumn(m_listCtrl, _("Folder")); }

// Writes to the second status field, and does nothing when there is no frame, no status bar or
// just one field.
void CSysBrowser::SetStatus(const wxString& text) {
    wxFrame* frame = wxGetApp().m_frame;
    if (frame && frame->GetStatusBar() && frame->GetStatusBar()->GetFieldsCount() > 1) frame->SetStatusText(text, 1);
}

// Fills the list with one level of the tree and leaves the history alone, which lets Relist and
// the password link use it to refresh. The caller must have checked m_backup. An empty path lists
// the domains of the kind; otherwise the path is a domain followed by a relative path, with or
// without a closing slash.
void CSysBrowser::ListFolder(const wxString& folderPath, int folderKind) {
    m_folderKind = folderKind;
    m_showingSearch = false;
    m_listCtrl->m_backup = m_backup;
    m_listCtrl->Freeze();
    const int folderColumn = FolderColumn();
    if (folderColumn >= 0) m_listCtrl->DeleteColumn(folderColumn);
    wxString folder = folderPath;
    // With the closing slash in place, the text after the first slash is exactly the prefix to cut
    // from each key, and ForgetFolders can compare whole path components.
    if (!folder.empty() && !folder.EndsWith("/")) folder += "/";

    // The entries directly in the folder, found in key order, then listed in the order of the
    // backup's file list.
    std::vector<size_t> positions;
    if (folder.empty()) {
        // The top level: the domains' own root entries.
        const EntryOrder& order = m_backup->SortedEntries();
        for (const CBackupDeviceInfo::DomainSummary& domain : m_backup->Domains()) {
            // A domain name with a slash in it is left out, because paths are split into domain
            // and relative path at the first slash.
            if (!KindKeeps(folderKind, domain.domain) || domain.domain.Find('/') != wxNOT_FOUND) continue;
            const wxScopedCharBuffer utf8 = domain.domain.utf8_str();
            const EntryOrder::Span span = order.Below(m_backup->m_files, std::string_view(utf8.data(), utf8.length()), {});
            // Entries with an empty relative path sort to the front of their domain's span, so the
            // loop can stop at the first one that has a path and need not walk the whole domain.
            for (size_t i = span.first; i < span.last && m_backup->m_files[order.At(i)]->RelativePathUtf8().empty(); ++i)
                positions.push_back(order.At(i));
        }
    } else {
        // "HomeDomain/Library/" splits into the domain "HomeDomain" and the relative folder
        // "Library/". A domain that does not fit the kind yields an empty list.
        const wxString domain = folder.BeforeFirst('/');
        if (KindKeeps(folderKind, domain)) positions = m_backup->EntriesIn(domain, folder.AfterFirst('/'));
    }
    // Positions are indexes into the file list, so sorting the numbers restores that list's order.
    std::sort(positions.begin(), positions.end());

    // A row's name: what follows the folder in its key (a root's: the domain).
    const size_t skip = folder.empty() ? 0 : folder.AfterFirst('/').length();
    std::vector<CSortListCtrlBase::Row> rows;
    rows.reserve(positions.size());
    for (size_t i : positions) {
        const CBackupFileInfo& entry = *m_backup->m_files[i];
        const wxString relative = entry.RelativePath();
        if (relative.empty())
            rows.push_back(MakeRow(i, entry.IsFolder() ? RootName(*m_backup, folderKind, entry.Domain()) : entry.Domain()));
        else
            rows.push_back(MakeRow(i, relative.Mid(skip)));
    }
    // A locked iOS 3 backup lists no files at all: the list says why it is empty.
    if (rows.empty() && m_backup->m_contentsRefused)
        SetEmptyNote(m_listCtrl, m_backup->m_lockReason);
    else if (rows.empty() && m_backup->IsLocked())
        SetEmptyNote(m_listCtrl, _("This backup is encrypted. Enter the backup password to show its files."),
                     EnterPasswordLink(), [this] {
                         // Runs when the link is clicked, perhaps long after this call, so it
                         // reads the members afresh and checks that the backup is still open.
                         if (m_backup && EnterBackupPassword(m_backup)) ListFolder(m_currentFolder, m_folderKind);
                     });
    else
        SetEmptyNote(m_listCtrl, wxEmptyString);
    m_listCtrl->SetRows(std::move(rows));
    // New rows arrive in file-list order; this puts them back into the sort order chosen in the
    // list. It stays inside the freeze so that the unsorted state is not drawn.
    m_listCtrl->Resort();
    m_listCtrl->Thaw();
    SetStatus(wxString::Format(_("Total: %d Selected: 0 Selected Size: "), m_listCtrl->GetItemCount()) + FormatSize(0));
    // Set last because folderPath may be a reference to m_currentFolder itself, as it is when
    // Relist calls.
    m_currentFolder = folder;
}

// The entry point for showing a folder as a new step of navigation: it lists, then records the
// step unless a replay caused the call.
void CSysBrowser::ShowFolder(const wxString& folderPath, int folderKind) {
    if (!m_backup) {
        Report("assert: device info not set.");
        return;
    }
    ListFolder(folderPath, folderKind);
    // The replay flag is used up here. Recording a replayed step would cut off the forward history
    // that the user is moving through.
    if (m_replaying) {
        m_replaying = false;
        return;
    }
    auto entry = std::make_unique<SysBrowserHistoryEntry>();
    entry->backup = m_backup;
    if (m_host) entry->treeItem = m_host->SelectedBackupTreeItem();
    // Takes the normalised path that ListFolder has just stored, not the parameter, so that
    // recorded folders end in a slash.
    entry->folder = m_currentFolder;
    AddHistory(std::move(entry));
}

// Searches the whole backup within the current folder kind, not just the open folder. The text is
// lowercased in the caller's own string, so callers pass a copy they can spare. With fromHistory
// set the search is repeated without being recorded.
void CSysBrowser::SearchFiles(wxString& text, bool fromHistory) {
    if (text.empty() || !m_backup) return;
    text.MakeLower();
    m_replaying = false;
    m_listCtrl->m_backup = m_backup;
    m_listCtrl->Freeze();
    if (FolderColumn() < 0) m_listCtrl->InsertColumn(5, _("Folder"), wxLIST_FORMAT_LEFT, 280);
    static const wxString appPrefix = wxS("AppDomain-");
    std::vector<CSortListCtrlBase::Row> rows;
    for (size_t i = 0; i < m_backup->m_files.size(); ++i) {
        const CBackupFileInfo& entry = *m_backup->m_files[i];
        const wxString& domain = entry.Domain();
        if (!SearchKeeps(m_folderKind, domain)) continue;
        const wxString relative = entry.RelativePath();
        const int slash = relative.Find('/', true);
        // The text is matched against the last path component, or against the domain for a root
        // entry. "Library/Caches/a.db" is matched as "a.db".
        const wxString name = relative.empty() ? domain : slash > 0 ? relative.Mid(size_t(slash) + 1) : relative;
        if (!name.Lower().Contains(text)) continue;
        wxString shown = name;
        if (entry.IsFolder() && relative.empty() && m_folderKind == 2) {
            const wxString app = AppName(*m_backup, domain);
            if (!app.empty()) shown = app;
        }
        wxString where = Begins(domain, appPrefix) ? domain.Mid(appPrefix.length()) : domain;
        if (!relative.empty()) where += "/" + relative;
        rows.push_back(MakeRow(i, shown, where));
    }
    m_listCtrl->SetRows(std::move(rows));
    m_listCtrl->Resort();
    m_listCtrl->Thaw();
    m_showingSearch = true;
    m_searchText = text;
    if (fromHistory) return;
    auto entry = std::make_unique<SysBrowserHistoryEntry>();
    entry->text = text;
    entry->backup = m_backup;
    entry->isSearch = true;
    AddHistory(std::move(entry));
}

// Repeats whichever view is showing, search or folder, after the backup's contents have changed.
// Neither path adds a history step.
void CSysBrowser::Relist() {
    if (!m_backup) return;
    if (m_showingSearch) {
        // A copy, because SearchFiles changes its argument and also assigns it to m_searchText.
        wxString text = m_searchText;
        SearchFiles(text, true);
    } else {
        ListFolder(m_currentFolder, m_folderKind);
    }
}

// --- history ---

void CSysBrowser::AddHistory(std::unique_ptr<SysBrowserHistoryEntry> entry) {
    // m_historyPos counts the steps up to and including the current one, so 0 means no history. A
    // new step drops those ahead: with five entries and position 3, the last two go, the new one
    // becomes the fourth and the position is 4.
    m_history.resize(m_historyPos);
    m_history.push_back(std::move(entry));
    m_historyPos = m_history.size();
}

// Shows the step at m_historyPos, which must be at least 1; the backward and forward handlers
// check the range and move the position first.
void CSysBrowser::ReplayHistory() {
    const SysBrowserHistoryEntry& entry = *m_history[m_historyPos - 1];
    if (entry.backup != m_backup) m_backup = entry.backup;
    if (entry.isSearch) {
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        m_searchCtrl->ChangeValue(entry.text);
        wxString text = entry.text;
        SearchFiles(text, true);
        return;
    }
    // A folder is shown by way of the tree: selecting the node leads back to ShowFolder, which
    // sees this flag and does not record the step again.
    m_replaying = true;
    if (m_host) m_host->SelectBackupTreeItem(entry.treeItem);
    // The tree lists the folder at once; when its node is gone nothing did.
    m_replaying = false;
}

// Removes the folder steps of the current backup that lie at or below the given paths, and moves
// the position to match. Searches and steps of other backups stay.
void CSysBrowser::ForgetFolders(const std::vector<wxString>& paths) {
    auto gone = [&](const SysBrowserHistoryEntry& entry) {
        if (entry.isSearch || entry.backup != m_backup) return false;
        // Recorded folders end in a slash, so adding one to the path matches the folder itself and
        // what is below it, but not a sibling: "HomeDomain/Lib" matches "HomeDomain/Lib/" and not
        // "HomeDomain/Library/".
        for (const wxString& path : paths)
            if (entry.folder.StartsWith(path + "/")) return true;
        return false;
    };
    std::vector<std::unique_ptr<SysBrowserHistoryEntry>> kept;
    size_t position = 0;
    for (size_t i = 0; i < m_history.size(); ++i) {
        if (gone(*m_history[i])) continue;
        kept.push_back(std::move(m_history[i]));
        // The position ends at the last surviving step up to the old one. With four entries,
        // position 3 and the third removed, three remain and the position is 2.
        if (i < m_historyPos) position = kept.size();
    }
    m_history = std::move(kept);
    // When nothing survives up to the old position but later steps do, the first of those becomes
    // the current one, since 0 is kept for an empty history.
    m_historyPos = position == 0 && !m_history.empty() ? 1 : position;
}

void CSysBrowser::OnBackward(wxCommandEvent&) {
    if (m_historyPos <= 1) {
        Report("assert: no operation for backward.");
        return;
    }
    --m_historyPos;
    ReplayHistory();
}

void CSysBrowser::OnForward(wxCommandEvent&) {
    if (m_historyPos >= m_history.size()) {
        Report("assert: no operation for forward.");
        return;
    }
    ++m_historyPos;
    ReplayHistory();
}

void CSysBrowser::OnUpdateBackward(wxUpdateUIEvent& event) { event.Enable(m_historyPos > 1); }

void CSysBrowser::OnUpdateForward(wxUpdateUIEvent& event) { event.Enable(m_historyPos < m_history.size()); }

void CSysBrowser::OnSearch(wxCommandEvent&) {
    wxString text = m_searchCtrl->GetValue();
    SearchFiles(text, false);
}

// --- opening ---

long CSysBrowser::FirstSelectedRow() const { return m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

std::vector<long> CSysBrowser::SelectedRows() const {
    std::vector<long> rows;
    for (long row = FirstSelectedRow(); row >= 0; row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

// Opens the row's file in the editor that the mode selects. A true result from the editor redraws
// the row; otherwise the list is left as it is.
void CSysBrowser::OpenItem(long row, unsigned int mode) {
    CBackupFileInfo* entry = RowEntry(row);
    if (!entry) return;
    const wxString name = entry->Domain() + "/" + entry->RelativePath();
    uint64_t newSize = 0;
    CEditorBase editor;
    // The dispatcher brings the manifest record up to date with the stored file.
    // The row's cells are read from the entry, which the write-back brought up to date.
    if (editor.EditBackupFile(entry->DataPath(), name, this, 0, mode, m_backup, &newSize)) m_listCtrl->RefreshItem(row);
}

void CSysBrowser::OpenSelected(unsigned int mode) {
    const long row = FirstSelectedRow();
    const CBackupFileInfo* entry = RowEntry(row);
    if (!entry || entry->IsFolder()) return;
    OpenItem(row, mode);
}

void CSysBrowser::OnOpen(wxCommandEvent&) { OpenSelected(EditorOpenBuiltIn); }

void CSysBrowser::OnOpenWithSystem(wxCommandEvent&) { OpenSelected(EditorOpenSystem); }

// Opening works on a single file, so the command is enabled for exactly one selected row that is
// not a folder.
void CSysBrowser::OnUpdateOpen(wxUpdateUIEvent& event) {
    bool enable = m_listCtrl->GetSelectedItemCount() == 1;
    if (enable && m_backup) {
        const CBackupFileInfo* entry = RowEntry(FirstSelectedRow());
        enable = entry && !entry->IsFolder();
    }
    event.Enable(enable);
}

void CSysBrowser::ShowPopupMenu(wxMenu& menu, const wxPoint& at) { PopupMenu(&menu, at); }

void CSysBrowser::DropDownMenu(int toolId, wxMenu& menu) {
    // The tool stays drawn as pressed while its menu is open. PopupMenu returns after the menu has
    // closed, so the state can be reset straight afterwards and the menu may live on the caller's
    // stack.
    m_toolBar->SetToolSticky(toolId, true);
    const wxRect rect = m_toolBar->GetToolRect(toolId);
    // The tool's rectangle is relative to the toolbar and the menu's position to this panel, hence
    // the added toolbar position.
    ShowPopupMenu(menu, m_toolBar->GetPosition() + rect.GetBottomLeft());
    m_toolBar->SetToolSticky(toolId, false);
}

void CSysBrowser::OnOpenDropDown(wxAuiToolBarEvent& event) {
    // A click on the button itself opens the file with the automatic choice of editor; the arrow
    // beside it offers the choice as a menu.
    if (!event.IsDropDownClicked()) {
        OpenSelected(EditorOpenAutomatic);
        return;
    }
    static const MenuEntries entries{{Open, "With Built-in Editor"}, {OpenWithSystem, "With System Default Editor"}};
    wxMenu menu;
    AppendMenuEntries(menu, entries);
    DropDownMenu(Open, menu);
}

void CSysBrowser::OnItemActivated(wxListEvent& event) {
    if (!m_backup) {
        Report("Assert: No tree item selected.");
        return;
    }
    const long row = event.GetIndex();
    const CBackupFileInfo* entry = RowEntry(row);
    if (!entry) return;
    if (entry->IsFolder()) {
        // The list does not open the folder itself. It asks the host to select the matching tree
        // node, so that tree and list stay in step.
        if (m_host) m_host->SelectBackupNode(m_backup, entry->EntryKey(), m_folderKind);
        return;
    }
    // 0xA000 is the symbolic link type in a Unix mode, the same value FormatPermissions shows as
    // "l".
    if (entry->Kind() == 0xA000) {
        Report(_("This is a symbolic link, can't be view or edit."));
        return;
    }
    OpenItem(row, EditorOpenAutomatic);
}

// --- selection ---

void CSysBrowser::ShowSelectionStatus() {
    uint64_t bytes = 0;
    const std::vector<long> rows = SelectedRows();
    for (long row : rows) {
        const CBackupFileInfo* entry = RowEntry(row);
        // Folders count as selected rows but add no bytes: a folder and two files of 1000 bytes
        // give 3 selected and 2000 bytes. The sum stops at the largest value and does not wrap.
        if (entry && !entry->IsFolder()) bytes = SaturatingAdd(bytes, entry->Size());
    }
    SetStatus(wxString::Format(_("Total: %d Selected: %d Selected Size: "), m_listCtrl->GetItemCount(),
                               int(rows.size())) +
              FormatSize(bytes));
}

void CSysBrowser::OnItemSelected(wxListEvent&) {
    // Select all changes the rows one by one, and each change can raise this event; the flag holds
    // the status text back until the end.
    if (!m_selectingAll) ShowSelectionStatus();
}

void CSysBrowser::OnItemDeselected(wxListEvent&) {
    if (!m_selectingAll) ShowSelectionStatus();
}

void CSysBrowser::OnSelectAll(wxCommandEvent&) {
    // One status text at the end, not one sum over the selection per row.
    m_selectingAll = true;
    m_listCtrl->Freeze();
    for (long row = 0; row < m_listCtrl->GetItemCount(); ++row)
        m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_listCtrl->Thaw();
    m_selectingAll = false;
    ShowSelectionStatus();
}

void CSysBrowser::OnUpdateSelection(wxUpdateUIEvent& event) { event.Enable(m_listCtrl->GetSelectedItemCount() > 0); }

void CSysBrowser::OnUpdateImport(wxUpdateUIEvent& event) {
    // Importing needs a folder to import into, and the top level, where m_currentFolder is empty,
    // has just the list of domains.
    event.Enable(m_backup && m_backup->m_indexed && !m_currentFolder.empty());
}
