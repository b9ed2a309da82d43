// The system-log capture of a device session: the relay service started through lockdown, the
// library's capture thread feeding OnSyslogChar, the lines kept in the session and written to
// the log file as they complete.
#include "device/CiDevice.h"
#include "device/engine/DeviceHandles.h"
#include "device/SyslogLines.h"

#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace device_handles;

namespace {

const char kSyslogLabel[] = "idevicesyslog";
const char kSyslogService[] = "com.apple.syslog_relay";

void OnSyslogByte(char byte, void* userData) { static_cast<CiDevice*>(userData)->OnSyslogChar(byte); }

// A new file (never an existing one) for appending; null when it can't be made.
std::FILE* CreateLogFile(const wxString& path) {
    const std::string name = path.utf8_string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) ::close(fd);
    return file;
}

}  // namespace

wxString SystemLogFile(const wxString& folder, const wxString& deviceName, const wxDateTime& when) {
    return folder + platform::FitFileName(MakeValidFileName(deviceName) + "_" +
                                          MakeValidFileName(when.Format(DateTimeFormat)) + ".log");
}

void CiDevice::OnSyslogChar(char byte) {
    std::string line;
    {
        wxCriticalSectionLocker lock(m_lock);
        if (!AddSyslogByte(m_logLine.get(), m_logLinePos, byte, line)) return;
    }
    // Only this thread writes the file while the capture runs; the list has its line first, and
    // the disk never holds up a reader of the list.
    if (m_logFile) {
        std::fwrite(line.data(), 1, line.size(), m_logFile);
        std::fwrite("\r\n", 1, 2, m_logFile);
        std::fflush(m_logFile);
    }
    AppendUtf8(std::move(line));
}

bool CiDevice::StartSystemLog() {
    if (m_syslog) return true;
    m_error[0] = '\0';
    if (!m_device) OpenDevice();

    if (!m_logFile && wxGetApp().m_config) {
        wxString folder = wxGetApp().m_config->Read("Options/System Log Folder", wxEmptyString);
        if (!folder.empty() && wxFileName::DirExists(folder)) {
            if (!folder.EndsWith("/") && !folder.EndsWith("\\")) folder += PathSeparator;
            const wxString path = SystemLogFile(folder, m_deviceName, wxDateTime::Now());
            m_logFile = CreateLogFile(path);
            if (m_logFile) {
                m_logFilePath = path;
            } else {
                ui::ShowMessage(_("Can't create system log file:\n") + path + _("\nPlease confirm the folder [") +
                                folder + _("] Exists and writeable.\n"));
            }
        }
    }

    Lockdown client;
    int code = m_device ? lockdownd_client_new_with_handshake(m_device, Fill(client), kSyslogLabel)
                        : int(LOCKDOWN_E_MUX_ERROR);
    if (code != LOCKDOWN_E_SUCCESS) {
        SetError("ERROR: Could not connect to lockdownd: %d\n", code);
        return false;
    }
    Descriptor service;
    code = lockdownd_start_service(client.get(), kSyslogService, Fill(service));
    while (code == LOCKDOWN_E_PASSWORD_PROTECTED) {
        // The user may give up: a device nobody unlocks would otherwise keep this box forever.
        const int answer = ui::Ui().MessageBox(
            _("Device is passcode protected!\nEnter passcode on the device and press OK button to continue...\n"),
            "Message", wxOK | wxCANCEL | wxCENTRE, nullptr);
        if (answer != wxOK) return false;
        code = lockdownd_start_service(client.get(), kSyslogService, Fill(service));
        if (code == LOCKDOWN_E_PASSWORD_PROTECTED) wxMilliSleep(1000);
    }
    if (code != LOCKDOWN_E_SUCCESS || !service || service->port == 0) {
        SetError("ERROR: Could not connect to lockdownd: %d\n", code);
        return false;
    }
    client.reset();

    syslog_relay_client_t relay = nullptr;
    if (syslog_relay_client_new(m_device, service.get(), &relay) != SYSLOG_RELAY_E_SUCCESS || !relay) {
        SetError("ERROR: Could not start service com.apple.syslog_relay.\n");
        return false;
    }
    service.reset();
    {
        // A line cut short by an earlier stop is not continued by this capture.
        wxCriticalSectionLocker lock(m_lock);
        m_logLinePos = 0;
    }
    if (syslog_relay_start_capture(relay, OnSyslogByte, this) != SYSLOG_RELAY_E_SUCCESS) {
        syslog_relay_client_free(relay);
        SetError("ERROR: Unable tot start capturing syslog.\n");
        return false;
    }
    m_syslog = relay;
    return true;
}

void CiDevice::StopSystemLog() {
    if (!m_syslog) return;
    // The library's thread polls every 100 ms; the stop waits for it to end.
    syslog_relay_stop_capture(m_syslog);
    syslog_relay_client_free(m_syslog);
    m_syslog = nullptr;
}
