#pragma once
// The notebook of the media views. It knows the backup the user selected and opens the selected
// page's view on it: the file of the page for the backup's iOS major version, or a scan of the
// backup's files. Pages are told apart by their tab text.

#include <wx/aui/auibook.h>

#include <cstdint>

class CBackupDeviceInfo;

// The file the page with this English title opens in a backup of iOS major version iosMajor;
// empty for the pages that scan the file list instead (and for other titles).
wxString MediaPageFileKey(const wxString& title, int32_t iosMajor);

class CMediaBrowser : public wxAuiNotebook {
public:
    CMediaBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CMediaBrowser() override;

    void SetBackup(CBackupDeviceInfo* backup);
    void LoadPage();
    // Loads the new page while a backup is set, after the event when a tab click changed it.
    virtual void OnPageChanged(wxAuiNotebookEvent& event);
    void CloseAll();
    // The selected page writes its status text (the window shows it again).
    void ShowPageStatus();

    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    int32_t m_iosMajor = 0;
};
