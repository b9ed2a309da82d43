#pragma once
// CSysBrowser: the backup file browser: one folder of the open backup in a list, whose files open
// in the right viewer or editor through the dispatcher and are written back when they changed.

#include "forms/PanelSysBrowser.h"

#include <functional>

class CBackupDeviceInfo;

class CSysBrowser : public PanelSysBrowser {
public:
    CSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~CSysBrowser() override;

    // Lists one folder ("domain/relative/path", a domain, or empty for the node's top level) of
    // m_backup among the domains of folderKind (a backups-tree node type).
    void ShowFolder(const wxString& folderPath, int folderKind);
    // Forgets the backup.
    void CloseBackup();
    // Opens the file of a row with the dispatcher and shows its new size and time when it changed.
    void OpenItem(long row, unsigned int mode);
    // OpenItem on the first selected row unless it is a folder.
    void OpenSelected(unsigned int mode);

    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    wxString m_currentFolder;
    int m_folderKind = 0;
    // Asks the backups tree to select the node of a folder path under the backup's node of a kind;
    // the main window installs it.
    std::function<void(CBackupDeviceInfo*, const wxString& path, int kind)> m_selectBackupNode;

protected:
    void OnOpenDropDown(wxAuiToolBarEvent& event) override;
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
    void OnItemActivated(wxListEvent& event) override;
    // The tools this browser doesn't offer yet: off, and their commands stop here (Restore shares
    // its id with the main window's command).
    void OnBackward(wxCommandEvent&) override {}
    void OnUpdateBackward(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnForward(wxCommandEvent&) override {}
    void OnUpdateForward(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnDelete(wxCommandEvent&) override {}
    void OnUpdateDelete(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnExport(wxCommandEvent&) override {}
    void OnUpdateExport(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnImportDropDown(wxAuiToolBarEvent&) override {}
    void OnImportFiles(wxCommandEvent&) override {}
    void OnUpdateImport(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnRestore(wxCommandEvent&) override {}
    void OnUpdateRestore(wxUpdateUIEvent& event) override { event.Enable(false); }
    void OnSearch(wxCommandEvent&) override {}

    void OnOpenWithSystem(wxCommandEvent& event);

private:
    long FirstSelectedRow() const;
    void AddRow(size_t index, const wxString& name);
};

// A mode as "drwxr-xr-x".
wxString FormatPermissions(uint16_t mode);
