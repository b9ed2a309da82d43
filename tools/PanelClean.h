#pragma once
// The two file pages of the clean dialog: the message attachments (CPanelCleanSMS) and the
// camera-roll files (CPanelCleanCamera) that the device's databases no longer name, each row
// checked to go. A page previews the selection, opens a file in the built-in editors or its
// program, and exports files to a folder.
//
// The check states stay in the page until the dialog's OK hands them to the backup
// (MarkCheckedFiles): a Cancel leaves every entry as it was.

#include "forms/CleanPanel.h"
#include "tools/JunkFiles.h"

#include <wx/datetime.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CBackupDeviceInfo;
class wxHtmlLinkEvent;

// The record behind one row.
struct CleanFileItem {
    int32_t entryIndex = 0;  // position of the entry in the backup's list; the row's item data
    wxString name;           // domain + "/" + relative path
    int32_t width = 0;       // probed by the preview
    int32_t height = 0;
    int64_t size = 0;
    wxDateTime modified;
    bool dimensionsKnown = false;
    bool isImage = false;
};

class CPanelClean : public CleanPanel {
public:
    CPanelClean(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CPanelClean() override;

    // Lists the area's unreferenced files that hold filter (lower case). A later call first keeps
    // the rows' check states, so they survive a change of the filter.
    virtual void LoadFiles(CBackupDeviceInfo* backup, const wxString& filter) = 0;
    // Empties the list, the records and the preview, and deletes the last preview copy.
    virtual void ClearFiles();
    // Sets the removal mark of every file the page has listed to its check state: checked files
    // are marked, unchecked ones unmarked; files never listed are not touched.
    void MarkCheckedFiles();
    // Whether the first listing starts with every row checked. The dialog clears it when the
    // page's database was not in the backup, so that nothing is offered as junk by default
    // without a database to tell junk from files in use.
    void SetCheckedByDefault(bool checked) { m_checkedByDefault = checked; }
    size_t ListedCount() const { return m_files.size(); }

    // The operations behind the page's tools, menus and timer.
    void OnTimer(wxTimerEvent& event);
    void OnHtmlLinkClicked(wxHtmlLinkEvent& event);
    void OpenSelected(unsigned int mode);
    void ExportToFolder();
    void ExportFiles(const wxString& folder);
    void OnSelectAll(wxCommandEvent& event);
    void OnCheckSelected(wxCommandEvent& event);
    void OnUncheckSelected(wxCommandEvent& event);
    void OnOpenWithDefault(wxCommandEvent& event);

    CCheckSortListCtrl* List() const { return m_listCtrl; }
    wxHtmlWindow* Preview() const { return m_htmlWindow; }
    wxSearchCtrl* SearchField() const { return m_searchCtrl; }

    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    std::vector<std::unique_ptr<CleanFileItem>> m_files;
    bool m_selectionChanged = false;
    wxTimer m_timer;
    wxString m_previewFile;
    bool m_firstLoad = false;

protected:
    // The listing both pages share.
    void LoadArea(CBackupDeviceInfo* backup, const wxString& filter, junk::JunkArea area);

    void OnOpenDropDown(wxAuiToolBarEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnUpdateSearch(wxUpdateUIEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    void OnItemDeselected(wxListEvent& event) override;
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnUpdateOpenWithDefault(wxUpdateUIEvent& event);
    void OnUpdateCheckSelected(wxUpdateUIEvent& event);
    void OnUpdateUncheckSelected(wxUpdateUIEvent& event);

private:
    // The row states saved from the list into m_checkStates.
    void KeepCheckStates();
    CleanFileItem* FindItem(long itemData) const;
    // The record of a file shown alone, or null.
    void ShowSingle(long row, CleanFileItem& item);

    // Check states by entry position, of every file listed so far.
    std::unordered_map<int32_t, bool> m_checkStates;
    bool m_checkedByDefault = true;
};

class CPanelCleanSMS : public CPanelClean {
public:
    CPanelCleanSMS(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CPanelCleanSMS() override;
    void LoadFiles(CBackupDeviceInfo* backup, const wxString& filter) override;
};

class CPanelCleanCamera : public CPanelClean {
public:
    CPanelCleanCamera(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CPanelCleanCamera() override;
    void LoadFiles(CBackupDeviceInfo* backup, const wxString& filter) override;
};

// The preview page of one file, every outside text escaped: the page's title (the Name cell),
// the file's name, date and size texts, and (for a picture) its size and the picture fitted into
// 640 x 480 (landscape) or 600 x 800 and into room (the pane's width, when given), or else a
// link to play it. copy is the private copy the links point at; empty when none was made.
wxString CleanPreviewPage(const CleanFileItem& item, const wxString& title, const wxString& dateText,
                          const wxString& sizeText, const wxString& copy, int room = 0);
