#pragma once
// The messages view's files: every listed conversation's messages as CSV ("messages.csv") or as
// an Excel 97-2003 workbook ("messages.xls"), and one conversation as an HTML page with the files
// it shows in an "attachments" folder beside it.

#include "views/MessageRendering.h"
#include "views/ViewExports.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

// The three parts of an export row: the direction word, the date text and the rest.
void SplitExportRow(const MessageExportRow& row, wxString* direction, wxString* date, wxString* content);

// Appends one conversation's CSV rows ("Address,Type,Date,Content"; a conversation without
// messages gives its address and ",,,") and returns how many rows it appended.
long AppendConversationCsv(wxString& text, const wxString& address, const wxArrayString& rows);
// The header line of the CSV file.
wxString MessagesCsvHeader();

// The "Messages" worksheet, filled conversation by conversation, with the limits of every
// view's workbook: rows past the worksheet's last are counted, not written, and long texts cut.
class MessagesWorkbook {
public:
    MessagesWorkbook();
    void AddConversation(const wxString& address, const wxArrayString& rows);
    bool Finish(const wxString& path);
    long Rows() const { return m_rows; }
    bool Full() const { return m_rows >= view_export::XlsDataRows; }

private:
    void Row(const wxString& address, const wxString& type, const wxString& date, const wxString& content);
    view_export::XlsExport m_book;
    long m_rows = 0;
};

// Writes the conversation page at path from the rendered fragments. localFile gives the local
// file a link or image source of the fragments stands for (empty: none of ours); each such file
// is copied once into "attachments" beside the page, under a name no earlier export used there,
// and its links point to that copy. Shows "Could not open file for writing." or "Error while
// writing to file." on failure; nothing on success.
bool WriteConversationHtml(const wxString& path, const wxArrayString& fragments,
                           const std::function<wxString(const wxString& link)>& localFile);
