#pragma once
// What every subsystem reaches through wxGetApp(): the configuration store, the temporary folder
// and the main window. The program's application object derives from this; tests construct a
// test application object that does the same.

#include <wx/string.h>

class ProgramSettings;
class wxFrame;

class AppServices {
public:
    virtual ~AppServices() = default;

    // Folder that receives every temporary copy (the run's private folder).
    wxString m_tempFolder;
    // The configuration store; owned by the application object.
    ProgramSettings* m_config = nullptr;
    // The main window, used as the parent of dialogs; null until it exists.
    wxFrame* m_frame = nullptr;
    // Full path of AppCache.db.
    wxString m_appCachePath;
};

// The running application object's services.
AppServices& wxGetApp();

// Date-and-time display format: the locale's short date, a blank, the locale's time.
extern wxString DateTimeFormat;

// Builds DateTimeFormat from the current locale.
void InitDateTimeFormat();
