/*
 * Keeps saved window geometry in an ini file of its own and sizes windows that open without any.
 * UseWindowGeometryStore creates the store and installs a manager that hands it to the toolkit;
 * until then FlushWindowGeometryStore does nothing. OpenAtUsableSize does not touch the store.
 */
#include "controls/WindowGeometry.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/persist.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace {

wxFileConfig* g_store = nullptr;  // lives to the end of the run, as the manager keeps it

class GeometryManager : public wxPersistenceManager {
public:
    wxConfigBase* GetConfig() const override { return g_store; }
};

}  // namespace

void UseWindowGeometryStore() {
    if (g_store) return;
    const AppServices& app = wxGetApp();
    const wxString folder = app.m_config ? wxFileName(app.m_config->GetFilePath()).GetPath()
                                         : app.m_tempFolder;
    const wxString path = wxFileName(folder, "WindowGeometry.ini").GetFullPath();
    g_store = new wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString,
                               wxCONFIG_USE_LOCAL_FILE);
    // Static because the toolkit goes on using the manager after Set returns. The store already
    // exists here, so GetConfig never hands out null once installed.
    static GeometryManager manager;
    wxPersistenceManager::Set(manager);
}

void FlushWindowGeometryStore() {
    if (g_store) g_store->Flush();
}

void OpenAtUsableSize(wxTopLevelWindow* window) {
    if (!window) return;
    const int index = wxDisplay::GetFromWindow(window->GetParent() ? window->GetParent() : window);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    const wxSize form = window->GetSize();
    // Raised to the form first, capped last: in an area 1800 wide, forms of 600, 1500 and 2000
    // open at 1200, 1500 and 1800.
    const wxSize size(std::min(std::max(form.x, area.width * 2 / 3), area.width),
                      std::min(std::max(form.y, area.height * 2 / 3), area.height));
    window->SetSize(size);
    window->Centre(wxBOTH);
}
