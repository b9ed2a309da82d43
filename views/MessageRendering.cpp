// Messages as HTML fragments and export rows.

#include "views/MessageRendering.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "backup/TypedStream.h"

#include "media/imageinfo/bounds.h"
#include "media/imageinfo/imageinfo.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <climits>

namespace {

// Attachments are paired with these characters by order alone, so a replacement takes the leftmost
// one left. Text without one has no place for an attachment, and PlaceholderAttachments then
// returns an empty list.
const wxUniChar kObjectReplacement(0xFFFC);

// Replaces the first U+FFFC of text by fragment; false when there is none left.
bool ReplacePlaceholder(wxString& text, const wxString& fragment) {
    const size_t at = text.find(kObjectReplacement);
    if (at == wxString::npos) return false;
    // One character goes and the whole fragment comes in, so the text behind it moves. That is why
    // every call searches again instead of keeping positions from an earlier one.
    text.replace(at, 1, fragment);
    return true;
}

bool HasPlaceholder(const wxString& text) { return text.find(kObjectReplacement) != wxString::npos; }

// A copy of entry position, named with number; empty when the backup folder lacks its file (the
// message then says so, with no message box per picture).
wxString ExtractEntry(CBackupDeviceInfo* backup, int64_t position, int32_t number) {
    // The index isn't checked here. AttachmentFragment passes positions already tested for being
    // negative, and ExtractImageLink compares its number with the size of the list first. A new
    // caller has to do the same.
    const CBackupFileInfo& entry = *backup->m_files[size_t(position)];
    const wxString stored = entry.DataPath();
    if (!wxFileName::FileExists(stored)) return wxString();
    return ExtractBackupAttachment(stored, entry.FileIndexKey(), backup, number);
}

// A picture's header: its format and pixel size.
imageinfo::ImageInfo Probe(const wxString& path) {
    if (path.empty()) return imageinfo::ImageInfo();
    return imageinfo::parse(std::string(path.fn_str()));
}

// The pixel size from the header; false when it can't be read.
bool ImageSize(const imageinfo::ImageInfo& info, int* width, int* height) {
    // The limits are tested before the casts, because a header can claim more pixels than an int
    // holds and the conversion would then give a different number. On false, width and height keep
    // what the caller put in them.
    if (info.error != imageinfo::NoError || info.size.width <= 0 || info.size.height <= 0 ||
        info.size.width > INT_MAX || info.size.height > INT_MAX)
        return false;
    *width = int(info.size.width);
    *height = int(info.size.height);
    return true;
}

// Whether the page can show the picture: the formats the toolkit's image handlers read. Any
// other (HEIC, the camera's own since iOS 11) would make the window log "Unknown image data
// format." in a box of its own at every drawing.
bool Showable(const imageinfo::ImageInfo& info) {
    using imageinfo::Format;
    // The page's image decoder takes whatever size the header claims.
    if (!imageinfo::SizeWithinBounds(info, imageinfo::kPictureBounds)) return false;
    // This list has to match the image handlers the toolkit has: a format added here without one
    // brings back the message box described above. Formats that aren't named fall to false and are
    // shown by NamedLink.
    switch (info.format) {
        case Format::Bmp:
        case Format::Gif:
        case Format::Png:
        case Format::Jpeg:
        case Format::Tiff:
        case Format::Ico:
        case Format::Cur:
        case Format::Tga: return true;
        default: return false;
    }
}

// A picture the page can't show: its name as the link, on a line of its own.
wxString NamedLink(const wxString& link, const wxString& name) {
    // Only the name is escaped here. The link goes in as it stands, so callers pass it escaped
    // already or, for "image:P:N", built from characters that need no escaping.
    return wxS("<br><a href=\"") + link + wxS("\">") + EscapeXml(name) + wxS("</a><br>");
}

// The name a user knows an attachment by: the last part of its file name.
wxString AttachmentName(const wxString& filename, const wxString& type) {
    // AfterLast returns the whole string when there is no slash, so "IMG_1.jpg" and
    // "~/Library/SMS/IMG_1.jpg" both give "IMG_1.jpg". An empty name or one ending in a slash
    // falls back to the type, and without a type to a translated word.
    const wxString name = filename.AfterLast('/');
    if (!name.empty()) return name;
    return type.empty() ? wxString(_("attachment")) : type;
}

// What stands in a message for an attachment whose file the backup doesn't hold.
wxString MissingAttachment(const wxString& name) {
    // The name is put into the translated sentence first and the result is escaped as a whole, so
    // neither the file name nor the translation can add markup to the page.
    return wxS("<br><em>") + EscapeXml(wxString::Format(_("Attachment %s is not in the backup."), name)) +
           wxS("</em><br>");
}

}  // namespace

