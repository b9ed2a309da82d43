#include "views/ContactsData.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "views/DeviceDate.h"

#include <wx/base64.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>
#include <unordered_set>

namespace contacts {

const char* const AddressBookKey = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
const char* const AddressBookImagesKey = "HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb";

namespace {

enum Property { Phone = 3, Email = 4, Address = 5, Date = 12, InstantMessage = 13, Ringtone = 16, Url = 22 };

wxSQLite3ResultSet Query(wxSQLite3Database& db, const wxString& sql, long id) {
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    statement.Bind(1, wxLongLong(id));
    return statement.ExecuteQuery();
}

int64_t Int64(wxSQLite3ResultSet& rows, int column) { return rows.GetInt64(column).GetValue(); }

// The values of a one-column query with id joined by ", " (NULL and empty values left out).
wxString JoinedColumn(wxSQLite3Database& db, const wxString& sql, long id) {
    wxSQLite3ResultSet rows = Query(db, sql, id);
    wxString joined;
    while (rows.NextRow()) {
        const wxString value = CellText(rows, 0);
        if (value.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += value;
    }
    return joined;
}

// One multi-value of a contact as both the card and the vCard read it.
struct MultiValue {
    long uid = 0;
    int property = 0;
    wxString label;
    bool hasValue = false;
    wxString value;
};

wxString LabelText(wxSQLite3Database& db, wxSQLite3ResultSet& rows, int column) {
    if (rows.IsNull(column)) return wxString();
    wxSQLite3ResultSet label = Query(db, "select value from ABMultiValueLabel where ROWID=?", long(Int64(rows, column)));
    return label.NextRow() ? StripLabel(CellText(label, 0)) : wxString();
}

void ForEachMultiValue(wxSQLite3Database& db, long rowId, const std::function<void(const MultiValue&)>& visit) {
    wxSQLite3ResultSet rows =
        Query(db, "select UID,property,label,value from ABMultiValue where record_id=? order by property,identifier", rowId);
    while (rows.NextRow()) {
        MultiValue value;
        value.uid = long(Int64(rows, 0));
        value.property = rows.GetInt(1);
        value.label = LabelText(db, rows, 2);
        value.hasValue = !rows.IsNull(3);
        value.value = CellText(rows, 3);
        visit(value);
    }
}

// The named parts (key, value) of a structured value, by key.
void ForEachEntry(wxSQLite3Database& db, long uid, const std::function<void(const wxString&, const wxString&)>& visit) {
    wxSQLite3ResultSet rows = Query(db,
                                    "select ABMultiValueEntryKey.value,ABMultiValueEntry.value from "
                                    "ABMultiValueEntry,ABMultiValueEntryKey where "
                                    "ABMultiValueEntry.key=ABMultiValueEntryKey.ROWID and "
                                    "ABMultiValueEntry.parent_id=? order by key",
                                    uid);
    while (rows.NextRow()) visit(CellText(rows, 0), CellText(rows, 1));
}

// A date multi-value (seconds since 2001 as the device's text) as a date; other text as stored.
wxString DateValueText(const wxString& value) {
    double seconds = 0;
    if (!value.ToCDouble(&seconds) || seconds < -1e11 || seconds > 1e11) return value;
    return ContactDateText(int64_t(seconds));
}

bool IsVCardLineBreak(wxUniChar c) { return c == '\n' || c == '\r'; }

}  // namespace

wxString ContactDateText(int64_t secondsSince2001) {
    if (secondsSince2001 == InvalidContactDate) return wxString();
    return FormatDeviceDate(secondsSince2001);
}

wxString ContactBirthdayText(int64_t secondsSince2001, const wxString& format) {
    if (secondsSince2001 == InvalidContactDate) return wxString();
    const wxDateTime day = DeviceDateTime(secondsSince2001);
    return day.IsValid() ? day.Format(format, wxDateTime::UTC) : wxString();
}

wxString ContactBirthdayCardText(int64_t secondsSince2001) {
    const wxString format = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
    return ContactBirthdayText(secondsSince2001, format.empty() ? wxString("%x") : format);
}

wxString ContactName(const wxString& first, const wxString& middle, const wxString& last, const wxString& nickname) {
    wxString name = first;
    if (!middle.empty()) name += " " + middle;
    if (!last.empty()) name += " " + last;
    if (!nickname.empty()) name += "(" + nickname + ")";
    return name;
}

wxString MultiValuePropertyName(int property) {
    switch (property) {
        case Phone: return _("Phone");
        case Email: return _("Email");
        case Address: return _("Address");
        case Date: return _("Date");
        case InstantMessage: return _("SNS");
        case Ringtone: return _("Ringtone");
        case Url: return _("URL");
        default: return _("Other Property");
    }
}

wxString StripLabel(wxString label) {
    label.Replace("_$!<", wxEmptyString);
    label.Replace(">!$_", wxEmptyString);
    return label;
}

PersonColumns::PersonColumns(wxSQLite3Database& db) {
    wxSQLite3ResultSet rows = db.ExecuteQuery("pragma table_info(ABPerson)");
    while (rows.NextRow()) m_names.insert(CellText(rows, 1).Lower());
}

wxString PersonColumns::operator()(const char* name) const {
    return m_names.count(wxString(name).Lower()) ? wxString(name) : wxString("NULL");
}

void ReadContactList(wxSQLite3Database& db, const wxString& filter, const std::function<void(const ContactRow&)>& add) {
    const PersonColumns col(db);
    wxString sql = "select ROWID," + col("First") + "," + col("Middle") + "," + col("Last") + "," + col("Nickname") + "," +
                   col("Organization") + "," + col("Department") + "," + col("JobTitle") + "," + col("CreationDate") +
                   " from ABPerson";
    if (!filter.empty()) {
        sql += " where ";
        for (const char* name :
             {"First", "Middle", "Last", "Nickname", "Organization", "Department", "Note", "JobTitle", "DisplayName"})
            sql += col(name) + " like ?1 or ";
        sql += "ROWID in (select record_id from ABMultiValue where value like ?1 or UID in "
               "(select parent_id from ABMultiValueEntry where value like ?1))";
    }
    sql += " order by " + col("First") + "," + col("Middle") + "," + col("Last");
    // Every phone in one pass, in the table's order (a contact's own in the order the device
    // added them), rather than one statement per contact.
    std::unordered_map<long, wxString> phones;
    {
        wxSQLite3ResultSet all = db.ExecuteQuery("select record_id,value from ABMultiValue where property=3");
        while (all.NextRow()) {
            if (all.IsNull(1)) continue;
            const wxString value = CellText(all, 1);
            if (value.empty()) continue;
            wxString& joined = phones[long(Int64(all, 0))];
            if (!joined.empty()) joined += ", ";
            joined += value;
        }
    }
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    if (!filter.empty()) statement.Bind(1, "%" + filter + "%");
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    while (rows.NextRow()) {
        ContactRow row;
        row.rowId = long(Int64(rows, 0));
        row.name = ContactName(CellText(rows, 1), CellText(rows, 2), CellText(rows, 3), CellText(rows, 4));
        row.organization = CellText(rows, 5);
        row.department = CellText(rows, 6);
        row.jobTitle = CellText(rows, 7);
        row.createdSeconds = Int64(rows, 8);
        row.created = ContactDateText(row.createdSeconds);
        const auto found = phones.find(row.rowId);
        if (found != phones.end()) row.phones = found->second;
        add(row);
    }
}

ContactLabels ReadContactLabels(wxSQLite3Database& db, long rowId, const wxString& listName) {
    const PersonColumns col(db);
    wxSQLite3ResultSet rows = Query(db,
                                    "select " + col("Note") + "," + col("Birthday") + "," + col("Prefix") + "," +
                                        col("Suffix") + "," + col("ModificationDate") + "," + col("DisplayName") +
                                        " from ABPerson where ROWID=?",
                                    rowId);
    ContactLabels labels;
    if (!rows.NextRow()) return labels;
    labels.found = true;
    const wxString name = rows.IsNull(5) ? listName : CellText(rows, 5);
    labels.name = (rows.IsNull(2) ? wxString() : CellText(rows, 2) + " ") + name +
                  (rows.IsNull(3) ? wxString() : " " + CellText(rows, 3));
    labels.hasBirthday = !rows.IsNull(1);
    if (labels.hasBirthday) labels.birthday = ContactBirthdayCardText(Int64(rows, 1));
    labels.hasModification = !rows.IsNull(4);
    if (labels.hasModification) labels.modification = ContactDateText(Int64(rows, 4));
    labels.note = CellText(rows, 0);
    return labels;
}

wxString ReadContactGroups(wxSQLite3Database& db, long rowId) {
    return JoinedColumn(db,
                        "select Name from ABGroup,ABGroupMembers where ABGroupMembers.group_id=ABGroup.ROWID and "
                        "ABGroupMembers.member_id=?",
                        rowId);
}

wxString CardLink(const wxString& value) {
    static const char* const kept = "-._~:/?#[]@!$&'()*+,;=";
    const wxScopedCharBuffer utf8 = value.utf8_str();
    const char* bytes = utf8.data();
    const size_t length = utf8.length();
    wxString link;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool escape = c == '%' && i + 2 < length && isxdigit(static_cast<unsigned char>(bytes[i + 1])) &&
                            isxdigit(static_cast<unsigned char>(bytes[i + 2]));
        if ((c < 0x80 && isalnum(c)) || (c != 0 && c < 0x80 && strchr(kept, c)) || escape)
            link += wxUniChar(c);
        else
            link += wxString::Format("%%%02X", c);
    }
    return link;
}

wxString ContactCardHtml(wxSQLite3Database& db, long rowId) {
    wxString html = "<html>\n<body>\n";
    int previous = -1;
    bool first = true;
    ForEachMultiValue(db, rowId, [&](const MultiValue& value) {
        if (first || value.property != previous) html += "<h5>" + MultiValuePropertyName(value.property) + "</h5>\n";
        first = false;
        previous = value.property;
        html += "<strong>" + EscapeHtml(value.label) + "</strong>";
        if (!value.hasValue) {
            html += ":<br>";
            ForEachEntry(db, value.uid, [&](const wxString& key, const wxString& part) {
                html += "&nbsp;&nbsp;&nbsp;&nbsp;" + EscapeHtml(key) + ": " + EscapeHtml(part) + "<br>\n";
            });
            return;
        }
        html += ": ";
        if (value.property == Email)
            html += HtmlLink("mailto:" + CardLink(value.value), EscapeHtml(value.value)) + "<br>\n";
        else if (value.property == Url)
            html += HtmlLink(CardLink(value.value), EscapeHtml(value.value)) + "<br>\n";
        else if (value.property == Date)
            html += EscapeHtml(DateValueText(value.value)) + "<br>\n";
        else
            html += EscapeHtml(value.value) + "<br>\n";
    });
    return html + "</body>\n</html>";
}

bool ReadContactPhoto(wxSQLite3Database& images, long rowId, PhotoSize size, wxMemoryBuffer& data) {
    const wxString sql = size == PhotoSize::Thumbnail ? "select data from ABThumbnailImage where format=0 and record_id=?"
                                                      : "select data from ABFullSizeImage where record_id=?";
    wxSQLite3ResultSet rows;
    try {
        rows = Query(images, sql, rowId);
    } catch (const wxSQLite3Exception&) {
        // Databases before iOS 4 keep their photos in one table.
        rows = Query(images, "select data from ABImage where format=0 and record_id=?", rowId);
    }
    if (!rows.NextRow() || rows.IsNull(0)) return false;
    data.SetDataLen(0);
    rows.GetBlob(0, data);
    return data.GetDataLen() > 0;
}

ImagesDatabase::ImagesDatabase(CBackupDeviceInfo* backup) {
    if (!backup) return;
    const int64_t position = backup->FindEntry(AddressBookImagesKey);
    if (position < 0 || size_t(position) >= backup->m_files.size()) return;
    const wxString stored = backup->m_files[size_t(position)]->DataPath();
    m_copy = ExtractBackupDatabase(stored, AddressBookImagesKey, backup);
    if (m_copy.empty()) return;
    try {
        OpenDeviceDatabase(m_db, m_copy);
    } catch (const wxSQLite3Exception&) {
        // A damaged images database only costs the photos.
    }
}

ImagesDatabase::~ImagesDatabase() {
    if (m_db.IsOpen()) {
        try {
            m_db.Close();
        } catch (const wxSQLite3Exception&) {
        }
    }
    if (!m_copy.empty()) RemoveDatabaseCopy(m_copy);
}

const std::array<const char*, 16> ContactExportTitles = {
    "Name",        "Organization", "Department", "Job Title", "Birthday", "Phone(Work)", "Phone(Mobile)", "Phone(Home)",
    "iPhone",      "EMail(Home)",  "EMail(Work)", "Homepage", "Address",  "City",        "State",         "Country"};

wxString EscapeVCardText(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (auto it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (IsVCardLineBreak(c)) {
            // CR LF is one line break.
            if (c == '\r' && it + 1 != text.end() && *(it + 1) == '\n') ++it;
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

wxString VCardParamValue(const wxString& text) {
    wxString out;
    bool quote = false;
    for (const wxUniChar c : text) {
        if (c == '"' || c < 0x20 || c == 0x7F) continue;
        if (c == ';' || c == ':' || c == ',') quote = true;
        out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

namespace {

// ---- the exports' reading: statements prepared once, texts kept in UTF-8 ----

using Statement = DeviceStatement;

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

void StripLabelUtf8(std::string& label) {
    for (const char* mark : {"_$!<", ">!$_"})
        for (size_t at = label.find(mark); at != std::string::npos; at = label.find(mark, at)) label.erase(at, 4);
}

// EscapeVCardText on UTF-8: every character it escapes is ASCII.
void AppendVCardText(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Runs of plain characters in one piece.
        const size_t plain = text.find_first_of("\\;,\n\r", i);
        if (plain != i) {
            out.append(text, i, plain == std::string_view::npos ? std::string_view::npos : plain - i);
            if (plain == std::string_view::npos) return;
            i = plain;
        }
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else {
            out += c;
        }
    }
}

// VCardParamValue on UTF-8.
void AppendVCardParam(std::string& out, std::string_view text) {
    if (text.find_first_of("\";:,\x7f") == std::string_view::npos &&
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; })) {
        out.append(text);
        return;
    }
    std::string value;
    bool quote = false;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || u < 0x20 || u == 0x7F) continue;
        if (c == ';' || c == ':' || c == ',') quote = true;
        value += c;
    }
    if (quote) out += '"';
    out += value;
    if (quote) out += '"';
}

void AppendTelPrefix(std::string& out, const std::string& label) {
    static const std::pair<const char*, const char*> known[] = {
        {"Mobile", "TEL;TYPE=CELL;TYPE=VOICE:"},         {"Work", "TEL;TYPE=WORK;TYPE=VOICE:"},
        {"Home", "TEL;TYPE=HOME;TYPE=VOICE:"},           {"iPhone", "TEL;TYPE=IPHONE;TYPE=CELL;TYPE=VOICE:"},
        {"HomeFax", "TEL;TYPE=HOME;TYPE=FAX:"},          {"WorkFax", "TEL;TYPE=WORK;TYPE=FAX:"},
        {"OtherFax", "TEL;TYPE=OTHER;TYPE=FAX:"},        {"Other", "TEL;TYPE=OTHER;TYPE=VOICE:"}};
    for (const auto& [name, prefix] : known) {
        if (label == name) {
            out += prefix;
            return;
        }
    }
    // Every other number is kept too, under its own label.
    if (label.empty()) {
        out += "TEL:";
        return;
    }
    out += "TEL;TYPE=";
    AppendVCardParam(out, label);
    out += ':';
}

// The photo as base64 lines of 75 characters, each after one blank; encoded in place, since a
// single file of many cards carries tens of megabytes of them.
void AppendPhoto(std::string& out, std::string_view data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    thread_local std::string encoded;
    encoded.resize((data.size() + 2) / 3 * 4);
    char* to = encoded.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3, to += 4) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        to[0] = alphabet[v >> 18];
        to[1] = alphabet[(v >> 12) & 63];
        to[2] = alphabet[(v >> 6) & 63];
        to[3] = alphabet[v & 63];
    }
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const uint32_t v = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        to[0] = alphabet[v >> 18];
        to[1] = alphabet[(v >> 12) & 63];
        to[2] = two ? alphabet[(v >> 6) & 63] : '=';
        to[3] = '=';
    }
    out += "PHOTO;TYPE=JPEG;ENCODING=BASE64:\n";
    const size_t lines = (encoded.size() + 74) / 75;
    size_t at = out.size();
    out.resize(at + encoded.size() + lines * 2);
    for (size_t from = 0; from < encoded.size(); from += 75) {
        const size_t length = std::min<size_t>(75, encoded.size() - from);
        out[at++] = ' ';
        std::memcpy(&out[at], encoded.data() + from, length);
        at += length;
        out[at++] = '\n';
    }
}

