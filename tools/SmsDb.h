#pragma once
// The in-memory model of one sms.db: its handles, its chats with their messages, and the
// messages' attachments tied to their files in the backup. Every schema generation (iOS 3 and
// later) is read into records shaped after the tables of iOS 6 and later, so that a source of
// any generation merges into an iOS 6+ target the same way:
//
//     CSMSDb source, target;
//     source.Load(otherBackup, nullptr);      // its own private copy of the other sms.db
//     source.ReleaseDatabase();               // records only from here on
//     ... CMessageSelectDialog on source ...
//     source.RemoveUnchecked();
//     target.Load(openBackup, &view.m_db);    // borrowed: left open for the view
//     if (target.Merge(source) > 0 && target.InsertNew() > 0) target.ResortMessages();
//     target.CopyAttachments();
//
// Texts are kept as UTF-8 and blobs as their bytes (an empty string is no blob): a model of a
// large history holds hundreds of thousands of records, and sms.db stores UTF-8 anyway.

#include "backup/SmsDbFunctions.h"

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CBackupDeviceInfo;

// A moment in milliseconds since 1970-01-01 00:00:00 UTC, or this: no date (below every date).
constexpr int64_t kInvalidSmsDate = std::numeric_limits<int64_t>::min();
// Milliseconds from 1970-01-01 to 2001-01-01.
constexpr int64_t kAppleEpochMs = 978307200000LL;

// A date column of iOS 6 and later: seconds since 2001, or nanoseconds since 2001 when its
// magnitude is above 1e11 (iOS 11 and later). -978307201 seconds (1969-12-31 23:59:59) is how the
// devices write "no date".
int64_t SmsStoredDateToMs(int64_t stored);
// Whether a stored value counts nanoseconds.
bool IsNanosecondSmsDate(int64_t stored);
// The stored value a date is written as (seconds, or nanoseconds), or false for NULL: no date, a
// negative one, everything up to 2001-01-01 00:00:00, and what the scale can't hold.
bool SmsDateToStored(int64_t ms, bool nanoseconds, int64_t* stored);

// Owns its records: Add appends a heap copy, Remove destroys one; copies are deep.
template <typename T>
class SmsRecordArray {
public:
    SmsRecordArray() = default;
    SmsRecordArray(const SmsRecordArray& other) { *this = other; }
    SmsRecordArray& operator=(const SmsRecordArray& other) {
        if (this == &other) return *this;
        m_items.clear();
        m_items.reserve(other.m_items.size());
        for (const auto& item : other.m_items) m_items.push_back(std::make_unique<T>(*item));
        return *this;
    }
    SmsRecordArray(SmsRecordArray&&) = default;
    SmsRecordArray& operator=(SmsRecordArray&&) = default;

    T* Add(const T& record) { return Append(std::make_unique<T>(record)); }
    T* Append(std::unique_ptr<T> record) {
        m_items.push_back(std::move(record));
        return m_items.back().get();
    }
    void Remove(size_t index) { m_items.erase(m_items.begin() + std::ptrdiff_t(index)); }
    void Clear() { m_items.clear(); }
    // Hands the records take() says yes to over to to (appended, in order), without copying them;
    // the others stay here in their order.
    template <typename Take>
    void MoveIf(Take take, SmsRecordArray& to) {
        std::vector<std::unique_ptr<T>> kept;
        kept.reserve(m_items.size());
        for (auto& item : m_items)
            if (take(*item))
                to.m_items.push_back(std::move(item));
            else
                kept.push_back(std::move(item));
        m_items = std::move(kept);
    }
    // Frees the records remove() says yes to; the others keep their order.
    template <typename Remove>
    void RemoveIf(Remove remove) {
        std::vector<std::unique_ptr<T>> kept;
        kept.reserve(m_items.size());
        for (auto& item : m_items)
            if (!remove(*item)) kept.push_back(std::move(item));
        m_items = std::move(kept);
    }

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T& operator[](size_t index) { return *m_items[index]; }
    const T& operator[](size_t index) const { return *m_items[index]; }
    T& back() { return *m_items.back(); }

