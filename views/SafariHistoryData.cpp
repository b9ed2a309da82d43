/*
 * Reads Safari's history from either of its two stores into one list of records, and carries
 * deletes back to that store. The property-list path loads XML into a document, walks its key and
 * value elements, and leaves in each record a pointer to its dict, so a delete can unlink that
 * node and HistoryPlistXml can write the rest out again. The database path joins each item to its
 * newest visit in memory and deletes by id inside one transaction. The document must therefore
 * outlive the records read from it, and LoadHistoryXml has to succeed before ReadHistoryPlist is
 * called. The HTML page is built separately, from cell texts the caller has already formatted.
 */
#include "views/SafariHistoryData.h"

#include "backup/CompactText.h"
#include "backup/DeviceDatabase.h"
#include "backup/PlistXml.h"
#include "backup/TextHelpers.h"
#include "views/DeviceDate.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// The document keeps its whitespace, so text nodes lie between the elements. This and FirstElement
// step over them, and both take null and give null, which lets the callers chain them without a
// check.
wxXmlNode* NextElement(wxXmlNode* node) {
    for (node = node ? node->GetNext() : nullptr; node; node = node->GetNext())
        if (node->GetType() == wxXML_ELEMENT_NODE) return node;
    return nullptr;
}

wxXmlNode* FirstElement(wxXmlNode* parent) {
    for (wxXmlNode* node = parent ? parent->GetChildren() : nullptr; node; node = node->GetNext())
        if (node->GetType() == wxXML_ELEMENT_NODE) return node;
    return nullptr;
}

bool Named(const wxXmlNode* node, const char* name) {
    return node && node->GetName() == name;
}

// Walks the dict as key and value pairs, in whatever order they come. A value of an unexpected
// type is passed over and the field keeps its default. The address is the string whose key has no
// text.
void ReadEntry(wxXmlNode* dict, CSafariHistoryItem& item) {
    for (wxXmlNode* key = FirstElement(dict); key; key = NextElement(key)) {
        if (!Named(key, "key")) continue;
        wxXmlNode* value = NextElement(key);
        // A key at the very end has no value to pair with, so the walk stops with what it has.
        if (!value) break;
        const wxString name = key->GetNodeContent();
        if (name.empty() && Named(value, "string"))
            item.m_url = value->GetNodeContent();
        else if (name == "lastVisitedDate" && Named(value, "string"))
            item.m_lastVisit = HistoryVisitTime(WholeOfText(compact::Utf8Of(value->GetNodeContent())));
        else if (name == "title" && Named(value, "string"))
            item.m_title = value->GetNodeContent();
        else if (name == "visitCount" && Named(value, "integer")) {
            // long can be wider than int, so the range is checked before the cast. A count of
            // 3000000000 or a text that is no number gives 0.
            long count = 0;
            item.m_visitCount = value->GetNodeContent().ToLong(&count) && count >= std::numeric_limits<int>::min() &&
                                        count <= std::numeric_limits<int>::max()
                                    ? int(count)
                                    : 0;
        }
        key = value;  // the value is not a key of its own
    }
}

wxString Text(wxSQLite3ResultSet& rows, int column) { return CellText(rows, column); }

}  // namespace

wxDateTime HistoryVisitTime(int64_t secondsSince2001) {
    // The offset is moved to the constant's side, so an extreme input can't overflow in this
    // comparison. A sum of -1 is refused here before it reaches DeviceDateTime.
    if (secondsSince2001 == -1 - AppleEpochOffset) return wxInvalidDateTime;
    return DeviceDateTime(secondsSince2001);
}

wxDateTime HistoryVisitTime(std::optional<int64_t> secondsSince2001) {
    return secondsSince2001 ? HistoryVisitTime(*secondsSince2001) : wxInvalidDateTime;
}

int64_t LeadingInteger(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* p = utf8.data();
    bool negative = false;
    // One sign at most is taken. "-12.7" sets negative, gathers 12, stops at the point and returns
    // -12, while a leading space stops the loop at once and gives 0. The buffer's closing null
    // ends the loop too.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    // Saturates: a number past the range is no date anyway.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value > (std::numeric_limits<int64_t>::max() - 9) / 10 ? std::numeric_limits<int64_t>::max()
                                                                        : value * 10 + (*p - '0');
    return negative ? -value : value;
}

