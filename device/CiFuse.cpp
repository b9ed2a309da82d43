// Connecting to a root and the file-system requests of the AFC layer. The copies are in
// CopyThreads.cpp.
#include "device/CiFuse.h"

#include "device/AfcReplies.h"
#include "device/CiDevice.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

using namespace device_handles;

namespace {

const char* const kMediaService = "com.apple.afc";
const char* const kContainerService = "com.apple.mobile.house_arrest";

// Frees an information or directory list of the library.
struct AfcList {
    // Stays null when the request fails before the library allocates anything; the destructor
    // covers every early return of the callers.
    char** list = nullptr;
    ~AfcList() {
        if (list) afc_dictionary_free(list);
    }
};

}  // namespace

// The allocation doesn't throw: without memory m_buffer stays null, and the copies check for that
// and answer -ENOMEM.
CiFuse::CiFuse(CiDevice* device)
    : m_device(device), m_buffer(new (std::nothrow) char[FuseTransferBufferSize]) {
    m_message[0] = '\0';
    InstallDeviceFileStatus();
}

CiFuse::~CiFuse() { ReleaseClients(); }

void CiFuse::SetMessage(const char* format, ...) {
    // Formatting goes to a local buffer first, so an argument may point into m_message itself.
    char buffer[sizeof m_message];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const std::string kept = CutUtf8(buffer, sizeof m_message - 1);
    std::memcpy(m_message, kept.c_str(), kept.size() + 1);
}

wxString CiFuse::Message() const { return wxString::FromUTF8(m_message); }

// Each pointer is nulled after its release, so a second call, or one on a half-made connection,
// frees nothing twice. m_message is left alone.
void CiFuse::ReleaseClients() {
    // The AFC client first: over house_arrest it uses that client's connection.
    if (m_afc) afc_client_free(m_afc);
    m_afc = nullptr;
    if (m_houseArrest) house_arrest_client_free(m_houseArrest);
    m_houseArrest = nullptr;
    if (m_lockdown) lockdownd_client_free(m_lockdown);
    m_lockdown = nullptr;
    if (m_service) lockdownd_service_descriptor_free(m_service);
    m_service = nullptr;
    m_rootOpen = false;
    m_rootAppId.clear();
    m_rootDocuments = false;
}

void CiFuse::Close() { ReleaseClients(); }

bool CiFuse::NeedsReconnect(CiDevice* device, const wxString& appId, bool documentsOnly) const {
    if (!m_afc || !m_rootOpen || m_device != device) return true;
    const wxScopedCharBuffer id = appId.utf8_str();
    // An empty id matches the empty m_rootAppId that Open stores for the media area.
    if (m_rootAppId != std::string(id.data(), id.length())) return true;
    // The media area has no documents view.
    return !appId.empty() && m_rootDocuments != documentsOnly;
}

// The steps depend on each other: lockdown starts the service, house_arrest takes over its
// connection and must accept the app id, and only then can the AFC client be made. The failure
// paths after the handshake release whatever was made up to that point.
int CiFuse::Open(const char* appId, bool documentsOnly) {
    ReleaseClients();
    const bool container = appId && *appId;
    const char* serviceName = container ? kContainerService : kMediaService;

    // A handle the session already holds is reused and stays the session's; ReleaseClients never
    // frees it.
    idevice_t handle = m_device ? m_device->m_device : nullptr;
    if (m_device && !handle) handle = m_device->OpenDevice();
    const lockdownd_error_t code =
        handle ? lockdownd_client_new_with_handshake(handle, &m_lockdown, DeviceClientLabel) : LOCKDOWN_E_INVALID_ARG;
    if (code != LOCKDOWN_E_SUCCESS) {
        m_lockdown = nullptr;
        if (code == LOCKDOWN_E_PASSWORD_PROTECTED)
            SetMessage("Please disable the password protection on your device and try again.\n"
                       "The device does not allow pairing as long as a password has been set.\n"
                       "You can enable it again after the connection succeeded.\n");
        else
            SetMessage("Failed to connect to lockdownd service on the device.\n"
                       "Try again. If it still fails try rebooting your device.\n");
        return 1;
    }
    // A descriptor without a port can't be connected to, so it counts as a failed start even when
    // the call reports success.
    if (lockdownd_start_service(m_lockdown, serviceName, &m_service) != LOCKDOWN_E_SUCCESS || !m_service ||
        m_service->port == 0) {
        ReleaseClients();
        SetMessage("Failed to start AFC service '%s' on the device.\n", serviceName);
        return 1;
    }
    // Lockdown is needed only to start the service; the running service has its own connection.
    lockdownd_client_free(m_lockdown);
    m_lockdown = nullptr;

    if (container) {
        if (house_arrest_client_new(handle, m_service, &m_houseArrest) != HOUSE_ARREST_E_SUCCESS || !m_houseArrest) {
            m_houseArrest = nullptr;
            ReleaseClients();
            SetMessage("Could not start document sharing service!\n");
            return 1;
        }
        lockdownd_service_descriptor_free(m_service);
        m_service = nullptr;
        // The command only sends the request. The device's answer must be fetched and examined
        // below before AFC may use this connection.
        if (house_arrest_send_command(m_houseArrest, documentsOnly ? "VendDocuments" : "VendContainer", appId) !=
            HOUSE_ARREST_E_SUCCESS) {
            ReleaseClients();
            SetMessage("Could not send VendContainer command!\n");
            return 1;
        }
        Plist result;
        if (house_arrest_get_result(m_houseArrest, Fill(result)) != HOUSE_ARREST_E_SUCCESS) {
            ReleaseClients();
            SetMessage("Could not get result from document sharing service!\n");
            return 1;
        }
        std::string refusal;
        if (HouseArrestRefusal(result.get(), refusal)) {
            ReleaseClients();
            // The refusal text goes through "%s" because a percent sign in it would otherwise be
            // read as a format.
            SetMessage("%s", refusal.c_str());
            return 1;
        }
    }
    if (!Init()) {
        ReleaseClients();
        return 1;
    }
    // Recorded last, so NeedsReconnect never takes a partly opened root for a usable one.
    m_rootOpen = true;
    m_rootAppId = container ? appId : "";
    m_rootDocuments = container && documentsOnly;
    return 0;
}