// ContactBirthdayText's "%Y%m%d", without the toolkit's formatter where the year has four digits.
wxString BirthdayDigits(int64_t secondsSince2001) {
    if (secondsSince2001 == InvalidContactDate) return wxString();
    const wxDateTime day = DeviceDateTime(secondsSince2001);
    if (!day.IsValid()) return wxString();
    const wxDateTime::Tm tm = day.GetTm(wxDateTime::UTC);
    if (tm.year < 1000 || tm.year > 9999) return day.Format("%Y%m%d", wxDateTime::UTC);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", tm.year, int(tm.mon) + 1, int(tm.mday));
    return wxString(digits);
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// One read transaction for the whole export: outside one, every statement takes the file's
// lock and checks it again, which costs more than the statement itself.
// The contacts come in the list's order, not the file's: a page cache that holds the whole
// address book reads each page once, where the default one reads most of them again and again.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : m_db(db) {
        if (!db) return;
        sqlite3_exec(db, "PRAGMA cache_size=-131072", nullptr, nullptr, nullptr);
        if (sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            m_open = true;
    }
    ~ReadTransaction() {
        if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The cache's pages go with the transaction's end; the size goes back to the default.
        if (m_db) sqlite3_exec(m_db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_open = false;
};

struct ContactExporter::Impl {
    struct Value {
        int64_t uid = 0;
        int property = 0;
        int64_t identifier = 0;
        std::string label;
        bool hasValue = false;
        std::string value;
    };

    Impl(wxSQLite3Database& db, wxSQLite3Database* images)
        : handle(DeviceDatabaseHandle(db)), reading(handle),
          imagesReading(images ? DeviceDatabaseHandle(*images) : nullptr) {
        if (!handle) throw wxSQLite3Exception(SQLITE_MISUSE, "the address book is not open");
        const PersonColumns col(db);
        birthdayColumn = Utf8(col("Birthday"));
        personSql = Utf8("select ROWID," + col("First") + "," + col("Middle") + "," + col("Last") + "," +
                         col("Nickname") + "," + col("Organization") + "," + col("Department") + "," +
                         col("JobTitle") + "," + col("Note") + "," + col("Birthday") + "," + col("Prefix") + "," +
                         col("Suffix") + " from ABPerson");
        if (sqlite3* imagesHandle = images ? DeviceDatabaseHandle(*images) : nullptr) {
            try {
                photo = std::make_unique<Statement>(imagesHandle, "select data from ABFullSizeImage where record_id=?");
                photoIdsSql = "select record_id from ABFullSizeImage";
            } catch (const wxSQLite3Exception&) {
                // Databases before iOS 4 keep their photos in one table.
                photo = std::make_unique<Statement>(imagesHandle,
                                                    "select data from ABImage where format=0 and record_id=?");
                photoIdsSql = "select record_id from ABImage where format=0";
            }
            photoHandle = imagesHandle;
        }
    }

    // The contact's values in the card's order (property, identifier).
    void ReadValues(int64_t rowId) {
        list.clear();
        const auto range = valueRanges.find(rowId);
        if (range != valueRanges.end())
            for (size_t i = range->second.first; i < range->second.second; ++i) list.push_back(&allValues[i]);
        // A contact's few values: an insertion sort, stable and without a buffer of its own.
        const auto before = [](const Value* a, const Value* b) {
            return a->property != b->property ? a->property < b->property : a->identifier < b->identifier;
        };
        for (size_t i = 1; i < list.size(); ++i)
            for (size_t j = i; j > 0 && before(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    }

    // What the cards read, each table once in person order rather than a few statements per
    // contact: the people, their values (in the order the device added them), the parts of
    // every value and which people have a photo.
    struct Person {
        // First … Suffix, as the person statement gives them, one after the other in texts.
        std::string texts;
        uint32_t ends[11] = {};
        bool birthday = false;
        int64_t birthdaySeconds = 0;
        std::string_view Text(int column) const {
            const uint32_t begin = column ? ends[column - 1] : 0;
            return std::string_view(texts).substr(begin, ends[column] - begin);
        }
    };
    void LoadCards();
    bool cardsLoaded = false;
    std::vector<Person> people;
    std::unordered_map<int64_t, size_t> personAt;  // ROWID to its place in people
    std::vector<Value> allValues;
    std::unordered_map<int64_t, std::pair<size_t, size_t>> valueRanges;  // person to allValues range
    std::unordered_map<int64_t, std::vector<std::pair<std::string, std::string>>> valueParts;  // by UID
    std::unordered_set<int64_t> withPhoto;

    sqlite3* handle;
    sqlite3* photoHandle = nullptr;
    std::string birthdayColumn, personSql, photoIdsSql;
    ReadTransaction reading, imagesReading;
    // Statements before the transactions' end: declared after them, destroyed first.
    std::unique_ptr<Statement> photo;
    std::vector<const Value*> list;
    // The CSV and Excel fields of every contact (field number, text), read on first use.
    using Fields = std::vector<std::pair<int, std::string>>;
    void LoadExportFields();
    bool exportRowsLoaded = false;
    std::unordered_map<int64_t, Fields> exportRows;
};

ContactExporter::ContactExporter(wxSQLite3Database& db, wxSQLite3Database* images)
    : m(std::make_unique<Impl>(db, images)) {}

void ContactExporter::Impl::LoadCards() {
    Statement person(handle, personSql);
    person.Start(0);
    while (person.Next()) {
        if (!personAt.emplace(person.Int(0), people.size()).second) continue;
        people.emplace_back();
        Person& row = people.back();
        for (int c = 0; c < 11; ++c) {
            row.texts += person.Text(c + 1);
            row.ends[c] = uint32_t(row.texts.size());
        }
        row.birthday = !person.IsNull(9);
        row.birthdaySeconds = person.Int(9);
    }
    // Each table read in its own order, then grouped by person here: a read in person order
    // would look every row up through an index.
    std::unordered_map<int64_t, std::string> labels;
    Statement labelRows(handle, "select ROWID,value from ABMultiValueLabel");
    labelRows.Start(0);
    while (labelRows.Next()) {
        std::string label = labelRows.Text(1);
        StripLabelUtf8(label);
        labels.emplace(labelRows.Int(0), std::move(label));
    }
    struct Owned {
        int64_t owner;
        Value value;
    };
    std::vector<Owned> read;
    // Only what a look-up by number would match: integers, as the columns' affinity stores them.
    Statement values(handle, "select record_id,UID,property,case when typeof(label)='integer' then label end,"
                             "value,identifier from ABMultiValue where typeof(record_id)='integer'");
    values.Start(0);
    while (values.Next()) {
        Owned row{values.Int(0), Value()};
        Value& value = row.value;
        value.uid = values.Int(1);
        value.property = int(values.Int(2));
        if (!values.IsNull(3)) {
            // A label that names no row reads as empty, as the join gave it.
            const auto label = labels.find(values.Int(3));
            if (label != labels.end()) value.label = label->second;
        }
        value.hasValue = !values.IsNull(4);
        value.value = values.Text(4);
        value.identifier = values.Int(5);
        read.push_back(std::move(row));
    }
    // By person, then in the order the device added them (UID), as a look-up by person gives them.
    // The keys are sorted, not the values: moving a value moves its texts.
    struct Order {
        int64_t owner, uid;
        size_t at;
    };
    std::vector<Order> order;
    order.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) order.push_back({read[i].owner, read[i].value.uid, i});
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.uid < b.uid;
    });
    allValues.reserve(read.size());
    valueRanges.reserve(people.size());
    for (const Order& next : order) {
        auto range = valueRanges.emplace(next.owner, std::make_pair(allValues.size(), allValues.size())).first;
        allValues.push_back(std::move(read[next.at].value));
        range->second.second = allValues.size();
    }
    std::unordered_map<int64_t, std::string> keys;
    Statement keyRows(handle, "select ROWID,value from ABMultiValueEntryKey");
    keyRows.Start(0);
    while (keyRows.Next()) keys.emplace(keyRows.Int(0), keyRows.Text(1));
    struct Part {
        int64_t parent, key;
        std::string value;
    };
    std::vector<Part> parts;
    Statement entries(handle, "select parent_id,key,value from ABMultiValueEntry "
                              "where typeof(parent_id)='integer' and typeof(key)='integer'");
    entries.Start(0);
    while (entries.Next())
        if (keys.count(entries.Int(1))) parts.push_back({entries.Int(0), entries.Int(1), entries.Text(2)});
    // The parts of a value by key, as the look-up ordered them.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.key < b.key;
    });
    for (Part& part : parts) valueParts[part.parent].emplace_back(keys[part.key], std::move(part.value));
    if (photoHandle) {
        Statement ids(photoHandle, photoIdsSql);
        ids.Start(0);
        while (ids.Next())
            if (!ids.IsNull(0)) withPhoto.insert(ids.Int(0));
    }
    cardsLoaded = true;
}

