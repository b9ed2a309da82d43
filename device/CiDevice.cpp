/*
 * Keeps the connection to one device and answers questions about it through libimobiledevice.
 * Connect comes first: it opens the handle, allocates the text buffer, reads the device's
 * properties in a lockdown session and stores the udid, from which OpenDevice can later open the
 * handle again. The queries after that each open a short session of their own on the shared
 * handle. Battery and domain replies are rendered to text, cut to the buffer's size, kept there
 * and returned. Error messages are held in m_error, which ErrorText gives out.
 */
#include "device/CiDevice.h"

#include "device/DeviceErrors.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace device_handles;

const char* const DeviceClientLabel = "Tolvane";

namespace {

const char kPairingAdvice[] =
    "If you have enabled a passcode lock on your device please unlock with the passcode.\n"
    "If your device invokes a prompt to trust the computer please tap 'Trust'.";

// Takes the codes of idevice_new. A code that isn't listed, such as -5, gives an empty text, and
// Connect's message then has no reason line.
const char* DeviceErrorText(int code) {
    switch (code) {
        case -1: return "Invalide Argument.\n";
        case -2: return "Unknown error.\n";
        case -3: return "The device not found.\n";
        case -4: return "Not enough data.\n";
        case -6: return "SSL Error.\n";
        case -7: return "Time Out.\n";
        default: return "";
    }
}

// The diagnostics service under its current name, else its older one; null when neither starts.
Descriptor StartDiagnostics(lockdownd_client_t client) {
    Descriptor service;
    if (lockdownd_start_service(client, "com.apple.mobile.diagnostics_relay", Fill(service)) !=
        LOCKDOWN_E_SUCCESS)
        lockdownd_start_service(client, "com.apple.iosdiagnostics.relay", Fill(service));
    // A descriptor without a port can't be connected to, so it counts as a service that did not
    // start.
    if (service && service->port == 0) service.reset();
    return service;
}

// A lockdown client after the pairing handshake; null, with the session's error text, on failure.
Lockdown Handshake(CiDevice& device) {
    Lockdown client;
    if (lockdownd_client_new_with_handshake(device.m_device, Fill(client), DeviceClientLabel) !=
        LOCKDOWN_E_SUCCESS) {
        client.reset();
        device.SetError("ERROR: Connecting to device failed!\n");
    }
    return client;
}

// The diagnostics relay of the session's handle; null, with the error text, on failure.
Diagnostics ConnectDiagnostics(CiDevice& device) {
    Descriptor service;
    {
        // The block ends the lockdown session once the service is started; the relay needs just
        // the descriptor and the device handle.
        Lockdown client = Handshake(device);
        if (!client) return Diagnostics();
        service = StartDiagnostics(client.get());
    }
    Diagnostics relay;
    if (!service) {
        device.SetError("Could not start diagnostics service!\n");
    } else if (diagnostics_relay_client_new(device.m_device, service.get(), Fill(relay)) !=
               DIAGNOSTICS_RELAY_E_SUCCESS) {
        relay.reset();
        device.SetError("Could not connect to diagnostics_relay!\n");
    }
    return relay;
}

}  // namespace

CiDevice::CiDevice() : m_logLine(new char[2048]) {
    m_error[0] = '\0';
    m_udid[0] = '\0';
    m_logLine[0] = '\0';
}

CiDevice::~CiDevice() {
    // The system log is stopped first, while the log file and the device handle still exist.
    StopSystemLog();
    if (m_logFile) std::fclose(m_logFile);
    if (m_device) idevice_free(m_device);
}

void CiDevice::SetErrorText(const std::string& text) {
    const std::string kept = CutUtf8(text, sizeof m_error - 1);
    std::memcpy(m_error, kept.data(), kept.size());
    m_error[kept.size()] = '\0';
}

