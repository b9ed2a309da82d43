/*
 * Keeps window geometry in an INI file that wxWidgets reaches through a replacement persistence
 * manager; a flush before the store is set up does nothing.
 */
#include "platform/WindowGeometry.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/persist.h>

namespace platform {

namespace {

wxFileConfig* g_store = nullptr;  // lives to the end of the run, as the manager keeps it

class GeometryManager : public wxPersistenceManager {
public:
    wxConfigBase* GetConfig() const override { return g_store; }
};

}  // namespace

void UseWindowGeometryStore() {
    // A repeated call keeps the open store, along with values not yet flushed.
    if (g_store) return;
    const AppServices& app = wxGetApp();
    // Settings at /a/app.ini give /a/WindowGeometry.ini.
    const wxString folder = app.m_config ? wxFileName(app.m_config->GetFilePath()).GetPath()
                                         : app.m_tempFolder;
    const wxString path = wxFileName(folder, "WindowGeometry.ini").GetFullPath();
    g_store = new wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString,
                               wxCONFIG_USE_LOCAL_FILE);
    // Static because the toolkit goes on using this object after the function returns.
    static GeometryManager manager;
    wxPersistenceManager::Set(manager);
}

void FlushWindowGeometryStore() {
    if (g_store) g_store->Flush();
}

}  // namespace platform
