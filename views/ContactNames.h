#pragma once
// Names for the addresses of conversations, from a copy of the backup's AddressBook.sqlitedb:
// one statement reads every phone number and e-mail address with its person's name, so a list
// of any length asks the address book once.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <unordered_map>
#include <vector>

class DbFormatNumFunction;

class ContactNames {
public:
    // Registers FormatNum (formatNum must outlive the connection) and reads the names. Throws
    // wxSQLite3Exception when the address book can't be read.
    void Load(wxSQLite3Database& addressBook, DbFormatNumFunction& formatNum);

    // The name of the contact an address belongs to; false when there is none. A phone number is
    // matched on the last digits of the stored number (at least six of them, else exactly), an
    // e-mail address exactly, letter case aside.
    bool Find(const wxString& address, wxString* name) const;

    bool Empty() const { return m_names.empty(); }

private:
    std::vector<wxString> m_names;
    std::vector<wxString> m_numbers;  // FormatNum of each phone value, by m_names position
    std::unordered_map<wxString, std::vector<size_t>> m_bySuffix;  // last six characters
    std::unordered_map<wxString, size_t> m_byNumber;
    std::unordered_map<wxString, size_t> m_byEmail;   // lower case
};

// The number a phone address is looked up by: without "+" and a two-digit country code, then
// without a leading "0" and two more characters (each only when the text is longer than three),
// then without blanks, brackets and hyphens.
wxString ContactLookupNumber(const wxString& address);

// Nickname when set, else first, middle and last name joined by blanks.
wxString ContactDisplayName(const wxString& first, const wxString& middle, const wxString& last,
                            const wxString& nickname);