ContactExporter::~ContactExporter() = default;

void ContactExporter::Impl::LoadExportFields() {
    // Labels compare exactly as stored, entry keys lower-cased, as the export's columns say.
    static const struct {
        int property;
        const char* label;
    } labelled[] = {{Phone, "_$!<Work>!$_"}, {Phone, "_$!<Mobile>!$_"}, {Phone, "_$!<Home>!$_"},
                    {Phone, "iPhone"},       {Email, "_$!<Home>!$_"},   {Email, "_$!<Work>!$_"},
                    {Url, "_$!<HomePage>!$_"}};
    std::unordered_map<int64_t, std::vector<std::pair<int, int>>> labelColumns;  // (property, field)
    Statement labels(handle, "select ROWID,value from ABMultiValueLabel");
    labels.Start(0);
    while (labels.Next()) {
        const std::string text = labels.Text(1);
        for (size_t f = 0; f < std::size(labelled); ++f)
            if (text == labelled[f].label) labelColumns[labels.Int(0)].push_back({labelled[f].property, int(f) + 1});
    }
    std::unordered_map<int64_t, int> keyColumns;
    Statement keys(handle, "select ROWID,lower(value) from ABMultiValueEntryKey");
    keys.Start(0);
    static const char* const parts[] = {"street", "city", "state", "country"};
    while (keys.Next()) {
        const std::string key = keys.Text(1);
        for (size_t f = 0; f < std::size(parts); ++f)
            if (key == parts[f]) keyColumns[keys.Int(0)] = int(f) + 8;
    }

    // Three passes over the tables in their own order rather than three statements per contact;
    // of two values that fit one column, the first the device added (the lower ROWID) fills it.
    Statement people(handle, "select ROWID," + birthdayColumn + " from ABPerson");
    people.Start(0);
    while (people.Next()) {
        Fields& row = exportRows[people.Int(0)];
        if (!people.IsNull(1)) {
            const wxString birthday = ContactBirthdayText(people.Int(1), "%Y-%m-%d");
            if (!birthday.empty()) row.push_back({0, Utf8(birthday)});
        }
    }
    const auto fill = [](Fields& row, int field, std::string text) {
        for (const auto& known : row)
            if (known.first == field) return;
        row.push_back({field, std::move(text)});
    };
    Statement values(handle, "select record_id,property,label,value from ABMultiValue "
                             "where label is not null and value is not null order by ROWID");
    values.Start(0);
    while (values.Next()) {
        const auto columns = labelColumns.find(values.Int(2));
        if (columns == labelColumns.end()) continue;
        const auto row = exportRows.find(values.Int(0));
        if (row == exportRows.end()) continue;
        for (const auto& [property, field] : columns->second)
            if (property == values.Int(1)) fill(row->second, field, values.Text(3));
    }
    // Address parts come from any value of the contact, the first the device added.
    Statement entries(handle, "select ABMultiValue.record_id,ABMultiValueEntry.key,ABMultiValueEntry.value from "
                              "ABMultiValueEntry,ABMultiValue where ABMultiValueEntry.parent_id=ABMultiValue.ROWID "
                              "order by ABMultiValueEntry.parent_id,ABMultiValueEntry.key");
    entries.Start(0);
    while (entries.Next()) {
        const auto column = keyColumns.find(entries.Int(1));
        if (column == keyColumns.end()) continue;
        const auto row = exportRows.find(entries.Int(0));
        if (row != exportRows.end()) fill(row->second, column->second, entries.Text(2));
    }
    exportRowsLoaded = true;
}

