#include "views/ContactsData.h"

#include "backup/BackupRecords.h"
#include "backup/CompactText.h"
#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "platform/TempFolder.h"
#include "views/DeviceDate.h"

#include <wx/base64.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <unordered_map>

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
    const std::optional<int64_t> seconds = WholeOfText(compact::Utf8Of(value));
    if (!seconds || !DeviceUnixTime(*seconds)) return value;
    return ContactDateText(*seconds);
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
        // NULL reads as 0, as the wrapper's reads give it; a number no date can be as no date.
        row.createdSeconds = rows.IsNull(8) ? 0 : CellWhole(rows, 8).value_or(InvalidContactDate);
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
    if (labels.hasBirthday) labels.birthday = ContactBirthdayCardText(CellWhole(rows, 1).value_or(InvalidContactDate));
    labels.hasModification = !rows.IsNull(4);
    if (labels.hasModification) labels.modification = ContactDateText(CellWhole(rows, 4).value_or(InvalidContactDate));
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

std::string Utf8(const wxString& text) { return compact::Utf8Of(text); }

void StripLabelUtf8(std::string& label) {
    for (const char* mark : {"_$!<", ">!$_"})
        for (size_t at = label.find(mark); at != std::string::npos; at = label.find(mark, at)) label.erase(at, 4);
}

// EscapeVCardText on UTF-8: every character it escapes is ASCII.
void AppendVCardText(std::string& out, std::string_view text) {
    const auto special = [](char c) { return c == '\\' || c == ';' || c == ',' || c == '\n' || c == '\r'; };
    size_t i = 0;
    while (i < text.size()) {
        // Runs of plain characters in one piece.
        size_t plain = i;
        while (plain < text.size() && !special(text[plain])) ++plain;
        out.append(text.data() + i, plain - i);
        if (plain == text.size()) return;
        i = plain;
        const char c = text[i++];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
            out += "\\n";
        } else {
            out += '\\';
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

void AppendTelPrefix(std::string& out, std::string_view label) {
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

// ContactBirthdayText's "%Y%m%d" in UTF-8: the day worked out by hand in the years of the
// Gregorian calendar (1583 to 9999), where the toolkit gives the same day; its formatter, which a
// third of the cards would each wait on, only outside them.
std::string BirthdayDigits(int64_t secondsSince2001) {
    if (secondsSince2001 == InvalidContactDate) return std::string();
    const std::optional<int64_t> unixTime = DeviceUnixTime(secondsSince2001);
    if (!unixTime) return std::string();
    // The civil date of a day count from 1970-01-01, in eras of 400 years from 0000-03-01.
    const int64_t days = (*unixTime >= 0 ? *unixTime : *unixTime - 86399) / 86400 + 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t ofEra = days - era * 146097;
    const int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const int64_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * ofYear + 2) / 153;  // months from March
    const int day = int(ofYear - (153 * shifted + 2) / 5 + 1);
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 1583 || year > 9999) return Utf8(UnixDateTime(*unixTime).Format("%Y%m%d", wxDateTime::UTC));
    char digits[8];
    int64_t rest = year;
    for (int i = 3; i >= 0; --i, rest /= 10) digits[i] = char('0' + rest % 10);
    digits[4] = char('0' + month / 10);
    digits[5] = char('0' + month % 10);
    digits[6] = char('0' + day / 10);
    digits[7] = char('0' + day % 10);
    return std::string(digits, sizeof digits);
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The photos of the cards to come, read and encoded on a thread of their own while the cards
// before them are made. The images database is this thread's alone until it is stopped.
class PhotosAhead {
public:
    // rowIds: the contacts with a photo, in the order their cards will be asked for.
    PhotosAhead(Statement& photo, std::vector<int64_t> rowIds)
        : m_photo(photo), m_rowIds(std::move(rowIds)), m_thread([this] { Run(); }) {}
    ~PhotosAhead() { Stop(); }
    PhotosAhead(const PhotosAhead&) = delete;
    PhotosAhead& operator=(const PhotosAhead&) = delete;

    // Appends the photo of rowId (nothing when its row holds none) when it is the next one read
    // ahead, or rethrows that read's failure. False when rowId is not the next: the reader has
    // then stopped, and the images database is the caller's again.
    bool Take(int64_t rowId, std::string& out) {
        if (m_taken >= m_rowIds.size() || m_rowIds[m_taken] != rowId) {
            Stop();
            return false;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_done; });
        if (m_ready.empty()) {
            lock.unlock();
            Stop();
            return false;
        }
        Item item = std::move(m_ready.front());
        m_ready.pop_front();
        ++m_taken;
        lock.unlock();
        m_changed.notify_all();
        if (item.failure) std::rethrow_exception(item.failure);
        out += item.lines;
        return true;
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    struct Item {
        std::string lines;
        std::exception_ptr failure;
    };
    static constexpr size_t kAhead = 32;

    void Run() {
        for (const int64_t rowId : m_rowIds) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_ready.size() < kAhead; });
                if (m_stop) break;
            }
            Item item;
            try {
                m_photo.Start(rowId);
                if (m_photo.Next() && !m_photo.IsNull(0)) {
                    const std::string_view data = m_photo.Blob(0);
                    if (!data.empty()) AppendPhoto(item.lines, data);
                }
            } catch (...) {
                item.failure = std::current_exception();
            }
            const bool failed = bool(item.failure);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_ready.push_back(std::move(item));
            }
            m_changed.notify_all();
            if (failed) break;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }

    Statement& m_photo;
    const std::vector<int64_t> m_rowIds;
    size_t m_taken = 0;  // the caller's: how many photos it took
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_ready;
    bool m_stop = false, m_done = false;
    std::thread m_thread;  // last: it starts once the rest is made
};

}  // namespace