bool LoadHistoryXml(wxXmlDocument& doc, const char* xml) {
    // The parser refuses a whole document for one bad title.
    const std::string text = ReadableXmlText(xml, std::strlen(xml));
    // The stream reads the string's own memory without copying it, so text has to live until Load
    // returns.
    wxMemoryInputStream stream(text.data(), text.size());
    return doc.Load(stream, "UTF-8", wxXMLDOC_KEEP_WHITESPACE_NODES) && doc.IsOk();
}

// Works in two steps: first the top dict's keys are looked through, then the array's entries are
// read. A refused document thus adds nothing to items, although *historyArray may already be set
// when the version key comes after the dates.
HistoryPlistStatus ReadHistoryPlist(wxXmlDocument& doc, wxXmlNode** historyArray, SafariHistoryItems& items,
                                    wxString* version) {
    *historyArray = nullptr;
    wxXmlNode* root = doc.GetRoot();
    wxXmlNode* top = FirstElement(root);
    if (!Named(root, "plist") || !Named(top, "dict")) return HistoryPlistStatus::NotValid;
    for (wxXmlNode* node = FirstElement(top); node; node = NextElement(node)) {
        if (!Named(node, "key")) continue;
        const wxString key = node->GetNodeContent();
        if (key == "WebHistoryDates") {
            wxXmlNode* value = NextElement(node);
            if (!Named(value, "array")) return HistoryPlistStatus::NotValid;
            *historyArray = value;
            // Moves on to the value, so the loop continues with the key after it.
            node = value;
        } else if (key == "WebHistoryFileVersion") {
            wxXmlNode* value = NextElement(node);
            // The version is compared as text, so "01" is refused as well. A document without this
            // key passes.
            if (!Named(value, "integer") || value->GetNodeContent() != "1") {
                if (version) *version = value ? value->GetNodeContent() : wxString();
                return HistoryPlistStatus::UnknownVersion;
            }
            node = value;
        }
    }
    // Counts dict elements alone: an array of dict, string, dict gives the indexes 0 and 1. The
    // numbers are not renewed after a delete, so they stay usable as row ids until the next load.
    int index = 0;
    for (wxXmlNode* entry = FirstElement(*historyArray); entry; entry = NextElement(entry)) {
        if (!Named(entry, "dict")) continue;
        auto item = std::make_unique<CSafariHistoryItem>();
        item->m_index = index++;
        item->m_node = entry;
        ReadEntry(entry, *item);
        items.push_back(std::move(item));
    }
    return HistoryPlistStatus::Read;
}

bool HistoryPlistItemShown(const CSafariHistoryItem& item, const wxString& filter) {
    return filter.empty() || item.m_title.Contains(filter) || item.m_url.Contains(filter);
}

void ReadHistoryDatabase(wxSQLite3Database& db, const wxString& filter, SafariHistoryItems& items) {
    const wxString lowerFilter = filter.Lower();
    // Every item's last visit from one pass over the visits, newest first within an item (the
    // order a look-up per item gave, through the same index), rather than a look-up per item.
    struct LastVisit {
        wxString title;
        std::optional<int64_t> seconds;
    };
    // Keyed by history_item, so the second query can find an item's visit without another
    // statement.
    std::unordered_map<int64_t, LastVisit> lastVisits;
    for (wxSQLite3ResultSet visits = db.ExecuteQuery(
             "select history_item,title,visit_time from history_visits order by history_item desc,visit_time desc");
         visits.NextRow();) {
        if (visits.IsNull(0)) continue;
        const auto added = lastVisits.emplace(visits.GetInt64(0).GetValue(), LastVisit());
        // emplace refuses a key it already holds, so the first row of an item wins. With visits at
        // 300, 200 and 100 the one at 300 stays, and its title is used even when that is empty.
        // SQLite sorts a null time last in descending order, so such a visit counts only when the
        // item has no dated one.
        if (!added.second) continue;
        added.first->second.title = Text(visits, 1);
        added.first->second.seconds = CellWhole(visits, 2);
    }
    wxSQLite3ResultSet rows = db.ExecuteQuery("select id,url,visit_count from history_items");
    while (rows.NextRow()) {
        auto item = std::make_unique<CSafariHistoryItem>();
        item->m_index = rows.GetInt(0);
        item->m_url = Text(rows, 1);
        item->m_visitCount = rows.GetInt(2);
        const auto visit = lastVisits.find(rows.GetInt64(0).GetValue());
        if (visit != lastVisits.end()) {
            item->m_title = visit->second.title;
            item->m_lastVisit = HistoryVisitTime(visit->second.seconds);
        }
        // Has to come after the title is filled in. Address and title are tested as one string, so
        // "com:news" finds an address ending in ".com" whose title starts with "News".
        if (!lowerFilter.empty() && !(item->m_url + ":" + item->m_title).Lower().Contains(lowerFilter)) continue;
        items.push_back(std::move(item));
    }
}

