/*
 * Builds the HTML preview for the selection of a media list and handles clicks on its links.
 * UpdatePreview does nothing until state.dirty is set; then one selected row is matched to its
 * record, its file extracted from the backup and described on a page, while several rows get a
 * summary and none a blank page. The extracted copy and a picture derived from it are remembered
 * in state.file and state.imageFile. The next single-row preview deletes both before making its
 * own, and PreviewLinkClicked follows a file link only if it names one of them.
 */
#include "media/MediaPreview.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "controls/EmptyNote.h"
#include "controls/SortListCtrl.h"
#include "media/MediaViewTools.h"
#include "media/heic/HeicToJpeg.h"
#include "media/imageinfo/bounds.h"
#include "media/imageinfo/imageinfo.h"
#include "media/mtn/mtn.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "views/DeviceDate.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"

#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <string>

#include <sys/stat.h>

namespace media {

// The scroll bar's width is set aside even while no bar shows, so a page that grows long enough to
// need one still fits. With a 17 pixel bar, a client width of 361 gives 361 - 24 - 17 = 320. The
// floor of 16 keeps a very narrow pane from yielding zero or a negative width.
int PictureRoom(wxHtmlWindow* html) {
    const int borders = 2 * 10 + 4;  // the window's default margins and the image's own
    return std::max(16,
                    html->GetClientSize().GetWidth() - borders - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, html));
}

// Matches on the record's index, not on its position, so the result stays right however the list
// is sorted. The pointer refers to an object that rows owns and must not be kept after that row is
// removed; null when no record matches.
MediaRowData* FindRow(MediaRows& rows, long itemData) {
    for (auto& row : rows)
        if (row->index == itemData) return row.get();
    return nullptr;
}

// Without a default case, a compiler that checks enum switches can point out a kind added later;
// until handled, it would get 0 like None.
int KindImage(MediaKind kind) {
    switch (kind) {
        case MediaKind::Image: return 3;
        case MediaKind::Movie: return 4;
        case MediaKind::Sound: return 5;
        case MediaKind::None: break;
    }
    return 0;
}

// Only -1 means no date; 0 is a real time, the start of 1970.
wxString FormatDate(int64_t seconds) { return seconds == -1 ? wxString() : FormatDateTime(UnixDateTime(seconds)); }

void SetMainStatus(const wxString& text) {
    wxFrame* frame = wxGetApp().m_frame;
    // Field 1 is the second one, so a bar with fewer than two fields can't take the text; it is
    // then dropped silently.
    if (!frame || !frame->GetStatusBar() || frame->GetStatusBar()->GetFieldsCount() < 2) return;
    frame->SetStatusText(text, 1);
}

// Leaves the two paths in state as they are; a caller that goes on using state has to clear them
// itself, as OnePage does.
void RemovePreviewFiles(const PreviewState& state) {
    RemoveQuietly(state.file);
    RemoveQuietly(state.imageFile);
}

