// A database from a backup read by the call history, recent e-mail and Safari pages, each as it
// reads its own: the input stands for every file, so each reader meets every schema. The
// deletes run on it too, under the connection's guards.
#include "backup/DeviceDatabase.h"
#include "fuzz/support/FuzzSupport.h"
#include "views/CallHistoryData.h"
#include "views/RecentEmailData.h"
#include "views/SafariBookmarksData.h"
#include "views/SafariHistoryData.h"
#include "backup/SmsDbFunctions.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

namespace {
template <class Read>
void Try(Read read) {
    try {
        read();
    } catch (const wxSQLite3Exception&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::EmptyFolder("views");
    const wxString path = fuzzing::WriteInput("views/view.db", data, size);
    wxSQLite3Database db;
    DbFormatNumFunction formatNum;
    try {
        OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READWRITE, 100);
        RegisterSchemaFunctionOrThrow(db, "FormatNum", 1, formatNum);
    } catch (const wxSQLite3Exception&) {
        return 0;
    }
    for (bool newSchema : {false, true}) {
        Try([&] {
            std::vector<CallRecord> calls;
            ReadCalls(db, newSchema, [&](const CallRecord& call) {
                if (calls.size() < 256) calls.push_back(call);
            });
            CallerNames names(&db);  // the file as its own address book
            const std::vector<CallGroup> groups = GroupCalls(calls, newSchema, &names, "1");
            const wxString titles[4] = {"Address", "Date", "Type", "Duration"};
            CallHistoryCsv(titles, groups, nullptr);
        });
    }
    for (int version : {5, 6, 7})
        Try([&] { ReadRecentEmails(db, version, "a", [](const RecentEmailRow&) {}); });
    Try([&] {
        const BookmarkNode root = ReadBookmarkTree(db, "");
        BookmarkFileText(root);
        const wxString titles[3] = {"Folder", "Title", "URL"};
        BookmarksCsvText(root, titles, nullptr);
        if (!root.children.empty()) DeleteBookmarkRow(db, root.children.front().id, root.id, 0);
    });
    Try([&] {
        SafariHistoryItems items;
        ReadHistoryDatabase(db, "", items);
        if (!items.empty()) DeleteHistoryDatabaseItems(db, {items.front()->m_index});
    });
    Try([&] { DeleteCalls(db, true, {1}); });
    Try([&] { DeleteRecentEmails(db, 7, {1}); });
    fuzzing::TakeMessageCount();
    return 0;
}
