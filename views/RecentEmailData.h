#pragma once
// The recently used addresses a device remembers: ABRecent in AddressBook.sqlitedb (iOS 5 and
// earlier) or the Mail Recents database (iOS 6; iOS 7 and later with its contacts and metadata
// tables). Plain functions over a database connection.

#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <functional>
#include <vector>

struct RecentEmailRow {
    long rowId = 0;  // ROWID in ABRecent or recents
    wxString name, property, address, date;
    wxDateTime when;  // the instant date shows
};

// Reads the rows of the schema of iosVersion that match filter ("" all; iOS 5 and earlier
// search the address only, later versions the name too), in the device's order, handing each to
// add as it is read. Throws wxSQLite3Exception (the rows handed on so far stay handed on).
void ReadRecentEmails(wxSQLite3Database& db, int iosVersion, const wxString& filter,
                      const std::function<void(const RecentEmailRow&)>& add);

// Deletes the rows of rowIds (with their contacts and metadata rows from iOS 7 on) in one
// transaction. Throws wxSQLite3Exception after rolling back.
void DeleteRecentEmails(wxSQLite3Database& db, int iosVersion, const std::vector<long>& rowIds);
