/*
 * Adds and changes notes in either form of the notes database, with oldSchema choosing the SQL.
 * Each write runs in one transaction, whose destructor rolls back when an exception leaves before
 * Commit. For the Core Data form, InsertNote first takes both keys from NextKey, then inserts the
 * note and its body pointing at each other, and last records the used keys with RaiseKey.
 */
#include "views/NoteEdits.h"

#include "views/DeviceDate.h"

#include <wx/datetime.h>

#include <algorithm>

// Two counts run side by side: units measures the limit, chars is what Left takes. With 49 plain
// letters counted, a c above 0xFFFF would make 51 units, so the loop stops and Left(49) leaves it
// out.
wxString NoteSummary(const wxString& body) {
    size_t units = 0, chars = 0;
    for (wxUniChar c : body) {
        const size_t width = c.GetValue() > 0xFFFF ? 2 : 1;
        if (units + width > 50) break;
        units += width;
        ++chars;
    }
    return body.Left(chars);
}

int64_t NoteDateNow() { return int64_t(wxDateTime::Now().GetTicks()) - AppleEpochOffset; }

namespace {

// The first column of the first row of sql as an integer; fallback for no row or NULL.
int64_t QueryInt(wxSQLite3Database& db, const wxString& sql, const wxString& text, int64_t fallback) {
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    // text is used only when the SQL has a parameter; the other callers pass an empty string.
    if (statement.GetParamCount() > 0) statement.Bind(1, text);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    // max() over an empty table still yields one row, holding NULL, so the IsNull test is what
    // gives the fallback there.
    if (!rows.NextRow() || rows.IsNull(0)) return fallback;
    return rows.GetInt64(0).GetValue();
}

struct NewKey {
    int64_t entity;
    int64_t key;
};

// The entity number and the next key of a Core Data entity (name) stored in table. A store that
// lost its z_primarykey row gets it back, with the entity its rows already use where they agree.
NewKey NextKey(wxSQLite3Database& db, const wxString& name, const wxString& table, int64_t defaultEntity) {
    // The largest key really in the table guards against a z_max that lags behind: with z_max 7
    // and a row keyed 9, the next key is 10.
    const int64_t used = QueryInt(db, "select max(z_pk) from " + table, wxEmptyString, 0);
    wxSQLite3Statement find = db.PrepareStatement("select z_ent,z_max from z_primarykey where z_name=?");
    find.Bind(1, name);
    wxSQLite3ResultSet row = find.ExecuteQuery();
    if (row.NextRow() && !row.IsNull(0)) {
        const int64_t max = row.IsNull(1) ? 0 : row.GetInt64(1).GetValue();
        return {row.GetInt64(0).GetValue(), std::max(max, used) + 1};
    }
    row.Finalize();
    // The entity number that the largest number of rows carry wins; an empty table gives
    // defaultEntity.
    int64_t entity = QueryInt(db, "select z_ent from " + table + " group by z_ent order by count(*) desc limit 1",
                              wxEmptyString, defaultEntity);
    const auto taken = [&](int64_t e) {
        wxSQLite3Statement s = db.PrepareStatement("select count(*) from z_primarykey where z_ent=?");
        s.Bind(1, wxLongLong(e));
        wxSQLite3ResultSet r = s.ExecuteQuery();
        return r.NextRow() && r.GetInt64(0) > 0;
    };
    // An entity number may belong to one name only. If the candidate is 4 and another name holds
    // it, with 6 the largest number registered, this entity becomes 7.
    if (taken(entity)) entity = QueryInt(db, "select max(z_ent) from z_primarykey", wxEmptyString, 0) + 1;
    wxSQLite3Statement insert =
        db.PrepareStatement("insert into z_primarykey (z_ent,z_name,z_super,z_max) values (?,?,0,0)");
    insert.Bind(1, wxLongLong(entity));
    insert.Bind(2, name);
    insert.ExecuteUpdate();
    // The row just entered has z_max 0; InsertNote raises it once the key is used.
    return {entity, used + 1};
}

// Changes only an existing row, so NextKey must have run for the same name first.
void RaiseKey(wxSQLite3Database& db, const wxString& name, int64_t key) {
    wxSQLite3Statement update = db.PrepareStatement("update z_primarykey set z_max=? where z_name=?");
    update.Bind(1, wxLongLong(key));
    update.Bind(2, name);
    update.ExecuteUpdate();
}

}  // namespace

