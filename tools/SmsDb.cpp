// The message model's records, its look-ups and its lifetime.

#include "tools/SmsDb.h"

#include "backup/DeviceDatabase.h"
#include "tools/SmsMergeIndex.h"

#include <wx/log.h>

// A declared destructor takes away the implicit move, so moving a handle, attachment or message
// copies it; SmsChat declares its own moves.
SmsHandle::~SmsHandle() = default;
SmsAttachment::~SmsAttachment() = default;
SmsMessage::~SmsMessage() = default;
SmsChat::~SmsChat() = default;

// These accept null. A pointer returned by an array's Add or Append must not come here: the array
// still owns the record and would free it again.
void DeleteSmsAttachment(SmsAttachment* attachment) { delete attachment; }
void DeleteSmsMessage(SmsMessage* message) { delete message; }
void DeleteSmsChat(SmsChat* chat) { delete chat; }
void DeleteSmsHandle(SmsHandle* handle) { delete handle; }

namespace {

constexpr int64_t kAppleEpochSeconds = kAppleEpochMs / 1000;
// How devices write "no date": one second before 1970.
constexpr int64_t kNoDateSeconds = -978307201;
// In seconds 1e11 is about 3,170 years, in nanoseconds only 100 seconds, so just the moments
// within 100 seconds of the start of 2001 are too small to be recognised as nanoseconds.
constexpr int64_t kNanosecondThreshold = 100000000000LL;  // 1e11: no seconds value gets there

}  // namespace

bool IsNanosecondSmsDate(int64_t stored) { return stored > kNanosecondThreshold || stored < -kNanosecondThreshold; }

int64_t SmsStoredDateToMs(int64_t stored) {
    // Tested first, because the sum below would turn it into -1000, an ordinary date.
    if (stored == kNoDateSeconds) return kInvalidSmsDate;
    // Both scales meet in the same value: 600000000 seconds and 600000000000000000 nanoseconds
    // both give 1578307200000.
    if (IsNanosecondSmsDate(stored)) return stored / 1000000 + kAppleEpochMs;
    return (stored + kAppleEpochSeconds) * 1000;
}

bool SmsDateToStored(int64_t ms, bool nanoseconds, int64_t* stored) {
    // Compares whole seconds, so 978307200999 is still refused and 978307201000 is stored as 1.
    // kInvalidSmsDate is negative and fails here too. On false, stored is left untouched.
    if (ms < 0 || ms / 1000 <= kAppleEpochSeconds) return false;
    if (!nanoseconds) {
        *stored = ms / 1000 - kAppleEpochSeconds;
        return true;
    }
    const int64_t sinceEpoch = ms - kAppleEpochMs;
    // Checked before multiplying, since signed overflow is undefined; the limit is about 292 years
    // after 2001.
    if (sinceEpoch > std::numeric_limits<int64_t>::max() / 1000000) return false;
    *stored = sinceEpoch * 1000000;
    return true;
}

