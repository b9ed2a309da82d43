#include "platform/WindowGeometry.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/config.h>
#include <wx/persist.h>
#include <wx/persist/toplevel.h>

namespace {

class ProgramPersistenceManager : public wxPersistenceManager {
public:
    wxConfigBase* GetConfig() const override { return wxGetApp().m_config; }
};

ProgramPersistenceManager& Manager() {
    static ProgramPersistenceManager manager;
    static const bool installed = (wxPersistenceManager::Set(manager), true);
    (void)installed;
    return manager;
}

}  // namespace

namespace platform {

void RegisterWindowGeometry(wxTopLevelWindow* window, const wxString& name) {
    window->SetName(name);
    ProgramPersistenceManager& manager = Manager();
    if (!manager.GetConfig()) return;
    manager.RegisterAndRestore(window);
}

}  // namespace platform