    template <typename F>
    void ForEach(F f) {
        for (auto& item : m_items) f(*item);
    }
    template <typename F>
    void ForEach(F f) const {
        for (const auto& item : m_items) f(*item);
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

struct SmsHandle {
    ~SmsHandle();
    int64_t ROWID = 0;
    std::string id;  // a phone number or an e-mail address
    std::string country;
    std::string service;  // "SMS" or "iMessage"
    std::string uncanonicalized_id;
    bool isNew = false;  // the merge added it: to be inserted
};

struct SmsAttachment {
    ~SmsAttachment();
    std::unique_ptr<SmsAttachment> Clone() const { return std::make_unique<SmsAttachment>(*this); }

    int64_t ROWID = 0;  // -1 for the attachments of iOS 3 to 5
    std::string guid;
    int64_t created_date = kInvalidSmsDate;
    int64_t start_date = kInvalidSmsDate;
    std::string filename;  // the device path ("/var/mobile/Library/SMS/Attachments/…")
    std::string uti;
    std::string mime_type;
    int32_t transfer_state = 5;
    bool is_outgoing = false;
    std::string user_info;  // blob (iOS 7 and later)
    std::string transfer_name;
    int32_t total_bytes = 0;  // the backup file's size (low 32 bits)
    wxString sourceFilePath;  // the stored data file of its entry in its own backup
    std::string backupKey;    // "MediaDomain/Library/SMS/Attachments/…": where it goes in a target
    int32_t fileIndex = -1;   // its entry's position in its own backup
    bool isNew = false;
    bool isChecked = true;
    int32_t previewWidth = -1;
    int32_t previewHeight = -1;
    bool isImage = false;  // mime_type begins with "image/"
    bool previewSizeKnown = false;
    // Beyond the table: where the bytes are. The entry's key in its own backup (under Parts/ for
    // iOS 3 and 4) and that backup (borrowed), so the copy takes plain bytes also from an
    // encrypted or iOS 3 source; and whether InsertNew wrote its row.
    std::string sourceKey;
    CBackupDeviceInfo* sourceBackup = nullptr;
    int64_t sourceSize = 0;  // the entry's full size
    bool isWritten = false;
};
using SmsAttachmentArray = SmsRecordArray<SmsAttachment>;

struct SmsMessage {
    ~SmsMessage();
    std::unique_ptr<SmsMessage> Clone() const { return std::make_unique<SmsMessage>(*this); }

    int64_t ROWID = 0;
    std::string guid;
    std::string text;
    int32_t replace = 0;
    std::string service_center;
    int64_t handle_id = 0;
    std::string subject;
    std::string country;
    std::string attributedBody;  // blob
    int32_t version = 10;
    int32_t type = 0;
    std::string service;
    std::string account;
    std::string account_guid;
    int32_t error = 0;
    int64_t date = kInvalidSmsDate;
    int64_t date_read = kInvalidSmsDate;
    int64_t date_delivered = kInvalidSmsDate;
    bool is_delivered = true;
    bool is_finished = true;
    bool is_emote = false;
    bool is_from_me = false;
    bool is_empty = false;
    bool is_delayed = false;
    bool is_auto_reply = false;
    bool is_prepared = false;
    bool is_read = false;
    bool is_system_message = false;
    bool is_sent = false;
    bool has_dd_results = false;
    bool is_service_message = false;
    bool is_forward = false;
    bool was_downgraded = false;
    bool is_archive = false;
    bool cache_has_attachments = false;
    std::string cache_roomnames;
    bool was_data_detected = true;
    bool was_deduplicated = false;
    // iOS 8 and later.
    bool is_audio_message = false;
    bool is_played = false;
    int64_t date_played = kInvalidSmsDate;
    int32_t item_type = 0;
    int32_t other_handle = 0;
    std::string group_title;
    int32_t group_action_type = 0;
    int32_t share_status = 0;
    int32_t share_direction = 0;
    bool is_expirable = false;
    int32_t expire_state = 0;
    int32_t message_action_type = 0;

    SmsAttachmentArray attachments;
    bool isNew = false;
    bool isChecked = true;
    int64_t attachmentsSize = 0;  // the sizes of the kept attachments' backup files
};
using SmsMessageArray = SmsRecordArray<SmsMessage>;

struct SmsChat {
    SmsChat() = default;
    // A deep copy, as Clone makes it.
    SmsChat(const SmsChat& other) = default;
    SmsChat& operator=(const SmsChat& other) = default;
    SmsChat(SmsChat&&) = default;
    SmsChat& operator=(SmsChat&&) = default;
    ~SmsChat();
    std::unique_ptr<SmsChat> Clone() const { return std::make_unique<SmsChat>(*this); }

    int64_t ROWID = 0;
    std::string guid;
    int32_t style = 0;
    int32_t state = 3;
    std::string account_id;
    std::string properties;  // blob
    std::string chat_identifier;
    std::string service_name;
    std::string room_name;
    std::string account_login;
    bool is_archived = false;
    std::string last_addressed_handle;
    std::string display_name;  // iOS 7 and later
    std::string group_id;      // iOS 8 and later
    SmsMessageArray messages;
    int64_t lastDate = kInvalidSmsDate;  // the latest message date
    std::vector<int64_t> handleIds;      // chat_handle_join, in order
    bool isNew = false;
    bool isChecked = true;
};
using SmsChatArray = SmsRecordArray<SmsChat>;

class SmsHandleArray : public SmsRecordArray<SmsHandle> {};

void DeleteSmsAttachment(SmsAttachment* attachment);
void DeleteSmsMessage(SmsMessage* message);
void DeleteSmsChat(SmsChat* chat);
void DeleteSmsHandle(SmsHandle* handle);

// Whether a key may receive an attachment in a target backup: below
// "MediaDomain/Library/SMS/Attachments/", no empty, "." or ".." component, no backslash or NUL,
// and at most kMaxAttachmentKeyLength bytes.
constexpr size_t kMaxAttachmentKeyLength = 1024;
bool IsAcceptableAttachmentKey(const std::string& key);

// What the loader of iOS 3 to 5 makes up for the newer schema.
// A new GUID, 36 characters in upper case (8-4-4-4-12 hexadecimal digits); empty when the
// system's generator fails.
wxString MakeGuidString();
// The uniform type identifier of a file extension (compared exactly; "public.data" for others).
std::string ExtensionToUti(const std::string& extension);
// The 308-byte attributedBody of a message whose text is one image (U+FFFC), naming the
// attachment's guid (bytes 200 to 235; other than 36 ASCII characters: padded or cut, "_" for
// what is not ASCII).
std::string ImageAttributedBody(const std::string& guid);

struct SmsMergeIndex;

class CSMSDb {
public:
    CSMSDb();
    ~CSMSDb();
    CSMSDb(const CSMSDb&) = delete;
    CSMSDb& operator=(const CSMSDb&) = delete;

    // Reads the backup's sms.db: through database (borrowed, never closed) or, when null,
    // through a private copy the model extracts, opens and later removes. 0 when read, -1 after a
    // reported failure (what was read before it stays; the private copy is gone already).
    int32_t Load(CBackupDeviceInfo* pBackupInfo, wxSQLite3Database* database);
    // Closes and deletes the model's own database and removes its copy; the records stay.
    void ReleaseDatabase();

    // Whether a chat with this guid is in the model.
    bool HasChat(const std::string& guid) const;
    // The ROWID of the first handle with this id and service, or -1.
    int32_t FindHandle(const std::string& id, const std::string& service) const;
    // Adds a copy of chat unless one with its guid is there. With dropKnownMessages the chat's
    // messages that the model already holds (same guid, or same text, date and is_from_me) are
    // first removed from chat itself.
    void AddChat(SmsChat& chat, bool dropKnownMessages);

    // --- merging (the source model is thinned first, the target does the rest) ---
    // Frees every unchecked chat, message and attachment, the chats left without messages and the
    // handles no message names any more; each chat's handleIds are those its messages name.
    void RemoveUnchecked();
    // Merges source's handles, then its chats, giving new records ROWIDs above this model's maxima
    // and marking them isNew; returns how many message ROWIDs it handed out. New chats and
    // messages are moved here, not copied (a large history would be held twice): what source
    // keeps of them afterwards is emptied, and it is only destroyed.
    int32_t Merge(CSMSDb& source);
    // true when the handle was new here (a copy was added); source's references follow it.
    bool MergeHandle(CSMSDb& source, SmsHandle& handle);
    void MergeChat(SmsChat& chat);

    // --- writing (on the target's database, iOS 6 and later) ---
    // Inserts the new handles, chats, messages, attachments and join rows in one transaction;
    // the number of messages inserted, or -1 after a reported failure that rolled it all back.
    int32_t InsertNew();
    // Renumbers message, chat and handle ROWIDs in date order; true when it changed any.
    bool ResortMessages();
    // Imports the files of the written new attachments into the backup and commits its manifest
    // (or takes it all back); the number of files taken.
    int32_t CopyAttachments();

    CBackupDeviceInfo* m_pBackupInfo = nullptr;  // borrowed
    SmsChatArray m_chats;
    SmsHandleArray m_handles;
    int32_t m_iosMajor = 0;
    wxSQLite3Database* m_pDatabase = nullptr;  // owned only with m_ownDatabase
    bool m_ownDatabase = false;
    wxString m_tempPath;  // the private copy; empty when borrowed
    SMSDbReadFunction m_readFunction;
    DbFormatNumFunction m_formatNumFunction;
    DbDelAttachmentFunction m_delAttachmentFunction;
    int64_t m_maxHandleId = 0;
    int64_t m_maxChatId = 0;
    int64_t m_maxMessageId = 0;
    int64_t m_maxAttachmentId = 0;

    // What the loaders saw beyond the records: attachments left out because their key could
    // climb out of the SMS attachments folder, and the scale of the message and attachment dates
    // (the writer keeps them).
    int32_t m_refusedAttachments = 0;
    bool m_nanosecondDates = false;
    bool m_nanosecondAttachmentDates = false;

private:
    // After the rows are read: the date scales the writer keeps.
    void SettleDateScale();
    SmsMergeIndex& Index() const;

    mutable std::unique_ptr<SmsMergeIndex> m_index;  // the look-ups, built on first use
    // While Merge merges the handles: each source ROWID to its new one, for one rewrite after.
    std::unordered_map<int64_t, int64_t>* m_handleMap = nullptr;
    int64_t m_secondDates = 0, m_nanoDates = 0, m_secondAttachmentDates = 0, m_nanoAttachmentDates = 0;
    friend struct SmsLoader;
};
