/*
 * Chooses a viewer for a file from its extension or first bytes, and carries edits of backup and
 * device files back to where they came from. Both edit methods follow one path: take a temporary
 * copy, record its size and digest, let OpenFile show it, compare again, and write back only what
 * changed. Every viewer, external program and device transfer is reached through one replaceable
 * table of functions, which lives as long as the process. The built-in editors are modal, so the
 * comparison after OpenFile sees their finished work, while an associated program is merely
 * started and keeps the copy for itself. OpenFile reports that difference through m_deleteTemp,
 * which the edit methods consult before they delete a copy.
 */
#include "editors/EditorBase.h"

#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "backup/Extraction.h"
#include "backup/PerFileLayout.h"
#include "backup/TextHelpers.h"
#include "editors/DbEditorDialog.h"
#include "editors/PlistEditorDialog.h"
#include "editors/TextEditorDialog.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Bytes, that is 10 MiB. A file of exactly this size still moves without a progress window; one
// byte more brings up a window with a cancel button, in both directions.
constexpr uint64_t kSmallDeviceFile = 10485760;

// The table is built on the first call, so its use doesn't depend on the order in which static
// objects are initialised. The result is a reference to the one instance: replacing the table
// changes what references obtained earlier see.
EditorServices& Services() {
    static EditorServices services = DefaultEditorServices();
    return services;
}

void Report(const wxString& text) { ui::Ui().MessageBox(text, "Message", wxOK | wxCENTRE, nullptr); }

// Null in a console application, or before there is a top window; the progress windows then get no
// parent.
wxWindow* TopWindow() {
    auto* app = dynamic_cast<wxApp*>(wxAppConsole::GetInstance());
    return app ? app->GetTopWindow() : nullptr;
}

// A negative code is shown as its number, whatever text came with it: -8 gives "Error Code:-8".
// For other codes the transfer's own text wins, and with none the code is looked up as a system
// error number.
wxString DeviceErrorText(int code, const wxString& error) {
    if (code < 0) return wxString::Format("Error Code:%d", code);
    return error.empty() ? wxString(wxSysErrorMsgStr(unsigned(code))) : error;
}

void RemoveCopy(const wxString& path) {
    if (!path.empty() && wxFileExists(path)) wxRemoveFile(path);
}

// The length is passed in because the signatures are compared as raw bytes. The size is tested
// first, so memcmp never reads beyond a short file's bytes.
bool StartsWith(const std::string& bytes, const char* prefix, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

}  // namespace

EditorServices DefaultEditorServices() {
    EditorServices services;
    services.plistEditor = [](wxWindow* parent, const wxString& path, const wxString& name) {
        plistEditorDialog dialog(parent);
        dialog.OpenFile(path, name);
        dialog.ShowModal();
    };
    services.textEditor = [](wxWindow* parent, const wxString& path, const wxString& name) {
        TextEditorDialog dialog(parent);
        dialog.OpenFile(path, name);
        dialog.ShowModal();
    };
    // The database is opened before the dialog is shown. On failure the dialog goes away unseen
    // and false makes OpenFile fall back to the hex editor.
    services.databaseViewer = [](wxWindow* parent, const wxString& path, const wxString& name) {
        CDbEditorDlg dialog(parent);
        if (!dialog.OpenDatabase(path, name)) return false;
        dialog.ShowModal();
        return true;
    };
    // The image viewer, the hex editor and the device's files come from the libraries above
    // this one, which the program installs.
    services.imageViewer = [](wxWindow*, const wxString&, const wxString&) { return false; };
    services.hexEditor = [](wxWindow*, const wxString&, const wxString&) {
        Report(_("There is no built-in editor for this file."));
    };
    services.associatedProgram = [](const wxString& path) { return platform::OpenFile(path); };
    // Any result but 0 ends ExtractDeviceFile at the attribute query, before a temporary file is
    // created.
    services.getDeviceAttributes = [](CiFuse*, const std::string&, DeviceFileAttributes&) { return -1; };
    services.copyFromDevice = [](CiFuse*, const std::string&, const std::string&, uint64_t, ui::ProgressReporter*,
                                 wxString& error) {
        error = _("No device connected.");
        return -1;
    };
    services.copyToDevice = [](CiFuse*, const std::string&, const std::string&, uint64_t, uint64_t,
                               ui::ProgressReporter*, wxString& error) {
        error = _("No device connected.");
        return -1;
    };
    services.normalizePng = [](const wxString&, const wxString&) { return false; };
    return services;
}

const EditorServices& CurrentEditorServices() { return Services(); }

// The returned table lets a caller put the earlier services back later. Between the two statements
// the static table is in a moved-from state, so nothing may call a service there.
EditorServices SetEditorServices(EditorServices services) {
    EditorServices previous = std::move(Services());
    Services() = std::move(services);
    return previous;
}

