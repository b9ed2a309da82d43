#include "views/ContactsData.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "views/DeviceDate.h"

#include <wx/base64.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cctype>
#include <cstring>
#include <map>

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
        const wxString value = rows.GetString(0);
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
    return label.NextRow() ? StripLabel(label.GetString(0)) : wxString();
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
        value.value = rows.GetString(3);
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
    while (rows.NextRow()) visit(rows.GetString(0), rows.GetString(1));
}

// A link's href inside double quotes.
wxString AttributeText(wxString text) {
    text.Replace("&", "&amp;");
    text.Replace("\"", "&quot;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    return text;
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
    while (rows.NextRow()) m_names.insert(rows.GetString(1).Lower());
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
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    if (!filter.empty()) statement.Bind(1, "%" + filter + "%");
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    while (rows.NextRow()) {
        ContactRow row;
        row.rowId = long(Int64(rows, 0));
        row.name = ContactName(rows.GetString(1), rows.GetString(2), rows.GetString(3), rows.GetString(4));
        row.organization = rows.GetString(5);
        row.department = rows.GetString(6);
        row.jobTitle = rows.GetString(7);
        row.created = ContactDateText(Int64(rows, 8));
        row.phones = JoinedColumn(db, "select value from ABMultiValue where property=3 and record_id=?", row.rowId);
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
    const wxString name = rows.IsNull(5) ? listName : rows.GetString(5);
    labels.name = (rows.IsNull(2) ? wxString() : rows.GetString(2) + " ") + name +
                  (rows.IsNull(3) ? wxString() : " " + rows.GetString(3));
    labels.hasBirthday = !rows.IsNull(1);
    if (labels.hasBirthday) labels.birthday = ContactBirthdayCardText(Int64(rows, 1));
    labels.hasModification = !rows.IsNull(4);
    if (labels.hasModification) labels.modification = ContactDateText(Int64(rows, 4));
    labels.note = rows.GetString(0);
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
            html += "<a href=\"" + AttributeText("mailto:" + CardLink(value.value)) + "\">" + EscapeHtml(value.value) +
                    "</a><br>\n";
        else if (value.property == Url)
            html += "<a href=\"" + AttributeText(CardLink(value.value)) + "\">" + EscapeHtml(value.value) + "</a><br>\n";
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

bool ReadContactExportFields(wxSQLite3Database& db, long rowId, std::array<wxString, 12>& fields) {
    const PersonColumns col(db);
    auto value = [](int property, const char* label) {
        return wxString::Format(
            "(select value from ABMultiValue where record_id=ABPerson.ROWID and property=%d and label in "
            "(select ROWID from ABMultiValueLabel where value='%s'))",
            property, label);
    };
    auto part = [](const char* key) {
        return wxString::Format(
            "(select value from ABMultiValueEntry where parent_id in (select ROWID from ABMultiValue where "
            "record_id=ABPerson.ROWID) and key in (select ROWID from ABMultiValueEntryKey where lower(value)='%s'))",
            key);
    };
    const wxString sql = "select " + col("Birthday") + "," + value(Phone, "_$!<Work>!$_") + "," +
                         value(Phone, "_$!<Mobile>!$_") + "," + value(Phone, "_$!<Home>!$_") + "," +
                         value(Phone, "iPhone") + "," + value(Email, "_$!<Home>!$_") + "," +
                         value(Email, "_$!<Work>!$_") + "," + value(Url, "_$!<HomePage>!$_") + "," + part("street") +
                         "," + part("city") + "," + part("state") + "," + part("country") +
                         " from ABPerson where ROWID=?";
    wxSQLite3ResultSet rows = Query(db, sql, rowId);
    if (!rows.NextRow()) return false;
    fields[0] = rows.IsNull(0) ? wxString() : ContactBirthdayText(Int64(rows, 0), "%Y-%m-%d");
    for (int i = 1; i < 12; ++i) fields[size_t(i)] = rows.GetString(i);
    return true;
}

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

wxString TelPrefix(const wxString& label) {
    static const std::pair<const char*, const char*> known[] = {
        {"Mobile", "TEL;TYPE=CELL;TYPE=VOICE:"},         {"Work", "TEL;TYPE=WORK;TYPE=VOICE:"},
        {"Home", "TEL;TYPE=HOME;TYPE=VOICE:"},           {"iPhone", "TEL;TYPE=IPHONE;TYPE=CELL;TYPE=VOICE:"},
        {"HomeFax", "TEL;TYPE=HOME;TYPE=FAX:"},          {"WorkFax", "TEL;TYPE=WORK;TYPE=FAX:"},
        {"OtherFax", "TEL;TYPE=OTHER;TYPE=FAX:"},        {"Other", "TEL;TYPE=OTHER;TYPE=VOICE:"}};
    for (const auto& [name, prefix] : known)
        if (label == name) return prefix;
    // Every other number is kept too, under its own label.
    return label.empty() ? wxString("TEL:") : "TEL;TYPE=" + VCardParamValue(label) + ":";
}

wxString VCardLine(const wxString& text) { return text + "\n"; }

}  // namespace

wxString ContactVCard(wxSQLite3Database& db, wxSQLite3Database* images, long rowId, const wxString& name) {
    wxString card = "BEGIN:VCARD\nVERSION:3.0\n";
    card += VCardLine("FN;CHARSET=utf-8:" + EscapeVCardText(name));
    const PersonColumns col(db);
    wxSQLite3ResultSet person =
        Query(db,
              "select " + col("First") + "," + col("Middle") + "," + col("Last") + "," + col("Nickname") + "," +
                  col("Organization") + "," + col("Department") + "," + col("JobTitle") + "," + col("Note") + "," +
                  col("Birthday") + "," + col("Prefix") + "," + col("Suffix") + " from ABPerson where ROWID=?",
              rowId);
    if (person.NextRow()) {
        auto e = [&person](int column) { return EscapeVCardText(person.GetString(column)); };
        card += VCardLine("N;CHARSET=utf-8:" + e(2) + ";" + e(0) + ";" + e(1) + ";" + e(9) + ";" + e(10));
        card += VCardLine("NICKNAME;CHARSET=utf-8:" + e(3));
        const wxString birthday = person.IsNull(8) ? wxString() : ContactBirthdayText(Int64(person, 8), "%Y%m%d");
        if (!birthday.empty()) card += VCardLine("BDAY:" + birthday);
        card += VCardLine("ORG;CHARSET=utf-8:" + e(4));
        card += VCardLine("ROLE;CHARSET=utf-8:" + e(5));
        card += VCardLine("TITLE;CHARSET=utf-8:" + e(6));
        card += VCardLine("NOTE;CHARSET=utf-8:" + e(7));
    }
    person.Finalize();

    ForEachMultiValue(db, rowId, [&](const MultiValue& value) {
        const wxString label = VCardParamValue(value.label);
        if (value.hasValue) {
            if (value.property == Phone)
                card += VCardLine(TelPrefix(value.label) + EscapeVCardText(value.value));
            else if (value.property == Email)
                card += VCardLine("EMAIL;TYPE=" + label + ";TYPE=INTERNET:" + EscapeVCardText(value.value));
            else if (value.property == Url)
                card += VCardLine("URL;TYPE=" + label + ":" + EscapeVCardText(value.value));
            return;
        }
        std::map<wxString, wxString> parts;
        ForEachEntry(db, value.uid, [&parts](const wxString& key, const wxString& part) { parts[key] = part; });
        if (value.property == Address) {
            card += VCardLine("ADR;CHARSET=utf-8" + (label.empty() ? wxString() : ";TYPE=" + label) + ":;;" +
                              EscapeVCardText(parts["Street"]) + ";" + EscapeVCardText(parts["City"]) + ";" +
                              EscapeVCardText(parts["State"]) + ";" + EscapeVCardText(parts["ZIP"]) + ";" +
                              EscapeVCardText(parts["Country"]));
        } else if (value.property == InstantMessage) {
            const wxString service = parts["service"], user = parts["username"];
            if (!service.empty() && !user.empty())
                card += VCardLine("IMPP;X-SERVICE-TYPE=" + VCardParamValue(service.Upper()) + ";TYPE=" + label + ":" +
                                  EscapeVCardText(service.Lower()) + ":" + EscapeVCardText(user));
        }
    });

    wxMemoryBuffer photo;
    if (images && ReadContactPhoto(*images, rowId, PhotoSize::FullSize, photo)) {
        card += VCardLine("PHOTO;TYPE=JPEG;ENCODING=BASE64:");
        const wxString encoded = wxBase64Encode(photo.GetData(), photo.GetDataLen());
        for (size_t at = 0; at < encoded.length(); at += 75) card += VCardLine(" " + encoded.Mid(at, 75));
    }
    return card + "END:VCARD\n";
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