// One read transaction for the whole export: outside one, every statement takes the file's
// lock and checks it again, which costs more than the statement itself.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : m_db(db) {
        if (db && sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            m_open = true;
    }
    ~ReadTransaction() {
        if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    // Whether it began the transaction: the connection held no changes of its own before.
    bool Began() const { return m_open; }

private:
    sqlite3* m_db;
    bool m_open = false;
};

struct ContactExporter::Impl {
    // A value's text lies in valueTexts, its label in labelTexts: every value's text in one piece
    // rather than a string each.
    struct Value {
        int64_t uid = 0;
        int property = 0;
        int64_t identifier = 0;
        const std::string* label = nullptr;  // in labelTexts; null for none
        bool hasValue = false;
        size_t valueAt = 0, valueSize = 0;
    };
    std::string_view Label(const Value& value) const { return value.label ? *value.label : std::string_view(); }
    std::string_view ValueText(const Value& value) const {
        return std::string_view(valueTexts).substr(value.valueAt, value.valueSize);
    }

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

    // What the cards read, each table once in person order rather than a few statements per
    // contact: the people, their values (in the order the device added them), the parts of
    // every value and which people have a photo.
    struct Person {
        // First … Suffix, as the person statement gives them, one after the other in
        // personTexts from textsAt, each ending at textsAt + ends[column].
        size_t textsAt = 0;
        uint32_t ends[11] = {};
        bool inBook = false;  // an ABPerson row, not only values or a photo of that ROWID
        bool birthday = false;
        bool photo = false;
        int64_t birthdaySeconds = 0;
        // The person's values in allValues, in the card's order.
        size_t valuesBegin = 0, valuesEnd = 0;
    };
    std::string_view Text(const Person& person, int column) const {
        const uint32_t begin = column ? person.ends[column - 1] : 0;
        return std::string_view(personTexts).substr(person.textsAt + begin, person.ends[column] - begin);
    }
    void LoadCards();
    // The parts of every value (an address's street, city …) by the value's UID.
    using ValueParts = std::unordered_map<int64_t, std::vector<std::pair<std::string, std::string>>>;
    // The rows of ABPerson in the file's order (rows: how many there are, as a hint), and the
    // values' parts: what one connection reads while the other reads the values.
    struct PeopleRead {
        std::vector<int64_t> ids;
        std::vector<Person> people;
        std::string texts;
        ValueParts parts;
    };
    PeopleRead ReadPeople(sqlite3* db, size_t rows) const;
    static ValueParts ReadParts(sqlite3* db);
    // The place in people of a ROWID, or null. Cards come in the list's order, so every look-up
    // lands somewhere else: an index by ROWID while they are small, as an address book's are,
    // costs one memory read where a hash costs three.
    Person* Find(int64_t rowId) {
        if (dense) {
            const uint64_t at = uint64_t(rowId) - uint64_t(lowestId);
            return at < denseAt.size() && denseAt[at] >= 0 ? &people[size_t(denseAt[at])] : nullptr;
        }
        const auto found = hashedAt.find(rowId);
        return found == hashedAt.end() ? nullptr : &people[found->second];
    }
    Person& Add(int64_t rowId);
    // Makes place the one of rowId; a ROWID in the dense index's range (LoadCards sized it to all).
    void Place(int64_t rowId, size_t place) {
        if (dense) denseAt[size_t(uint64_t(rowId) - uint64_t(lowestId))] = int32_t(place);
        else hashedAt.emplace(rowId, place);
    }
    bool cardsLoaded = false;
    std::vector<Person> people;
    std::string personTexts;  // every person's texts, in one piece rather than one each
    bool dense = false;
    int64_t lowestId = 0;
    std::vector<int32_t> denseAt;  // ROWID - lowestId to its place in people, or -1
    std::unordered_map<int64_t, size_t> hashedAt;
    std::vector<Value> allValues;
    std::string valueTexts;
    std::unordered_map<int64_t, std::string> labelTexts;  // by ROWID, without the device's marks
    ValueParts valueParts;  // by UID
    // The ROWIDs the cards will be asked for, in that order, when known, and the next of them.
    std::vector<int64_t> expected;
    size_t nextExpected = 0;
    void FetchAhead(int64_t rowId);

