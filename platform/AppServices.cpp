#include "platform/AppServices.h"

#include <wx/app.h>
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
