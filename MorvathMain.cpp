// The program's entry: the toolkit's main creates MorvathApp. wxGetApp() comes from the
// platform layer (AppServices), so the toolkit's own definition of it is not generated here.
#include "MorvathApp.h"

#include <wx/log.h>

// The toolkit's log output of this thread stays off for the whole run, from before the
// application object exists: what the user must see goes to message boxes.
static wxLogNull LogSilencer;

static wxAppConsole* CreateMorvathApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "morvath");
    return new MorvathApp;
}

static wxAppInitializer g_appInitializer(CreateMorvathApp);

wxIMPLEMENT_WXWIN_MAIN