    sqlite3* handle;
    sqlite3* photoHandle = nullptr;
    std::string birthdayColumn, personSql, photoIdsSql;
    ReadTransaction reading, imagesReading;
    // Statements before the transactions' end: declared after them, destroyed first.
    std::unique_ptr<Statement> photo;
    // The reader of the photos ahead, stopped before the statement it uses goes.
    std::unique_ptr<PhotosAhead> photosAhead;
    void StartPhotosAhead();
    // The CSV and Excel fields of every contact (field number, text), read on first use.
    using Fields = std::vector<std::pair<int, std::string>>;
    void LoadExportFields();
    bool exportRowsLoaded = false;
    std::unordered_map<int64_t, Fields> exportRows;
};

ContactExporter::ContactExporter(wxSQLite3Database& db, wxSQLite3Database* images)
    : m(std::make_unique<Impl>(db, images)) {}

ContactExporter::Impl::Person& ContactExporter::Impl::Add(int64_t rowId) {
    if (Person* known = Find(rowId)) return *known;
    Place(rowId, people.size());
    people.emplace_back();
    return people.back();
}

ContactExporter::Impl::PeopleRead ContactExporter::Impl::ReadPeople(sqlite3* db, size_t rows) const {
    PeopleRead read;
    read.ids.reserve(rows);
    read.people.reserve(rows);
    read.texts.reserve(rows * 40);
    Statement person(db, personSql);
    person.Start(0);
    while (person.Next()) {
        read.ids.push_back(person.Int(0));
        read.people.emplace_back();
        Person& row = read.people.back();
        row.textsAt = read.texts.size();
        for (int c = 0; c < 11; ++c) {
            person.AppendText(c + 1, read.texts);
            row.ends[c] = uint32_t(read.texts.size() - row.textsAt);
        }
        row.inBook = true;
        row.birthday = !person.IsNull(9);
        row.birthdaySeconds = person.Whole(9).value_or(InvalidContactDate);
    }
    read.parts = ReadParts(db);
    return read;
}

