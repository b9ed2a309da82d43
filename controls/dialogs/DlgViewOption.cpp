#include "controls/dialogs/DlgViewOption.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>

CDlgViewOption::CDlgViewOption(wxWindow* parent)
    : DialogViewOption(parent, wxID_ANY, "Options", wxDefaultPosition, wxSize(600, 470), wxDEFAULT_DIALOG_STYLE) {
    ProgramSettings* config = wxGetApp().m_config;
    if (!config) return;
    m_checkToolbar->SetValue(config->ReadBool("Options/Show Main Toolbar", true));
    m_checkStatusbar->SetValue(config->ReadBool("Options/Show Statusbar", true));
    m_checkBookmarks->SetValue(config->ReadBool("Options/Bookmark On Toolbar", true));
    const bool backups = config->ReadBool("Options/Browse Backups", true);
    const bool devices = config->ReadBool("Options/Browse Devices", true);
    // The temporary copies lie in a private folder of the run; the user chooses the folder it is made in.
    const wxString temp = config->Read("Options/Temporary Folder", wxGetApp().TempFolderBase());
    const bool builtIn = config->ReadBool("Options/Built-in Restore Engine", true);
    const wxString sysLog = config->Read("Options/System Log Folder", wxEmptyString);

    m_dirTemp->SetPath(temp);
    m_dirSysLog->SetPath(sysLog);
    m_radioBrowser->SetSelection(!backups ? 1 : devices ? 2 : 0);
    m_radioEngine->SetSelection(builtIn ? 0 : 1);
}

CDlgViewOption::~CDlgViewOption() = default;

bool CDlgViewOption::CheckFolder(wxDirPickerCtrl* picker, bool emptyAllowed) {
    const wxString path = picker->GetPath();
    if (path.empty() && emptyAllowed) return true;
    if (!path.empty() && wxFileName::DirExists(path)) return true;
    ui::Ui().MessageBox("Folder doesn't exists:\n" + path + "\n\n" + "Please select another folder.", "Message", wxOK,
                        this);
    picker->SetFocus();
    return false;
}

void CDlgViewOption::OnOK(wxCommandEvent&) {
    if (!CheckFolder(m_dirTemp, false) || !CheckFolder(m_dirSysLog, true)) return;
    const wxString temp = m_dirTemp->GetPath();
    const int browser = m_radioBrowser->GetSelection();

    // Later copies go to the new folder at once, still in a private folder of their own. It is
    // made before anything is stored: a folder that takes none (one the user can't write in)
    // would stop the next start, so it is refused here.
    const wxFileName current = wxFileName::DirName(wxGetApp().TempFolderBase());
    if (!current.SameAs(wxFileName::DirName(temp)) && !wxGetApp().MoveTempFolder(temp)) {
        ui::Ui().MessageBox("Can't create a private temporary folder in:\n" + temp + "\n\n" +
                                "Please select another folder.",
                            "Message", wxOK, this);
        m_dirTemp->SetFocus();
        return;
    }

    if (ProgramSettings* config = wxGetApp().m_config) {
        config->Write("Options/Show Main Toolbar", m_checkToolbar->GetValue());
        config->Write("Options/Bookmark On Toolbar", m_checkBookmarks->GetValue());
        config->Write("Options/Show Statusbar", m_checkStatusbar->GetValue());
        config->Write("Options/Browse Backups", browser == 0 || browser == 2);
        config->Write("Options/Browse Devices", browser == 1 || browser == 2);
        config->Write("Options/Temporary Folder", temp);
        config->Write("Options/System Log Folder", m_dirSysLog->GetPath());
        config->Write("Options/Built-in Restore Engine", m_radioEngine->GetSelection() != 1);
        config->Flush();
    }
    EndModal(wxID_OK);
}
