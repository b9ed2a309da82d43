#include "platform/WindowPersistence.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/persist.h>
#include <wx/persist/toplevel.h>

namespace platform {

namespace {

class ProgramPersistence : public wxPersistenceManager {
public:
    wxConfigBase* GetConfig() const override {
        return wxGetApp().m_config ? wxGetApp().m_config : wxPersistenceManager::GetConfig();
    }
};

void InstallProgramPersistence() {
    static ProgramPersistence manager;
    static bool installed = false;
    if (!installed) {
        wxPersistenceManager::Set(manager);
        installed = true;
    }
}

}  // namespace

void PersistWindowGeometry(wxTopLevelWindow* window, const wxString& name) {
    InstallProgramPersistence();
    window->SetName(name);
    wxPersistenceManager::Get().RegisterAndRestore(window);
}

}  // namespace platform