void CiDevice::SetError(const char* format, ...) {
    // Formatted in a buffer of its own first, so an argument may point into m_error without being
    // overwritten while it is read.
    char buffer[sizeof m_error];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    SetErrorText(buffer);
}

void CiDevice::AppendError(const char* format, ...) {
    char buffer[sizeof m_error];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The old text comes first, so when both don't fit, the end of the addition is lost.
    SetErrorText(std::string(m_error) + buffer);
}

wxString CiDevice::ErrorText() const { return wxString::FromUTF8(m_error); }

wxString CiDevice::Udid() const { return wxString::FromUTF8(m_udid); }

wxString CiDevice::KeepText(const std::string& text) {
    if (!m_textBuffer) return wxString();
    const std::string kept = CutUtf8(text, DeviceTextCapacity - 1);
    std::memcpy(m_textBuffer.get(), kept.data(), kept.size());
    m_textBuffer[kept.size()] = '\0';
    return wxString::FromUTF8(kept.data(), kept.size());
}

// A reply that libplist can't walk safely renders as nothing.
void CiDevice::PlistToText(plist_t node, std::string& out) {
    // The :: picks the free function, which the method of the same name would otherwise hide.
    // m_depth has to be set before rendering: the battery query starts at 0, the domain query at
    // 1.
    if (!PlistHoldsNul(node)) ::PlistToText(node, out, m_depth);
}
void CiDevice::PlistArrayToText(plist_t node, std::string& out) {
    if (!PlistHoldsNul(node)) ::PlistArrayToText(node, out, m_depth);
}
void CiDevice::PlistDictToText(plist_t node, std::string& out) {
    if (!PlistHoldsNul(node)) ::PlistDictToText(node, out, m_depth);
}