bool ContactExporter::ExportFields(long rowId, std::array<std::string, 12>& fields) {
    if (!m->exportRowsLoaded) m->LoadExportFields();
    for (std::string& field : fields) field.clear();
    const auto row = m->exportRows.find(rowId);
    if (row == m->exportRows.end()) return false;
    for (const auto& [field, text] : row->second) fields[size_t(field)] = text;
    return true;
}

void ContactExporter::AppendVCard(std::string& out, long rowId, const wxString& listName) {
    if (!m->cardsLoaded) m->LoadCards();
    m->ReadValues(rowId);
    const auto person = m->personAt.find(rowId);
    const bool found = person != m->personAt.end();
    // A card without a name shows as nobody in an address book: the organisation names it, or
    // else its first phone number or e-mail address.
    std::string name = Utf8(listName);
    if (IsBlank(name) && found) name = m->people[person->second].Text(4);
    for (int property : {int(Phone), int(Email)})
        for (const Impl::Value* value : m->list)
            if (IsBlank(name) && value->property == property && value->hasValue) name = value->value;

    out += "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=utf-8:";
    AppendVCardText(out, name);
    out += '\n';
    if (found) {
        const Impl::Person& row = m->people[person->second];
        const auto line = [&](const char* prefix, int column) {
            out += prefix;
            AppendVCardText(out, row.Text(column));
            out += '\n';
        };
        out += "N;CHARSET=utf-8:";
        for (int column : {2, 0, 1, 9, 10}) {
            if (column != 2) out += ';';
            AppendVCardText(out, row.Text(column));
        }
        out += '\n';
        line("NICKNAME;CHARSET=utf-8:", 3);
        if (row.birthday) {
            const wxString birthday = BirthdayDigits(row.birthdaySeconds);
            if (!birthday.empty()) out += "BDAY:" + Utf8(birthday) + "\n";
        }
        line("ORG;CHARSET=utf-8:", 4);
        line("ROLE;CHARSET=utf-8:", 5);
        line("TITLE;CHARSET=utf-8:", 6);
        line("NOTE;CHARSET=utf-8:", 7);
    }

    for (const Impl::Value* listed : m->list) {
        const Impl::Value& value = *listed;
        if (value.hasValue) {
            if (value.property == Phone) {
                AppendTelPrefix(out, value.label);
            } else if (value.property == Email) {
                out += "EMAIL;TYPE=";
                AppendVCardParam(out, value.label);
                out += ";TYPE=INTERNET:";
            } else if (value.property == Url) {
                out += "URL;TYPE=";
                AppendVCardParam(out, value.label);
                out += ':';
            } else {
                continue;
            }
            AppendVCardText(out, value.value);
            out += '\n';
            continue;
        }
        std::map<std::string, std::string> parts;
        const auto stored = m->valueParts.find(value.uid);
        if (stored != m->valueParts.end())
            for (const auto& [key, text] : stored->second) parts[key] = text;
        if (value.property == Address) {
            out += "ADR;CHARSET=utf-8";
            if (!value.label.empty()) {
                out += ";TYPE=";
                AppendVCardParam(out, value.label);
            }
            out += ":;;";
            const char* const order[] = {"Street", "City", "State", "ZIP", "Country"};
            for (size_t i = 0; i < std::size(order); ++i) {
                if (i) out += ';';
                AppendVCardText(out, parts[order[i]]);
            }
            out += '\n';
        } else if (value.property == InstantMessage) {
            const wxString service = wxString::FromUTF8(parts["service"]);
            const std::string& user = parts["username"];
            if (service.empty() || user.empty()) continue;
            out += "IMPP;X-SERVICE-TYPE=";
            AppendVCardParam(out, Utf8(service.Upper()));
            out += ";TYPE=";
            AppendVCardParam(out, value.label);
            out += ':';
            AppendVCardText(out, Utf8(service.Lower()));
            out += ':';
            AppendVCardText(out, user);
            out += '\n';
        }
    }

    if (m->photo && m->withPhoto.count(rowId)) {
        m->photo->Start(rowId);
        if (m->photo->Next() && !m->photo->IsNull(0)) {
            const std::string_view data = m->photo->Blob(0);
            if (!data.empty()) AppendPhoto(out, data);
        }
    }
    out += "END:VCARD\n";
}

