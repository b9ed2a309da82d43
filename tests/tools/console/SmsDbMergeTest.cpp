// Merging a source model into a target in memory: what the user left unchecked goes, handles
// find their target ROWIDs (every reference following its own handle), and only what the target
// lacks comes over, under new ROWIDs.

#include "tools/SmsDb.h"

#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/tools/SmsModelTesting.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

SmsHandle Handle(int64_t rowid, const std::string& id, const std::string& service = "SMS") {
    SmsHandle handle;
    handle.ROWID = rowid;
    handle.id = id;
    handle.service = service;
    return handle;
}

SmsMessage Message(const std::string& guid, int64_t handle, const std::string& text, int64_t date, bool fromMe = false) {
    SmsMessage message;
    message.guid = guid;
    message.handle_id = handle;
    message.text = text;
    message.date = date;
    message.is_from_me = fromMe;
    return message;
}

SmsChat& AddChat(CSMSDb& model, const std::string& guid, std::vector<SmsMessage> messages,
                 const std::string& login = "E:me", const std::string& account = "acct") {
    SmsChat chat;
    chat.guid = guid;
    chat.account_login = login;
    chat.account_id = account;
    for (const SmsMessage& message : messages) {
        chat.messages.Add(message);
        if (message.handle_id > 0) chat.handleIds.push_back(message.handle_id);
    }
    model.AddChat(chat, false);
    return model.m_chats.back();
}

std::vector<int64_t> HandlesOf(const SmsChat& chat) {
    std::vector<int64_t> ids;
    chat.messages.ForEach([&](const SmsMessage& message) { ids.push_back(message.handle_id); });
    return ids;
}

const SmsChat* Find(const CSMSDb& model, const std::string& guid) {
    for (size_t i = 0; i < model.m_chats.size(); ++i)
        if (model.m_chats[i].guid == guid) return &model.m_chats[i];
    return nullptr;
}

}  // namespace