// Looks the device up over usbmux only, so one reachable just through the network counts as not
// attached. The probe handle is freed at once and m_device is left alone.
bool CiDevice::IsAttached(const char* udid) {
    idevice_t probe = nullptr;
    if (!udid || idevice_new_with_options(&probe, udid, IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS || !probe)
        return false;
    idevice_free(probe);
    return true;
}

// Replaces the handle, using the udid of the last successful Connect. The object still owns the
// returned handle, so a caller must not free it.
idevice_t CiDevice::OpenDevice() {
    if (m_device) {
        idevice_free(m_device);
        m_device = nullptr;
    }
    device_handles::IgnoreBrokenPipes();
    if (idevice_new(&m_device, m_udid) != IDEVICE_E_SUCCESS || !m_device) {
        m_device = nullptr;
        SetError("ERROR: No device with UDID=%s attached.\n", m_udid);
    }
    return m_device;
}

// m_udid, the product type and the other properties are written after the last check, so a failed
// attempt leaves them as they were. The handle differs: after a failure past the opening it stays
// in m_device until the next open or the destructor frees it.
bool CiDevice::Connect(const char* udid) {
    if (m_device) {
        idevice_free(m_device);
        m_device = nullptr;
    }
    device_handles::IgnoreBrokenPipes();
    const int opened = idevice_new(&m_device, udid);
    if (opened != IDEVICE_E_SUCCESS || !m_device) {
        m_device = nullptr;
        SetError("ERROR: Can't connect to device UDID=%s.\n", udid);
        AppendError("%s", opened != IDEVICE_E_SUCCESS ? DeviceErrorText(opened) : "");
        AppendError("\n\n%s", kPairingAdvice);
        return false;
    }
    if (!m_textBuffer) {
        // Allocated once and kept across reconnects. nothrow turns a lack of memory into a message
        // here instead of an exception.
        m_textBuffer.reset(new (std::nothrow) char[DeviceTextCapacity]);
        if (!m_textBuffer) {
            SetError("Out of memory.\n");
            return false;
        }
        m_textBuffer[0] = '\0';
    }
    Lockdown client;
    const int handshake = lockdownd_client_new_with_handshake(m_device, Fill(client), DeviceClientLabel);
    // The handshake fails on a device that isn't paired with this computer, so the advice about
    // unlocking and trusting is added here as well.
    if (handshake != LOCKDOWN_E_SUCCESS) {
        // The temporary made by utf8_str lives until the call has ended, so the pointer stays
        // valid while it is formatted.
        SetError("Connecting to device failed!\n%s\nError Code: %d\n\n",
                 static_cast<const char*>(LockdownErrorMessage(handshake).utf8_str()), handshake);
        AppendError("%s", kPairingAdvice);
        return false;
    }
    Plist productType;
    const int typeRead = lockdownd_get_value(client.get(), nullptr, "ProductType", Fill(productType));
    if (typeRead != LOCKDOWN_E_SUCCESS) {
        SetError("Error occurred when get product type, error code:[%d]", typeRead);
        return false;
    }
    struct Property {
        const char* key;
        wxString CiDevice::*member;
    };
    static const Property properties[] = {
        {"ProductVersion", &CiDevice::m_productVersion},   {"BuildVersion", &CiDevice::m_buildVersion},
        {"CPUArchitecture", &CiDevice::m_cpuArchitecture}, {"FirmwareVersion", &CiDevice::m_firmwareVersion},
        {"BasebandVersion", &CiDevice::m_basebandVersion}, {"BluetoothAddress", &CiDevice::m_bluetoothAddress},
        {"PhoneNumber", &CiDevice::m_phoneNumber},         {"TimeZone", &CiDevice::m_timeZone},
        {"DeviceName", &CiDevice::m_deviceName},           {"SerialNumber", &CiDevice::m_serialNumber},
        {"WiFiAddress", &CiDevice::m_wifiAddress},
    };
    // values[i] belongs to properties[i]. A failed read is no error: its slot stays empty and the
    // member isn't written, so a device lacking one of these still connects. The product type
    // alone is required.
    Plist values[sizeof properties / sizeof properties[0]];
    for (size_t i = 0; i < sizeof properties / sizeof properties[0]; ++i)
        lockdownd_get_value(client.get(), nullptr, properties[i].key, Fill(values[i]));
    if (!productType) {
        SetError("Unknown error occurred when get product type.");
        return false;
    }
    const wxString type = PlistStringToWx(productType.get());
    if (type.empty()) {
        // SetErrorText and not SetError: the dump is the device's data, and a % in it must not be
        // read as a format.
        SetErrorText("Can't get string value from plist, plist dump:\n" + PlistDump(productType.get()));
        return false;
    }
    m_productType = type;
    for (size_t i = 0; i < sizeof properties / sizeof properties[0]; ++i)
        if (values[i]) this->*properties[i].member = PlistStringToWx(values[i].get());
    client.reset();
    std::snprintf(m_udid, sizeof m_udid, "%s", udid);
    m_connected = true;
    return true;
}

// False also stands for a failed session and for a value that is missing or no boolean, so it
// doesn't prove that backups are unencrypted.
bool CiDevice::IsBackupEncrypted() {
    if (!m_device) OpenDevice();
    Lockdown client = Handshake(*this);
    if (!client) return false;
    Plist value;
    bool encrypted = false;
    const int read = lockdownd_get_value(client.get(), "com.apple.mobile.backup", "WillEncrypt", Fill(value));
    if (read == LOCKDOWN_E_SUCCESS && value && plist_get_node_type(value.get()) == PLIST_BOOLEAN) {
        uint8_t flag = 0;
        plist_get_bool_val(value.get(), &flag);
        encrypted = flag != 0;
    }
    return encrypted;
}

wxString CiDevice::GetDeviceName() {
    if (!m_device) OpenDevice();
    Lockdown client;
    // A session without the handshake is enough for the name, so it can be read before the
    // computer is trusted.
    if (lockdownd_client_new(m_device, Fill(client), DeviceClientLabel) != LOCKDOWN_E_SUCCESS) {
        SetError("ERROR: Connecting to device failed!\n");
        return wxString();
    }
    char* name = nullptr;
    if (lockdownd_get_device_name(client.get(), &name) != LOCKDOWN_E_SUCCESS || !name) {
        free(name);
        SetError("ERROR: Could not get device name!\n");
        return wxString();
    }
    const wxString result = wxString::FromUTF8(name);
    // The library leaves freeing the name to the caller; result holds its own copy by now.
    free(name);
    return result;
}

bool CiDevice::Sleep() {
    Diagnostics relay = ConnectDiagnostics(*this);
    if (!relay) return false;
    bool slept = true;
    if (diagnostics_relay_sleep(relay.get()) != DIAGNOSTICS_RELAY_E_SUCCESS) {
        SetError("Failed to put device into deep sleep mode.\n");
        slept = false;
    }
    // The goodbye is sent after a failed request too, as the relay session is open either way.
    diagnostics_relay_goodbye(relay.get());
    return slept;
}

wxString CiDevice::GetBatteryInfo() {
    if (!m_textBuffer) return wxString();
    // Emptied before the first step that can fail, so no text of an earlier query is left in the
    // buffer.
    m_textBuffer[0] = '\0';
    if (!m_device) OpenDevice();
    Diagnostics relay = ConnectDiagnostics(*this);
    if (!relay) return wxString();
    Plist result;
    std::string text;
    if (diagnostics_relay_request_diagnostics(relay.get(), "GasGauge", Fill(result)) !=
        DIAGNOSTICS_RELAY_E_SUCCESS)
        SetError("Unable to retrieve diagnostics from device.\n");
    if (result) {
        m_depth = 0;
        if (plist_get_node_type(result.get()) == PLIST_DICT)
            PlistDictToText(result.get(), text);
        else if (plist_get_node_type(result.get()) == PLIST_ARRAY)
            PlistArrayToText(result.get(), text);
    }
    diagnostics_relay_goodbye(relay.get());
    return KeepText(text);
}

wxString CiDevice::GetDomainsInfo() {
    if (!m_textBuffer) return wxString();
    m_textBuffer[0] = '\0';
    if (!m_device) OpenDevice();
    Lockdown client = Handshake(*this);
    if (!client) return wxString();
    static const struct {
        const char* domain;
        const char* heading;
    } domains[] = {
        {"com.apple.mobile.battery", ""},
        {"com.apple.disk_usage", "<h3>Disk Usage</h3>"},
        {"com.apple.disk_usage.factory", "<h3>Disk Usage (Factory)</h3>"},
        {"com.apple.mobile.backup", "<h3>Backup Settings</h3>"},
        {"com.apple.mobile.iTunes.store", "<h3>iTunes Store</h3>"},
        {"com.apple.mobile.iTunes", "<h3>iTunes Settings</h3>"},
    };
    std::string text;
    for (const auto& domain : domains) {
        Plist value;
        // A null key asks for the whole domain. One that the device doesn't give is skipped
        // together with its heading.
        if (lockdownd_get_value(client.get(), domain.domain, nullptr, Fill(value)) != LOCKDOWN_E_SUCCESS ||
            !value)
            continue;
        // Set anew in each round because the rendering methods share this member.
        m_depth = 1;
        std::string rendered;
        if (plist_get_node_type(value.get()) == PLIST_DICT)
            PlistDictToText(value.get(), rendered);
        else if (plist_get_node_type(value.get()) == PLIST_ARRAY)
            PlistArrayToText(value.get(), rendered);
        // The text goes into an HTML page beside the headings: the device's own texts are escaped.
        text += domain.heading;
        text += EscapeMarkup(rendered);
        // KeepText would cut everything beyond this size, so the remaining domains aren't asked
        // for.
        if (text.size() >= DeviceTextCapacity - 1) break;
    }
    return KeepText(text);
}