ContactExporter::Impl::ValueParts ContactExporter::Impl::ReadParts(sqlite3* db) {
    std::unordered_map<int64_t, std::string> keys;
    Statement keyRows(db, "select ROWID,value from ABMultiValueEntryKey");
    keyRows.Start(0);
    while (keyRows.Next()) keys.emplace(keyRows.Int(0), keyRows.Text(1));
    struct Part {
        int64_t parent, key;
        std::string value;
    };
    std::vector<Part> parts;
    Statement entries(db, "select parent_id,key,value from ABMultiValueEntry "
                          "where typeof(parent_id)='integer' and typeof(key)='integer'");
    entries.Start(0);
    while (entries.Next())
        if (keys.count(entries.Int(1))) parts.push_back({entries.Int(0), entries.Int(1), entries.Text(2)});
    // The parts of a value by key, as the look-up ordered them.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.key < b.key;
    });
    ValueParts byValue;
    for (Part& part : parts) byValue[part.parent].emplace_back(keys[part.key], std::move(part.value));
    return byValue;
}

void ContactExporter::Impl::LoadCards() {
    // Room made once for what the tables hold: grown as they are read, the arrays would be
    // copied and their memory touched anew at each doubling. Only a hint, kept to what any
    // address book holds.
    const auto rowsOf = [&](const char* sql) {
        Statement count(handle, sql);
        count.Start(0);
        return count.Next() ? size_t(std::clamp<int64_t>(count.Int(0), 0, 1 << 22)) : size_t(0);
    };
    const size_t personRows = rowsOf("select count(*) from ABPerson");
    const size_t valueRows = rowsOf("select count(*) from ABMultiValue");
    // The people and the values' parts are read on a connection of their own while this one reads
    // the values. A connection that held changes of its own, which another can't see, reads them
    // itself; so does this one when the other can't.
    wxSQLite3Database second;
    const char* file = sqlite3_db_filename(handle, "main");
    if (reading.Began() && file && *file) {
        try {
            OpenDeviceDatabase(second, wxString::FromUTF8(file), WXSQLITE_OPEN_READONLY);
        } catch (const wxSQLite3Exception&) {
        }
    }
    sqlite3* secondHandle = DeviceDatabaseHandle(second);
    const ReadTransaction secondReading(secondHandle);
    std::future<PeopleRead> peopleAhead;
    try {
        if (secondHandle)
            peopleAhead = std::async(std::launch::async, [&] { return ReadPeople(secondHandle, personRows); });
    } catch (const std::system_error&) {
        // No thread to be had: read below, on this connection.
    }
    valueTexts.reserve(valueRows * 24);
    // Each table read in its own order, then grouped by person here: a read in person order
    // would look every row up through an index.
    Statement labelRows(handle, "select ROWID,value from ABMultiValueLabel");
    labelRows.Start(0);
    while (labelRows.Next()) {
        std::string label = labelRows.Text(1);
        StripLabelUtf8(label);
        labelTexts.emplace(labelRows.Int(0), std::move(label));
    }
    struct Owned {
        int64_t owner;
        Value value;
    };
    std::vector<Owned> read;
    read.reserve(valueRows);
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
            const auto label = labelTexts.find(values.Int(3));
            if (label != labelTexts.end()) value.label = &label->second;
        }
        value.hasValue = !values.IsNull(4);
        value.valueAt = valueTexts.size();
        value.valueSize = values.AppendText(4, valueTexts);
        value.identifier = values.Int(5);
        read.push_back(std::move(row));
    }
    std::vector<int64_t> photoIds;
    if (photoHandle) {
        Statement ids(photoHandle, photoIdsSql);
        ids.Start(0);
        while (ids.Next())
            if (!ids.IsNull(0)) photoIds.push_back(ids.Int(0));
    }

    PeopleRead got;
    bool gotAhead = false;
    if (peopleAhead.valid()) {
        try {
            got = peopleAhead.get();
            gotAhead = true;
        } catch (const wxSQLite3Exception&) {
            // What the second connection couldn't read this one reads, or says why it can't.
        }
    }
    if (!gotAhead) got = ReadPeople(handle, personRows);
    const std::vector<int64_t>& personIds = got.ids;
    people = std::move(got.people);
    personTexts = std::move(got.texts);

    // The index by ROWID, over every ROWID a card may ask for.
    const size_t count = personIds.size() + read.size() + photoIds.size();
    if (count) {
        int64_t highest = INT64_MIN;
        lowestId = INT64_MAX;
        const auto span = [&](int64_t id) {
            lowestId = std::min(lowestId, id);
            highest = std::max(highest, id);
        };
        for (int64_t id : personIds) span(id);
        for (const Owned& row : read) span(row.owner);
        for (int64_t id : photoIds) span(id);
        const uint64_t range = uint64_t(highest) - uint64_t(lowestId);
        dense = range < uint64_t(8) * count + 4096 && range < uint64_t(INT32_MAX);
        if (dense) denseAt.assign(size_t(range) + 1, -1);
    }
    const size_t inBook = people.size();
    for (size_t i = 0; i < inBook; ++i)
        if (!Find(personIds[i])) Place(personIds[i], i);  // of two rows of one ROWID the first counts

    // A person's values by property and identifier, then in the order the device added them
    // (UID), as the card lists them. The keys are sorted, not the values: moving a value moves
    // its texts.
    struct Order {
        int64_t owner;
        int property;
        int64_t identifier, uid;
        size_t at;
    };
    std::vector<Order> order;
    order.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const Value& value = read[i].value;
        order.push_back({read[i].owner, value.property, value.identifier, value.uid, i});
    }
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        if (a.owner != b.owner) return a.owner < b.owner;
        if (a.property != b.property) return a.property < b.property;
        return a.identifier != b.identifier ? a.identifier < b.identifier : a.uid < b.uid;
    });
    allValues.reserve(read.size());
    for (size_t next = 0; next < order.size();) {
        const size_t begin = allValues.size();
        const int64_t owner = order[next].owner;
        for (; next < order.size() && order[next].owner == owner; ++next)
            allValues.push_back(std::move(read[order[next].at].value));
        Person& row = Add(owner);
        row.valuesBegin = begin;
        row.valuesEnd = allValues.size();
    }
    for (int64_t id : photoIds) Add(id).photo = true;

    valueParts = std::move(got.parts);
    cardsLoaded = true;
    StartPhotosAhead();
}