bool IsAcceptableAttachmentKey(const std::string& key) {
    static const std::string prefix = "MediaDomain/Library/SMS/Attachments/";
    if (key.size() > kMaxAttachmentKeyLength || key.compare(0, prefix.size(), prefix) != 0) return false;
    if (key.find('\\') != std::string::npos || key.find('\0') != std::string::npos) return false;
    // Every component after the domain: not empty, not "." or "..".
    size_t from = key.find('/') + 1;
    // A trailing slash or a double one yields an empty component and is refused, and so is the
    // bare prefix.
    while (true) {
        const size_t slash = key.find('/', from);
        const std::string component = key.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (component.empty() || component == "." || component == "..") return false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

// --- the look-ups ---

std::string SmsMergeIndex::HandleKey(const std::string& id, const std::string& service) {
    // The length in front keeps pairs apart: "ab" with "c" gives "2:abc", "a" with "bc" gives
    // "1:abc".
    return std::to_string(id.size()) + ':' + id + service;
}

std::string SmsMergeIndex::ContentKey(const SmsMessage& message) {
    // The date's bytes and the flag have a fixed length, so the text can follow without a
    // separator.
    std::string key(reinterpret_cast<const char*>(&message.date), sizeof message.date);
    key += message.is_from_me ? '1' : '0';
    return key + message.text;
}

bool SmsMergeIndex::Knows(const SmsMessage& message) const {
    return guids.count(message.guid) != 0 || contents.count(ContentKey(message)) != 0;
}

void SmsMergeIndex::AddMessage(const SmsMessage& message) {
    guids.insert(message.guid);
    contents.insert(ContentKey(message));
}

void SmsMergeIndex::AddChat(const SmsChat& chat, size_t position) {
    // For a repeated guid emplace keeps the first position, while the account map keeps the last
    // id.
    chats.emplace(chat.guid, position);
    accounts[chat.account_login] = chat.account_id;
    chat.messages.ForEach([this](const SmsMessage& message) { AddMessage(message); });
}

void SmsMergeIndex::AddHandle(const SmsHandle& handle) { handles.emplace(HandleKey(handle.id, handle.service), handle.ROWID); }

SmsMergeIndex& CSMSDb::Index() const {
    // Fewer records than were indexed means that some were removed and the stored positions no
    // longer hold, so everything is indexed anew.
    if (m_index && (m_index->chatsIndexed > m_chats.size() || m_index->handlesIndexed > m_handles.size()))
        m_index.reset();
    if (!m_index) m_index = std::make_unique<SmsMergeIndex>();
    // Records appended since: the loaders' and the merge's own additions.
    for (; m_index->handlesIndexed < m_handles.size(); ++m_index->handlesIndexed)
        m_index->AddHandle(m_handles[m_index->handlesIndexed]);
    for (; m_index->chatsIndexed < m_chats.size(); ++m_index->chatsIndexed)
        m_index->AddChat(m_chats[m_index->chatsIndexed], m_index->chatsIndexed);
    return *m_index;
}

// --- the model ---

CSMSDb::CSMSDb() = default;

CSMSDb::~CSMSDb() {
    wxLogNull noLog;
    ReleaseDatabase();
}

void CSMSDb::ReleaseDatabase() {
    wxLogNull noLog;
    // A borrowed database is left open and its pointer kept. The own one is closed before its file
    // is removed, as some systems refuse to delete an open file. A second call finds nothing left
    // to do.
    if (m_ownDatabase) {
        try {
            if (m_pDatabase->IsOpen()) m_pDatabase->Close();
        } catch (const wxSQLite3Exception&) {
            // Closing a copy nobody writes again: nothing to keep.
        }
        delete m_pDatabase;
        m_pDatabase = nullptr;
        m_ownDatabase = false;
    }
    if (!m_tempPath.empty()) {
        RemoveDatabaseCopy(m_tempPath);
        m_tempPath.clear();
    }
}

int32_t CSMSDb::FindHandle(const std::string& id, const std::string& service) const {
    const SmsMergeIndex& index = Index();
    const auto found = index.handles.find(SmsMergeIndex::HandleKey(id, service));
    return found == index.handles.end() ? -1 : int32_t(found->second);
}

bool CSMSDb::HasChat(const std::string& guid) const { return Index().chats.count(guid) != 0; }

void CSMSDb::AddChat(SmsChat& chat, bool dropKnownMessages) {
    SmsMergeIndex& index = Index();
    if (index.chats.count(chat.guid)) return;
    // The index doesn't change during the removal, so messages repeated within chat itself all
    // stay unless the model knew them before.
    if (dropKnownMessages) chat.messages.RemoveIf([&](const SmsMessage& message) { return index.Knows(message); });
    m_chats.Add(chat);
    index.AddChat(m_chats.back(), m_chats.size() - 1);
    // Counts the chat as indexed, so that the next Index call doesn't add it a second time.
    index.chatsIndexed = m_chats.size();
}
