#pragma once
// The session with one connected device: its handle, UDID and twelve lockdown properties, the
// text of the last failure, and the data of a running system-log capture. Each operation opens
// its own lockdown client with the label "Tolvane", does one job and frees everything it got
// from the device library, on every path. What the device answers is outside input: replies of
// the wrong type, missing or huge ones give a false or empty result with a clear error text.

#include "device/records/DeviceRecords.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/syslog_relay.h>
#include <plist/plist.h>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class DeviceAppList;
class wxDateTime;
class wxEvtHandler;
class wxThread;

// Client label of every lockdown connection but the system-log capture's.
extern const char* const DeviceClientLabel;

// The file a capture started at `when` writes into folder (which ends with a separator): the
// device name, "_", the time in the display format, both made valid as file names, and ".log".
wxString SystemLogFile(const wxString& folder, const wxString& deviceName, const wxDateTime& when);

// The captured system log is the session's own line list (CDeviceLogLines, m_lock and
// m_logLines), which the system-log list reads.
class CiDevice : public CDeviceLogLines {
public:
    CiDevice();
    virtual ~CiDevice();
    CiDevice(const CiDevice&) = delete;
    CiDevice& operator=(const CiDevice&) = delete;

    // Opens the device by UDID, performs the pairing handshake and reads the twelve properties.
    bool Connect(const char* udid);
    // The device makes password-protected backups.
    bool IsBackupEncrypted();
    // The device name, read without the pairing handshake; empty on failure.
    wxString GetDeviceName();
    // Puts the device into deep sleep through its diagnostics service.
    bool Sleep();
    // The battery diagnostics ("GasGauge") as text; empty on failure.
    wxString GetBatteryInfo();
    // Six lockdown domains as text with HTML headings; empty when none answered.
    wxString GetDomainsInfo();
    // Opens m_device by m_udid (releasing a handle held); null, with the reason, on failure.
    idevice_t OpenDevice();

    // Lists the user apps into apps (sorted by name). The number of apps; -1 on failure (reason
    // in m_error); 0 when the user declines to retry a failed handshake (apps unchanged).
    int LoadApps(DeviceAppList* apps);
    // The app-size worker's body: one AppSizeEvent per app queued to list (carrying this device's
    // UDID and generation); stops soon after worker->TestDestroy() turns true. The number of
    // apps reported, or -1. No error text.
    int LoadAppSizes(wxThread* worker, wxEvtHandler* list, uint64_t generation = 0);

    // Starts capturing the system log (into a log file as well when "Options/System Log Folder"
    // names an existing folder); true when the capture runs, now or from before. User-interface
    // thread: it may ask the user to unlock the device. False with m_error empty when the user
    // gave up.
    bool StartSystemLog();
    // Stops the capture and waits for the library's capture thread to end; the lines stay, and
    // the log file stays open for the next start.
    void StopSystemLog();
    bool IsCapturingSystemLog() const { return m_syslog != nullptr; }
    // One byte of the relay (never NUL), on the library's capture thread.
    void OnSyslogChar(char byte);

    // The text renderings of property lists at the session's depth (m_depth).
    void PlistToText(plist_t node, std::string& out);
    void PlistArrayToText(plist_t node, std::string& out);
    void PlistDictToText(plist_t node, std::string& out);

    // m_error as wide text.
    wxString ErrorText() const;
    // The device with this UDID is attached (the multiplexing service lists it).
    static bool IsAttached(const char* udid);
    // m_udid as wide text.
    wxString Udid() const;

    std::atomic<int> m_appsChanged{0};
    char m_error[1024];
    std::unique_ptr<char[]> m_logLine;  // the line being received (capture thread)
    int m_logLinePos = 0;
    // The log file of the capture: written by the capture thread only, line by line, and
    // opened and closed by the user-interface thread only while no capture runs.
    std::FILE* m_logFile = nullptr;
    wxString m_logFilePath;
    wxString m_cpuArchitecture;
    wxString m_firmwareVersion;
    wxString m_basebandVersion;
    wxString m_bluetoothAddress;
    wxString m_timeZone;
    wxString m_phoneNumber;
    wxString m_productType;
    wxString m_productVersion;
    wxString m_deviceName;
    wxString m_buildVersion;
    wxString m_serialNumber;
    wxString m_wifiAddress;
    idevice_t m_device = nullptr;
    char m_udid[256];
    bool m_connected = false;
    int m_depth = 0;
    wxString m_containerAppId = "N/A";
    std::unique_ptr<char[]> m_textBuffer;
    syslog_relay_client_t m_syslog = nullptr;

    // m_error becomes the formatted text (cut to 1,023 bytes at a character boundary), or has it
    // appended.
    void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetErrorText(const std::string& text);
    // Puts a rendered text into m_textBuffer (cut to 65,535 bytes) and returns it as wide text.
    wxString KeepText(const std::string& text);
    // Asks the handshake question on the user-interface thread; true for Yes.
    bool AskHandshakeRetry(int code);
};
