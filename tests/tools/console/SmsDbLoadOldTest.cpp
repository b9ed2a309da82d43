// The message model loaded from sms.db of iOS 3 to 5: conversations, handles and attachments in
// the newer shape, with the values the old schema lacks made up.

#include "tools/SmsDb.h"

#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/tools/SmsModelTesting.h"

#include <gtest/gtest.h>

#include <regex>

using namespace testing_support;
using namespace sms_model_testing;

namespace {

constexpr int64_t kT = 1261299600;  // 2009-12-20 09:00 UTC
// Stands in a message's text where an attachment belongs: the MMS below reads "Hello" followed by
// this.
const std::string kObject = "\xef\xbf\xbc";

// Gives the first chat with the identifier, or null. The pointer leads into model.m_chats, so it
// is good only while the model lives and its chats stay as they are.
const SmsChat* ChatWithIdentifier(const CSMSDb& model, const std::string& identifier) {
    for (size_t i = 0; i < model.m_chats.size(); ++i)
        if (model.m_chats[i].chat_identifier == identifier) return &model.m_chats[i];
    return nullptr;
}

// Keeps the order of m_chats, which lets the test below take groups[0] for the group that was
// added first.
std::vector<const SmsChat*> ChatsOfStyle(const CSMSDb& model, int style) {
    std::vector<const SmsChat*> chats;
    for (size_t i = 0; i < model.m_chats.size(); ++i)
        if (model.m_chats[i].style == style) chats.push_back(&model.m_chats[i]);
    return chats;
}

// The whole text has to fit, and the classes hold capitals only, so a GUID in lower case or in
// braces is refused.
bool IsGuid(const std::string& text) {
    return std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
}

}  // namespace

