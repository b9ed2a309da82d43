// The program's entry: the toolkit's main creates MorvathApp. wxGetApp() comes from the
// platform layer (AppServices), so the toolkit's own definition of it is not generated here.
#include "MorvathApp.h"

static wxAppConsole* CreateMorvathApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "morvath");
    return new MorvathApp;
}

static wxAppInitializer g_appInitializer(CreateMorvathApp);

wxIMPLEMENT_WXWIN_MAIN
