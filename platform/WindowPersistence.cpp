#include "platform/WindowPersistence.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/persist.h>
#include <wx/toplevel.h>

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

// A window's position, size and state under "Window/<name>", as the toolkit's own keeps them.
// Unlike the toolkit's, it does not save from the window's destroy event, which comes from inside
// the base destructor, when the object is no longer a top-level window: the window's own
// destructor saves it through SaveWindowGeometry.
class WindowGeometry : public wxPersistentObject, private wxTopLevelWindow::GeometrySerializer {
public:
    WindowGeometry(wxTopLevelWindow* window, const wxString& name)
        : wxPersistentObject(window), m_name(name) {}
    wxString GetKind() const override { return "Window"; }
    wxString GetName() const override { return m_name; }
    void Save() const override { Window()->SaveGeometry(*this); }
    bool Restore() override { return Window()->RestoreToGeometry(*this); }

private:
    wxTopLevelWindow* Window() const { return static_cast<wxTopLevelWindow*>(GetObject()); }
    bool SaveField(const wxString& name, int value) const override { return SaveValue(name, value); }
    bool RestoreField(const wxString& name, int* value) override { return RestoreValue(name, value); }

    wxString m_name;
};

}  // namespace

void PersistWindowGeometry(wxTopLevelWindow* window, const wxString& name) {
    InstallProgramPersistence();
    window->SetName(name);
    wxPersistenceManager& manager = wxPersistenceManager::Get();
    manager.Register(window, new WindowGeometry(window, name));
    manager.Restore(window);
}

void SaveWindowGeometry(wxTopLevelWindow* window) {
    InstallProgramPersistence();
    wxPersistenceManager::Get().SaveAndUnregister(window);
}

}  // namespace platform
