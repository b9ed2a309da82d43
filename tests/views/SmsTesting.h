#pragma once
// What the messages tests share: a sample backup with a copy of its sms.db open as the view opens
// it, its conversations, and a look at the attribute values of rendered HTML.

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/TestFiles.h"
#include "views/ConversationList.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sms_testing {

struct SampleSms {
    // Writes and loads the sample backup of version in folder, extracts and opens its sms.db with
    // the program's functions, and lists its conversations.
    void Open(const wxString& folder, int iosVersion) {
        version = iosVersion;
        backup = testing_support::WriteMessagesBackup(folder, version);
        ASSERT_TRUE(backup);
        const int64_t sms = backup->FindEntry("HomeDomain/Library/SMS/sms.db");
        ASSERT_GE(sms, 0);
        copy = ExtractBackupDatabase(backup->m_files[size_t(sms)]->DataPath(), "HomeDomain/Library/SMS/sms.db",
                                     backup.get());
        ASSERT_FALSE(copy.empty());
        OpenDeviceDatabase(db, copy);
        RegisterSmsDbFunctions(db, version, backup.get(), read, marks);
        for (const ListedConversation& item : ListConversations(ReadConversations(db, version, ""), version, nullptr, ""))
            conversations.push_back(item);
    }
    ConversationRef Ref(size_t index) const {
        const ListedConversation& item = conversations.at(index);
        return {item.row.id, item.row.IsIMessage(), item.group};
    }

    int version = 0;
    std::unique_ptr<CBackupDeviceInfo> backup;
    wxString copy;
    wxSQLite3Database db;
    SMSDbReadFunction read;
    DbDelAttachmentFunction marks;
    std::vector<ListedConversation> conversations;
};

// The text between the first `before` and the `after` that follows it; empty when there is none.
inline wxString Between(const wxString& text, const wxString& before, const wxString& after) {
    const size_t from = text.find(before);
    if (from == wxString::npos) return wxString();
    const size_t start = from + before.length();
    const size_t end = text.find(after, start);
    return end == wxString::npos ? wxString() : text.substr(start, end - start);
}

}  // namespace sms_testing
