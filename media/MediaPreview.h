#pragma once
// The preview pane of the camera roll and the other-media view: the page for the selection,
// rebuilt from the view's timer, with the private copies it makes.

#include "media/MediaData.h"

#include <wx/string.h>

#include <memory>
#include <vector>

class CBackupDeviceInfo;
class CCommonSortListCtrl;
class wxHtmlLinkEvent;
class wxHtmlWindow;

namespace media {

// The view's preview members the pane reads and writes.
struct PreviewState {
    bool& dirty;
    wxString& file;       // private copy of the previewed or opened file
    wxString& imageFile;  // the JPEG made from it (HEIC picture, video sheet)
};

struct PreviewStyle {
    int sizeColumn;
    bool cameraRoll;  // the camera roll's texts; else the other-media view's
};

using MediaRows = std::vector<std::unique_ptr<MediaRowData>>;

// The record of a list row (found by its item data), or null.
MediaRowData* FindRow(MediaRows& rows, long itemData);

// Status field 1's text for the list's selection ("Total: %d Selected: %d Selected Size: ...").
wxString SelectionStatus(const PreviewStyle& style, CCommonSortListCtrl* list, MediaRows& rows);

// Rebuilds the page when the selection changed: sets the page and status field 1.
void UpdatePreview(PreviewState state, const PreviewStyle& style, CCommonSortListCtrl* list, MediaRows& rows,
                   CBackupDeviceInfo* backup, wxHtmlWindow* html);

// A click on the page: pictures are followed by the window itself, anything else is launched;
// links the page did not make are ignored; the password link asks for the locked backup's password.
void PreviewLinkClicked(PreviewState state, wxHtmlLinkEvent& event, CBackupDeviceInfo* backup);

// Deletes both private copies (their texts stay).
void RemovePreviewFiles(const PreviewState& state);

// The list image of a kind (the common list's image, movie and sound icons).
int KindImage(MediaKind kind);
// A time stamp (Unix seconds) as the lists show it; empty for -1 or outside the years 1 to 9999.
wxString FormatDate(int64_t seconds);

// Status field 1 of the main window.
void SetMainStatus(const wxString& text);

// The width a picture may take in a preview page: the window's, less its margins and a scroll bar.
int PictureRoom(wxHtmlWindow* html);

}  // namespace media