TEST(SmsDbMerge, HandlesSwappedBetweenTheDatabasesKeepTheirOwnReferences) {
    CSMSDb target, source;
    target.m_handles.Add(Handle(1, "+1"));
    target.m_handles.Add(Handle(2, "+2"));
    target.m_maxHandleId = 2;
    source.m_handles.Add(Handle(1, "+2"));
    source.m_handles.Add(Handle(2, "+1"));
    AddChat(source, "SMS;+;chat1", {Message("a", 1, "from +2", 1000), Message("b", 2, "from +1", 2000)});

    EXPECT_EQ(target.Merge(source), 1 + 1);
    EXPECT_EQ(target.m_handles.size(), 2u);  // both known: none added
    const SmsChat* merged = Find(target, "SMS;+;chat1");
    ASSERT_TRUE(merged);
    EXPECT_EQ(HandlesOf(*merged), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(merged->handleIds, (std::vector<int64_t>{2, 1}));
}

TEST(SmsDbMerge, NewHandlesNumberOnFromTheTargetsLargest) {
    CSMSDb target, source;
    target.m_handles.Add(Handle(3, "+3"));
    target.m_maxHandleId = 3;
    std::vector<SmsMessage> messages;
    for (int i = 1; i <= 6; ++i) {
        source.m_handles.Add(Handle(i, "+10" + std::to_string(i)));
        messages.push_back(Message("m" + std::to_string(i), i, "text " + std::to_string(i), 1000 * i));
    }
    // The same id under the other service is another handle.
    source.m_handles.Add(Handle(7, "+3", "iMessage"));
    messages.push_back(Message("m7", 7, "text 7", 7000));
    messages.push_back(Message("m0", 0, "mine, to the group", 8000, true));
    AddChat(source, "SMS;+;chat2", messages);

    target.Merge(source);
    const SmsChat* chat = Find(target, "SMS;+;chat2");
    ASSERT_TRUE(chat);
    // 4 to 9 in order, then 10; source handle 4's messages don't take handle 1's new ROWID 4.
    EXPECT_EQ(HandlesOf(*chat), (std::vector<int64_t>{4, 5, 6, 7, 8, 9, 10, 0}));
    ASSERT_EQ(target.m_handles.size(), 8u);
    EXPECT_EQ(target.m_maxHandleId, 10);
    EXPECT_TRUE(target.m_handles[1].isNew);
    EXPECT_EQ(target.m_handles[1].ROWID, 4);
    EXPECT_EQ(target.m_handles[7].id, "+3");
    EXPECT_EQ(target.m_handles[7].service, "iMessage");
    EXPECT_FALSE(target.m_handles[0].isNew);
}

TEST(SmsDbMerge, OnlyWhatTheTargetLacksComesUnderNewRowids) {
    CSMSDb target, source;
    AddChat(target, "SMS;-;+1", {Message("t1", 0, "Hello", 1000), Message("t2", 0, "Later", 5000, true)});
    target.m_maxChatId = 7;
    target.m_maxMessageId = 40;
    target.m_maxAttachmentId = 11;

    SmsMessage withFile = Message("s4", 0, "Picture", 6000);
    withFile.attachments.Add(SmsAttachment{});
    withFile.attachments.Add(SmsAttachment{});
    AddChat(source, "SMS;-;+1", {
                                    Message("t1", 0, "Other text, same guid", 1),       // known by guid
                                    Message("s2", 0, "Hello", 1000),                    // known by text, date, side
                                    Message("s3", 0, "Hello", 1000, true),              // the other side: new
                                    withFile,
                                    Message("s5", 0, "Hello", 1000, true),              // known now: s3 came first
                                });
    // A new chat of three, two of them known (one from the chat merged just before).
    AddChat(source, "SMS;-;+2", {Message("n1", 0, "Later", 5000, true), Message("n2", 0, "Fresh", 9000),
                                 Message("n3", 0, "Picture", 6000)});
    // A new chat of known messages only.
    AddChat(source, "SMS;-;+3", {Message("e1", 0, "Hello", 1000)});

    // Known chat: s3 and s4 new (41, 42). New chat: three ROWIDs handed out (43 to 45), one message
    // left. The all-known chat: 46, and no chat.
    EXPECT_EQ(target.Merge(source), 6);
    ASSERT_EQ(target.m_chats.size(), 2u);
    const SmsChat& known = target.m_chats[0];
    ASSERT_EQ(known.messages.size(), 4u);
    EXPECT_FALSE(known.messages[1].isNew);
    EXPECT_EQ(known.messages[2].guid, "s3");
    EXPECT_EQ(known.messages[2].ROWID, 41);
    EXPECT_TRUE(known.messages[2].isNew);
    EXPECT_EQ(known.messages[3].ROWID, 42);
    ASSERT_EQ(known.messages[3].attachments.size(), 2u);
    EXPECT_EQ(known.messages[3].attachments[0].ROWID, 12);
    EXPECT_EQ(known.messages[3].attachments[1].ROWID, 13);
    EXPECT_TRUE(known.messages[3].attachments[1].isNew);
    EXPECT_FALSE(known.isNew);
    const SmsChat& fresh = target.m_chats[1];
    EXPECT_EQ(fresh.guid, "SMS;-;+2");
    EXPECT_TRUE(fresh.isNew);
    EXPECT_EQ(fresh.ROWID, 8);
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_EQ(fresh.messages[0].guid, "n2");
    EXPECT_EQ(fresh.messages[0].ROWID, 44);
    EXPECT_EQ(target.m_maxChatId, 9);
    EXPECT_FALSE(Find(target, "SMS;-;+3"));  // no empty conversation

    // The same source again: everything is known.
    EXPECT_EQ(target.Merge(source), 0);
}

TEST(SmsDbMerge, TheLastTargetChatOfALoginGivesTheAccount) {
    CSMSDb target, source;
    AddChat(target, "a", {Message("1", 0, "x", 1)}, "E:me", "first");
    AddChat(target, "b", {Message("2", 0, "y", 2)}, "E:me", "second");
    AddChat(target, "c", {Message("3", 0, "z", 3)}, "P:+44", "");
    AddChat(source, "d", {Message("4", 0, "new", 4)}, "E:me", "own");
    AddChat(source, "e", {Message("5", 0, "new too", 5)}, "P:+44", "kept");
    target.Merge(source);
    const SmsChat* mine = Find(target, "d");
    const SmsChat* phone = Find(target, "e");
    ASSERT_TRUE(mine && phone);
    EXPECT_EQ(mine->account_id, "second");
    ASSERT_EQ(mine->messages.size(), 1u);
    EXPECT_EQ(mine->messages[0].account_guid, "second");
    EXPECT_EQ(phone->account_id, "kept");  // the matching chat's account is empty
}

TEST(SmsDbMerge, RemoveUncheckedKeepsWhatWasCheckedAndTheHandlesItNames) {
    CSMSDb source;
    for (int i = 1; i <= 4; ++i) source.m_handles.Add(Handle(i, "+" + std::to_string(i)));
    SmsChat& unchecked = AddChat(source, "gone", {Message("g", 1, "x", 1)});
    unchecked.isChecked = false;
    SmsChat& emptied = AddChat(source, "emptied", {Message("e", 2, "x", 2)});
    emptied.messages[0].isChecked = false;
    SmsMessage withFiles = Message("k2", 3, "files", 4);
    SmsAttachment kept, dropped;
    kept.guid = "kept";
    dropped.guid = "dropped";
    dropped.isChecked = false;
    withFiles.attachments.Add(kept);
    withFiles.attachments.Add(dropped);
    SmsChat& group = AddChat(source, "group", {Message("k1", 0, "mine", 3, true), withFiles, Message("k3", -1, "?", 5),
                                               Message("k4", 3, "again", 6)});
    group.handleIds = {3, 4};

    source.RemoveUnchecked();
    ASSERT_EQ(source.m_chats.size(), 1u);
    const SmsChat& left = source.m_chats[0];
    EXPECT_EQ(left.guid, "group");
    // 0 counts; a sender the loader did not find doesn't; handle 4 no message names goes.
    EXPECT_EQ(left.handleIds, (std::vector<int64_t>{0, 3}));
    ASSERT_EQ(left.messages.size(), 4u);
    ASSERT_EQ(left.messages[1].attachments.size(), 1u);
    EXPECT_EQ(left.messages[1].attachments[0].guid, "kept");
    ASSERT_EQ(source.m_handles.size(), 1u);
    EXPECT_EQ(source.m_handles[0].ROWID, 3);
}

TEST(SmsDbMerge, AnOldSourceLoadedAgainAddsNothingTheSecondTime) {
    // Every load of an iOS 3 to 5 database makes new GUIDs: the second import finds the messages
    // by text, date and side.
    SmsDbBuilder sms(4);
    const int64_t ben = sms.AddGroup(0, {"+447700900456"});
    sms.AddSms({ben, "+447700900456", 1261299600, "Are we still on?", 2, 1});
    sms.AddSms({ben, "+447700900456", 1261299660, "Yes", 3, 1});
    const int64_t group = sms.AddGroup(1, {"+447700900456", "+447700900789"});
    sms.AddSms({group, "+447700900456", 1261299700, "To you both", 3, 1});
    TempDir dir;
    RecordingUi ui;
    auto backup = sms_model_testing::SmsBackup(dir / "old", 4, sms.Bytes());
    ASSERT_TRUE(backup);
    CSMSDb target;
    for (int load = 0; load < 2; ++load) {
        CSMSDb source;
        ASSERT_EQ(source.Load(backup.get(), nullptr), 0);
        target.Merge(source);
        size_t messages = 0;
        target.m_chats.ForEach([&](const SmsChat& chat) { messages += chat.messages.size(); });
        EXPECT_EQ(messages, 3u) << load;
    }
    // The group's room is new at each load, but with no message left it brings no chat.
    EXPECT_EQ(target.m_chats.size(), 2u);
}
