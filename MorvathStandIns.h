#pragma once
// Stand-ins for the classes the main window builds before their own libraries exist: the media
// views still to come, the device panels, the backup engine's entry and the
// update check. Each has the name
// and constructor its real class will have; when the real class lands, its stand-in goes and the
// real header is included here in its place.

#include "device/AppList.h"
#include "device/CiFuse.h"
#include "device/DeviceDetection.h"
#include "device/CrashReporter.h"
#include "device/FileExplorer.h"
#include "device/SystemLog.h"
#include "device/ToolList.h"
#include "editors/SysBrowser.h"
#include "forms/PanelNotes.h"
#include "forms/PanelOthers.h"
#include "forms/PanelPhotos.h"
#include "forms/PanelVoiceMemo.h"
#include "forms/PanelVoicemail.h"
#include "media/MediaBrowser.h"
#include "media/OthersView.h"
#include "media/PhotosView.h"
#include "media/RecordingViews.h"
#include "media/iTunesXml.h"
#include "views/CalendarView.h"
#include "views/CallHistoryView.h"
#include "views/ContactsView.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"
#include "views/NotesView.h"
#include "views/RecentEmailView.h"
#include "views/SafariBookmarksView.h"
#include "views/SafariHistoryView.h"

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <utility>

class CBackupDeviceInfo;
class CDevFileNode;
class CiDevice;
class DeviceAppList;
class MorvathFrame;

namespace ui {
class ProgressReporter;
}

// A panel on its form, before its own class lands: the tools are off and their clicks stop here.
// Several tools share their ids with commands of the main window (Delete, Open, Restore), so a
// click the panel let pass would run the main window's command on the selected backup.
template <class Form>
class FormStandIn : public Form {
public:
    template <class... Args>
    explicit FormStandIn(Args&&... args) : Form(std::forward<Args>(args)...) {
        this->Bind(wxEVT_MENU, [](wxCommandEvent&) {});
        this->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [](wxAuiToolBarEvent&) {});
        this->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) {
            if (dynamic_cast<wxAuiToolBar*>(event.GetEventObject()))
                event.Enable(false);
            else
                event.Skip();
        });
    }
};


