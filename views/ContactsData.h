#pragma once
// The address book as the contacts page reads it: the list, the card, the export fields, the
// vCard text, the photos and the delete, over an AddressBook.sqlitedb (and its images database)
// opened with OpenDeviceDatabase. Free of windows, so the fuzz build reads databases through it.
// Every function throws wxSQLite3Exception on a database error.

#include <wx/buffer.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <set>
#include <vector>

class CBackupDeviceInfo;

namespace contacts {

extern const char* const AddressBookKey;        // "HomeDomain/Library/AddressBook/AddressBook.sqlitedb"
extern const char* const AddressBookImagesKey;  // "HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb"

// The address book's date that stands for "no date" (Unix time -1).
constexpr int64_t InvalidContactDate = -978307201;

// The date text of seconds since 2001 in local time; empty for InvalidContactDate.
wxString ContactDateText(int64_t secondsSince2001);

// A birthday is a date, not an instant: the calendar day the device stored (its seconds since
// 2001 read in UTC), formatted with format ("%Y-%m-%d", "%Y%m%d" …) whatever the computer's zone;
// empty for InvalidContactDate. The card shows it in the locale's short date form.
wxString ContactBirthdayText(int64_t secondsSince2001, const wxString& format);
wxString ContactBirthdayCardText(int64_t secondsSince2001);

// First, then " Middle", " Last" and "(Nickname)" for those that are not empty.
wxString ContactName(const wxString& first, const wxString& middle, const wxString& last, const wxString& nickname);

// The card's heading of an ABMultiValue property number (translated).
wxString MultiValuePropertyName(int property);

// A label as stored with the "_$!<" and ">!$_" of the built-in ones removed.
wxString StripLabel(wxString label);

// The ABPerson columns a database has: the oldest schemas lack some the program reads, and those
// read as NULL.
class PersonColumns {
public:
    explicit PersonColumns(wxSQLite3Database& db);
    // name when the table has that column, else "NULL". Only for the program's own names.
    wxString operator()(const char* name) const;

private:
    std::set<wxString> m_names;  // lower case
};

struct ContactRow {
    long rowId = 0;
    wxString created, name, organization, department, jobTitle, phones;
    int64_t createdSeconds = InvalidContactDate;  // since 2001, the instant created shows
};

// The contacts whose names, organisation, note or values contain filter (LIKE, its wildcards
// kept; every contact when it is empty), ordered by First, Middle, Last; add gets each in turn.
void ReadContactList(wxSQLite3Database& db, const wxString& filter, const std::function<void(const ContactRow&)>& add);

// The card's labels of one contact; found is false when it has no ABPerson row.
struct ContactLabels {
    bool found = false;
    wxString name;  // Prefix, the display name (or listName), Suffix
    bool hasBirthday = false, hasModification = false;
    wxString birthday, modification;
    wxString note;
};
ContactLabels ReadContactLabels(wxSQLite3Database& db, long rowId, const wxString& listName);

// The names of the contact's groups joined by ", ".
wxString ReadContactGroups(wxSQLite3Database& db, long rowId);

// The card's HTML: each property's values under one heading, structured values part by part.
wxString ContactCardHtml(wxSQLite3Database& db, long rowId);

// A value as a link target: characters that may not stand in a URI percent-encoded as UTF-8,
// escapes already there kept.
wxString CardLink(const wxString& value);

// The photo of a contact from the images database: the thumbnail (ABThumbnailImage) or the full
// size (ABFullSizeImage); a database without that table (before iOS 4) has ABImage instead.
// False when there is none.
enum class PhotoSize { Thumbnail, FullSize };
bool ReadContactPhoto(wxSQLite3Database& images, long rowId, PhotoSize size, wxMemoryBuffer& data);

// The images database of a backup, extracted and opened for the life of the object; its copy is
// removed with it. Not open when the backup has none or it can't be read.
class ImagesDatabase {
public:
    explicit ImagesDatabase(CBackupDeviceInfo* backup);
    ~ImagesDatabase();
    ImagesDatabase(const ImagesDatabase&) = delete;
    ImagesDatabase& operator=(const ImagesDatabase&) = delete;

    wxSQLite3Database* Get() { return m_db.IsOpen() ? &m_db : nullptr; }

private:
    wxSQLite3Database m_db;
    wxString m_copy;
};

// The titles of the CSV and Excel exports, in column order.
extern const std::array<const char*, 16> ContactExportTitles;

// The address book read for the exports: statements prepared once and run per contact, texts
// kept in UTF-8, so an export of 70,000 contacts takes about as long as reading their rows.
// Throws wxSQLite3Exception on a database error.
class ContactExporter {
public:
    // images: the images database for the cards' photos, or null.
    ContactExporter(wxSQLite3Database& db, wxSQLite3Database* images);
    ~ContactExporter();
    ContactExporter(const ContactExporter&) = delete;
    ContactExporter& operator=(const ContactExporter&) = delete;

    // Fields 4 to 15 of a contact's CSV and Excel row (birthday, phones, e-mails, homepage,
    // address), UTF-8; false when the contact has no ABPerson row.
    bool ExportFields(long rowId, std::array<std::string, 12>& fields);
    // Appends the vCard 3.0 card of one contact (UTF-8, each line ending in a line feed). Its FN
    // is listName, or when that is empty the organisation, a phone number or an e-mail address.
    void AppendVCard(std::string& out, long rowId, const wxString& listName);
    // The contacts whose cards will be asked for next, in that order: their rows are then read
    // ahead of their cards. A card of any other contact comes out the same.
    void ExpectCards(std::vector<int64_t> rowIds);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// ContactExporter's fields of one contact; false when the contact has no ABPerson row.
bool ReadContactExportFields(wxSQLite3Database& db, long rowId, std::array<wxString, 12>& fields);

// vCard 3.0 text: "\" doubled, then ";" and "," escaped with a backslash and every line break
// (CR LF, CR or LF) written as "\n".
wxString EscapeVCardText(const wxString& text);

// A parameter value of a vCard line: quoted when it holds ";", ":" or ",", without double
// quotes and control characters.
wxString VCardParamValue(const wxString& text);

// ContactExporter's vCard 3.0 card of one contact; its photo from images when that is given.
wxString ContactVCard(wxSQLite3Database& db, wxSQLite3Database* images, long rowId, const wxString& name);

// The file of one contact in the one-file-per-contact export: in the folder of chosenPath, the
// chosen file's name without its extension, "-", the contact's name made safe (its row id when
// empty) and ".vcf"; a name given before in the same export (in used) gets " (2)", " (3)" …
wxString ContactVCardPath(const wxString& chosenPath, const wxString& name, long rowId, std::set<wxString>& used);

// Deletes the contact with its values and their parts, in one transaction.
void DeleteContact(wxSQLite3Database& db, long rowId);

}  // namespace contacts
