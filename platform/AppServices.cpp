#include "platform/AppServices.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>

wxString DateTimeFormat = "%x %X";

AppServices& wxGetApp() {
    // Before an application object exists (or in a tool without one) the services are empty.
    static AppServices none;
    auto* app = dynamic_cast<AppServices*>(wxAppConsole::GetInstance());
    return app ? *app : none;
}

void InitDateTimeFormat() {
    const wxString date = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
    const wxString time = wxLocale::GetInfo(wxLOCALE_TIME_FMT);
    if (!date.empty() && !time.empty()) DateTimeFormat = date + " " + time;
}

wxString AppServices::TempFolderBase() const {
    if (m_tempFolder.empty()) return wxEmptyString;
    wxFileName dir = wxFileName::DirName(m_tempFolder);
    dir.RemoveLastDir();
    return dir.GetPath();
}

bool AppServices::MoveTempFolder(const wxString& base) {
    if (!wxFileName::DirExists(base)) return false;
    auto folder = std::make_unique<platform::PrivateTempFolder>();
    const wxString path = folder->Create(base);
    if (path.empty()) return false;
    m_tempFolder = path;
    m_movedTempFolders.push_back(std::move(folder));
    return true;
}
