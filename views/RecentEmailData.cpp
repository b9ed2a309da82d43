/*
 * Lists and deletes recently used addresses across three database layouts, chosen by the iOS
 * version: up to 5, 6, and 7 on. Each query returns id, name, property, address and date in that
 * order, so one loop can read them all by column number. The row ids it hands out are what the
 * delete function expects, with the same iosVersion. Both functions work on a database the caller
 * has opened and let its exceptions through.
 */
#include "views/RecentEmailData.h"

#include "backup/DeviceDatabase.h"
#include "views/DeviceDate.h"

#include <wx/intl.h>

namespace {

wxString Text(wxSQLite3ResultSet& rows, int column) { return CellText(rows, column); }

// Before iOS 7 the column holds a number, of which 4 and 3 have names here; another value is shown
// as stored. From 7 on the stored text is shown as it is.
wxString PropertyText(wxSQLite3ResultSet& rows, int iosVersion) {
    if (iosVersion >= 7) return Text(rows, 2);
    switch (rows.GetInt(2)) {
        case 4: return _("Email");
        case 3: return _("Message");
        default: return Text(rows, 2);
    }
}

}  // namespace

// Calls add once per row, in query order, before returning. The row is a local of the loop, so add
// must copy what it wants to keep.
void ReadRecentEmails(wxSQLite3Database& db, int iosVersion, const wxString& filter,
                      const std::function<void(const RecentEmailRow&)>& add) {
    wxString sql;
    if (iosVersion <= 5) {
        sql = "select ROWID, name, property, value, date from ABRecent ";
        if (!filter.empty()) sql += "where value like ?1 ";
        sql += "order by property desc,value";
    } else if (iosVersion == 6) {
        sql = "select ROWID, display_name, property, address, last_date from recents ";
        // Both conditions share the numbered parameter ?1, so the single Bind below fills them
        // together.
        if (!filter.empty()) sql += "where address like ?1 or display_name like ?1 ";
        sql += "order by property desc, address";
    } else {
        // The join lists an entry only if contacts has a row for it, and repeats it under the same
        // id if there are several.
        sql = "select recents.ROWID, contacts.display_name, kind, address, last_date from recents, contacts "
              "where contacts.recent_id = recents.ROWID ";
        if (!filter.empty()) sql += "and (address like ?1 or contacts.display_name like ?1) ";
        sql += "order by kind, address";
    }
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    // Bound only with a filter, as the SQL has no parameter otherwise. "ann" becomes "%ann%" and
    // so also finds "Joanna".
    if (!filter.empty()) statement.Bind(1, "%" + filter + "%");
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    while (rows.NextRow()) {
        RecentEmailRow row;
        row.rowId = long(rows.GetInt64(0).GetValue());
        row.name = Text(rows, 1);
        row.property = PropertyText(rows, iosVersion);
        row.address = Text(rows, 3);
        // Seconds since 2001 in ABRecent; milliseconds since 1970 in Recents.
        const std::optional<int64_t> stored = CellWhole(rows, 4);
        // The division drops the milliseconds: 1400000000999 becomes 1400000000 seconds. An empty
        // cell gives an invalid wxDateTime.
        row.when = iosVersion <= 5 ? DeviceDateTime(stored)
                                   : stored ? UnixDateTime(*stored / 1000) : wxDateTime();
        row.date = FormatDateTime(row.when);
        add(row);
    }
}

void DeleteRecentEmails(wxSQLite3Database& db, int iosVersion, const std::vector<long>& rowIds) {
    std::vector<const char*> statements;
    if (iosVersion <= 5)
        statements = {"delete from ABRecent where ROWID=?"};
    else if (iosVersion == 6)
        statements = {"delete from recents where ROWID=?"};
    else
        statements = {"delete from recents where ROWID=?", "delete from contacts where recent_id=?",
                      "delete from metadata where recent_id=?"};
    // Unless Commit is reached, the transaction rolls back when it goes out of scope, so an error
    // midway deletes nothing. For two ids on iOS 7, six statements succeed or fail together.
    wxSQLite3Transaction transaction(&db);
    for (long rowId : rowIds) {
        for (const char* sql : statements) {
            wxSQLite3Statement statement = db.PrepareStatement(sql);
            statement.Bind(1, wxLongLong(rowId));
            statement.ExecuteUpdate();
        }
    }
    transaction.Commit();
}
