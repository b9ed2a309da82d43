#pragma once
// CFileExplorer: the device side's explorer of a device's files, either its media area or one
// app's container, in a folder tree (listed as it is opened) and a list of the selected folder's
// entries or of a search's results. Files open through the editor dispatcher and go back to the
// device when they changed; files and folders are imported, exported, renamed, deleted and made.
// The file tree belongs to the device tree's node; the panel borrows it until the next
// SetDevice, or until the device goes (ReleaseDevice).

#include "editors/EditorBase.h"
#include "forms/PanelFileExplorer.h"

#include <wx/timer.h>
#include <wx/treebase.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CDevFileNode;
class CiDevice;
class CiFuse;
class wxDropFilesEvent;
namespace ui {
class ProgressReporter;
}

// The item data of a folder of the tree: its node, not owned.
class CFileTreeData : public wxTreeItemData {
public:
    explicit CFileTreeData(CDevFileNode* node) : m_node(node) {}
    CDevFileNode* m_node;
};

class CFileExplorer : public PanelFileExplorer {
public:
    CFileExplorer(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CFileExplorer() override;

    // Shows the file tree of root with label; version picks the app's icon among the known apps.
    // False when the root folder could not be listed.
    bool SetDevice(CDevFileNode* root, const wxString& appVersion, const wxString& label);
    // Lists the selected folder again, with its subtree and the list.
    bool ReloadTree();
    // The rows of a folder, or of the search results below it while a search is in force.
    bool FillList(CDevFileNode* node, bool isRoot);
    bool AddFolderRows(CDevFileNode* node, bool isRoot);
    // The matches below node; the counts are the rows placed so far at this level.
    bool AddSearchRows(CDevFileNode* node, int files, int folders);
    // One level of subfolders below item.
    bool AddFolderChildren(wxTreeItemId item, CDevFileNode* node);
    // Lists item's folder again; moves item up while its folder can't be listed.
    bool ReloadFolderItem(wxTreeItemId& item);
    // The first item below start (depth first, start itself not compared) that shows node.
    wxTreeItemId FindTreeItem(wxTreeItemId start, CDevFileNode* node);

    // Selects the folder of a device path, expanding the tree on the way; a null item when the
    // path is not in the tree's file tree.
    wxTreeItemId LocatePath(const wxString& path);
    // The selected folder's device path; empty without a selection.
    wxString GetCurrentPath() const;
    // Opens the row's file (or goes into the row's folder).
    void OpenItem(long row, EditorOpenMode mode);

    void CollectImportFolder(CiFuse* fuse, const wxString& localFolder, const wxString& deviceFolder,
                             wxArrayString& sources, wxArrayString& targets);
    void ImportFiles(CiFuse* fuse, const wxArrayString& sources, const wxArrayString& targets);
    // Adds one device folder tree to an export's lists and makes its local folders; stops when
    // the user cancels the reading of its entries.
    void CollectExportFolder(CDevFileNode* node, const wxString& localFolder, wxArrayString& sources,
                             wxArrayString& targets, uint64_t& total);

    // The device is going: when the panel shows one of its file trees it lets go of every node
    // (tree, rows, root) at once and returns true. While a command of the panel is running on
    // it (a copy, an editor, a question), the command is told to stop, whenReleased runs after
    // the panel let go, and the result is false: the caller must not free the device before.
    bool ReleaseDevice(CiDevice* device, std::function<void()> whenReleased);

    // Whether exported PNG files are converted from the device's variant (the main window's option).
    std::function<bool()> m_convertPngOption;

    CDevFileNode* m_rootNode = nullptr;  // not owned
    wxString m_oldLabel;
    bool m_selectionChanged = false;
    wxTimer m_statusTimer;
    wxString m_searchText;

protected:
    void OnRefresh(wxCommandEvent& event) override;
    void OnUpdateRefresh(wxUpdateUIEvent& event) override;
    void OnNewFolder(wxCommandEvent& event) override;
    void OnUpdateNewFolder(wxUpdateUIEvent& event) override;
    void OnOpenDropDown(wxAuiToolBarEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnImportDropDown(wxAuiToolBarEvent& event) override;
    void OnImport(wxCommandEvent& event) override;
    void OnUpdateImport(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnTreeSetFocus(wxFocusEvent& event) override;
    void OnTreeItemExpanding(wxTreeEvent& event) override;
    void OnTreeItemMenu(wxTreeEvent& event) override;
    void OnTreeSelChanged(wxTreeEvent& event) override;
    void OnBeginLabelEdit(wxListEvent& event) override;
    void OnEndLabelEdit(wxListEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemDeselected(wxListEvent& event) override;
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;
    void OnListSetFocus(wxFocusEvent& event) override;

    virtual void OpenWithSystemEditor(wxCommandEvent& event);
    virtual void OnUpdateOpenWith(wxUpdateUIEvent& event);
    virtual void ImportFolder(wxCommandEvent& event);
    virtual void SelectAll(wxCommandEvent& event);
    virtual void OnRename(wxCommandEvent& event);
    virtual void GotoFolderLocation(wxCommandEvent& event);
    virtual void OnUpdateRename(wxUpdateUIEvent& event);
    virtual void UpdateStatusText(wxTimerEvent& event);
    virtual void OnDropFiles(wxDropFilesEvent& event);

    // Which of the two panes holds the keyboard focus; tests replace it.
    enum class Pane { List, Tree, Other };
    // The list or the tree while it has the focus; while neither has it (a dialog just closed,
    // the tool bar was clicked) the one that had it last.
    virtual Pane FocusedPane() const;
    mutable Pane m_lastPane = Pane::Other;

    // The node of a tree item or of a row, or null.
    CDevFileNode* ItemNode(wxTreeItemId item) const;
    CDevFileNode* RowNode(long row) const;
    long FirstSelectedRow() const;
    CDevFileNode* SelectedFolder() const;
    // Empties the list and frees its row records (never the nodes).
    void ClearRows();
    // Brings a folder into the tree and selects it.
    void SelectFolderNode(CDevFileNode* target);
    // The device folder path of the selected tree folder, ending in "/"; empty without one.
    wxString TargetFolderPath() const;

private:
    // Held by every command while it uses the file tree: a device that goes meanwhile is let go
    // only when the outermost command ends.
    class DeviceUse {
    public:
        explicit DeviceUse(CFileExplorer& panel);
        ~DeviceUse();
        DeviceUse(const DeviceUse&) = delete;
        DeviceUse& operator=(const DeviceUse&) = delete;

    private:
        CFileExplorer& m_panel;
    };
    // The device went while a command ran: copies stop, questions end the command.
    bool DeviceGone() const { return m_releasePending; }
    // Forgets the tree, the rows and the root.
    void DropFileTree();

    // A device decides how many entries a folder holds, each one a request (its status, or its
    // listing for the tree's look-ahead): a command takes a step before each. After the first
    // few, or a moment, a progress display pulses between them; false once its Cancel was
    // pressed or the device went, and the command asks for nothing more.
    bool EntryStep(const wxString& folder);
    // Lists node and reads the status of every entry not read yet, a step before each; false when
    // the folder can't be listed or the steps stopped.
    bool ReadEntries(CDevFileNode* node);
    // Lists child for the tree's look-ahead (false when that fails); entries: it holds more than
    // "..". The listing is kept for the folder's opening while the command's look-ahead holds
    // few nodes, else it goes again at once.
    bool LookAhead(CDevFileNode* child, bool& entries);
    // The outermost command begins and ends its steps.
    void BeginEntrySteps();
    void EndEntrySteps();

    void AddRow(long position, CDevFileNode* node, bool withFolderColumn);
    // The tree folder's path is inside an app bundle ("/Demo.app/..." at the top level).
    bool SelectionInAppBundle() const;
    void RunImport(CiFuse* fuse, const wxArrayString& sources, const wxArrayString& targets);

    int m_useDepth = 0;
    bool m_releasePending = false;
    std::unique_ptr<ui::ProgressReporter> m_entryProgress;
    ui::ProgressReporter* m_entryDisplay = nullptr;  // a command's own display the steps pulse instead
    size_t m_entrySteps = 0;
    std::chrono::steady_clock::time_point m_entriesStart, m_entriesPulsed;
    bool m_entriesStopped = false;
    size_t m_lookAheadKept = 0;
    std::function<void()> m_whenReleased;
};
