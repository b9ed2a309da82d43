/*
 * Fills the editor dispatcher's table of services with functions that open the image viewer and
 * the hex editor, convert PNG files and reach a device's files. InstallFileViewers takes the
 * current table, replaces these entries and hands the whole table back, so the entries it does not
 * set keep their values. The functions capture nothing: the window, the paths and the device layer
 * come from the caller with each call.
 */
#include "FileViewers.h"

#include "HexEditor/HexEditorDialog.h"
#include "device/CiFuse.h"
#include "editors/EditorBase.h"
#include "media/CgbiPngConverter.h"
#include "media/ImageViewerDialog.h"

void InstallFileViewers() {
    EditorServices services = CurrentEditorServices();
    services.imageViewer = [](wxWindow* parent, const wxString& path, const wxString& name) {
        imageViewerDialog dialog(parent);
        // A failed load returns false before anything is shown; true comes back only once the user
        // has closed the viewer.
        if (!dialog.LoadFile(path, name)) return false;
        dialog.ShowModal();
        return true;
    };
    services.hexEditor = [](wxWindow* parent, const wxString& path, const wxString& name) {
        HexEditorDialog dialog(parent, path, name);
        dialog.ShowModal();
    };
    services.normalizePng = [](const wxString& source, const wxString& target) {
        return NormalizePngFile(source, target);
    };
    // A device's files, through the layer the caller has open on the file's root.
    services.getDeviceAttributes = [](CiFuse* fuse, const std::string& path, DeviceFileAttributes& attributes) {
        struct stat st;
        const int result = fuse->GetAttr(path, &st);
        // The widths of the stat fields depend on the platform; the casts give the caller fixed
        // ones.
        attributes.size = uint64_t(st.st_size);
        attributes.mode = uint32_t(st.st_mode);
        attributes.modifiedTime = int64_t(st.st_mtime);
        return result;
    };
    services.copyFromDevice = [](CiFuse* fuse, const std::string& localPath, const std::string& devicePath,
                                 uint64_t totalSize, ui::ProgressReporter* progress, wxString&) {
        return fuse->CopyFileFromDevice(localPath, devicePath, totalSize, progress, nullptr, wxEmptyString, 0);
    };
    services.copyToDevice = [](CiFuse* fuse, const std::string& devicePath, const std::string& localPath,
                               uint64_t sizeMB, uint64_t totalSize, ui::ProgressReporter* progress, wxString&) {
        return fuse->CopyFileToDevice(nullptr, devicePath, localPath, sizeMB, totalSize, progress, nullptr,
                                      wxEmptyString, 0);
    };
    SetEditorServices(services);
}
