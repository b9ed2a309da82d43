#pragma once
// Stand-ins for the classes the main window builds before their own libraries exist: the media
// notebook, the views still to come, the backup file browser, the device panels, the device
// detection thread and the update check. Each has the name
// and constructor its real class will have; when the real class lands, its stand-in goes and the
// real header is included here in its place.

#include "forms/PanelAppList.h"
#include "forms/PanelCalendar.h"
#include "forms/PanelCallHistory.h"
#include "forms/PanelContacts.h"
#include "forms/PanelFileExplorer.h"
#include "forms/PanelLocalFileExplorer.h"
#include "forms/PanelLog.h"
#include "forms/PanelNotes.h"
#include "forms/PanelOthers.h"
#include "forms/PanelPhotos.h"
#include "forms/PanelRecentEmail.h"
#include "forms/PanelSafariHistory.h"
#include "forms/PanelSarariBookmarks.h"
#include "forms/PanelSysBrowser.h"
#include "forms/PanelToolList.h"
#include "forms/PanelVoiceMemo.h"
#include "forms/PanelVoicemail.h"
#include "media/iTunesXml.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"
#include "views/NotesView.h"

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <utility>

class CBackupDeviceInfo;
class MorvathFrame;

namespace ui {
class ProgressReporter;
}

// A panel on its form, before its own class lands: the tools are off and their clicks stop here.
// Several tools share their ids with commands of the main window (Delete, Open, Restore), so a
// click the panel let pass would run the main window's command on the selected backup.
template <class Form>
class FormStandIn : public Form {
public:
    template <class... Args>
    explicit FormStandIn(Args&&... args) : Form(std::forward<Args>(args)...) {
        this->Bind(wxEVT_MENU, [](wxCommandEvent&) {});
        this->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [](wxAuiToolBarEvent&) {});
        this->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) {
            if (dynamic_cast<wxAuiToolBar*>(event.GetEventObject()))
                event.Enable(false);
            else
                event.Skip();
        });
    }
};

// Backup file browser.
class CSysBrowser : public FormStandIn<PanelSysBrowser> {
public:
    CSysBrowser(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
        : FormStandIn(parent, id, pos, size, style) {}
    void ShowFolder(const wxString& /*domainPath*/, int /*nodeType*/) {}
    void CloseBackup() {}
};

// A notebook of views over one backup.
class BackupNotebookStandIn : public wxAuiNotebook {
public:
    BackupNotebookStandIn(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          long style)
        : wxAuiNotebook(parent, id, pos, size, style) {}
    void SetBackup(CBackupDeviceInfo* backup) { m_backup = backup; }
    virtual void OnPageChanged(wxAuiNotebookEvent& event) { event.Skip(); }

protected:
    CBackupDeviceInfo* m_backup = nullptr;
};

// Notebook of the media views.
class CMediaBrowser : public BackupNotebookStandIn {
public:
    using BackupNotebookStandIn::BackupNotebookStandIn;
    void CloseAll() { m_backup = nullptr; }
};

// A right-hand device panel: (parent, id, position, size, style), as the form builds it.
#define MORVATH_DEVICE_PANEL_STAND_IN(Name, Form)                                                \
    class Name : public FormStandIn<Form> {                                                      \
    public:                                                                                      \
        Name(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) \
            : FormStandIn(parent, id, pos, size, style) {}                                       \
    };
MORVATH_DEVICE_PANEL_STAND_IN(CFileExplorer, PanelFileExplorer)
MORVATH_DEVICE_PANEL_STAND_IN(CAppList, PanelAppList)
MORVATH_DEVICE_PANEL_STAND_IN(CToolList, PanelToolList)
MORVATH_DEVICE_PANEL_STAND_IN(CCrashReporter, PanelLocalFileExplorer)
MORVATH_DEVICE_PANEL_STAND_IN(CSystemLog, PanelLog)
#undef MORVATH_DEVICE_PANEL_STAND_IN

// A data view, built with its notebook as the only argument.
#define MORVATH_VIEW_STAND_IN(Name, Form)                               \
    class Name : public FormStandIn<Form> {                             \
    public:                                                             \
        explicit Name(wxWindow* parent) : FormStandIn(parent) {}        \
    };
MORVATH_VIEW_STAND_IN(CContactsView, PanelContacts)
MORVATH_VIEW_STAND_IN(CCallHistoryView, PanelCallHistory)
MORVATH_VIEW_STAND_IN(CCalendarView, PanelCalendar)
MORVATH_VIEW_STAND_IN(CRecentEmailView, PanelRecentEmail)
MORVATH_VIEW_STAND_IN(CSafariBookmarksView, PanelSarariBookmarks)
MORVATH_VIEW_STAND_IN(CSafariHistoryView, PanelSafariHistory)
MORVATH_VIEW_STAND_IN(CPhotosView, PanelPhotos)
MORVATH_VIEW_STAND_IN(CVoicemailView, PanelVoicemail)
MORVATH_VIEW_STAND_IN(CVoiceMemoView, PanelVoiceMemo)
MORVATH_VIEW_STAND_IN(COthersView, PanelOthers)
#undef MORVATH_VIEW_STAND_IN

// Device detection thread: subscribes to device events and waits until the process ends. The
// stand-in only waits. It clears the owner's pointer to it when it ends, unless the owner went
// first (ForgetOwner).
class CiPhoneDetectThread : public wxThread {
public:
    explicit CiPhoneDetectThread(MorvathFrame* owner);
    ~CiPhoneDetectThread() override;
    // Called with the owner lock held (StopDetectThread).
    void ForgetOwner();

protected:
    ExitCode Entry() override;

private:
    MorvathFrame* m_owner;
};

// Asks the owner's detection thread to end and waits for it, at most timeoutMs; after that the
// thread no longer refers to the owner.
void StopDetectThread(MorvathFrame* owner, int timeoutMs);

// Ends the desktop iTunes helper; no such process exists here, so nothing is ever stopped.
bool StopITunesHelper(wxString& helperPath);

// Reads the app information of the .ipa archives in appDir into the app cache.
bool LoadIpaAppInfo(const wxString& appDir, ui::ProgressReporter* progress);

// Backup cleaning dialog. The stand-in finds no junk: it tells the user about the backups the
// cleaner doesn't handle (outside iOS 4 to 9) and reports every other backup as clean.
class CBackupClean : public wxDialog {
public:
    explicit CBackupClean(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Clean Backup") {}
    int FindJunkFiles(CBackupDeviceInfo* backup);
};
