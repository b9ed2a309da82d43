#include "platform/AppServices.h"

#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>

#include <mutex>

wxString DateTimeFormat = "%x %X";
const wxChar PathSeparator = wxFILE_SEP_PATH;

namespace {
// Guards m_frame between the posting threads and the window's destruction.
std::mutex& FrameLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

bool AppServices::PostDeviceEvent(DeviceEntry* entry, int code) {
    wxThreadEvent event(wxEVT_THREAD, DeviceChangeEventId);
    event.SetInt(code);
    event.SetPayload(entry);
    std::lock_guard<std::mutex> lock(FrameLock());
    // The frame pushes no handlers, so it is its own event handler: asking it would take the
    // window classes into this window-free library.
    wxEvtHandler* target = m_deviceEventSink ? m_deviceEventSink : m_frame;
    if (!target) return false;
    target->QueueEvent(event.Clone());
    return true;
}

void AppServices::DetachFrame(wxFrame* frame) {
    std::lock_guard<std::mutex> lock(FrameLock());
    if (m_frame == frame) {
        m_frame = nullptr;
        m_restoreToDevice = nullptr;
        m_reloadBackup = nullptr;
    }
}

bool AppServices::RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                                  wxString& deviceVersion, int mode) {
    // A copy: the workflow may install another while it runs (a frame closing under it).
    const RestoreWorkflow workflow = m_restoreToDevice;
    if (!workflow) {
        ui::ShowMessage(_("No device connected."));
        return false;
    }
    return workflow(backupFolder, backup, deviceUdid, deviceVersion, mode);
}

AppServices& wxGetApp() {
    // Before an application object exists (or in a tool without one) the services are empty.
    static AppServices none;
    auto* app = dynamic_cast<AppServices*>(wxAppConsole::GetInstance());
    return app ? *app : none;
}

void InitDateTimeFormat() {
    const wxString date = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
    const wxString time = wxLocale::GetInfo(wxLOCALE_TIME_FMT);
    if (!date.empty() && !time.empty()) DateTimeFormat = date + " " + time;
}

SharedText& SharedText::operator=(const wxString& value) {
    // Built from wide characters: the copy shares nothing with the caller's text.
    const wxString copy(value.wc_str());
    std::lock_guard<std::mutex> guard(m_lock);
    m_value = copy;
    return *this;
}

SharedText::operator wxString() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return wxString(m_value.wc_str());
}

bool SharedText::empty() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_value.empty();
}

wxString AppServices::TempFolderBase() const {
    const wxString folder = m_tempFolder;
    if (folder.empty()) return wxEmptyString;
    wxFileName dir = wxFileName::DirName(folder);
    dir.RemoveLastDir();
    return dir.GetPath();
}

bool AppServices::MoveTempFolder(const wxString& base) {
    if (!wxFileName::DirExists(base)) return false;
    auto folder = std::make_unique<platform::PrivateTempFolder>();
    const wxString path = folder->Create(base);
    if (path.empty()) return false;
    m_tempFolder = path;
    m_movedTempFolders.push_back(std::move(folder));
    return true;
}