TEST(SmsDbLoadOld, AnIos4DatabaseReadsAsTheNewerSchema) {
    SmsDbBuilder sms(4);
    // The first argument is 0 for a talk with one person, loaded as style 45, and 1 for a group,
    // loaded as style 43 even with a single member, like the second group below.
    const int64_t ben = sms.AddGroup(0, {"+447700900456"});
    // The last but one value is the message's flags: 2 is loaded as received, 3 as mine and sent,
    // 33 as mine, not sent and with error 22. The last is whether it was read, 0 for the MMS.
    sms.AddSms({ben, "+447700900456", kT, "Are we still on?", 2, 1});
    sms.AddSms({ben, "+447700900456", kT + 60, "Yes", 3, 1});
    sms.AddSms({ben, "+447700900456", kT + 120, "Not sent", 33, 1});
    const int64_t mms = sms.AddSms({ben, "+447700900456", kT + 3600, "", 2, 0});
    sms.AddPiece(mms, 0, "text/plain", "text_0.txt", "Hello");
    sms.AddPiece(mms, 1, "image/jpeg", "IMG_0001.JPG", nullptr);
    sms.AddPiece(mms, 1, "image/jpeg", "IMG_0001.JPG", nullptr, 1);  // the picture's preview
    const int64_t raw = sms.AddSms({ben, "+447700900456", kT + 3700, "", 2, 1});
    sms.AddPiece(raw, 0, "application/octet-stream", "blob", nullptr);
    const int64_t group = sms.AddGroup(1, {"+447700900456", "+447700900789", "+447700900321"});
    sms.AddSms({group, "+447700900456", kT + 7200, "Dinner on Friday?", 3, 1});
    const int64_t second = sms.AddGroup(1, {"+447700900789"});
    sms.AddSms({second, "+447700900789", kT + 8000, "Broadcast", 3, 1});
    sms.AddGroup(0, {});  // no members: no chat
    TempDir dir;
    RecordingUi ui;
    const std::string parts = "Library/SMS/Parts/0a/12/";
    // Part files are named by message row ID, a dash and the part number. The ten bytes of "JPEG
    // bytes" come back as total_bytes and attachmentsSize; the preview adds to neither.
    auto backup = SmsBackup(dir / "backup", 4, sms.Bytes(),
                            {MediaFile(parts + std::to_string(mms) + "-1.JPG", "JPEG bytes"),
                             MediaFile(parts + std::to_string(raw) + "-0.blob", "raw"),
                             MediaFile(parts + std::to_string(mms) + "-1-preview", "preview")});
    ASSERT_TRUE(backup);
    CSMSDb model;
    ASSERT_EQ(model.Load(backup.get(), nullptr), 0) << (ui.messages.empty() ? "" : ui.messages[0].text);

    // The maxima stay 0: nothing of this model names a row of an iOS 6 database.
    EXPECT_EQ(model.m_maxHandleId + model.m_maxChatId + model.m_maxMessageId + model.m_maxAttachmentId, 0);
    // Four groups name three different numbers, two of them twice: a number gets one handle per
    // service, however many chats it is in.
    EXPECT_EQ(model.m_handles.size(), 3u);
    const int64_t benHandle = model.FindHandle("+447700900456", "SMS");
    ASSERT_GE(benHandle, 1);
    EXPECT_EQ(model.m_chats.size(), 3u);

    const SmsChat* one = ChatWithIdentifier(model, "+447700900456");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->guid, "SMS;-;+447700900456");
    EXPECT_EQ(one->style, 45);
    EXPECT_EQ(one->service_name, "SMS");
    EXPECT_EQ(one->account_login, "E:");
    EXPECT_TRUE(IsGuid(one->account_id));
    EXPECT_TRUE(IsGuid(one->group_id));
    EXPECT_EQ(one->handleIds, std::vector<int64_t>{benHandle});
    ASSERT_EQ(one->messages.size(), 5u);
    EXPECT_FALSE(one->messages[0].is_from_me);
    EXPECT_FALSE(one->messages[0].is_sent);
    // The model holds milliseconds since 1970 where this schema stores seconds. The next check
    // shows date_read filled with the message's own date.
    EXPECT_EQ(one->messages[0].date, kT * 1000);
    EXPECT_EQ(one->messages[0].date_read, kT * 1000);
    EXPECT_EQ(one->messages[0].account_guid, one->account_id);
    EXPECT_EQ(one->messages[0].account, "e:");
    EXPECT_TRUE(IsGuid(one->messages[0].guid));
    EXPECT_EQ(one->messages[0].handle_id, benHandle);
    EXPECT_TRUE(one->messages[1].is_from_me && one->messages[1].is_sent);
    EXPECT_EQ(one->messages[1].error, 0);
    EXPECT_TRUE(one->messages[2].is_from_me);
    EXPECT_FALSE(one->messages[2].is_sent);
    EXPECT_EQ(one->messages[2].error, 22);
    EXPECT_EQ(one->lastDate, (kT + 3700) * 1000);

    // The MMS: its text part and the picture (once, not its preview), in the newer layout.
    const SmsMessage& picture = one->messages[3];
    EXPECT_EQ(picture.text, "Hello" + kObject);
    EXPECT_FALSE(picture.is_read);
    ASSERT_EQ(picture.attachments.size(), 1u);
    const SmsAttachment& image = picture.attachments[0];
    EXPECT_EQ(image.ROWID, -1);
    EXPECT_TRUE(IsGuid(image.guid));
    const std::string file = std::to_string(mms) + "-1.JPG";
    // The folders below Parts, 0a/12, are carried over, and a folder named by the new GUID goes
    // before the file name. filename and backupKey give the place in the newer layout; sourceKey
    // still points into Parts, where the bytes are.
    EXPECT_EQ(image.filename, "~/Library/SMS/Attachments/0a/12/" + image.guid + "/" + file);
    EXPECT_EQ(image.backupKey, "MediaDomain/Library/SMS/Attachments/0a/12/" + image.guid + "/" + file);
    EXPECT_EQ(image.sourceKey, "MediaDomain/" + parts + file);
    EXPECT_EQ(image.transfer_name, file);
    EXPECT_EQ(image.uti, "public.jpeg");  // the extension in lower case
    EXPECT_EQ(image.mime_type, "image/jpeg");
    EXPECT_TRUE(image.isImage);
    EXPECT_EQ(image.total_bytes, 10);
    EXPECT_EQ(picture.attachmentsSize, 10);
    // The GUID sits at offset 200 and is 36 characters long, 32 digits and 4 dashes. Any change of
    // length before it would shift it, so the size and the offset are checked together.
    ASSERT_EQ(picture.attributedBody.size(), 308u);
    EXPECT_EQ(picture.attributedBody.substr(200, 36), image.guid);
    EXPECT_EQ(picture.attributedBody.substr(0, 13), std::string("\x04\x0bstreamtyped"));
    ASSERT_EQ(one->messages[4].attachments.size(), 1u);
    const SmsAttachment& other = one->messages[4].attachments[0];
    EXPECT_EQ(other.uti, "public.data");
    EXPECT_FALSE(other.isImage);
    EXPECT_EQ(one->messages[4].text, "");

    // Group messages: a room of their own with a random number, each message once, all mine.
    const std::vector<const SmsChat*> groups = ChatsOfStyle(model, 43);
    ASSERT_EQ(groups.size(), 2u);
    for (const SmsChat* chat : groups) {
        // The number is random, so only its shape can be checked. guid and room_name have to
        // repeat it, and the two groups must not share one.
        EXPECT_TRUE(std::regex_match(chat->chat_identifier, std::regex("chat[0-9]{17,18}"))) << chat->chat_identifier;
        EXPECT_EQ(chat->guid, "SMS;+;" + chat->chat_identifier);
        EXPECT_EQ(chat->room_name, chat->chat_identifier);
        ASSERT_EQ(chat->messages.size(), 1u);
        EXPECT_TRUE(chat->messages[0].is_from_me);
    }
    EXPECT_NE(groups[0]->guid, groups[1]->guid);
    EXPECT_EQ(groups[0]->handleIds,
              (std::vector<int64_t>{benHandle, model.FindHandle("+447700900789", "SMS"),
                                    model.FindHandle("+447700900321", "SMS")}));
    EXPECT_EQ(groups[0]->messages[0].handle_id, benHandle);  // the member who sent it
}

