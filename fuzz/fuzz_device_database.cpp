// A database file from a backup, opened the way every view opens one: the connection's guards
// (untrusted schema, time budget per statement) must hold whatever the schema holds, and every
// table and view it names is read through quoted identifiers.
#include "backup/DeviceDatabase.h"
#include "fuzz/support/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::EmptyFolder("dev");  // no journal or log of a previous input stays
    const wxString path = fuzzing::WriteInput("dev/device.db", data, size);
    try {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 100);
        std::vector<wxString> names;
        wxSQLite3ResultSet schema = db.ExecuteQuery("select name from sqlite_master where type in ('table','view')");
        while (schema.NextRow() && names.size() < 64) names.push_back(CellText(schema, 0));
        schema.Finalize();
        for (const wxString& name : names) {
            try {
                wxSQLite3ResultSet rows = db.ExecuteQuery("select * from " + QuoteSqlIdentifier(name));
                for (int n = 0; n < 256 && rows.NextRow(); ++n)
                    for (int c = 0; c < rows.GetColumnCount(); ++c) CellText(rows, c);
            } catch (const wxSQLite3Exception&) {
            }
        }
        // An edit as the views make one: triggers run under the same guards.
        db.ExecuteUpdate("delete from znote where z_pk=1");
    } catch (const wxSQLite3Exception&) {
    }
    fuzzing::TakeMessageCount();
    return 0;
}
