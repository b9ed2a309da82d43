// The junk-file pages' preview of the selection, the click on its links, the menus, opening a
// file and exporting files to a folder.

#include "tools/PanelClean.h"

#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "editors/EditorBase.h"
#include "media/MediaData.h"
#include "media/MediaPreview.h"
#include "media/MediaViewTools.h"
#include "media/imageinfo/bounds.h"
#include "media/imageinfo/imageinfo.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"
#include "views/ViewMenus.h"

#include <wx/app.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <string>

namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid
// while a menu is open.
const ViewMenuEntries& ListMenu() {
    static const ViewMenuEntries entries = {{5037, "Select all"},
                                            {0, ""},
                                            {2001, "Check selected file(s)"},
                                            {2002, "Uncheck selected file(s)"},
                                            {0, ""},
                                            {1025, "Export selected file(s)"}};
    return entries;
}

const ViewMenuEntries& OpenMenu() {
    static const ViewMenuEntries entries = {{wxID_OPEN, "With Built-In Editor"}, {2000, "With System Default Editor"}};
    return entries;
}

// A file the desktop would hand to a program of its type that might run it: only pictures,
// sound, video and documents go there without a question.
bool MayHandToDesktop(const wxString& name) {
    // Only the last path component counts, so the dot in "a.jpg/run" is no extension. The search
    // for a dot is needed because AfterLast returns the whole string when it finds none: a file
    // named just "jpg" would otherwise pass as a picture.
    const wxString last = name.AfterLast('/');
    if (last.Find('.') != wxNOT_FOUND && IsSafeAttachmentExtension(last.AfterLast('.'))) return true;
    return ui::Ui().MessageBox(wxString::Format(_("%s\n\nis not a picture, sound, video or document: the program "
                                                  "your desktop opens it with might run it.\nOpen it all the same?"),
                                                name),
                               "Message", wxYES_NO | wxICON_WARNING, nullptr) == wxYES;
}

}  // namespace

// Builds the page from values alone, without touching the list or the backup. The title, name,
// date and size are escaped, since a "<" or "&" in a file name would otherwise be read as markup.
wxString CleanPreviewPage(const CleanFileItem& item, const wxString& title, const wxString& dateText,
                          const wxString& sizeText, const wxString& copy, int room) {
    wxString page = "<html><body><center><strong>" + EscapeHtml(title) +
                    "</strong></center><br><br><strong>Filename: </strong>" + EscapeHtml(item.name) + "<br>" +
                    "<strong>Date: </strong>" + EscapeHtml(dateText) + "<br>" + "<strong>Size: </strong>" +
                    EscapeHtml(sizeText) + "<br>";
    // With no extracted copy the link stays empty, and the details above it are still shown.
    const wxString link = copy.empty() ? wxString() : FileUrlAttribute(copy);
    if (item.isImage) {
        page += wxString::Format("<strong>Width: </strong>%ld<br><strong>Height: </strong>%ld<br><br>",
                                 long(item.width), long(item.height));
        int shownWidth = 0, shownHeight = 0;
        // The Width and Height lines keep the picture's own size; only the img tag gets the size
        // worked out for the room.
        PreviewDisplaySize(item.width, item.height, shownWidth, shownHeight, room);
        // The page's decoder takes whatever size the header claims: a picture beyond any camera's
        // is described, not shown.
        if (imageinfo::SidesWithinBounds(item.width, item.height, imageinfo::kPictureBounds))
            page += "<span align=center><a href=\"" + link + "\">" +
                    wxString::Format("<img width=\"%d\" height=\"%d\" ", shownWidth, shownHeight) + "src=\"" +
                    link + "\"></a></span><br>";
    } else {
        page += "<br><br>This is an audio/video file, you can click the icon below to play it with system default "
                "player:<br>"
                "<span align=center><a href=\"" +
                link + "\"><img src=\"" + FileUrlAttribute(platform::ImagePath("MediaFile.png")) +
                "\" /></a></span><br>";
    }
    return page + "</body></html>";
}