void AttachmentCopies::Reset() {
    // The next render counts from 1 again, and links of the earlier one resolve to nothing from
    // here on. Messages still on display therefore have to be cleared or rendered anew along with
    // this call.
    m_number = 0;
    m_paths.clear();
}

wxString AttachmentCopies::Add(const wxString& path) {
    if (path.empty()) return wxString();
    const wxString link = FileUrl(path);
    // The link is the key, so adding the same path twice leaves one entry. PathOfLink compares
    // whole strings: a link has to come back from the page exactly as it was written there.
    m_paths[link] = path;
    return link;
}

wxString AttachmentCopies::PathOfLink(const wxString& link) const {
    // The lookup uses find because operator[] would insert an empty path for every foreign link
    // asked about, and Links() would then list it as a copy.
    const auto found = m_paths.find(link);
    return found == m_paths.end() ? wxString() : found->second;
}

wxString UrlPath(const wxString& path) {
    static const char hex[] = "0123456789ABCDEF";
    // The escaping works on UTF-8 bytes, not characters: a space becomes "%20" and "é", the bytes
    // C3 A9, becomes "%C3%A9". A percent sign in a file name becomes "%25", so decoding the URL
    // gives the name back.
    const wxScopedCharBuffer utf8 = path.utf8_str();
    wxString url;
    for (size_t i = 0; i < utf8.length(); ++i) {
        // The byte has to be unsigned. Where char is signed, C3 would be negative and the shift
        // below would index outside hex.
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += wxUniChar(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

wxString FileUrl(const wxString& path) { return wxS("file://") + UrlPath(path); }

int32_t FindAttachmentPreview(CBackupDeviceInfo* backup, const wxString& key) {
    if (!backup) return -1;
    // The extension is dropped before the suffix is added: for a key ending in
    // "Attachments/ab/IMG_1.jpg" the entries tried end in "IMG_1-preview-left.jpg" and then
    // "IMG_1-preview-right.jpg".
    const wxString stem = key.BeforeLast('.');
    const auto find = [&](const wxString& suffix) { return int32_t(backup->FindEntry(stem + suffix)); };
    // "Parts" is tested first, so a key that holds both words follows the rule for MMS parts. A
    // key with neither has no preview.
    if (key.Contains(wxS("Parts"))) return find(wxS("-preview"));
    if (!key.Contains(wxS("Attachments"))) return -1;
    const int32_t left = find(wxS("-preview-left.jpg"));
    return left >= 0 ? left : find(wxS("-preview-right.jpg"));
}

wxString ExtractImageLink(CBackupDeviceInfo* backup, const wxString& link) {
    if (!backup || !link.StartsWith(wxS("image:"))) return wxString();
    // For "image:12:3", AfterFirst leaves "12:3" and BeforeFirst cuts it to "12", the index in the
    // file list; AfterLast gives "3", the number for the copy's name.
    const wxString position = link.AfterFirst(':').BeforeFirst(':');
    const wxString number = link.AfterLast(':');
    unsigned long p = 0, n = 0;
    if (position.empty() || number.empty() || !position.ToCULong(&p) || !number.ToCULong(&n)) return wxString();
    // The position must lie in the list as it is now, and the number must fit the int32_t it is
    // cast to. The link stores an index, not a key, so once entries move it can name another file;
    // CMessageView::SaveChanges clears the shown messages for that reason.
    if (p >= backup->m_files.size() || n > unsigned(INT32_MAX)) return wxString();
    return ExtractEntry(backup, int64_t(p), int32_t(n));
}

void FitImageSize(int* width, int* height) {
    if (*width <= 240 && *height <= 180) return;
    // The larger ratio wins, so both sides end within their limits: 960 by 90 has the ratios 4 and
    // 0.5 and becomes 240 by 22. Smaller pictures are never enlarged. A very thin one can lose a
    // side, as 24000 by 50 gives 240 by 0, which AttachmentFragment raises to 1.
    const float scale = std::max(float(*width) / 240.0f, float(*height) / 180.0f);
    if (scale != 1.0f && scale > 0.01f) {
        *width = int(float(*width) / scale);
        *height = int(float(*height) / scale);
    }
}

ConversationRenderer::ConversationRenderer(wxSQLite3Database& db, CBackupDeviceInfo* backup, int iosVersion,
                                           const ConversationRef& conversation, AttachmentCopies& copies)
    : m_db(db), m_backup(backup), m_iosVersion(iosVersion), m_generation(SmsGenerationOf(iosVersion)),
      m_conversation(conversation), m_copies(copies) {}

ConversationRenderer::Direction ConversationRenderer::DirectionOf(const MessageRow& row) const {
    Direction direction;
    // In this generation the column is a plain flag, so the codes in the switch below don't apply
    // and no status is set.
    if (m_generation == SmsGeneration::C) {
        direction.outgoing = row.direction != 0;
        return direction;
    }
    switch (row.direction) {
        case 3: direction.outgoing = true; break;
        case 33: direction.outgoing = true; direction.status = _("Send Failure"); break;
        case 129: direction.outgoing = true; direction.status = _("Deleted"); break;
        // Code 0 counts as outgoing only in generation B and only without a read date; with one,
        // or in another generation, the message stays incoming, as do the codes not listed.
        case 0: direction.outgoing = m_generation == SmsGeneration::B && (row.readDateNull || row.readDate == 0); break;
        default: break;
    }
    // This comes after the switch, so it overrides an incoming result, while a status set there is
    // kept.
    if (m_generation == SmsGeneration::B && m_conversation.iMessage && m_conversation.group) direction.outgoing = true;
    return direction;
}

wxString ConversationRenderer::DateText(const MessageRow& row) const {
    // A null, zero or negative date gives an empty text. Fragment then leaves the date out, and
    // ExportRow still writes the line feed after it.
    if (row.dateNull || row.date <= 0) return wxString();
    // One generation can hold both kinds of date, so the conversation decides as well. A wrong
    // choice would shift dates by the 31 years between the epochs of 1970 and 2001.
    const bool appleEpoch = m_generation == SmsGeneration::C || (m_generation == SmsGeneration::B && m_conversation.iMessage);
    return FormatSmsDate(SmsDateToUnix(row.date, appleEpoch));
}

const std::vector<wxString>& ConversationRenderer::Recipients() {
    // The recipients are read once per renderer, when first needed. A flag records this because a
    // group may have no recipients, and an emptiness test would then query again for every
    // message. If the read throws, the flag stays false and the next call tries again.
    if (!m_recipientsRead) {
        m_recipients = ReadGroupRecipients(m_db, m_iosVersion, m_conversation);
        m_recipientsRead = true;
    }
    return m_recipients;
}

wxString ConversationRenderer::RecipientList(const wxString& party) {
    // A group's own messages often name no handle: then the list starts with its first member.
    wxString list;
    // With the party "A" and the recipients B and C this gives "; B; C", to be written straight
    // after the party. With an empty party it gives "B; C".
    for (const wxString& recipient : Recipients()) list += (list.empty() && party.empty() ? wxS("") : wxS("; ")) + recipient;
    return list;
}

wxString ConversationRenderer::Fragment(const MessageRow& row) {
    const Direction direction = DirectionOf(row);
    // Either branch leaves an outer table, which aligns the message, and an inner one, which
    // colours it, open down to their cells. The closing tags at the end of the method match both,
    // so the two openings must keep the same nesting.
    wxString html = direction.outgoing
                        ? wxS("<table width=\"100%\" border=\"0\"><tr><td align=\"right\"><table width=\"80%\" "
                              "border=\"1\" bgcolor=\"#ADD367\"><tbody><tr><td>")
                        : wxS("<table width=\"100%\" border=\"0\"><tr><td align=\"left\"><table width=\"80%\" "
                              "border=\"1\" bgcolor=\"#DDDDDD\"><tbody><tr><td>");
    const wxString date = DateText(row);
    // The header's font is opened for a message without a date too, so that it is closed once.
    html += wxS("<font size=\"2\">");
    if (!date.empty()) html += EscapeXml(date) + wxS("    ");
    html += (direction.outgoing ? wxS(" <strong>To:</strong> ") : wxS(" <strong>From:</strong> ")) + EscapeXml(row.party);
    if (direction.outgoing && m_conversation.group) html += EscapeXml(RecipientList(row.party));
    if (!direction.status.empty())
        html += wxS(" <font color=red>") + EscapeXml(direction.status) + wxS("</font> ");
    // A read message with a date shows that date and an unread one shows "Not Read". A message
    // marked read whose date is null shows neither.
    if (!direction.outgoing) {
        if (row.read && !row.readDateNull)
            html += wxS("  <strong>") + EscapeXml(_("Read at:")) + wxS("</strong> ") +
                    EscapeXml(FormatSmsDate(SmsReadDateToUnix(row.readDate)));
        else if (!row.read)
            html += wxS(" <font color=red>") + EscapeXml(_("Not Read")) + wxS("</font> ");
    }
    html += wxS("</font><br>");
    if (!row.subjectNull)
        html += wxS("<strong>") + EscapeXml(_("Subject:")) + EscapeHtmlMultiline(row.subject) + wxS("</strong><br>");
    html += TextWithAttachments(row);
    html += wxS("</td></tr></tbody></table></td></tr></table>");
    return html;
}

MessageExportRow ConversationRenderer::ExportRow(const MessageRow& row) {
    const Direction direction = DirectionOf(row);
    // SplitExportRow takes the row apart at its line feeds, so a translation of these words has to
    // keep the one at its end. The line feed after the date is written even for an empty date;
    // without it the content would be taken for the date.
    wxString text = direction.outgoing ? _("Outgoing\n") : _("Incoming\n");
    text += DateText(row) + wxS("\n");
    if (direction.outgoing) {
        if (m_conversation.group) {
            text += _("Group message to:") + row.party + RecipientList(row.party);
            if (m_generation == SmsGeneration::C) text += wxS(":");
        }
        if (!direction.status.empty()) text += wxS(" ") + direction.status;
    }
    if (!row.subjectNull) text += _("Subject:") + wxS("[") + row.subject + wxS("] ");
    // An attachment's place in the text holds its file name: a message that is only a picture
    // would otherwise export as a bare U+FFFC.
    // Names of attachments side by side are kept apart.
    wxString body = MessageText(row, m_generation);
    // No position found equals npos, so the first name gets no separator. For two U+FFFC side by
    // side, "a.jpg" goes in at 0 and afterName becomes 5; the next one is found at 5, which gives
    // "a.jpg, b.jpg". With a character between them the positions differ and no comma is added.
    size_t afterName = wxString::npos;
    for (const AttachmentRow& attachment : PlaceholderAttachments(row, body)) {
        const size_t at = body.find(kObjectReplacement);
        if (at == wxString::npos) break;
        const wxString name =
            (at == afterName ? wxS(", ") : wxS("")) + AttachmentName(attachment.filename, attachment.mimeType);
        body.replace(at, 1, name);
        afterName = at + name.length();
    }
    return text + body;
}

int64_t ConversationRenderer::LocateAttachment(const wxString& filename, wxString* key) const {
    const int library = filename.Find(wxS("/Library/"));
    // For "~/Library/SMS/x.jpg" the index is 1, for "/var/mobile/Library/SMS/x.jpg" it is 11, and
    // both give the key "MediaDomain/Library/SMS/x.jpg". A path that begins with "/Library/" has
    // index 0 and is refused. The key is left alone on this return.
    if (library == wxNOT_FOUND || library < 1 || !m_backup) return -1;
    *key = wxS("MediaDomain") + filename.Mid(size_t(library));
    return m_backup->FindEntry(*key);
}

std::vector<AttachmentRow> ConversationRenderer::PlaceholderAttachments(const MessageRow& row, const wxString& text) {
    std::vector<AttachmentRow> attachments;
    // This spares a query for messages without an attachment in their text. ExportRow passes plain
    // text and TextWithAttachments escaped text; only the presence of U+FFFC counts here.
    if (!HasPlaceholder(text)) return attachments;
    if (m_generation == SmsGeneration::C) return ReadMessageAttachments(m_db, row.rowId);
    // Generation B names its attachments inside the message's blob, and only for iMessage
    // conversations. Other messages get an empty list, and their U+FFFC stay in the text.
    if (m_generation != SmsGeneration::B || !m_conversation.iMessage || row.blob.GetDataLen() == 0) return attachments;
    wxArrayString guids;
    ParseTypedStreamStrings(static_cast<const unsigned char*>(row.blob.GetData()), int32_t(row.blob.GetDataLen()), guids);
    for (const wxString& guid : guids) {
        AttachmentRow attachment;
        // A string without an attachment row is skipped and so doesn't use up a U+FFFC.
        if (ReadMadridAttachment(m_db, guid, &attachment)) attachments.push_back(attachment);
    }
    return attachments;
}

wxString ConversationRenderer::TextWithAttachments(const MessageRow& row) {
    // The text is escaped before fragments go in. Done afterwards, it would turn their tags into
    // visible text.
    wxString text = EscapeHtmlMultiline(MessageText(row, m_generation));
    if (!m_backup) return text;
    if (m_generation == SmsGeneration::C || m_conversation.iMessage) {
        for (const AttachmentRow& attachment : PlaceholderAttachments(row, text)) {
            const wxString name = AttachmentName(attachment.filename, attachment.mimeType);
            wxString key;
            const int64_t position = LocateAttachment(attachment.filename, &key);
            const wxString fragment =
                position < 0 ? MissingAttachment(name) : AttachmentFragment(position, key, attachment.mimeType, name);
            // Surplus attachments are dropped once no U+FFFC is left, and surplus U+FFFC stay in
            // the text. A missing file still fills its place, so the next attachment lands in its
            // own.
            if (!ReplacePlaceholder(text, fragment)) break;
        }
        return text;
    }
    // MMS parts follow the text.
    for (const MmsPart& part : ReadMmsParts(m_db, row.rowId)) {
        if (part.contentType.StartsWith(wxS("text/"))) {
            text += EscapeHtmlMultiline(part.data);
            continue;
        }
        if (part.contentType.StartsWith(wxS("application/"))) continue;
        // A location without a dot is taken as the extension itself: "photo.jpg" and "jpg" both
        // give "jpg". For row 15 and part 2 the name looked up is then "/15-2.jpg".
        const wxString extension = part.contentLoc.Find('.') == wxNOT_FOUND ? part.contentLoc : part.contentLoc.AfterLast('.');
        const wxString name = wxString::Format("/%ld-%ld.", long(row.rowId), long(part.partId)) + extension;
        const int32_t position = m_backup->FindSmsPartFile(name);
        const wxString shownName = AttachmentName(part.contentLoc, part.contentType);
        text += position < 0 ? MissingAttachment(shownName)
                             : AttachmentFragment(position, m_backup->m_files[size_t(position)]->FileIndexKey(),
                                                  part.contentType, shownName);
    }
    return text;
}

wxString ConversationRenderer::AttachmentFragment(int64_t position, const wxString& key, const wxString& type,
                                                  const wxString& name) {
    // Each attachment uses one number, even if its copy fails. An "image:P:N" link carries it
    // along, so the full-size copy made at a click gets the number set aside here.
    const int32_t number = m_copies.NextNumber();
    if (!type.StartsWith(wxS("image/"))) {
        const wxString link = m_copies.Add(ExtractEntry(m_backup, position, number));
        // A file the index names but the backup folder lacks can't be copied.
        if (link.empty()) return MissingAttachment(name);
        return wxS("<br><a href=\"") + EscapeXml(link) + wxS("\">Attachment:(") + EscapeXml(type) + wxS(")</a><br>");
    }
    const int32_t preview = FindAttachmentPreview(m_backup, key);
    const auto sizeOf = [&](int64_t index) { return m_backup->m_files[size_t(index)]->Size(); };
    if (preview < 0) {
        const wxString path = ExtractEntry(m_backup, position, number);
        if (path.empty()) return MissingAttachment(name);
        const imageinfo::ImageInfo info = Probe(path);
        // FileUrl leaves no character that EscapeXml would change, so the link on the page still
        // equals its key in m_copies.
        const wxString link = EscapeXml(m_copies.Add(path));
        if (!Showable(info)) return NamedLink(link, name);
        int width = 0, height = 0;
        wxString size;
        // Without a size the page sizes the picture itself: never 0 by 0.
        if (ImageSize(info, &width, &height)) {
            FitImageSize(&width, &height);
            size = wxString::Format("width=\"%d\" height=\"%d\" ", std::max(width, 1), std::max(height, 1));
        }
        return wxS("<br><a href=\"") + link + wxS("\"><img ") + size + wxS("src=\"") + link + wxS("\"></a><br>");
    }
    // When the original is smaller than its preview, the original is shown and linked, and no
    // preview is copied. Otherwise, or if the page can't show it, the code below uses the preview.
    if (sizeOf(position) < sizeOf(preview)) {
        const wxString path = ExtractEntry(m_backup, position, number);
        if (path.empty()) return MissingAttachment(name);
        // A picture the page can't show goes through its preview below.
        if (Showable(Probe(path))) {
            const wxString link = EscapeXml(m_copies.Add(path));
            return wxS("<br><a href=\"") + link + wxS("\"><img src=\"") + link + wxS("\"></a><br>");
        }
    }
    // The smaller preview is shown; the full-size file is copied only when its link is clicked.
    const wxString previewPath = ExtractEntry(m_backup, preview, number);
    if (previewPath.empty()) return MissingAttachment(name);
    const wxString previewLink = EscapeXml(m_copies.Add(previewPath));
    const wxString imageLink = wxString::Format("image:%ld:%ld", long(position), long(number));
    if (!Showable(Probe(previewPath))) return NamedLink(imageLink, name);
    return wxS("<br><a href=\"") + imageLink + wxS("\"><img src=\"") + previewLink + wxS("\"></a><br>");
}
