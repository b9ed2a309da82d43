#pragma once
// The Safari bookmarks page: Bookmarks.db as a folder tree (each folder's bookmarks, then its
// sub-folders), with search, open, delete and the database, CSV, Excel and bookmark-file exports.

#include "forms/PanelSarariBookmarks.h"
#include "views/PanelBase.h"
#include "views/SafariBookmarksData.h"
#include "views/ViewCommands.h"

// The item data of a folder or bookmark item.
class CBookmarkData : public wxTreeItemData {
public:
    int m_id = -1;
    bool m_isFolder = false;
    bool m_deletable = false;
    int m_parentId = 0;
    int m_orderIndex = 0;
};

class CSafariBookmarksView : public PanelSarariBookmarks, public DbPanelBase {
public:
    explicit CSafariBookmarksView(wxWindow* parent);
    ~CSafariBookmarksView() override;
    using DbPanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_treeList; }
    void ClearList() override;
    void Export(int kind) override;

    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);
    void WriteBookmarkFile(const wxString& path);

    xxTreeListCtrl* Tree() const { return m_treeList; }

protected:
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExportDropDown(wxAuiToolBarEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnUpdateSearch(wxUpdateUIEvent& event) override;
    void OnTreeRightDown(wxMouseEvent& event) override;
    void OnTreeItemActivated(wxTreeEvent& event) override;

    void OnSelectAll(wxCommandEvent& event);
    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnExportHtml(wxCommandEvent& event);

private:
    // Deletes every row below the folder of item (whatever the tree shows of it), keeping the
    // folder's own row; the tree is left to the caller.
    void DeleteBookmark(const wxTreeItemId& item);
    void AddItems(const wxTreeItemId& parent, const BookmarkNode& node);
    // The tree as it is shown, for the writers.
    BookmarkNode ShownTree() const;
    void ShownItems(const wxTreeItemId& item, BookmarkNode& node) const;
    CBookmarkData* DataOf(const wxTreeItemId& item) const;
    ViewToolState ToolState() const;
};