// Extracts the item's file to a temporary copy, measures a picture from that copy and shows the
// page. The order matters: both the measuring and the page's links need m_previewFile to be set
// already.
void CPanelClean::ShowSingle(long row, CleanFileItem& item) {
    const wxString title = m_listCtrl->GetCellText(row, 1);
    const wxString sizeText = m_listCtrl->GetCellText(row, 3);
    // The copy of the previous selection goes first, so copies don't pile up while the user walks
    // through the list. Clearing the name keeps the page and the link check from using a deleted
    // file when no new copy is made.
    media::RemoveQuietly(m_previewFile);
    m_previewFile.clear();
    // An item whose index lies outside m_files gets no copy; its page is built all the same.
    if (m_backup && item.entryIndex >= 0 && size_t(item.entryIndex) < m_backup->m_files.size()) {
        const CBackupFileInfo& entry = *m_backup->m_files[size_t(item.entryIndex)];
        wxLogNull quiet;
        m_previewFile = ExtractBackupFile(entry.DataPath(), item.name, m_backup);
    }
    // The size is kept in the item and the flag is set whatever the parser found, so selecting the
    // same picture again doesn't parse it again.
    if (item.isImage && !item.dimensionsKnown) {
        const imageinfo::ImageInfo info = imageinfo::parse(std::string(m_previewFile.fn_str()));
        item.width = int32_t(info.size.width);
        item.height = int32_t(info.size.height);
        item.dimensionsKnown = true;
    }
    m_htmlWindow->SetPage(CleanPreviewPage(item, title, item.modified.Format(DateTimeFormat), sizeText, m_previewFile,
                                           media::PictureRoom(m_htmlWindow)));
    media::SetMainStatus(wxString::Format("Total: %d Selected: 1 Selected Size: ", m_listCtrl->GetItemCount()) +
                         sizeText);
}

void CPanelClean::OnTimer(wxTimerEvent& /*event*/) {
    // However many selection changes come between two ticks, the page is built once; a tick
    // without a change does nothing.
    if (!m_selectionChanged) return;
    // The timer rests while the page is built, so the next tick comes 280 ms after the work ends,
    // even when extracting a large file took longer than that.
    m_timer.Stop();
    const long selected = m_listCtrl->GetSelectedItemCount();
    if (selected >= 2) {
        uint64_t total = 0;
        // Starting at -1 makes the search include row 0, and -1 as the result ends it. Sizes are
        // added with SaturatingAdd so that a huge total can't wrap round to a small one.
        for (long row = -1; (row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;)
            if (const CleanFileItem* item = FindItem(long(m_listCtrl->GetItemData(row)))) total = SaturatingAdd(total, uint64_t(item->size));
        m_htmlWindow->SetPage(PreviewSummaryPage(selected, total));
        media::SetMainStatus(wxString::Format("Total: %d Selected: %d Selected Size: ", m_listCtrl->GetItemCount(),
                                              int(selected)) +
                             FormatSize(total));
    } else if (selected == 0) {
        m_htmlWindow->SetPage(wxEmptyString);
        media::SetMainStatus(wxEmptyString);
    } else {
        const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        // The item is found through the row's item data, not the row number, so the match doesn't
        // depend on the order in which the list shows its rows.
        if (CleanFileItem* item = FindItem(long(m_listCtrl->GetItemData(row)))) ShowSingle(row, *item);
    }
    m_selectionChanged = false;
    m_timer.Start(280);
}

void CPanelClean::OnHtmlLinkClicked(wxHtmlLinkEvent& event) {
    const wxString href = event.GetLinkInfo().GetHref();
    // Only the page's own links, to the copy it made, lead anywhere.
    if (!IsPreviewLink(href, {m_previewFile})) return;
    const wxString ext = LowerExtension(href);
    // Skipping the event lets the HTML window follow the link itself and show the picture in the
    // pane. Other files, including pictures of other types, go to the desktop's program.
    if (ext == "jpg" || ext == "png") {
        event.Skip();
        return;
    }
    // The question and the opening both use m_previewFile rather than the link's text, so the file
    // asked about is the one opened.
    if (!MayHandToDesktop(m_previewFile)) return;
    if (!platform::OpenFile(m_previewFile)) media::ShowNoProgramMessage(ext);
}

void CPanelClean::OnOpenDropDown(wxAuiToolBarEvent& event) {
    if (!event.IsDropDownClicked()) {
        OpenSelected(EditorOpenAutomatic);
        return;
    }
    // On the arrow the menu opens below the tool; its first entry carries the tool's own id.
    ShowExportDropDown(this, event, OpenMenu());
}

void CPanelClean::OnOpen(wxCommandEvent& /*event*/) { OpenSelected(EditorOpenAutomatic); }

void CPanelClean::OnItemActivated(wxListEvent& /*event*/) { OpenSelected(EditorOpenAutomatic); }

void CPanelClean::OnOpenWithDefault(wxCommandEvent& /*event*/) { OpenSelected(EditorOpenSystem); }

// Opens the first selected row only, however many are selected. The row's item data is the entry's
// position in m_files, and the entry's key decides by its extension which modes are allowed.
void CPanelClean::OpenSelected(unsigned int mode) {
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || !m_backup) return;
    const wxUIntPtr position = m_listCtrl->GetItemData(row);
    // Item data is unsigned, so a negative number stored there would appear as a huge one and be
    // turned away here too.
    if (position >= m_backup->m_files.size()) return;
    const CBackupFileInfo& entry = *m_backup->m_files[position];
    const wxString key = entry.FileIndexKey();
    const wxString last = key.AfterLast('/');
    const bool safe = last.Find('.') != wxNOT_FOUND && IsSafeAttachmentExtension(last.AfterLast('.'));
    if (!safe) {
        // The automatic choice would hand a file of another type to the desktop: it opens in
        // the built-in editors instead, and only the explicit choice asks.
        if (mode == EditorOpenAutomatic) mode = EditorOpenBuiltIn;
        // MayHandToDesktop tests the same last component, which has just failed, so here it comes
        // to its question each time. Answering No leaves the file unopened.
        if (mode >= EditorOpenSystem && !MayHandToDesktop(key)) return;
    }
    uint64_t newSize = 0;
    CEditorBase editor;
    editor.EditBackupFile(entry.DataPath(), key, this, 0, mode, m_backup, &newSize);
}

