#include "FileViewers.h"

#include "HexEditor/HexEditorDialog.h"
#include "editors/EditorBase.h"
#include "media/CgbiPngConverter.h"
#include "media/ImageViewerDialog.h"

void InstallFileViewers() {
    EditorServices services = CurrentEditorServices();
    services.imageViewer = [](wxWindow* parent, const wxString& path, const wxString& name) {
        imageViewerDialog dialog(parent);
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
    SetEditorServices(services);
}
