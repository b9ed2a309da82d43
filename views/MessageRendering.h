#pragma once
// One conversation's messages as the messages view shows them (an HTML fragment each, with the
// attachments copied out of the backup and shown inline) and as the CSV and Excel exports write
// them (a direction, a date and a content, one line feed apart). Every text from the database is
// escaped, and every file a fragment names is an escaped file: URL of a copy this render made.

#include "views/SmsStatements.h"

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <unordered_map>
#include <vector>

class CBackupDeviceInfo;

// One message for the CSV and Excel exports: the direction word, a line feed, the date text, a
// line feed, then the content (which may hold line feeds of its own).
using MessageExportRow = wxString;

// The copies of attachments one render made in the private temporary folder: their links may
// open them, nothing else. Numbers go up through the render, so no two copies share a name.
class AttachmentCopies {
public:
    void Reset();
    int32_t NextNumber() { return ++m_number; }
    // Records a copy and returns its link (empty for an empty path: a copy that failed).
    wxString Add(const wxString& path);
    // The copy a file: link of this render names; empty for any other link.
    wxString PathOfLink(const wxString& link) const;
    // Every copy with its link, in no order.
    const std::unordered_map<wxString, wxString>& Links() const { return m_paths; }

private:
    int32_t m_number = 0;
    std::unordered_map<wxString, wxString> m_paths;  // link to path
};

// The file: URL of a local path, with the characters a URL may not hold escaped.
wxString FileUrl(const wxString& path);
// A path with every character but letters, digits and "/-._~" percent-escaped (UTF-8).
wxString UrlPath(const wxString& path);

// The index of the preview entry of an attachment key ("-preview" beside MMS parts,
// "-preview-left.jpg" or "-preview-right.jpg" beside attachments), or -1.
int32_t FindAttachmentPreview(CBackupDeviceInfo* backup, const wxString& key);

// "image:P:N": a copy of entry P of the backup named with number N; empty for any other link.
wxString ExtractImageLink(CBackupDeviceInfo* backup, const wxString& link);

// The display size of an image without a preview: at most 240 by 180, aspect kept.
void FitImageSize(int* width, int* height);

class ConversationRenderer {
public:
    // db, backup and copies must outlive the renderer.
    ConversationRenderer(wxSQLite3Database& db, CBackupDeviceInfo* backup, int iosVersion,
                         const ConversationRef& conversation, AttachmentCopies& copies);

    // The HTML fragment of one message; copies its attachments.
    wxString Fragment(const MessageRow& row);
    // "Outgoing\n" or "Incoming\n", the date, "\n", then the content (unescaped, no attachments).
    MessageExportRow ExportRow(const MessageRow& row);

private:
    struct Direction {
        bool outgoing = false;
        wxString status;  // "Send Failure", "Deleted" or empty (translated)
    };
    Direction DirectionOf(const MessageRow& row) const;
    wxString DateText(const MessageRow& row) const;
    const std::vector<wxString>& Recipients();
    // "; " and each recipient, for the "To:" line after party.
    wxString RecipientList(const wxString& party);
    wxString TextWithAttachments(const MessageRow& row);
    // The attachment rows of a message whose text holds U+FFFC, in the order they replace them.
    std::vector<AttachmentRow> PlaceholderAttachments(const MessageRow& row, const wxString& text);
    // The fragment of a located attachment; name stands in when its file can't be copied.
    wxString AttachmentFragment(int64_t position, const wxString& key, const wxString& type, const wxString& name);
    // The entry of an attachment row's file ("MediaDomain" and the path from "/Library/"), or -1.
    int64_t LocateAttachment(const wxString& filename, wxString* key) const;

    wxSQLite3Database& m_db;
    CBackupDeviceInfo* m_backup;
    int m_iosVersion;
    SmsGeneration m_generation;
    ConversationRef m_conversation;
    AttachmentCopies& m_copies;
    bool m_recipientsRead = false;
    std::vector<wxString> m_recipients;
};