void ContactExporter::Impl::StartPhotosAhead() {
    photosAhead.reset();
    if (!photo || nextExpected >= expected.size()) return;
    std::vector<int64_t> withPhoto;
    for (size_t i = nextExpected; i < expected.size(); ++i)
        if (const Person* person = Find(expected[i]); person && person->photo) withPhoto.push_back(expected[i]);
    try {
        if (!withPhoto.empty()) photosAhead = std::make_unique<PhotosAhead>(*photo, std::move(withPhoto));
    } catch (const std::system_error&) {
        // No thread to be had: the cards read their photos themselves.
    }
}

// An address book's list order is not its file's, so every card's rows lie somewhere else in
// memory and a card waits on them at every line: with the cards' order known, the rows of the
// cards a few ahead are on their way while this one is made.
void ContactExporter::Impl::FetchAhead(int64_t rowId) {
    if (nextExpected >= expected.size() || expected[nextExpected] != rowId) return;
    ++nextExpected;
    const auto ahead = [&](size_t by) -> const Person* {
        return nextExpected + by < expected.size() ? Find(expected[nextExpected + by]) : nullptr;
    };
    if (const Person* far = ahead(12)) __builtin_prefetch(far);
    if (const Person* near = ahead(6)) {
        __builtin_prefetch(personTexts.data() + near->textsAt);
        if (near->valuesBegin < near->valuesEnd) __builtin_prefetch(&allValues[near->valuesBegin]);
    }
    if (const Person* next = ahead(2))
        for (size_t i = next->valuesBegin; i < next->valuesEnd; ++i)
            __builtin_prefetch(valueTexts.data() + allValues[i].valueAt);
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
            const wxString birthday = ContactBirthdayText(people.Whole(1).value_or(InvalidContactDate), "%Y-%m-%d");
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

void ContactExporter::ExpectCards(std::vector<int64_t> rowIds) {
    m->photosAhead.reset();
    m->expected = std::move(rowIds);
    m->nextExpected = 0;
    if (m->cardsLoaded) m->StartPhotosAhead();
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
    m->FetchAhead(rowId);
    const Impl::Person* person = m->Find(rowId);
    const bool found = person && person->inBook;
    const size_t firstValue = person ? person->valuesBegin : 0, endValue = person ? person->valuesEnd : 0;
    // A card without a name shows as nobody in an address book: the organisation names it, or
    // else its first phone number or e-mail address.
    std::string name = Utf8(listName);
    if (IsBlank(name) && found) name = m->Text(*person, 4);
    for (int property : {int(Phone), int(Email)})
        for (size_t i = firstValue; i < endValue; ++i) {
            const Impl::Value& value = m->allValues[i];
            if (IsBlank(name) && value.property == property && value.hasValue) name = m->ValueText(value);
        }

    out += "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=utf-8:";
    AppendVCardText(out, name);
    out += '\n';
    if (found) {
        const Impl::Person& row = *person;
        const auto line = [&](const char* prefix, int column) {
            out += prefix;
            AppendVCardText(out, m->Text(row, column));
            out += '\n';
        };
        out += "N;CHARSET=utf-8:";
        for (int column : {2, 0, 1, 9, 10}) {
            if (column != 2) out += ';';
            AppendVCardText(out, m->Text(row, column));
        }
        out += '\n';
        line("NICKNAME;CHARSET=utf-8:", 3);
        if (row.birthday) {
            const std::string birthday = BirthdayDigits(row.birthdaySeconds);
            if (!birthday.empty()) {
                out += "BDAY:";
                out += birthday;
                out += '\n';
            }
        }
        line("ORG;CHARSET=utf-8:", 4);
        line("ROLE;CHARSET=utf-8:", 5);
        line("TITLE;CHARSET=utf-8:", 6);
        line("NOTE;CHARSET=utf-8:", 7);
    }

    for (size_t i = firstValue; i < endValue; ++i) {
        const Impl::Value& value = m->allValues[i];
        if (value.hasValue) {
            if (value.property == Phone) {
                AppendTelPrefix(out, m->Label(value));
            } else if (value.property == Email) {
                out += "EMAIL;TYPE=";
                AppendVCardParam(out, m->Label(value));
                out += ";TYPE=INTERNET:";
            } else if (value.property == Url) {
                out += "URL;TYPE=";
                AppendVCardParam(out, m->Label(value));
                out += ':';
            } else {
                continue;
            }
            AppendVCardText(out, m->ValueText(value));
            out += '\n';
            continue;
        }
        // A part by its key; of two under one key, the later.
        const auto stored = m->valueParts.find(value.uid);
        const auto part = [&](std::string_view key) -> std::string_view {
            if (stored != m->valueParts.end())
                for (auto at = stored->second.rbegin(); at != stored->second.rend(); ++at)
                    if (at->first == key) return at->second;
            return {};
        };
        if (value.property == Address) {
            out += "ADR;CHARSET=utf-8";
            if (!m->Label(value).empty()) {
                out += ";TYPE=";
                AppendVCardParam(out, m->Label(value));
            }
            out += ":;;";
            const char* const order[] = {"Street", "City", "State", "ZIP", "Country"};
            for (size_t n = 0; n < std::size(order); ++n) {
                if (n) out += ';';
                AppendVCardText(out, part(order[n]));
            }
            out += '\n';
        } else if (value.property == InstantMessage) {
            const std::string_view serviceUtf8 = part("service");
            const wxString service =
                serviceUtf8.empty() ? wxString() : wxString::FromUTF8(serviceUtf8.data(), serviceUtf8.size());
            const std::string_view user = part("username");
            if (service.empty() || user.empty()) continue;
            out += "IMPP;X-SERVICE-TYPE=";
            AppendVCardParam(out, Utf8(service.Upper()));
            out += ";TYPE=";
            AppendVCardParam(out, m->Label(value));
            out += ':';
            AppendVCardText(out, Utf8(service.Lower()));
            out += ':';
            AppendVCardText(out, user);
            out += '\n';
        }
    }

    if (m->photo && person && person->photo) {
        bool taken = false;
        if (m->photosAhead) {
            taken = m->photosAhead->Take(rowId, out);
            if (!taken) m->photosAhead.reset();
        }
        if (!taken) {
            m->photo->Start(rowId);
            if (m->photo->Next() && !m->photo->IsNull(0)) {
                const std::string_view data = m->photo->Blob(0);
                if (!data.empty()) AppendPhoto(out, data);
            }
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
    return wxFileName(chosen.GetPath(), platform::UniqueFileName(part + ".vcf", used)).GetFullPath();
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
