// An address book from a backup as the contacts page reads it: the list (with and without a
// search), each contact's card, export fields and vCard with its photo, and a delete. The input
// serves as the images database too, so the photo tables of both generations are read from it.
#include "backup/DeviceDatabase.h"
#include "fuzz/support/FuzzSupport.h"
#include "views/ContactsData.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::EmptyFolder("ab");
    const wxString path = fuzzing::WriteInput("ab/AddressBook.sqlitedb", data, size);
    try {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 100);
        std::vector<contacts::ContactRow> rows;
        for (const char* filter : {"", "a"}) {
            rows.clear();
            contacts::ReadContactList(db, filter, [&rows](const contacts::ContactRow& row) {
                if (rows.size() < 16) rows.push_back(row);
            });
        }
        for (const contacts::ContactRow& row : rows) {
            try {
                contacts::ReadContactLabels(db, row.rowId, row.name);
                contacts::ReadContactGroups(db, row.rowId);
                contacts::ContactCardHtml(db, row.rowId);
                std::array<wxString, 12> fields;
                contacts::ReadContactExportFields(db, row.rowId, fields);
                wxMemoryBuffer photo;
                contacts::ReadContactPhoto(db, row.rowId, contacts::PhotoSize::Thumbnail, photo);
                contacts::ContactVCard(db, &db, row.rowId, row.name);
            } catch (const wxSQLite3Exception&) {
            }
        }
        try {
            // One exporter for every card, told their order, as the page's single file is made.
            contacts::ContactExporter exporter(db, &db);
            std::vector<int64_t> order;
            for (const contacts::ContactRow& row : rows) order.push_back(row.rowId);
            exporter.ExpectCards(std::move(order));
            std::string cards;
            for (const contacts::ContactRow& row : rows) exporter.AppendVCard(cards, row.rowId, row.name);
        } catch (const wxSQLite3Exception&) {
        }
        if (!rows.empty()) contacts::DeleteContact(db, rows.front().rowId);
    } catch (const wxSQLite3Exception&) {
    }
    fuzzing::TakeMessageCount();
    return 0;
}
