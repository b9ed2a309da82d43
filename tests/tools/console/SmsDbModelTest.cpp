// The message model's own operations: adding chats (once per guid, thinned of known messages),
// looking handles up, and deep copies.

#include "tools/SmsDb.h"

#include <gtest/gtest.h>

namespace {

// Sets just the fields by which AddChat recognises a message: its guid, or text, date and side
// together. The handle and ROWID stay at their defaults.
SmsMessage Message(const std::string& guid, const std::string& text, int64_t date, bool fromMe) {
    SmsMessage message;
    message.guid = guid;
    message.text = text;
    message.date = date;
    message.is_from_me = fromMe;
    return message;
}

SmsChat Chat(const std::string& guid, std::vector<SmsMessage> messages) {
    SmsChat chat;
    chat.guid = guid;
    for (const SmsMessage& message : messages) chat.messages.Add(message);
    return chat;
}

// Lists the guids in stored order, so comparing the result checks which messages are left and also
// their sequence.
std::vector<std::string> Guids(const SmsChat& chat) {
    std::vector<std::string> guids;
    chat.messages.ForEach([&](const SmsMessage& message) { guids.push_back(message.guid); });
    return guids;
}

}  // namespace

TEST(SmsDbModel, AChatIsAddedOncePerGuid) {
    CSMSDb model;
    SmsChat first = Chat("SMS;-;+1", {Message("a", "one", 1000, false)});
    // Differs from the first chat's message in guid, text and date, so only the shared chat guid
    // can keep this chat out. Its message is dropped with it, not appended to the chat already
    // there.
    SmsChat second = Chat("SMS;-;+1", {Message("b", "two", 2000, false)});
    model.AddChat(first, false);
    model.AddChat(second, false);
    ASSERT_EQ(model.m_chats.size(), 1u);
    EXPECT_EQ(Guids(model.m_chats[0]), std::vector<std::string>{"a"});
    EXPECT_TRUE(model.HasChat("SMS;-;+1"));
    EXPECT_FALSE(model.HasChat("SMS;-;+2"));
}

TEST(SmsDbModel, KnownMessagesLeaveTheAddedChat) {
    CSMSDb model;
    SmsChat known = Chat("iMessage;-;a@b", {Message("g1", "Hello", 1000, false), Message("g2", "Bye", kInvalidSmsDate, true)});
    model.AddChat(known, false);
    // The known messages sit in a chat with another guid and service, so the comparison spans the
    // whole model. x1 goes because it repeats g1's "Hello", 1000 and incoming side; x4 stays
    // because its date is off by one.
    SmsChat incoming = Chat("SMS;-;+1", {
                                            Message("g1", "other text", 5, false),            // same guid
                                            Message("x1", "Hello", 1000, false),              // same text, date, side
                                            Message("x2", "Hello", 1000, true),               // the other side: stays
                                            Message("x3", "Bye", kInvalidSmsDate, true),      // no date equals no date
                                            Message("x4", "Hello", 1001, false),              // another date: stays
                                        });
    // The argument itself is changed by this call, so a caller who still needs the full list must
    // clone the chat first.
    model.AddChat(incoming, true);
    ASSERT_EQ(model.m_chats.size(), 2u);
    EXPECT_EQ(Guids(model.m_chats[1]), (std::vector<std::string>{"x2", "x4"}));
    // The chat given is thinned as well.
    EXPECT_EQ(Guids(incoming), (std::vector<std::string>{"x2", "x4"}));
}

TEST(SmsDbModel, HandlesAreFoundByIdAndService) {
    CSMSDb model;
    SmsHandle handle;
    handle.ROWID = 4;
    handle.id = "+447700900456";
    handle.service = "SMS";
    model.m_handles.Add(handle);
    // Add has to store a copy: the same local is renumbered and added again below, and a shared
    // object would make the lookup return 5 instead of 4.
    handle.ROWID = 5;
    model.m_handles.Add(handle);  // a second of the same: the first wins
    EXPECT_EQ(model.FindHandle("+447700900456", "SMS"), 4);
    // Id and service must both match; a miss gives -1.
    EXPECT_EQ(model.FindHandle("+447700900456", "iMessage"), -1);
    EXPECT_EQ(model.FindHandle("+447700900457", "SMS"), -1);
}

TEST(SmsDbModel, CopiesAreDeep) {
    SmsChat chat = Chat("SMS;-;+1", {Message("a", "one", 1000, false)});
    SmsAttachment attachment;
    attachment.guid = "at";
    // The explicit length keeps the leading NUL, where the literal alone would give an empty
    // string. The size check on the copy then shows that nothing was cut at that byte.
    attachment.user_info = std::string("\x00\x01", 2);
    chat.messages[0].attachments.Add(attachment);
    chat.handleIds = {3, 4};
    // Cloned before the edits below, which touch an attachment, a message and the chat's own list:
    // a container shared at any of these levels would show the change in the copy.
    std::unique_ptr<SmsChat> copy = chat.Clone();
    chat.messages[0].attachments[0].guid = "changed";
    chat.messages[0].text = "changed";
    chat.handleIds.clear();
    ASSERT_EQ(copy->messages.size(), 1u);
    EXPECT_EQ(copy->messages[0].text, "one");
    ASSERT_EQ(copy->messages[0].attachments.size(), 1u);
    EXPECT_EQ(copy->messages[0].attachments[0].guid, "at");
    EXPECT_EQ(copy->messages[0].attachments[0].user_info.size(), 2u);
    EXPECT_EQ(copy->handleIds, (std::vector<int64_t>{3, 4}));
}