// When stat fails the result keeps its defaults: exists is false and the size is 0. The digest
// stays empty here, because reading a whole file is left to the callers that need it.
FileState ReadFileState(const wxString& path) {
    FileState state;
    struct stat info {};
    if (::stat(path.fn_str(), &info) != 0) return state;
    state.exists = true;
    state.size = uint64_t(info.st_size);
    state.seconds = int64_t(info.st_mtim.tv_sec);
    state.nanoseconds = info.st_mtim.tv_nsec;
    return state;
}

namespace {
// Gives the 20 raw digest bytes, not hex text. They may contain zeros, hence the explicit length.
// An empty string means the digest could not be made, which FileChanged takes as the signal to
// compare times instead.
std::string DigestOf(const wxString& path) {
    unsigned char digest[20];
    if (!Sha1FileDigest(path, digest)) return std::string();
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}
}  // namespace

// The cheap tests come first: a file that appeared, vanished or went from 120 to 121 bytes is
// changed without being read. Only an equal size leads to the digest.
bool FileChanged(const wxString& path, FileState& before) {
    const FileState after = ReadFileState(path);
    if (after.exists != before.exists || after.size != before.size) return true;
    if (!after.exists) return false;
    // Times tell too little (a save within the clock's step, a file system that keeps whole
    // seconds, a save of the same bytes): with the size unchanged, the bytes decide.
    if (before.digest.empty()) return after.seconds != before.seconds || after.nanoseconds != before.nanoseconds;
    // A file that can't be read any more gives an empty digest here, which differs from the
    // recorded one and so counts as changed.
    return DigestOf(path) != before.digest;
}

CEditorBase::CEditorBase() = default;

CEditorBase::~CEditorBase() = default;

