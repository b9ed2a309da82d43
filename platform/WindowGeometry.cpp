#include "platform/WindowGeometry.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"

#include <wx/display.h>
#include <wx/toplevel.h>

// Kept by hand rather than through the toolkit's persistence manager: that one saves when only a
// plain window is left of the dialog, and reads its global configuration. The keys are its own.
namespace {
wxString Key(const wxString& name, const char* field) { return "Persistent_Options/Window/" + name + "/" + field; }
}  // namespace

namespace platform {

WindowGeometry::WindowGeometry(wxTopLevelWindow* window, const wxString& name) : m_window(window) {
    window->SetName(name);
    wxConfigBase* config = wxGetApp().m_config;
    if (!config) return;
    m_registered = true;
    long x, y, w, h;
    if (config->Read(Key(name, "w"), &w) && config->Read(Key(name, "h"), &h) && w > 0 && h > 0)
        window->SetSize(wxSize(int(w), int(h)));
    // A saved place off every screen (a display that is gone) is not used.
    if (config->Read(Key(name, "x"), &x) && config->Read(Key(name, "y"), &y) &&
        wxDisplay::GetFromPoint(wxPoint(int(x), int(y))) != wxNOT_FOUND)
        window->Move(int(x), int(y));
    bool maximized = false;
    if (config->Read(Key(name, "Maximized"), &maximized) && maximized) window->Maximize();
}

WindowGeometry::~WindowGeometry() {
    wxConfigBase* config = wxGetApp().m_config;
    if (!m_registered || !config) return;
    const wxString name = m_window->GetName();
    const wxRect rect = m_window->IsMaximized() ? wxRect(m_window->GetPosition(), m_window->GetSize())
                                                : m_window->GetRect();
    config->Write(Key(name, "x"), long(rect.x));
    config->Write(Key(name, "y"), long(rect.y));
    config->Write(Key(name, "w"), long(rect.width));
    config->Write(Key(name, "h"), long(rect.height));
    config->Write(Key(name, "Maximized"), m_window->IsMaximized());
}

}  // namespace platform
