#pragma once
// CEditorBase: the one road by which the program shows a file's content. It picks the viewer or
// editor a file's name or first bytes call for, or the associated program, and for a file of a
// backup or a device works on a private temporary copy that is written back when it changed.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

class CBackupDeviceInfo;
class CiFuse;
class wxWindow;
namespace ui {
class ProgressReporter;
}

// How a file is opened: 0 automatic (built-in for known types, else the associated program, else
// the hex editor), 1 built-in only (the hex editor for other files), 2 and above the associated
// program only.
using EditorOpenMode = unsigned int;
constexpr EditorOpenMode EditorOpenAutomatic = 0;
constexpr EditorOpenMode EditorOpenBuiltIn = 1;
constexpr EditorOpenMode EditorOpenSystem = 2;

// What DetectFileType finds.
enum EditorFileType { EditorFilePlist = 0, EditorFileImage = 1, EditorFileText = 2, EditorFileDatabase = 3, EditorFileOther = 4 };

// A device file's attributes as the device reports them.
struct DeviceFileAttributes {
    uint64_t size = 0;
    uint32_t mode = 0;  // type bits 0x4000 folder
    int64_t modifiedTime = 0;
};

// The viewers, editors and services the dispatcher calls. The program installs the ones of
// higher libraries (image viewer, hex editor, device files); tests install recorders.
struct EditorServices {
    // The built-in editors: modal, saving into the file they were given.
    std::function<void(wxWindow* parent, const wxString& path, const wxString& name)> plistEditor;
    std::function<void(wxWindow* parent, const wxString& path, const wxString& name)> textEditor;
    std::function<void(wxWindow* parent, const wxString& path, const wxString& name)> hexEditor;
    // The viewers; false when the file can't be shown (the hex editor opens instead).
    std::function<bool(wxWindow* parent, const wxString& path, const wxString& name)> imageViewer;
    std::function<bool(wxWindow* parent, const wxString& path, const wxString& name)> databaseViewer;
    // The associated program, without waiting for it; false when none started.
    std::function<bool(const wxString& path)> associatedProgram;
    // Device files over AFC: 0 or the negated AFC error; copies return 1 when cancelled.
    std::function<int(CiFuse* fuse, const std::string& path, DeviceFileAttributes& attributes)> getDeviceAttributes;
    std::function<int(CiFuse* fuse, const std::string& localPath, const std::string& devicePath, uint64_t totalSize,
                      ui::ProgressReporter* progress, wxString& error)>
        copyFromDevice;
    std::function<int(CiFuse* fuse, const std::string& devicePath, const std::string& localPath, uint64_t sizeMB,
                      uint64_t totalSize, ui::ProgressReporter* progress, wxString& error)>
        copyToDevice;
    // Rewrites the device's PNG variant at source as a standard PNG at target; false when it is none.
    std::function<bool(const wxString& source, const wxString& target)> normalizePng;
};

// The services in force; SetEditorServices installs others and returns the previous ones.
const EditorServices& CurrentEditorServices();
EditorServices SetEditorServices(EditorServices services);
// The built-in ones of this library (the image viewer, hex editor and device access are missing).
EditorServices DefaultEditorServices();

class CEditorBase {
public:
    CEditorBase();
    virtual ~CEditorBase();

    // The file's type by the extension (exact, case-sensitive), else by its first 256 bytes.
    static EditorFileType DetectFileType(const wxString& localPath, const wxString& extension);

    // Shows a local file as mode says and returns when the viewer or editor closed; always true.
    bool OpenFile(const wxString& localPath, const wxString& displayName, wxWindow* parent, EditorOpenMode mode);

    // Opens stored file storedPath (key "domain/relativePath", also the display name) of backup
    // through a private temporary copy and writes a changed copy back: beside the stored file,
    // renamed over it, then its manifest record. Without a backup storedPath is the local file.
    // True only when the file changed and was written; newSize then holds its size.
    bool EditBackupFile(const wxString& storedPath, const wxString& fileKey, wxWindow* parent, int reserved,
                        EditorOpenMode mode, CBackupDeviceInfo* backup, uint64_t* newSize);

    // The same for a file on a connected device.
    bool EditDeviceFile(const wxString& devicePath, wxWindow* parent, int reserved, EditorOpenMode mode, CiFuse* fuse,
                        uint64_t* newSize);

    bool m_deleteTemp = false;

private:
    // The associated program, after telling the user what it gets; false when none started.
    bool StartAssociatedProgram(const wxString& localPath);

    // Set while the file shown is a temporary copy: of a backup (true) or a device (false).
    bool m_showingCopy = false;
    bool m_copyOfBackup = false;
};

// Copies a device file into the run's temporary folder; its path, or empty after a failure or a
// cancel.
wxString ExtractDeviceFile(const wxString& devicePath, CiFuse* fuse);

// What the dispatcher compares to tell whether a copy changed: the size, and with the same size the
// bytes' digest (the modification time only when there is no digest).
struct FileState {
    bool exists = false;
    uint64_t size = 0;
    int64_t seconds = 0;
    long nanoseconds = 0;
    std::string digest;  // filled on demand
};
FileState ReadFileState(const wxString& path);
// True when the file at path no longer matches before.
bool FileChanged(const wxString& path, FileState& before);
