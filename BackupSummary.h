#pragma once
// The HTML summary page of one backup.

#include <wx/string.h>

class CBackupDeviceInfo;
class wxAuiNotebook;

// The whole page: model picture and name, identifiers, date, folder, file counts and the links
// into the backup's views. Every value from the backup is escaped.
wxString BuildBackupSummaryHtml(const CBackupDeviceInfo& backup);

// A model picture of the image folder as a file URL, escaped for a quoted attribute.
wxString PictureUrl(const wxString& pictureFile);

// Selects the first page of book titled title, with its page-change events; nothing without one.
void SelectPageByTitle(wxAuiNotebook* book, const wxString& title);