TEST(SmsDbLoadOld, AnIos5PersonIsAnSmsHandleAndAnIMessageHandle) {
    SmsDbBuilder sms(5);
    const int64_t t = 1331110800;  // 2012-03-07 09:00 UTC
    const int64_t group = sms.AddGroup(0, {"+447700900456"});
    sms.AddSms({group, "+447700900456", t, "By SMS", 2, 1});
    sms.AddMadridChat(45, "+447700900456", {"+447700900456"});
    sms.AddMadridChat(43, "chat736251904", {"+447700900456", "chloe@example.com"});
    SmsDbBuilder::IMessage in;
    in.handle = "+447700900456";
    // iMessage dates in this schema count from 2001 and SMS dates from 1970, so kAppleEpoch is
    // taken off here and the load has to add it back: this message comes out as (t + 600) * 1000.
    in.date = t - kAppleEpoch + 600;
    in.dateRead = in.date + 60;
    in.text = "By iMessage";
    sms.AddIMessage(in);
    // A copy of the first message, so it keeps that one's handle and dateRead. With madridFlags at
    // 36869 it is loaded as mine and sent.
    SmsDbBuilder::IMessage picture = in;
    picture.date += 100;
    picture.text = "Look " + kObject;
    picture.madridFlags = 36869;
    // More GUIDs than SQLite takes as variables in one statement, one of them real.
    for (int i = 0; i < 33000; ++i) picture.attachmentGuids.push_back("NOT-A-GUID-" + std::to_string(i));
    // The real GUID comes last, so it is found only if the look-up goes through to the end of the
    // list.
    picture.attachmentGuids.push_back("5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580");
    const int64_t pictureId = sms.AddIMessage(picture);
    sms.AddMadridAttachment("5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580", "~/Library/SMS/Attachments/0c/12/IMG_2.JPG",
                            "image/jpeg", pictureId);
    SmsDbBuilder::IMessage room;
    room.roomname = "chat736251904";
    room.handle = "chloe@example.com";
    room.date = t - kAppleEpoch + 900;
    room.text = "In the group";
    sms.AddIMessage(room);
    TempDir dir;
    RecordingUi ui;
    auto backup = SmsBackup(dir / "backup", 5, sms.Bytes(),
                            {MediaFile("Library/SMS/Attachments/0c/12/IMG_2.JPG", "twelve bytes")});
    ASSERT_TRUE(backup);
    CSMSDb model;
    ASSERT_EQ(model.Load(backup.get(), nullptr), 0) << (ui.messages.empty() ? "" : ui.messages[0].text);

    const int32_t smsHandle = model.FindHandle("+447700900456", "SMS");
    const int32_t iMessageHandle = model.FindHandle("+447700900456", "iMessage");
    ASSERT_GE(smsHandle, 1);
    ASSERT_GE(iMessageHandle, 1);
    EXPECT_NE(smsHandle, iMessageHandle);
    EXPECT_GE(model.FindHandle("chloe@example.com", "iMessage"), 1);
    EXPECT_EQ(model.m_handles.size(), 3u);

    const SmsChat* person = nullptr;
    const SmsChat* groupChat = nullptr;
    // Searches by guid, because the person's SMS chat and iMessage chat share one identifier.
    for (size_t i = 0; i < model.m_chats.size(); ++i) {
        if (model.m_chats[i].guid == "iMessage;-;+447700900456") person = &model.m_chats[i];
        if (model.m_chats[i].guid == "iMessage;+;chat736251904") groupChat = &model.m_chats[i];
    }
    ASSERT_TRUE(person && groupChat);
    EXPECT_EQ(person->service_name, "iMessage");
    EXPECT_EQ(person->handleIds, std::vector<int64_t>{iMessageHandle});
    ASSERT_EQ(person->messages.size(), 2u);
    EXPECT_EQ(person->messages[0].handle_id, iMessageHandle);
    // The iMessage has a GUID in the database, which is kept; the SMS messages of the older schema
    // are given new ones.
    EXPECT_EQ(person->messages[0].guid, "M5-1");
    EXPECT_EQ(person->messages[0].date, (t + 600) * 1000);
    EXPECT_EQ(person->messages[0].date_read, (t + 660) * 1000);
    EXPECT_FALSE(person->messages[0].is_from_me);
    EXPECT_TRUE(person->messages[1].is_from_me);
    EXPECT_TRUE(person->messages[1].is_sent);
    ASSERT_EQ(person->messages[1].attachments.size(), 1u);
    const SmsAttachment& image = person->messages[1].attachments[0];
    // This file already lies under Attachments, so it keeps its place: "~" becomes "/var/mobile"
    // and no GUID folder is added, unlike the parts in the iOS 4 test.
    EXPECT_EQ(image.filename, "/var/mobile/Library/SMS/Attachments/0c/12/IMG_2.JPG");
    EXPECT_EQ(image.backupKey, "MediaDomain/Library/SMS/Attachments/0c/12/IMG_2.JPG");
    EXPECT_EQ(image.transfer_name, "IMG_2.JPG");
    EXPECT_EQ(image.total_bytes, 12);
    EXPECT_FALSE(image.is_outgoing);  // is_incoming 1
    ASSERT_EQ(groupChat->messages.size(), 1u);
    EXPECT_EQ(groupChat->handleIds.size(), 2u);
    EXPECT_EQ(groupChat->messages[0].handle_id, model.FindHandle("chloe@example.com", "iMessage"));
}
