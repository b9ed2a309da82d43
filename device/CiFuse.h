#pragma once
// File access to one connected device over its Apple File Conduit (AFC): status, listing, new
// folders, recursive removal, renames and the two file copies. One instance reaches one root at
// a time: the media area ("com.apple.afc"), or one app's whole container or shared documents
// ("com.apple.mobile.house_arrest" with VendContainer or VendDocuments, AFC then running over
// that connection). Which root is open is kept here, per instance: two instances on one device
// (the file tree's and an app list's) never redirect each other.
//
// Results: 0 success, a negative value the negated afc_error_t of the failed request (or the
// negated errno of a local file or thread); the copies return 1 when the user cancelled.

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/lockdown.h>

#include <wx/string.h>

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CiDevice;
namespace ui {
class ProgressReporter;
}

// A folder listing: the entry names in the device's order, "." and ".." included.
using DeviceFileList = std::vector<std::string>;

// Folders nest deeper than this only in a damaged or hostile listing (a link loop reported as
// folders): a walk of a device's tree stops there instead of recursing without end.
constexpr int kMaxDeviceTreeDepth = 256;

// No device's folder holds this many entries (a camera roll splits its photos into folders of a
// few thousand): a listing beyond it is a hostile one, refused before a node or a request per
// entry is spent on it.
constexpr size_t kMaxDeviceFolderEntries = 100000;
// ReadDir's answer for such a listing.
constexpr int kDeviceFolderTooLarge = -3;

// Makes the file tree's status reads (CDevFileNode::GetStat) go to the device through each
// node's layer. Done by the first layer made; calling it again changes nothing.
void InstallDeviceFileStatus();

class CiFuse {
public:
    // Nothing is connected; the owner sets m_device (or passes it here) before Open.
    explicit CiFuse(CiDevice* device = nullptr);
    virtual ~CiFuse();
    CiFuse(const CiFuse&) = delete;
    CiFuse& operator=(const CiFuse&) = delete;

    // Connects to the media area (appId null or empty) or to an app's container (documentsOnly:
    // its shared documents). 0 connected; 1 failed, the reason in m_message. Always releases
    // what was open first, so a failed Open leaves the instance unconnected.
    int Open(const char* appId, bool documentsOnly);
    // Releases the AFC, house_arrest and lockdown clients; m_device stays.
    void Close();
    // True unless this instance is connected to device's root for appId (empty: the media area)
    // with the same documents flag.
    bool NeedsReconnect(CiDevice* device, const wxString& appId, bool documentsOnly = false) const;
    bool IsConnected() const { return m_afc != nullptr; }

    // Fills st (always zeroed first): st_mode 0x4000 for a folder, st_size, st_mtime. 0, the
    // negated AFC error, or -1 when the device sent no information.
    int GetAttr(const std::string& path, struct stat* st);
    // The entries of a folder: their count (0 for an empty answer), -2 when the device sent no
    // listing, kDeviceFolderTooLarge (entries left empty) when it listed more than
    // kMaxDeviceFolderEntries. Names that can't be addressed (holding "/", not UTF-8) are left out.
    int ReadDir(const std::string& path, DeviceFileList& entries);
    int MakeDir(const std::string& path);
    // Makes every ancestor folder of path (not path itself); folders that exist are no failure.
    int MakeDirs(const std::string& path);
    // Removes the folder with everything below it: 0, or the negated AFC error of removing the
    // folder itself (what could not be removed below it makes that fail). goOn, when given, is
    // asked before each entry (a device decides how many there are): false stops the removal
    // with -AFC_E_OP_INTERRUPTED, and what was not removed stays.
    int RemoveTree(const std::string& path, const std::function<bool()>& goOn = nullptr);
    int RemovePath(const std::string& path);
    int Rename(const std::string& from, const std::string& to);

    // Copies a local file (source null) or a file of another device's layer into target, through
    // a producer thread that reads the next chunk while this thread writes the last. sizeMB is
    // the source size >> 20 (it sizes the chunks). The copy goes to a temporary name beside
    // target that is renamed over it only when everything was written: a failure or a cancel
    // leaves target as it was. With a progress display and a non-zero total the batch's text and
    // percentage are shown after each chunk; done (may be null) is the batch's byte count, read
    // at the start and increased only on success; start is the batch's start (0: now).
    int CopyFileToDevice(CiFuse* source, const std::string& target, const std::string& sourcePath, uint64_t sizeMB,
                         uint64_t total, ui::ProgressReporter* progress, uint64_t* done, const wxString& prefix,
                         time_t start);
    // Copies a device file to a local file, written beside it and renamed into place on
    // success; an existing local file stays as it was on any failure or cancel.
    int CopyFileFromDevice(const std::string& target, const std::string& source, uint64_t total,
                           ui::ProgressReporter* progress, uint64_t* done, const wxString& prefix, time_t start);

    // What the code of the last failed copy means, in the user's words: the computer's own error
    // when the failure was on this side, else the device's.
    wxString CopyFailureText(int code) const;

    // m_message as wide text.
    wxString Message() const;

    house_arrest_client_t m_houseArrest = nullptr;
    CiDevice* m_device = nullptr;  // not owned
    lockdownd_service_descriptor_t m_service = nullptr;
    lockdownd_client_t m_lockdown = nullptr;
    afc_client_t m_afc = nullptr;
    char m_message[1024];
    std::unique_ptr<char[]> m_buffer;  // the copies' transfer buffer, FuseTransferBufferSize bytes
    // The last copy failed on this computer's side (its code is a negated C error number, not a
    // negated AFC error).
    bool m_copyFailedLocally = false;

private:
    // The AFC client over house_arrest when there is one, else over the started service.
    bool Init();
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReleaseClients();
    int RemoveTreeBelow(const std::string& path, int depth, const std::function<bool()>& goOn);
    int ShowProgress(ui::ProgressReporter* progress, uint64_t done, uint64_t total, const wxString& prefix,
                     time_t start);

    // The root open now: valid while m_rootOpen is set.
    bool m_rootOpen = false;
    std::string m_rootAppId;
    bool m_rootDocuments = false;
};
