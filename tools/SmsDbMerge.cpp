// Merging a source model into a target: keeping what the user checked, then giving every record
// the target lacks a ROWID above its maxima, marked isNew and moved into the target. A record is looked up
// in the target's hash sets, not compared with every target record, so a merge of large
// histories stays linear; what it finds is what a walk over every record would find.

#include "tools/SmsDb.h"

#include "tools/SmsMergeIndex.h"

#include <unordered_map>
#include <unordered_set>

namespace {

using HandleMap = std::unordered_map<int64_t, int64_t>;

// Every reference to a handle takes the handle's new ROWID, once, by what it named in the source.
void RewriteHandleReferences(CSMSDb& source, const HandleMap& map) {
    if (map.empty()) return;
    const auto rewrite = [&](int64_t& id) {
        const auto found = map.find(id);
        if (found != map.end()) id = found->second;
    };
    source.m_chats.ForEach([&](SmsChat& chat) {
        for (int64_t& id : chat.handleIds) rewrite(id);
        chat.messages.ForEach([&](SmsMessage& message) { rewrite(message.handle_id); });
    });
}

}  // namespace

void CSMSDb::RemoveUnchecked() {
    m_index.reset();
    m_chats.RemoveIf([](const SmsChat& chat) { return !chat.isChecked; });
    m_chats.ForEach([](SmsChat& chat) {
        chat.messages.RemoveIf([](const SmsMessage& message) { return !message.isChecked; });
        chat.messages.ForEach([](SmsMessage& message) {
            message.attachments.RemoveIf([](const SmsAttachment& attachment) { return !attachment.isChecked; });
        });
    });
    m_chats.RemoveIf([](const SmsChat& chat) { return chat.messages.empty(); });
    // Each chat names the handles its messages name, in order of first use; 0 ("no handle")
    // included, a sender the loader did not find (negative) not.
    std::unordered_set<int64_t> used;
    m_chats.ForEach([&](SmsChat& chat) {
        chat.handleIds.clear();
        std::unordered_set<int64_t> named;
        chat.messages.ForEach([&](const SmsMessage& message) {
            if (message.handle_id < 0) return;
            if (named.insert(message.handle_id).second) chat.handleIds.push_back(message.handle_id);
            used.insert(message.handle_id);
        });
    });
    m_handles.RemoveIf([&](const SmsHandle& handle) { return used.count(handle.ROWID) == 0; });
}

int32_t CSMSDb::Merge(CSMSDb& source) {
    const int64_t before = m_maxMessageId;
    // Fresh look-ups of this model; the source's go stale as its ROWIDs change.
    m_index.reset();
    source.m_index.reset();
    // Handles first, so that every chat and message names target ROWIDs when the chats come.
    HandleMap map;
    m_handleMap = &map;
    for (size_t i = 0; i < source.m_handles.size(); ++i) MergeHandle(source, source.m_handles[i]);
    m_handleMap = nullptr;
    RewriteHandleReferences(source, map);
    for (size_t i = 0; i < source.m_chats.size(); ++i) MergeChat(source.m_chats[i]);
    return int32_t(m_maxMessageId - before);
}

bool CSMSDb::MergeHandle(CSMSDb& source, SmsHandle& handle) {
    SmsMergeIndex& index = Index();
    const int64_t old = handle.ROWID;
    const auto found = index.handles.find(SmsMergeIndex::HandleKey(handle.id, handle.service));
    const bool isNew = found == index.handles.end();
    handle.ROWID = isNew ? ++m_maxHandleId : found->second;
    // One mapping from the ROWIDs the source handles had in their database: a reference is
    // rewritten once, for the handle it named there.
    if (m_handleMap) {
        m_handleMap->emplace(old, handle.ROWID);
    } else if (old != handle.ROWID) {
        RewriteHandleReferences(source, {{old, handle.ROWID}});
    }
    if (!isNew) return false;
    handle.isNew = true;
    m_handles.Add(handle);
    return true;
}

void CSMSDb::MergeChat(SmsChat& chat) {
    SmsMergeIndex& index = Index();
    // The account the target's last chat of this login uses.
    const auto account = index.accounts.find(chat.account_login);
    if (account != index.accounts.end() && !account->second.empty()) {
        chat.account_id = account->second;
        chat.messages.ForEach([&](SmsMessage& message) { message.account_guid = account->second; });
    }
    const auto markNew = [this](SmsMessage& message) {
        message.ROWID = ++m_maxMessageId;
        message.isNew = true;
        message.attachments.ForEach([this](SmsAttachment& attachment) {
            attachment.ROWID = ++m_maxAttachmentId;
            attachment.isNew = true;
        });
    };

    const auto known = index.chats.find(chat.guid);
    if (known == index.chats.end()) {
        chat.ROWID = ++m_maxChatId;
        chat.messages.ForEach(markNew);
        chat.isNew = true;
        // What the target holds in any chat leaves; the ROWIDs handed to it are not given back.
        chat.messages.RemoveIf([&](const SmsMessage& message) { return index.Knows(message); });
        // A chat left without messages would be an empty conversation on the device, one more at
        // every import of the same old backup.
        if (chat.messages.empty()) return;
        SmsChat& added = *m_chats.Append(std::make_unique<SmsChat>(std::move(chat)));
        index.AddChat(added, m_chats.size() - 1);
        index.chatsIndexed = m_chats.size();
        return;
    }
    SmsChat& target = m_chats[known->second];
    chat.messages.MoveIf(
        [&](SmsMessage& message) {
            // The messages this merge added count as the target's.
            if (index.Knows(message)) return false;
            markNew(message);
            index.AddMessage(message);
            return true;
        },
        target.messages);
}