int64_t InsertNote(wxSQLite3Database& db, bool oldSchema, const wxString& title, const wxString& body, int64_t now) {
    const wxString summary = NoteSummary(body);
    wxSQLite3Transaction transaction(&db);
    int64_t key;
    if (oldSchema) {
        wxSQLite3Statement note = db.PrepareStatement(
            "insert into note (creation_date,title,summary,contains_cjk,modification_date,content_type) "
            "values (?,?,?,0,?,0)");
        note.Bind(1, wxLongLong(now));
        note.Bind(2, title);
        note.Bind(3, summary);
        note.Bind(4, wxLongLong(now));
        note.ExecuteUpdate();
        // Read before the insert into note_bodies, which would replace the last row id with its
        // own.
        key = db.GetLastRowId().GetValue();
        wxSQLite3Statement bodies = db.PrepareStatement("insert into note_bodies (note_id,data) values (?,?)");
        bodies.Bind(1, wxLongLong(key));
        bodies.Bind(2, body);
        bodies.ExecuteUpdate();
        transaction.Commit();
        try {
            wxSQLite3Statement change = db.PrepareStatement("insert into NoteChanges (record,type) values (?,0)");
            change.Bind(1, wxLongLong(key));
            change.ExecuteUpdate();
        } catch (const wxSQLite3Exception&) {
            // The note is in; the change log is the device's bookkeeping.
        }
        return key;
    }
    // zintegerid is numbered apart from z_pk, from its own maximum; an empty table starts at 1.
    const int64_t integerId = QueryInt(db, "select max(zintegerid) from znote", wxEmptyString, 0) + 1;
    // Both keys are needed before either insert, because the note stores the body's key in zbody
    // and the body stores the note's key in zowner. The defaults 4 and 3 count only for an entity
    // with neither a z_primarykey row nor rows of its own.
    const NewKey bodyKey = NextKey(db, "NoteBody", "znotebody", 4);
    const NewKey noteKey = NextKey(db, "Note", "znote", 3);
    key = noteKey.key;
    wxSQLite3Statement note = db.PrepareStatement(
        "insert into znote (z_pk,z_ent,z_opt,zcontenttype,zdeletedflag,zintegerid,zcontainscjk,zexternalserverintid,"
        "zexternalflags,zisbookkeepingentry,zstore,zbody,zcreationdate,zmodificationdate,ztitle,zsummary) "
        "values (?,?,1,0,0,?,1,-4294967296,0,0,1,?,?,?,?,?)");
    note.Bind(1, wxLongLong(key));
    note.Bind(2, wxLongLong(noteKey.entity));
    note.Bind(3, wxLongLong(integerId));
    note.Bind(4, wxLongLong(bodyKey.key));
    note.Bind(5, wxLongLong(now));
    note.Bind(6, wxLongLong(now));
    note.Bind(7, title);
    note.Bind(8, summary);
    note.ExecuteUpdate();
    wxSQLite3Statement content =
        db.PrepareStatement("insert into znotebody (z_pk,z_ent,z_opt,zowner,zcontent) values (?,?,1,?,?)");
    content.Bind(1, wxLongLong(bodyKey.key));
    content.Bind(2, wxLongLong(bodyKey.entity));
    content.Bind(3, wxLongLong(key));
    content.Bind(4, body);
    content.ExecuteUpdate();
    // Still inside the transaction, so the recorded maximums and the rows that use them take
    // effect together or not at all.
    RaiseKey(db, "NoteBody", bodyKey.key);
    RaiseKey(db, "Note", key);
    transaction.Commit();
    return key;
}

// The creation date stays as it was. A key that matches no note changes nothing and raises no
// error.
void UpdateNote(wxSQLite3Database& db, bool oldSchema, int64_t key, const wxString& title, const wxString& body,
                int64_t now) {
    wxSQLite3Transaction transaction(&db);
    wxSQLite3Statement note = db.PrepareStatement(
        oldSchema ? "update note set title=?,summary=?,modification_date=? where rowid=?"
                  : "update znote set ztitle=?,zsummary=?,zmodificationdate=? where z_pk=?");
    note.Bind(1, title);
    // The summary is derived from the body, so it has to be rewritten with it.
    note.Bind(2, NoteSummary(body));
    note.Bind(3, wxLongLong(now));
    note.Bind(4, wxLongLong(key));
    note.ExecuteUpdate();
    // The body is found through the note's key, not its own, so the caller needs to know only the
    // one key.
    wxSQLite3Statement content = db.PrepareStatement(oldSchema ? "update note_bodies set data=? where note_id=?"
                                                               : "update znotebody set zcontent=? where zowner=?");
    content.Bind(1, body);
    content.Bind(2, wxLongLong(key));
    content.ExecuteUpdate();
    transaction.Commit();
}
