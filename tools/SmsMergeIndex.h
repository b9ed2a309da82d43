#pragma once
// The look-ups of a message model, so a merge of a large history into another compares each
// source record with hash sets instead of walking every target record: handles by id and service,
// chats by guid, the account id of the last chat with an account login, and the messages by guid
// and by text, date and is_from_me. The model keeps it up to date as records are added.

#include "tools/SmsDb.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

struct SmsMergeIndex {
    static std::string HandleKey(const std::string& id, const std::string& service);
    static std::string ContentKey(const SmsMessage& message);

    // Whether a message with its guid, or with its text, date and is_from_me, is indexed.
    bool Knows(const SmsMessage& message) const;
    void AddMessage(const SmsMessage& message);
    // The chat (at position in the model) and its messages.
    void AddChat(const SmsChat& chat, size_t position);
    void AddHandle(const SmsHandle& handle);

    std::unordered_set<std::string> guids;
    std::unordered_set<std::string> contents;
    std::unordered_map<std::string, int64_t> handles;  // the first handle of a key wins
    std::unordered_map<std::string, size_t> chats;     // the first chat of a guid wins
    std::unordered_map<std::string, std::string> accounts;  // the last chat of a login wins
    size_t handlesIndexed = 0;
    size_t chatsIndexed = 0;
};
