#include "FileViewers.h"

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
    services.normalizePng = [](const wxString& source, const wxString& target) {
        return NormalizePngFile(source, target);
    };
    SetEditorServices(services);
}