namespace {

// Not a file: URL, so PreviewLinkClicked has to compare against it before IsPreviewLink gets to
// turn the link down.
constexpr char kPasswordLink[] = "password:";

// Returns a complete page on every path, a problem being told in the page text. Besides that it
// replaces the files named in state and may fill in the dimensions of row.
wxString OnePage(PreviewState& state, const PreviewStyle& style, CCommonSortListCtrl* list, long item,
                 MediaRowData& row, CBackupDeviceInfo& backup, int room) {
    wxLogNull quiet;
    const wxString title = list->GetItemText(item, 0);
    const wxString sizeText = list->GetItemText(item, style.sizeColumn);
    const wxString dateText = style.cameraRoll ? list->GetItemText(item, 1) : FormatDate(row.date);
    // The title comes from the device's database or file list: escaped like every outside text.
    wxString page = "<html><body><center><strong>" + EscapeHtml(title) +
                    "</strong></center><br><br><strong>Filename: </strong>" + EscapeHtml(row.key) + "<br>" +
                    "<strong>Date: </strong>" + EscapeHtml(dateText) + "<br>" + "<strong>Size: </strong>" +
                    EscapeHtml(sizeText) + "<br>";
    // A selection is no command: what keeps the file from showing is said here, never in a box.
    const auto note = [&page](const wxString& text, bool passwordLink = false) {
        // Builds on the heading lines gathered so far and closes the document itself, so its
        // result is returned as it is, with nothing appended.
        return page + "<br>" + EscapeHtml(text) +
               (passwordLink ? "<br><br><a href='" + wxString(kPasswordLink) + "'>" + EscapeHtml(EnterPasswordLink()) + "</a>"
                             : wxString()) +
               "</body></html>";
    };
    const wxString lockedText = _("This backup is encrypted. Enter the backup password to show this file.");
    // The copy of the row before goes, whatever this one shows.
    RemovePreviewFiles(state);
    // Cleared at once because the returns below may come before a new file exists; a path left
    // here would still count as a valid link target and be deleted a second time.
    state.file.clear();
    state.imageFile.clear();
    if (backup.IsLocked()) return note(lockedText, true);
    // A negative index means the backup doesn't list the file. A listed file can still be absent
    // from disk, hence the lstat before extraction is tried.
    const int64_t index = backup.FindEntry(row.key);
    struct stat status;
    if (index < 0 || ::lstat(backup.m_files[size_t(index)]->DataPath().fn_str(), &status) != 0)
        return note(_("This file is not in the backup."));  // its name stands above
    const CBackupFileInfo& entry = *backup.m_files[size_t(index)];
    state.file = ExtractBackupFile(entry.DataPath(), row.key, &backup);
    // The password asked for it may have been declined just now.
    if (state.file.empty()) return backup.IsLocked() ? note(lockedText, true) : note(_("This file could not be read from the backup."));
    const std::string narrow(state.file.fn_str());

    if (row.isImage) {
        // The result is stored in the record, so selecting the row again skips the parsing. The
        // flag is set whatever the parser found, which means an unreadable header isn't tried
        // again either.
        if (!row.dimensionsKnown) {
            const imageinfo::ImageInfo info = imageinfo::parse(narrow);
            row.width = int32_t(info.size.width);
            row.height = int32_t(info.size.height);
            row.dimensionsKnown = true;
        }
        page += wxString::Format("<strong>Width: </strong>%ld<br><strong>Height: </strong>%ld<br><br>",
                                 long(row.width), long(row.height));
        int shownWidth = 0, shownHeight = 0;
        // A 4000 x 3000 picture is first fitted to 640 x 480; with a room of 320 it is then shown
        // at 320 x 240.
        PreviewDisplaySize(row.width, row.height, shownWidth, shownHeight, room);
        if (state.file.Lower().EndsWith(".heic")) {
            // The JPEG only stands in for display; the link around it still leads to the original
            // file. If the conversion fails, the empty path makes the original the image source as
            // well.
            state.imageFile = state.file + ".jpg";
            if (ConvertHeicToJpeg(narrow.c_str(), std::string(state.imageFile.fn_str()).c_str()) != 0)
                state.imageFile.clear();
        }
        const wxString source = state.imageFile.empty() ? state.file : state.imageFile;
        // The page's image decoder takes whatever size the header claims: a picture beyond any
        // camera's is described, not shown.
        if (imageinfo::FileWithinBounds(std::string(source.fn_str()), imageinfo::kPictureBounds))
            page += "<span align=center><a href='" + FileUrlAttribute(state.file) + "'>" +
                    wxString::Format("<img width=%d height=%d ", shownWidth, shownHeight) + "src='" +
                    FileUrlAttribute(source) + "'></a></span><br>";
    } else {
        // Set before the thumbnail is attempted and kept even if that fails, so whatever was
        // written there is removed with the next preview.
        state.imageFile = state.file + ".thumb.jpg";
        // Zeroed so that it reads as an empty string if the call below writes nothing; the failure
        // branch tests its first character for that.
        char info[kMediaInfoSize] = {0};
        const int r = state.file.empty()
                          ? -1
                          : MakeVideoThumbnail(state.file.utf8_str(), state.imageFile.utf8_str(), info);
        const wxString infoText = wxString::FromUTF8(info);
        if (r == 0) {
            page += infoText + "<br>";
            page += style.cameraRoll
                        ? "This is a video file, you can click the thumbnail below to play it with system default player:<br>"
                        : "This is a audio/video file, you can click the thumbnail below to play it with system default player:<br>";
            // The sheet, like a picture, fits the pane.
            const imageinfo::ImageInfo sheet = imageinfo::parse(std::string(state.imageFile.fn_str()));
            wxString sheetSize;
            // Without a readable size the attributes are left out, and the HTML window uses the
            // picture's own dimensions.
            if (sheet.size.width > 0 && sheet.size.height > 0) {
                int shownWidth = 0, shownHeight = 0;
                PreviewDisplaySize(int32_t(sheet.size.width), int32_t(sheet.size.height), shownWidth, shownHeight,
                                   room);
                sheetSize = wxString::Format("width=%d height=%d ", shownWidth, shownHeight);
            }
            page += "<span align=center><a href='" + FileUrlAttribute(state.file) + "'><img " + sheetSize + "src='" +
                    FileUrlAttribute(state.imageFile) + "' /></a></span><br>";
        } else if (style.cameraRoll) {
            // Nothing here measures a movie, so these are the dimensions the row already carried.
            page += wxString::Format("<strong>Width: </strong>%ld<br><strong>Height: </strong>%ld<br><br>",
                                     long(row.width), long(row.height));
            page += "This is a video file, you can click the icon below to play it with system default player:<br>";
            page += "<span align=center><a href='" + FileUrlAttribute(state.file) + "'><img src='" +
                    FileUrlAttribute(platform::ImagePath("GenericMovie.png")) + "' /></a></span><br>";
        } else {
            page += info[0] ? infoText + "<br>" : wxString("<br>");
            page += "<br>This is an audio/video file, you can click the icon below to play it with system default player:<br>";
            page += "<span align=center><a href='" + FileUrlAttribute(state.file) + "'><img src='" +
                    FileUrlAttribute(platform::ImagePath("MediaFile.png")) + "' /></a></span><br>";
        }
    }
    return page + "</body></html>";
}

}  // namespace

