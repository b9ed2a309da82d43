#pragma once
// CCrashReporter: the device side's panel of a device's crash logs. Showing a device moves its
// crash logs into a local folder of that device (the crash-log copier) and browses the folder:
// its whole folder tree on the left, the selected folder's entries (or a search's results) on
// the right, opened, exported and deleted as local files. The folder keeps what the copier moved
// off the device until the user deletes it.

#include "editors/EditorBase.h"
#include "forms/PanelLocalFileExplorer.h"

#include <wx/timer.h>
#include <wx/treebase.h>

#include <cstdint>

class CiDevice;

// The item data of a folder of the tree: its local path, ending in "/".
class CLocalFileTreeData : public wxTreeItemData {
public:
    explicit CLocalFileTreeData(const wxString& path) : m_path(path) {}
    wxString m_path;
};

// The local folder of a device's crash logs: "CrashLogs/<UDID>" in the program's folder, whose
// files only this user reads. The UDID as a file name (MakeValidFileName).
wxString CrashLogFolderOf(const wxString& udid);

class CCrashReporter : public PanelLocalFileExplorer {
public:
    CCrashReporter(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CCrashReporter() override;

    // Moves the device's crash logs into its folder and shows the folder; false when the folder
    // can't be made.
    bool SetDevice(CiDevice* device);
    // The copier behind a progress window with Cancel; its failure, or the folders it left on the
    // device for lying too deep, is shown. Always true.
    bool FetchCrashLogs(const wxString& udid, const wxString& folder);
    // Fetches first when asked, then reads the selected folder's subtree and list again.
    bool Reload(bool fetch);
    // Every folder below item, all at once.
    void AddFolderChildren(wxTreeItemId item, const wxString& folder);
    bool FillList(const wxString& folder);
    void AddFolderRows(const wxString& folder);
    bool AddSearchRows(const wxString& folder, int files, int folders);
    // The first item below item (depth first, item itself not compared) showing that folder.
    wxTreeItemId FindTreeItem(wxTreeItemId item, const wxString& path);
    void OpenItem(long row, EditorOpenMode mode);
    void CollectExportFolder(const wxString& sourceFolder, const wxString& targetFolder, wxArrayString& sources,
                             wxArrayString& targets, uint64_t& total);

    bool m_selectionChanged = false;
    wxTimer m_statusTimer;
    wxString m_searchText;
    int m_rootPathLength = 0;
    wxString m_udid;
    wxString m_folder;  // without a trailing separator

protected:
    void OnRefresh(wxCommandEvent& event) override;
    void OnUpdateRefresh(wxUpdateUIEvent& event) override;
    void OnOpenDropDown(wxAuiToolBarEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnTreeSetFocus(wxFocusEvent& event) override;
    void OnTreeItemMenu(wxTreeEvent& event) override;
    void OnTreeSelChanged(wxTreeEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemDeselected(wxListEvent& event) override;
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;
    void OnListSetFocus(wxFocusEvent& event) override;

    virtual void OpenWithSystemEditor(wxCommandEvent& event);
    virtual void OnUpdateOpenWith(wxUpdateUIEvent& event);
    virtual void SelectAll(wxCommandEvent& event);
    virtual void UpdateStatusText(wxTimerEvent& event);
    virtual void GotoFolderLocation(wxCommandEvent& event);

    enum class Pane { List, Tree, Other };
    // Which pane holds the keyboard focus; tests replace it.
    // The list or the tree while it has the focus; while neither has it (a dialog just closed,
    // the tool bar was clicked) the one that had it last.
    virtual Pane FocusedPane() const;
    mutable Pane m_lastPane = Pane::Other;

    LocalFileItem* RowItem(long row) const;
    long FirstSelectedRow() const;
    wxString ItemPath(wxTreeItemId item) const;
    void ClearRows();
    // Selects the tree folder of a local path (the root's own path too).
    void SelectFolder(const wxString& path);

private:
    void AddRow(long position, const wxString& folder, const wxString& name, bool isFolder, bool withFolderColumn);
};