bool ReadContactExportFields(wxSQLite3Database& db, long rowId, std::array<wxString, 12>& fields) {
    ContactExporter exporter(db, nullptr);
    std::array<std::string, 12> utf8;
    const bool found = exporter.ExportFields(rowId, utf8);
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = wxString::FromUTF8(utf8[i]);
    return found;
}

wxString ContactVCard(wxSQLite3Database& db, wxSQLite3Database* images, long rowId, const wxString& name) {
    ContactExporter exporter(db, images);
    std::string card;
    exporter.AppendVCard(card, rowId, name);
    return wxString::FromUTF8(card);
}

wxString ContactVCardPath(const wxString& chosenPath, const wxString& name, long rowId, std::set<wxString>& used) {
    const wxFileName chosen(chosenPath);
    const wxString stem = chosen.GetName();
    wxString part = name.empty() ? wxString::Format("%ld", rowId) : MakeValidFileName(name);
    if (!stem.empty()) part = stem + "-" + part;
    wxString unique = part;
    for (int n = 2; !used.insert(unique).second; ++n) unique = wxString::Format("%s (%d)", part, n);
    return wxFileName(chosen.GetPath(), unique + ".vcf").GetFullPath();
}

void DeleteContact(wxSQLite3Database& db, long rowId) {
    wxSQLite3Transaction transaction(&db);
    for (const char* sql : {"delete from ABMultiValueEntry where parent_id in (select UID from ABMultiValue where "
                            "record_id=?)",
                            "delete from ABMultiValue where record_id=?", "delete from ABPerson where ROWID=?"}) {
        wxSQLite3Statement statement = db.PrepareStatement(sql);
        statement.Bind(1, wxLongLong(rowId));
        statement.ExecuteUpdate();
    }
    transaction.Commit();
}

}  // namespace contacts