// A known extension decides without opening the file, even if the content is something else. Any
// other one, including "PLIST" in capitals, leaves the decision to the content. A file that is
// empty or can't be opened is EditorFileOther.
EditorFileType CEditorBase::DetectFileType(const wxString& localPath, const wxString& extension) {
    if (extension == "plist" || extension == "bplist") return EditorFilePlist;
    if (extension == "jpg" || extension == "png" || extension == "bmp" || extension == "gif") return EditorFileImage;
    if (extension == "sqlite3" || extension == "sqlite3db" || extension == "sqlitedb") return EditorFileDatabase;
    if (extension == "txt" || extension == "htm" || extension == "html") return EditorFileText;

    wxLogNull noLog;
    wxFFile file(localPath, "rb");
    if (!file.IsOpened()) return EditorFileOther;
    std::string bytes(256, '\0');
    const size_t n = file.Read(bytes.data(), bytes.size());
    file.Close();
    if (n == 0) return EditorFileOther;
    // Cut to what was read: the zero padding of a short file would otherwise fail the text test
    // below.
    bytes.resize(n);
    if (n >= 7) {
        if (StartsWith(bytes, "bplist", 6)) return EditorFilePlist;
        // Must come before the "<?xml version=" test: an XML property list usually starts with
        // that same declaration and would open as plain text. The DOCTYPE has to lie within the
        // bytes read.
        if (n >= 101 && bytes.find("<!DOCTYPE plist") != std::string::npos) return EditorFilePlist;
        if (n >= 16 && StartsWith(bytes, "SQLite format 3", 15)) return EditorFileDatabase;
        if (n >= 13 && (StartsWith(bytes, "<?xml version=", 14) || StartsWith(bytes, "<html>", 6)))
            return EditorFileText;
    }
    // Text here means printable ASCII with tabs and line ends. One byte outside that, such as the
    // 0xC3 that begins an accented letter in UTF-8, rules it out.
    bool text = true;
    for (unsigned char c : bytes)
        if (!((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\t' || c == '\n')) {
            text = false;
            break;
        }
    if (text) return EditorFileText;
    // Both signatures hold bytes above 0x7E, so an image can't have been taken for text above.
    if (n >= 17 && (StartsWith(bytes, "\xFF\xD8\xFF", 3) || StartsWith(bytes, "\x89PNG\r\n\x1A\n", 8)))
        return EditorFileImage;
    return EditorFileOther;
}

// The message box depends on m_showingCopy and m_copyOfBackup, which the edit methods set around
// their OpenFile call; a plain local file gets none.
bool CEditorBase::StartAssociatedProgram(const wxString& localPath) {
    // Told once a program took the copy: with none, the box that says so is the only one.
    if (!Services().associatedProgram(localPath)) return false;
    if (m_showingCopy)
        Report(m_copyOfBackup ? _("The file opens in its associated program as a copy taken from the backup (decrypted "
                                  "when the backup is encrypted).\nChanges made there are not written back into the "
                                  "backup.")
                              : _("The file opens in its associated program as a copy taken from the device.\nChanges "
                                  "made there are not written back to the device."));
    return true;
}

bool CEditorBase::OpenFile(const wxString& localPath, const wxString& displayName, wxWindow* parent,
                           EditorOpenMode mode) {
    // A name without a dot serves as its own extension, so a file called just "plist" counts as
    // one. With a dot only in a folder name, "a.b/Info" yields "b/Info", which matches nothing,
    // and the content decides.
    const wxString extension = displayName.Find('.') == wxNOT_FOUND ? displayName : displayName.AfterLast('.');
    const EditorFileType type = DetectFileType(localPath, extension);
    // The copy may be deleted unless an associated program took it. Such a program may still be
    // reading the file after this method has returned, so those branches clear the flag.
    m_deleteTemp = true;
    const EditorServices& services = Services();
    // From mode 2 on the detected type plays no part and there is no built-in fallback: without an
    // associated program the user only gets the message.
    if (mode > EditorOpenBuiltIn) {
        if (StartAssociatedProgram(localPath))
            m_deleteTemp = false;
        else
            Report(_("This file does not have a program associated with it for performing this action.Please install "
                     "a program or, if one is already installed, create an association in the Default Programs "
                     "control panel."));
        return true;
    }
    switch (type) {
        case EditorFilePlist: services.plistEditor(parent, localPath, displayName); break;
        case EditorFileImage:
            if (!services.imageViewer(parent, localPath, displayName)) services.hexEditor(parent, localPath, displayName);
            break;
        case EditorFileDatabase:
            if (!services.databaseViewer(parent, localPath, displayName))
                services.hexEditor(parent, localPath, displayName);
            break;
        case EditorFileText: services.textEditor(parent, localPath, displayName); break;
        case EditorFileOther:
            if (mode == EditorOpenBuiltIn)
                services.hexEditor(parent, localPath, displayName);
            else if (StartAssociatedProgram(localPath))
                m_deleteTemp = false;
            else
                services.hexEditor(parent, localPath, displayName);
            break;
    }
    return true;
}

// With a null backup the user's own file is edited in place, and nothing is extracted, copied back
// or deleted. False covers an unchanged file as well as a failure, so it isn't an error sign by
// itself.
bool CEditorBase::EditBackupFile(const wxString& storedPath, const wxString& fileKey, wxWindow* parent, int,
                                 EditorOpenMode mode, CBackupDeviceInfo* backup, uint64_t* newSize) {
    wxLogNull noLog;
    wxString working;
    if (backup) {
        // A copy of its own for every opening: another view's copy of the same file stays whole.
        working = ExtractBackupFile(storedPath, fileKey, backup);
        if (working.empty()) return false;
    } else {
        working = storedPath;
        if (working.empty()) return false;
    }
    // Must be taken before the editor opens, as it is the only record of the original content.
    FileState before = ReadFileState(working);
    before.digest = DigestOf(working);
    m_showingCopy = backup != nullptr;
    m_copyOfBackup = true;
    OpenFile(working, fileKey, parent, mode);
    m_showingCopy = false;
    const bool changed = FileChanged(working, before);

    // The test of backup matters: without one, working is the user's own file and must not be
    // removed.
    auto dropCopy = [&] {
        if (backup && m_deleteTemp) RemoveCopy(working);
    };
    // Changes to a file of an encrypted backup are dropped with the copy; the stored file isn't
    // touched. An unchanged file ends here without a message.
    if (backup && backup->m_encrypted) {
        if (changed) Report(_("Can't modify an encrypted backup, please make a new backup without password protect."));
        dropCopy();
        return false;
    }
    if (!changed) {
        dropCopy();
        return false;
    }
    if (backup) {
        // A negative position means the key has no record. The && then skips the write, so no
        // stored file is replaced without a record to update.
        const int64_t position = backup->FindEntry(fileKey);
        // Beside the stored file, flushed and renamed over it: a full disk, a read error or a
        // cancel leaves the stored file as it was, and its record is touched only afterwards.
        const bool written = position >= 0 && (storedPath.EndsWith("mdbackup") ? WriteMdbackupData(working, storedPath)
                                                                               : ReplaceFileAtomically(working, storedPath, backup->m_folder));
        if (!written) {
            Report(_("Can't write to backup file, please try run this program as administrator."));
            return false;
        }
        backup->UpdateFileRecord(uint64_t(position));
    }
    // The size has to be read before dropCopy, which may remove the file.
    if (newSize) *newSize = ReadFileState(working).size;
    dropCopy();
    return true;
}

// Failures are reported here and a cancel is silent, so callers need only test for an empty path.
// The caller owns the returned file and has to delete it.
wxString ExtractDeviceFile(const wxString& devicePath, CiFuse* fuse) {
    wxLogNull noLog;
    if (!fuse) {
        Report(_("No device connected."));
        return wxEmptyString;
    }
    const EditorServices& services = Services();
    const std::string device(devicePath.utf8_str());
    DeviceFileAttributes attributes;
    const int attrResult = services.getDeviceAttributes(fuse, device, attributes);
    if (attrResult != 0) {
        Report(wxString::Format(_("Can't open file, Error Code:%d"), attrResult));
        return wxEmptyString;
    }
    const wxString name = MakeValidFileName(devicePath.AfterLast('/'));
    const wxString& folder = wxGetApp().m_tempFolder;
    // Every extraction gets its own file: an open view's copy of the same file stays whole.
    const wxString copy = folder.empty() ? wxString() : platform::CreateUniqueFile(folder, name);
    if (copy.empty()) {
        Report(wxString::Format(_("Can't create temporary file:\n%s\n\nPlease confirm the temporary directory <%s> "
                                  "exists on your hard disk."),
                                wxFileName(folder, name).GetFullPath(), folder));
        return wxEmptyString;
    }
    const std::string local(copy.utf8_str());
    wxString error;
    int result;
    if (attributes.size <= kSmallDeviceFile) {
        // The local path comes before the device path here; copyToDevice takes them the other way
        // round. As both are plain strings, the compiler won't notice a swap.
        result = services.copyFromDevice(fuse, local, device, 0, nullptr, error);
    } else {
        std::unique_ptr<ui::ProgressReporter> progress =
            ui::Ui().CreateProgress(_("Transferring File"), _("Creating temporary file for edit..."), 100, TopWindow(),
                                    ui::ProgressOption::Cancel | ui::ProgressOption::HideWhenDone);
        result = services.copyFromDevice(fuse, local, device, attributes.size, progress.get(), error);
    }
    // The unique file already exists on disk by now, possibly half filled, so it is removed.
    // Result 1 is the user's cancel and needs no message.
    if (result != 0) {
        RemoveCopy(copy);
        if (result != 1) Report("Can't open file:\n" + DeviceErrorText(result, error));
        return wxEmptyString;
    }
    if (devicePath.Lower().EndsWith(".png")) {
        // The device's PNG variant is made a standard PNG for the viewers.
        const wxString png = copy + ".png";
        // The download steps aside so that the converted picture can take its name. If it can't be
        // converted the original is renamed back, so the returned path stays the same in both
        // cases.
        if (wxRenameFile(copy, png, true)) {
            if (services.normalizePng(png, copy))
                wxRemoveFile(png);
            else
                wxRenameFile(png, copy, true);
        }
    }
    return copy;
}

// Works like EditBackupFile, but the changed copy is sent to the device path it was read from.
// False means unchanged, cancelled or failed.
bool CEditorBase::EditDeviceFile(const wxString& devicePath, wxWindow* parent, int, EditorOpenMode mode, CiFuse* fuse,
                                 uint64_t* newSize) {
    wxLogNull noLog;
    const wxString copy = ExtractDeviceFile(devicePath, fuse);
    if (copy.empty()) return false;
    FileState before = ReadFileState(copy);
    before.digest = DigestOf(copy);
    m_showingCopy = true;
    m_copyOfBackup = false;
    OpenFile(copy, devicePath, parent, mode);
    m_showingCopy = false;
    // An associated program has normally changed nothing this soon after its start, so the method
    // ends here and leaves it the copy.
    if (!FileChanged(copy, before)) {
        if (m_deleteTemp) RemoveCopy(copy);
        return false;
    }
    const uint64_t size = ReadFileState(copy).size;
    const std::string device(devicePath.utf8_str()), local(copy.utf8_str());
    wxString error;
    int result;
    if (size <= kSmallDeviceFile) {
        // The shift turns bytes into whole mebibytes, rounded down: 12582912 gives 12, and
        // anything under 1048576 gives 0. The zero after it is the total for progress, unused
        // without a reporter.
        result = Services().copyToDevice(fuse, device, local, size >> 20, 0, nullptr, error);
    } else {
        std::unique_ptr<ui::ProgressReporter> progress =
            ui::Ui().CreateProgress(_("Transferring File"), _("File changed, transferring changes to device..."), 100,
                                    TopWindow(), ui::ProgressOption::Cancel | ui::ProgressOption::HideWhenDone);
        result = Services().copyToDevice(fuse, device, local, size >> 20, size, progress.get(), error);
    }
    bool ok = false;
    if (result == 0) {
        if (newSize) *newSize = size;
        ok = true;
    } else if (result != 1) {
        Report("Can't store modification to device:\n" + DeviceErrorText(result, error));
    }
    if (m_deleteTemp) RemoveCopy(copy);
    return ok;
}
