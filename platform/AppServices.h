#pragma once
// What every subsystem reaches through wxGetApp(): the configuration store, the temporary folder
// and the main window. The program's application object derives from this; tests construct a
// test application object that does the same.

#include "platform/TempFolder.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBackupDeviceInfo;
class CBackupInfo;
class ProgramSettings;
class wxEvtHandler;
class wxFrame;
struct DeviceEntry;

// Window id and codes of the device-change thread event (payload: the DeviceEntry*).
constexpr int DeviceChangeEventId = 6009;
constexpr int DeviceAttachedCode = 257;
constexpr int DeviceDetachedCode = 259;

// A text read on any thread while the window thread may change it: each read is a whole copy.
class SharedText {
public:
    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;
    SharedText& operator=(const wxString& value);
    operator wxString() const;
    bool empty() const;
    void clear() { *this = wxString(); }
    std::string utf8_string() const { return wxString(*this).utf8_string(); }

private:
    mutable std::mutex m_lock;
    wxString m_value;
};

class AppServices {
public:
    virtual ~AppServices() = default;

    // Folder that receives every temporary copy (the run's private folder). Options may move it
    // while a job's thread reads it.
    SharedText m_tempFolder;
    // The configuration store; owned by the application object.
    ProgramSettings* m_config = nullptr;
    // The main window, used as the parent of dialogs; null until it exists.
    wxFrame* m_frame = nullptr;
    // Full path of AppCache.db.
    wxString m_appCachePath;
    // The main window's list of loaded backups (the messages view imports from its others); null
    // while there is none.
    CBackupInfo* m_backupList = nullptr;

    // Queues a device-change event (id 6009, the code as its integer, the entry as payload) to
    // the main window and returns at once; dropped (false) while there is no main window. Any
    // thread.
    bool PostDeviceEvent(DeviceEntry* entry, int code);
    // Receives the device-change events in the main window's place (tests without a window).
    wxEvtHandler* m_deviceEventSink = nullptr;

    // The main window says goodbye: clears m_frame when it is that window, so that a device
    // thread posting at the same moment never reaches a destroyed window; its restore workflow
    // goes with it.
    void DetachFrame(wxFrame* frame);

    // The main window's restore workflow, MorvathFrame::RestoreToDevice (backup folder, backup,
    // target device UDID or empty, its iOS version or empty, mode: 1 restores only the entries
    // whose selected flag is set). The frame installs it; tests install a recorder.
    using RestoreWorkflow = std::function<bool(wxString& backupFolder, CBackupDeviceInfo* backup,
                                               wxString& deviceUdid, wxString& deviceVersion, int mode)>;
    RestoreWorkflow m_restoreToDevice;
    // Runs the installed workflow and returns its result; without one, says "No device
    // connected." and returns false. User-interface thread.
    bool RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                         wxString& deviceVersion, int mode);

    // Loads a listed backup again in the main window, so that its password is asked (an iOS 3
    // backup whose password was not given at load has no file list to unlock). The frame
    // installs it; without one nothing happens.
    std::function<void(CBackupDeviceInfo* backup)> m_reloadBackup;

    // The folder in which the private temporary folder lies (the user's choice, or the system's).
    wxString TempFolderBase() const;
    // From now on temporary copies go to a new private folder under base (a changed option takes
    // effect without a restart). The folders made here are removed with the application object.
    // False, and nothing changed, when the folder can't be made.
    bool MoveTempFolder(const wxString& base);

private:
    std::vector<std::unique_ptr<platform::PrivateTempFolder>> m_movedTempFolders;
};

// The running application object's services.
AppServices& wxGetApp();

// The native separator put between a folder and a name.
extern const wxChar PathSeparator;

// Date-and-time display format: the locale's short date, a blank, the locale's time.
extern wxString DateTimeFormat;

// Builds DateTimeFormat from the current locale.
void InitDateTimeFormat();