// Runs once the service is started. Over house_arrest m_service is already freed and null;
// otherwise the descriptor is freed here, whether or not the client was made.
bool CiFuse::Init() {
    afc_error_t code;
    if (m_houseArrest)
        code = afc_client_new_from_house_arrest_client(m_houseArrest, &m_afc);
    else
        code = afc_client_new(m_device->m_device, m_service, &m_afc);
    if (m_service) lockdownd_service_descriptor_free(m_service);
    m_service = nullptr;
    if (code != AFC_E_SUCCESS) m_afc = nullptr;
    return m_afc != nullptr;
}

int CiFuse::GetAttr(const std::string& path, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    AfcList info;
    const afc_error_t code = afc_get_file_info(m_afc, path.c_str(), &info.list);
    if (code != AFC_E_SUCCESS) return -int(code);
    if (!info.list) return -1;
    AfcInfoToStat(info.list, *st);
    return 0;
}

int CiFuse::ReadDir(const std::string& path, DeviceFileList& entries) {
    entries.clear();
    if (!m_afc) return -2;
    AfcList list;
    // The status is not looked at: a list that is still null is what marks the failure.
    afc_read_directory(m_afc, path.c_str(), &list.list);
    if (!list.list) return -2;
    // ".", ".." and the entries.
    size_t count = 0;
    // Counting stops at the limit, before any name is copied: 100,002 names pass, the 100,003rd
    // gives kDeviceFolderTooLarge.
    while (list.list[count])
        if (++count > kMaxDeviceFolderEntries + 2) return kDeviceFolderTooLarge;
    entries = AfcDirectoryNames(list.list);
    return int(entries.size());
}

int CiFuse::MakeDir(const std::string& path) {
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    return -int(afc_make_directory(m_afc, path.c_str()));
}

int CiFuse::MakeDirs(const std::string& path) {
    // Results are dropped, since an ancestor that exists already may answer with an error; a
    // folder that is really missing shows in the caller's next request.
    for (const std::string& ancestor : DeviceAncestorPaths(path)) MakeDir(ancestor);
    return 0;
}

int CiFuse::RemovePath(const std::string& path) {
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    return -int(afc_remove_path(m_afc, path.c_str()));
}

int CiFuse::Rename(const std::string& from, const std::string& to) {
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    return -int(afc_rename_path(m_afc, from.c_str(), to.c_str()));
}

int CiFuse::RemoveTree(const std::string& path, const std::function<bool()>& goOn) {
    return RemoveTreeBelow(path, 0, goOn);
}

// At depth 256, or when the listing fails or is empty, the folder is not walked and only its own
// removal is tried.
int CiFuse::RemoveTreeBelow(const std::string& path, int depth, const std::function<bool()>& goOn) {
    const auto stopped = [&goOn] { return goOn && !goOn(); };
    DeviceFileList entries;
    if (depth < kMaxDeviceTreeDepth && ReadDir(path, entries) > 0) {
        for (const std::string& name : entries) {
            if (name == "." || name == "..") continue;
            // A nested call's result is ignored, so a stop inside it reaches this level only by
            // asking goOn again: once false, goOn must stay false.
            if (stopped()) return -int(AFC_E_OP_INTERRUPTED);
            const std::string child = DeviceChildPath(path, name);
            // The top four mode bits give the type: 0x41ED & 0xF000 is 0x4000, a folder.
            struct stat st;
            // An entry whose status can't be read counts as a file: its removal is just tried.
            if (GetAttr(child, &st) == 0 && (st.st_mode & 0xF000) == 0x4000)
                RemoveTreeBelow(child, depth + 1, goOn);
            else
                RemovePath(child);
        }
    }
    // Asked once more after the entries, so a stop during the last one also keeps the folder
    // itself.
    if (stopped()) return -int(AFC_E_OP_INTERRUPTED);
    return RemovePath(path);
}
