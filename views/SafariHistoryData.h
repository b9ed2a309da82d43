#pragma once
// Safari's history: History.plist (iOS 7 and earlier, read as an XML document so that a delete
// can be written back with every other key as it was) and History.db (iOS 8 and later); the
// deletes of both and the HTML page of the list. Plain functions, no windows.

#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxXmlDocument;
class wxXmlNode;

// One history entry.
struct CSafariHistoryItem {
    wxString m_title;
    wxString m_url;
    int m_visitCount = 0;
    wxDateTime m_lastVisit;  // invalid when unknown
    // History.plist: the entry's place among the array's dict elements at load; History.db: the
    // history_items id. The list row's item data.
    int m_index = 0;
    wxXmlNode* m_node = nullptr;  // History.plist: the entry's dict element (owned by the document)
};
using SafariHistoryItems = std::vector<std::unique_ptr<CSafariHistoryItem>>;
// The same record under the name the save, delete and export code know it by (its id is m_index).
using SafariHistoryRecord = CSafariHistoryItem;

// The instant of a history time (seconds since 2001, fraction dropped); invalid when the sum
// with the 2001 offset is -1 or out of range.
wxDateTime HistoryVisitTime(int64_t secondsSince2001);
// The same for a stored number as CellWhole reads it; invalid for none.
wxDateTime HistoryVisitTime(std::optional<int64_t> secondsSince2001);

// The decimal integer at the start of text ("400000000.25" gives 400000000); 0 when there is none.
int64_t LeadingInteger(const wxString& text);

// Loads History.plist's XML text into doc (whitespace kept, so a save writes every value back
// as it was); a text that isn't valid reads, and is saved, as U+FFFD (ReadableXmlText); false
// when the document does not parse.
bool LoadHistoryXml(wxXmlDocument& doc, const char* xml);

enum class HistoryPlistStatus {
    Read,            // entries read (none when there is no WebHistoryDates)
    NotValid,        // no plist/dict, or WebHistoryDates not followed by an array
    UnknownVersion,  // WebHistoryFileVersion is not the integer 1; *version holds its text
};
// Walks the parsed History.plist: *historyArray gets the array after WebHistoryDates (null
// when there is none) and items one entry per dict element of it.
HistoryPlistStatus ReadHistoryPlist(wxXmlDocument& doc, wxXmlNode** historyArray, SafariHistoryItems& items,
                                    wxString* version);

// Whether a History.plist entry is listed for filter: its title or, failing that, its address
// holds the text (letter case counts); every entry for "".
bool HistoryPlistItemShown(const CSafariHistoryItem& item, const wxString& filter);

// Reads History.db: one item per history_items row, title and last visit from its newest visit;
// only those whose address, ":" and title hold filter (letter case aside). Throws
// wxSQLite3Exception.
void ReadHistoryDatabase(wxSQLite3Database& db, const wxString& filter, SafariHistoryItems& items);

// Deletes the history_items rows of ids with all their visits, in one transaction (the file's
// foreign keys are not enforced, so the visits would stay behind otherwise). Throws
// wxSQLite3Exception after rolling back.
void DeleteHistoryDatabaseItems(wxSQLite3Database& db, const std::vector<long>& ids);

// Unlinks an entry's dict element from the history array and frees it; false (nothing freed)
// when it is not a child of the array.
bool RemoveHistoryPlistEntry(wxXmlNode* historyArray, wxXmlNode* entry);

// The document as XML text (UTF-8), for the property-list writer (an empty text element is
// written with its end tag).
std::string HistoryPlistXml(wxXmlDocument& doc);

// The cells of one list row.
struct HistoryRow {
    wxString title, url, count, lastVisit;
};
// The HTML page "Safari History": one link per row (the title, or the address when it has
// none) with its visits and last visit; titles and addresses escaped.
wxString SafariHistoryHtml(const std::vector<HistoryRow>& rows);