namespace {

uint64_t SelectedSize(CCommonSortListCtrl* list, MediaRows& rows) {
    uint64_t size = 0;
    // Starting from -1 makes GetNextItem include the first item, and it returns -1 after the last
    // selected one. Items without a record add nothing.
    for (long item = -1; (item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;)
        if (const MediaRowData* row = FindRow(rows, long(list->GetItemData(item)))) size = SaturatingAdd(size, uint64_t(row->size));
    return size;
}

// Ends where the caller's count goes on: with 120 items and 3 selected, the full text begins
// "Total: 120 Selected: 3 Selected Size: ".
wxString TotalStatus(CCommonSortListCtrl* list) { return wxString::Format("Total: %d Selected: ", list->GetItemCount()); }

// Several rows selected, their size summed already.
wxString ManySelectedStatus(CCommonSortListCtrl* list, long count, uint64_t size) {
    return TotalStatus(list) + wxString::Format("%ld Selected Size: ", count) + FormatSize(size);
}

}  // namespace

wxString SelectionStatus(const PreviewStyle& style, CCommonSortListCtrl* list, MediaRows& rows) {
    const long count = list->GetSelectedItemCount();
    if (count == 0) return TotalStatus(list) + "0 Selected Size: " + FormatSize(0);
    // A single row repeats the size text its list column already shows, with no record looked up.
    if (count == 1)
        return TotalStatus(list) + "1 Selected Size: " +
               list->GetItemText(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), style.sizeColumn);
    return ManySelectedStatus(list, count, SelectedSize(list, rows));
}

void UpdatePreview(PreviewState state, const PreviewStyle& style, CCommonSortListCtrl* list, MediaRows& rows,
                   CBackupDeviceInfo* backup, wxHtmlWindow* html) {
    if (!state.dirty) return;
    // Cleared before the work, since extraction may ask for the password: a call arriving
    // meanwhile returns at once, and a request made meanwhile isn't lost.
    state.dirty = false;
    const long count = list->GetSelectedItemCount();
    if (count >= 2) {
        // Summed once for both the page and the status bar, as each sum searches the records for
        // every selected item.
        const uint64_t size = SelectedSize(list, rows);
        html->SetPage(PreviewSummaryPage(count, size));
        SetMainStatus(ManySelectedStatus(list, count, size));
        return;
    }
    if (count == 0) {
        html->SetPage(wxEmptyString);
        SetMainStatus(style.cameraRoll ? "Tolvane" : "");
        return;
    }
    const long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    MediaRowData* row = FindRow(rows, long(list->GetItemData(item)));
    // The picture of the row before must not stand for this one, behind a report or after it.
    html->SetPage(wxEmptyString);
    if (!row || !backup) return;
    const wxString page = OnePage(state, style, list, item, *row, *backup, PictureRoom(html));
    {
        // A picture the toolkit can't decode shows as a broken image, not as a warning box.
        wxLogNull quiet;
        html->SetPage(page);
    }
    SetMainStatus(SelectionStatus(style, list, rows));
}

void PreviewLinkClicked(PreviewState state, wxHtmlLinkEvent& event, CBackupDeviceInfo* backup) {
    const wxString href = event.GetLinkInfo().GetHref();
    if (href == kPasswordLink) {
        // Shown again once given; an iOS 3 backup is loaded again by the window. The dialog
        // comes after the click: shown inside it, the page keeps the mouse.
        if (auto* page = dynamic_cast<wxWindow*>(event.GetEventObject()))
            page->CallAfter([state, backup] {
                // Runs after the click handler has returned, so the backup and the flag behind
                // state.dirty must still exist then. Setting the flag only requests a rebuild,
                // which the next UpdatePreview call carries out.
                if (EnterBackupPassword(backup)) state.dirty = true;
            });
        return;
    }
    // Any other target is ignored without Skip, so the HTML window doesn't try to load it.
    if (!IsPreviewLink(href, {state.file, state.imageFile})) return;
    const wxString ext = LowerExtension(href);
    if (ext == "jpg" || ext == "png") {
        // Skipping hands the click back to wxHtmlWindow, which by default loads the picture in the
        // pane itself.
        event.Skip();
        return;
    }
    // Opens the extracted file whichever of the two paths the link named; the extension serves
    // only for the message.
    if (state.file.empty() || !platform::OpenFile(state.file)) ShowNoProgramMessage(ext);
}

}  // namespace media