void DeleteHistoryDatabaseItems(wxSQLite3Database& db, const std::vector<long>& ids) {
    // Rolls back in its destructor unless Commit was reached, so an exception in the loop leaves
    // both tables as they were.
    wxSQLite3Transaction transaction(&db);
    wxSQLite3Statement visits = db.PrepareStatement("delete from history_visits where history_item=?");
    wxSQLite3Statement items = db.PrepareStatement("delete from history_items where id=?");
    for (long id : ids) {
        for (wxSQLite3Statement* statement : {&visits, &items}) {
            // SQLite takes no new binding on a statement that has been stepped and not reset, and
            // these two are reused for each id.
            statement->Reset();
            statement->Bind(1, wxLongLong(id));
            statement->ExecuteUpdate();
        }
    }
    transaction.Commit();
}

// RemoveChild only unlinks the node, so it is deleted here along with its children. The m_node of
// the matching record dangles afterwards, and the caller has to drop that record.
bool RemoveHistoryPlistEntry(wxXmlNode* historyArray, wxXmlNode* entry) {
    if (!historyArray || !entry || !historyArray->RemoveChild(entry)) return false;
    delete entry;
    return true;
}

namespace {
// The toolkit writes an element without children as "<key/>", which the property-list reader
// refuses for the elements that hold text: give those an empty text, so they come out whole.
void FillEmptyTextElements(wxXmlNode* node) {
    for (wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE) continue;
        const wxString& name = child->GetName();
        // Containers such as dict and array may stay without children. A filled element has a
        // child from then on, so a second save doesn't add another.
        if (!child->GetChildren() && (name == "key" || name == "string" || name == "data" || name == "date" ||
                                      name == "integer" || name == "real"))
            child->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxEmptyString, wxEmptyString));
        else
            FillEmptyTextElements(child);
    }
}
}  // namespace

// Changes the document itself before saving it, though not its values. An empty result means that
// the save failed.
std::string HistoryPlistXml(wxXmlDocument& doc) {
    FillEmptyTextElements(doc.GetRoot());
    wxMemoryOutputStream out;
    // Whitespace nodes were kept at load: they already lay the text out.
    if (!doc.Save(out, wxXML_NO_INDENTATION)) return std::string();
    std::string xml(out.GetLength(), '\0');
    out.CopyTo(xml.data(), xml.size());
    return xml;
}

wxString SafariHistoryHtml(const std::vector<HistoryRow>& rows) {
    wxString html =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n"
        "<head>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
        "<title>Safari History</title>\n</head><body>\n<h1>Safari History</h1>\n";
    for (const HistoryRow& row : rows) {
        const wxString text = row.title.empty() ? row.url : row.title;
        // The link text is escaped before it is handed over, while the address is passed as it
        // stands.
        html += HtmlLink(row.url, EscapeXml(text)) + "&nbsp;(" + EscapeXml(row.count) +
                ") visits, last visit at:" + QuoteCsvField(row.lastVisit) + "<br>\n";
    }
    html += "</body>\n</html>";
    return html;
}
