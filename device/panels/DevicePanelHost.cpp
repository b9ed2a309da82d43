/*
 * Finds the main window's panel interface by a run-time cast, null without one.
 */
#include "device/panels/DevicePanelHost.h"

#include "platform/AppServices.h"

#include <wx/frame.h>

DevicePanelHost* FindDevicePanelHost() { return dynamic_cast<DevicePanelHost*>(wxGetApp().m_frame); }
