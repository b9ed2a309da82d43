#pragma once
// The notebook of the information views. It knows the backup the user selected, picks for the
// selected page the file that this backup holds for that kind of data (by its iOS major
// version), and opens the page's view on it. Pages are the views themselves, told apart by their
// tab text.

#include <wx/aui/auibook.h>

#include <cstdint>

class CBackupDeviceInfo;
class PanelBase;

// The file key ("domain/relative path") that the page with this English title opens in a backup
// of iOS major version iosVersion (0 or less counts as the lowest band); empty for a title that
// is not one of the eight pages.
wxString InfoPageFileKey(const wxString& title, int32_t iosVersion);

// The English titles of the eight pages, in the order the notebook compares tab texts.
extern const char* const InfoPageTitles[8];

class CInfoBrowser : public wxAuiNotebook {
public:
    CInfoBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CInfoBrowser() override;

    // Shows backup (null: none) and opens the selected page on it, or closes that page.
    void SetBackup(CBackupDeviceInfo* backup);
    // Opens the selected page's view on its file, or closes it when there is no backup.
    void OpenCurrentPage();
    // The page-changed event (the frame forwards it): opens the new page while a backup is set,
    // after the event when a tab click changed it (OpenPageOutsideClick).
    virtual void OnPageChanged(wxAuiNotebookEvent& event);
    // Closes every page's view, writing back what changed, and forgets the backup: the frame
    // calls it before the backup record may be freed.
    void CloseAllPages();

    // The view of page index, or null for a page that is not one of the eight.
    PanelBase* PageView(size_t index, wxString* title = nullptr);

    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    int32_t m_iosVersion = 0;
};
