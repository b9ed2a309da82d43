#pragma once

#include "controls/QuitGate.h"
#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/snglinst.h>

#include <memory>

class MorvathFrame;

// The running version; shown in the status bar and the About box, sent with the update query.
extern const wxString ProgramVersion;

// Name of the single-instance lock.
extern const wxString InstanceCheckerName;

// The program's application object: configuration, temporary folder, app cache, the connected
// device list and the main window.
class MorvathApp : public wxApp, public AppServices {
public:
    // Starts the toolkit (without its OpenGL), then reading the backups at once.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;

private:
    // With "Options/Browse Backups" set: the run's temporary folder, and the backups read on a
    // worker. What fails here is left to OnInit, which tries again and says why.
    void StartReadingBackups();

    std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;
    std::unique_ptr<ProgramSettings> m_settings;
    platform::PrivateTempFolder m_privateTemp;

    // A termination signal asks for the quit: open modal dialogs end as Cancel, and once no
    // handler runs the window closes, as File > Quit does.
    static void QuitOnSignal(int signal);
    void CloseAtRest();
    std::unique_ptr<QuitGate> m_quitGate;

public:
    // Every handler is called inside a QuitGate::HandlerScope.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
};

// True when another copy holds the single-instance lock named InstanceCheckerName in folder
// (empty: the toolkit's default); then the user has been told and start-up must end. checker
// keeps the lock for this run otherwise.
bool AnotherInstanceRunning(std::unique_ptr<wxSingleInstanceChecker>& checker,
                            const wxString& folder = wxEmptyString);

// Makes "OstrelSoft/Morvath/AppCache.db" with the empty table T_AppCache under configFolder when
// that file does not exist yet, and returns its path (the folder's path alone when configFolder
// does not exist). A database error is shown once and start-up goes on without the cache;
// without createFile only the path is made (SQLite could not be initialised).
wxString CreateAppCache(const wxString& configFolder, bool createFile = true);