void CPanelClean::OnExport(wxCommandEvent& /*event*/) { ExportToFolder(); }

void CPanelClean::ExportToFolder() {
    wxString folder = ui::ChooseExportFolder(_("Export selected file(s) to Folder"), this);
    // An empty folder means that none was chosen, and nothing is exported.
    if (folder.empty()) return;
    // ExportFiles joins folder and name directly: without the separator, "out" and "a.jpg" would
    // become "outa.jpg" beside the folder.
    if (!folder.EndsWith(wxString(PathSeparator))) folder += PathSeparator;
    ExportFiles(folder);
}

// Exports the selected rows in list order into folder, which must end with a separator. It stops
// at the first failure or when the user cancels.
void CPanelClean::ExportFiles(const wxString& folder) {
    if (!m_backup) return;
    auto progress = ui::Ui().CreateProgress("Exporting files...", "Exporting multimedia files, please wait...", 100,
                                            wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                            ui::CancellableTimedProgress);
    ExportFolderSync sync(folder);
    const long total = m_listCtrl->GetSelectedItemCount();
    long exported = 0, done = 0;
    int shown = 0;
    for (long row = -1; (row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0; ++done) {
        // Multiplying before dividing keeps the fraction: the fourth of 200 files has done = 3,
        // and 300 / 200 gives 1. The dialog is updated only when the whole percent changes, and
        // since done stays below total here, the loop never reports 100.
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        if (percent != shown) {
            // Cancelling leaves without a summary; the files already exported stay in the folder.
            if (progress && !progress->Update(percent)) return;
            shown = percent;
        }
        const wxString target = folder + MakeValidFileName(m_listCtrl->GetCellText(row, 1));
        // A failure breaks out instead of returning, so the sync and the summary still follow,
        // with the count of the files exported before it.
        if (!ExportBackupFile(*m_backup, m_listCtrl->GetItemData(row), target, nullptr, 0, 0, true)) break;
        ++exported;
    }
    sync.Sync();  // before the summary says the files are there
    // Closes the progress dialog before the message box opens, so that the two aren't on screen
    // together.
    progress.reset();
    ui::ShowMessage(wxString::Format("%ld files exported.", exported));
}

void CPanelClean::OnListRightDown(wxMouseEvent& event) {
    // Not passed on: the menu acts on the rows selected before.
    ShowListMenu(this, m_listCtrl, event, ListMenu());
}
