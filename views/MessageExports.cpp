// The messages view's export files.

#include "views/MessageExports.h"

#include "backup/TextHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"
#include "views/MsgViewer.h"
#include "views/ViewExports.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <unistd.h>

void SplitExportRow(const MessageExportRow& row, wxString* direction, wxString* date, wxString* content) {
    const size_t first = row.find('\n');
    *direction = row.substr(0, first);
    if (first == wxString::npos) {
        date->clear();
        content->clear();
        return;
    }
    const size_t second = row.find('\n', first + 1);
    *date = row.substr(first + 1, second == wxString::npos ? wxString::npos : second - first - 1);
    *content = second == wxString::npos ? wxString() : row.substr(second + 1);
}

wxString MessagesCsvHeader() { return wxS("Address,Type,Date,Content\n"); }

long AppendConversationCsv(wxString& text, const wxString& address, const wxArrayString& rows) {
    const wxString quoted = QuoteCsvField(address);
    if (rows.empty()) {
        text += quoted + wxS(",,,\n");
        return 1;
    }
    for (const wxString& row : rows) {
        wxString direction, date, content;
        SplitExportRow(row, &direction, &date, &content);
        text += quoted + wxS(",") + direction + wxS(",") + date + wxS(",") + QuoteCsvField(content) + wxS("\n");
    }
    return long(rows.size());
}

MessagesWorkbook::MessagesWorkbook() : m_book("Messages") {
    m_book.Cell(0, 0, "Address");
    m_book.Cell(0, 1, "Type");
    m_book.Cell(0, 2, "Date");
    m_book.Cell(0, 3, "Content");
}

void MessagesWorkbook::Row(const wxString& address, const wxString& type, const wxString& date,
                           const wxString& content) {
    if (Full()) {
        m_book.LeaveOut(1);
        return;
    }
    const uint32_t row = uint32_t(++m_rows);
    m_book.Cell(row, 0, address);
    if (type.empty() && date.empty() && content.empty()) return;
    m_book.Cell(row, 1, type);
    m_book.Cell(row, 2, date);
    m_book.Cell(row, 3, content);
}

void MessagesWorkbook::AddConversation(const wxString& address, const wxArrayString& rows) {
    if (rows.empty()) {
        Row(address, wxString(), wxString(), wxString());
        return;
    }
    for (const wxString& row : rows) {
        wxString direction, date, content;
        SplitExportRow(row, &direction, &date, &content);
        Row(address, direction, date, content);
    }
}

bool MessagesWorkbook::Finish(const wxString& path) { return m_book.Finish(path, m_rows); }

namespace {

// One href or src attribute of a fragment: where it begins (its space) and ends (after its
// closing quote), and its value.
struct LinkValue {
    size_t attribute, end;
    size_t start, length;
    bool href;
    bool operator<(const LinkValue& other) const { return attribute < other.attribute; }
};

// Every href and src attribute of html, in order.
std::vector<LinkValue> LinkValues(const wxString& html) {
    std::vector<LinkValue> values;
    for (const char* attribute : {" href=\"", " src=\""}) {
        size_t at = 0;
        while ((at = html.find(attribute, at)) != wxString::npos) {
            const size_t start = at + std::strlen(attribute);
            const size_t end = html.find('"', start);
            if (end == wxString::npos) break;
            values.push_back({at, end + 1, start, end - start, attribute[1] == 'h'});
            at = end;
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

// Copies file into folder under a name no file there has, written through the descriptor that
// made it, with the mode every export file gets (the private copy's own 0600 is not passed on).
// The copy's path, or empty when it could not be made (nothing is left then).
wxString CopyIntoFolder(const wxString& file, const wxString& folder) {
    platform::Descriptor out;
    const wxString copy = platform::CreateUniqueFile(folder, wxFileName(file).GetFullName(), out, 0644);
    if (!out) return wxString();
    const int fd = out.Release();
    wxFFile source(file, "rb");
    bool ok = source.IsOpened();
    std::vector<char> buffer(1 << 20);
    while (ok && !source.Eof()) {
        const size_t got = source.Read(buffer.data(), buffer.size());
        ok = !source.Error() && platform::WriteAll(fd, buffer.data(), got);
    }
    if (::close(fd) != 0) ok = false;
    if (ok) return copy;
    wxRemoveFile(copy);
    return wxString();
}

}  // namespace

bool WriteConversationHtml(const wxString& path, const wxArrayString& fragments,
                           const std::function<wxString(const wxString& link)>& localFile) {
    const wxString folder = wxFileName(path).GetPath() + wxFILE_SEP_PATH + wxS("attachments");
    std::map<wxString, wxString> exported;  // local file to its link in the page
    wxString body;
    for (const wxString& fragment : fragments) {
        wxString html;
        size_t done = 0;
        for (const LinkValue& value : LinkValues(fragment)) {
            const size_t start = value.start, length = value.length;
            const wxString file = localFile(fragment.substr(start, length));
            if (file.empty()) {
                // A link to none of this render's copies (a file the export could not copy, a
                // temporary path) leads nowhere from the page: only a web or mail address stays
                // a link, anything else loses its attribute.
                if (value.href && platform::IsAllowedUrl(fragment.substr(start, length))) continue;
                html += fragment.substr(done, value.attribute - done);
                done = value.end;
                continue;
            }
            auto known = exported.find(file);
            if (known == exported.end()) {
                wxLogNull quiet;
                if (!wxDirExists(folder)) wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
                // A name no earlier export left there: another conversation's files stay whole.
                wxString name = wxFileName(file).GetFullName();
                const wxString copy = CopyIntoFolder(file, folder);
                if (!copy.empty()) name = wxFileName(copy).GetFullName();
                known = exported.emplace(file, EscapeXml(wxS("attachments/") + UrlPath(name))).first;
            }
            html += fragment.substr(done, start - done) + known->second;
            done = start + length;
        }
        body += html + fragment.substr(done);
    }
    return view_export::WriteTextFileQuietly(path, CMsgViewer::PageFor(body));
}
