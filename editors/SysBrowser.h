#pragma once
// CSysBrowser: the backup file browser: the domains, folders and files of the open backup one
// level at a time, a search by name, the history of the listings seen, opening files in the right
// viewer or editor through the dispatcher (written back when they changed), and the export,
// import, delete and restore of the selected rows.

#include "forms/PanelSysBrowser.h"

#include <wx/treebase.h>

#include <cstdint>
#include <memory>
#include <vector>

class CBackupDeviceInfo;
class CBackupFileInfo;
class wxMenu;

// What the browser asks of the main window: the backups tree's nodes and the restore workflow.
// The main window installs its own; tests install a recorder.
class SysBrowserHost {
public:
    virtual ~SysBrowserHost() = default;
    // Selects the node of path ("domain/relative/path"; empty: the group node) under the backup's
    // node of a kind; its selection lists the folder.
    virtual void SelectBackupNode(CBackupDeviceInfo* backup, const wxString& path, int kind) = 0;
    // Selects item and lists its folder, also when it is selected already; an item that is no
    // longer in the tree is left alone.
    virtual void SelectBackupTreeItem(wxTreeItemId item) = 0;
    // The backups tree's selected item.
    virtual wxTreeItemId SelectedBackupTreeItem() = 0;
    // Adds the missing folder nodes of path ("domain/a/b/") under the selected node.
    virtual void AddBackupPathNodes(const wxString& path, CBackupDeviceInfo* backup) = 0;
    // Deletes the child node of path ("domain/a/b") under the selected node.
    virtual void DeleteBackupTreeChild(const wxString& path) = 0;
    // The restore workflow; kind 1 restores the entries whose selected flag is set. Empty device
    // texts let the workflow find or ask for the device.
    virtual bool RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                                 wxString& deviceVersion, int kind) = 0;
};

// The browser's command ids: its tools, and the commands of its menus.
namespace sys_browser_ids {
constexpr int Backward = 1030, Forward = 1031, Open = 1032, Delete = 1033, Export = 1034, Import = 1035,
              Restore = 1002, OpenWithSystem = 2000, ImportFolder = 2001, SelectAll = 5037;
}

// One listing seen.
struct SysBrowserHistoryEntry {
    wxString text;                        // lower-cased search text; empty for a folder
    CBackupDeviceInfo* backup = nullptr;  // not owned
    wxTreeItemId treeItem;                // the folder's node; unset for a search
    bool isSearch = false;
    wxString folder;                      // the folder listed, so that a deleted one is forgotten
};

class CSysBrowser : public PanelSysBrowser {
public:
    CSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CSysBrowser() override;

    // Lists one folder ("domain/relative/path", a domain, or empty for the node's top level) of
    // m_backup among the domains of folderKind (a backups-tree node type), and remembers it.
    void ShowFolder(const wxString& folderPath, int folderKind);
    // Lists every entry of the node's domains whose name holds text (lower-cased in place).
    void SearchFiles(wxString& text, bool fromHistory);
    // Forgets the backup, its rows and the history.
    void CloseBackup();
    // Opens the file of a row with the dispatcher and shows its new size and time when it changed.
    void OpenItem(long row, unsigned int mode);
    // OpenItem on the first selected row unless it is a folder.
    void OpenSelected(unsigned int mode);
    // Imports local files and folders into m_currentFolder.
    void ImportFiles(const std::vector<wxString>& paths);
    // Writes the selection's summary into the main window's status field ("Total: …").
    void ShowSelectionStatus();

    // The main window's side; owned. Without one the tree and restore requests go nowhere.
    void SetHost(std::unique_ptr<SysBrowserHost> host) { m_host = std::move(host); }

    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    wxString m_currentFolder;               // "domain/path/" or empty at the top level
    int m_folderKind = 0;
    std::vector<std::unique_ptr<SysBrowserHistoryEntry>> m_history;  // oldest first
    size_t m_historyPos = 0;  // 1-based position of the current entry; 0 when empty
    bool m_replaying = false;

protected:
    void OnBackward(wxCommandEvent& event) override;
    void OnUpdateBackward(wxUpdateUIEvent& event) override;
    void OnForward(wxCommandEvent& event) override;
    void OnUpdateForward(wxUpdateUIEvent& event) override;
    void OnOpenDropDown(wxAuiToolBarEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override { OnUpdateSelection(event); }
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override { OnUpdateSelection(event); }
    void OnImportDropDown(wxAuiToolBarEvent& event) override;
    void OnImportFiles(wxCommandEvent& event) override;
    void OnUpdateImport(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override { OnUpdateSelection(event); }
    void OnSearch(wxCommandEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemDeselected(wxListEvent& event) override;
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnOpenWithSystem(wxCommandEvent& event);
    void OnImportFolder(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnUpdateSelection(wxUpdateUIEvent& event);

    // Shows a pop-up menu at a point of this panel; tests look at the menu instead.
    virtual void ShowPopupMenu(wxMenu& menu, const wxPoint& at);

    std::unique_ptr<SysBrowserHost> m_host;

private:
    long FirstSelectedRow() const;
    std::vector<long> SelectedRows() const;
    // The entry of a row, or null when the row or its entry is gone.
    CBackupFileInfo* RowEntry(long row) const;
    // The row of entry index named name; a folder's total is worked out when it has none yet.
    CSortListCtrlBase::Row MakeRow(size_t index, const wxString& name, const wxString& folder = wxString());
    // The rows of a folder, without a history entry.
    void ListFolder(const wxString& folderPath, int folderKind);
    // Lists again what is shown (a folder or a search), after the entries changed.
    void Relist();
    void AddHistory(std::unique_ptr<SysBrowserHistoryEntry> entry);
    void ReplayHistory();
    // Drops the history entries of the folders at or below the paths ("domain/a/b").
    void ForgetFolders(const std::vector<wxString>& paths);
    void SetStatus(const wxString& text);
    void DropDownMenu(int toolId, wxMenu& menu);
    // Refuses an import into an encrypted backup, with the message; true when refused.
    bool RefusesImport() const;
    int FolderColumn() const;


    bool m_showingSearch = false;
    wxString m_searchText;
    bool m_selectingAll = false;
};

// A mode as "drwxr-xr-x".
wxString FormatPermissions(uint16_t mode);
