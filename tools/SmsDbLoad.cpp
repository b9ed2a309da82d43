// Loading a message model: the common start (the private copy or the borrowed database, the
// schema generation, the failures) and the reading of sms.db of iOS 6 and later.

#include "tools/SmsDb.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "platform/UserInterface.h"
#include "tools/SmsDbReading.h"
#include "tools/SmsMergeIndex.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// Load settles which connection to read, a private copy or the caller's, and runs an SmsLoader
// over it. ReadModern first gathers the attachment rows by message, then walks the chats with
// their messages and handles, and passes each finished chat to KeepChat, which drops repeated
// GUIDs. While reading, the loader counts second and nanosecond dates in the model, and
// SettleDateScale turns these counts into two flags afterwards, also when reading fails. The
// loader notes the SQL in use in lastSql, so that Load can show it with a database error.
const char* const kSmsDbKey = "HomeDomain/Library/SMS/sms.db";

void ShowDatabaseError(const wxString& text) {
    ui::Ui().MessageBox(QuoteOutsideText(text), "Database Error", wxOK | wxCENTRE, nullptr);
}

}  // namespace

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "aba" with "a" to "aa" gives "aabaa".
std::string ReplaceAllText(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern is found at any position, and the loop would never end.
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "~/Library/SMS/x.jpg" becomes "/var/mobile/Library/SMS/x.jpg".
std::string DevicePath(const std::string& stored) { return ReplaceAllText(stored, "~", "/var/mobile"); }

std::string SmsLoader::Text(wxSQLite3ResultSet& rows, int column) { return CellUtf8(rows, column); }

// The length comes from the blob itself, so zero bytes inside the data are kept. A null or empty
// blob gives an empty string.
std::string SmsLoader::Bytes(wxSQLite3ResultSet& rows, int column) {
    int length = 0;
    const unsigned char* data = rows.GetBlob(column, length);
    return data && length > 0 ? std::string(reinterpret_cast<const char*>(data), size_t(length)) : std::string();
}

int64_t SmsLoader::MessageDate(wxSQLite3ResultSet& rows, int column) { return MessageDate(Int64(rows, column)); }

// Notes the unit of a stored date in the model's counters before converting it. A zero date says
// nothing about the unit and is left out of the count of seconds.
int64_t SmsLoader::MessageDate(int64_t stored) {
    if (IsNanosecondSmsDate(stored))
        ++model.m_nanoDates;
    else if (stored != 0)
        ++model.m_secondDates;
    return SmsStoredDateToMs(stored);
}

// Counts apart from MessageDate, because SettleDateScale decides the scale of attachment dates and
// of message dates separately.
int64_t SmsLoader::AttachmentDate(wxSQLite3ResultSet& rows, int column) {
    const int64_t stored = Int64(rows, column);
    if (IsNanosecondSmsDate(stored))
        ++model.m_nanoAttachmentDates;
    else if (stored != 0)
        ++model.m_secondAttachmentDates;
    return SmsStoredDateToMs(stored);
}

// lastSql is set before the statement is prepared, so SQL that fails to compile is reported with
// its own text.
wxSQLite3Statement SmsLoader::Prepare(const std::string& sql) {
    lastSql = sql;
    return db.PrepareStatement(sql.c_str());
}

// Must run before the message is added to the chat: an empty list is how the first message is
// recognised, and its date is taken whatever lastDate held. Dates 5, 9 and 7 in turn leave 9.
void SmsLoader::FollowLastDate(SmsChat& chat, const SmsMessage& message) {
    if (chat.messages.empty() || message.date > chat.lastDate) chat.lastDate = message.date;
}

// Finds the attachment's file in the backup by turning its device path into a key:
// "/var/mobile/Library/SMS/Attachments/a/b.jpg" is looked up as
// "MediaDomain/Library/SMS/Attachments/a/b.jpg". On false neither the attachment nor the message
// has been changed, and the callers leave the attachment out.
bool SmsLoader::TieToBackupFile(SmsAttachment& attachment, SmsMessage& message) {
    const size_t library = attachment.filename.find("/Library/");
    if (library == std::string::npos || library == 0) return false;
    const std::string key = "MediaDomain" + attachment.filename.substr(library);
    // Two keys are needed: key finds the file where this backup has it, backupKey names its place
    // in a target. They differ for files under "/Parts/".
    const std::string backupKey = ReplaceAllText(key, "/Parts/", "/Attachments/");
    // The key is where the file will be written in another backup: nothing outside the SMS
    // attachments folder, whatever the file claims.
    if (!IsAcceptableAttachmentKey(backupKey)) {
        ++model.m_refusedAttachments;
        return false;
    }
    CBackupDeviceInfo& backup = *model.m_pBackupInfo;
    const int64_t position = backup.FindEntry(wxString::FromUTF8(key));
    if (position < 0 || size_t(position) >= backup.m_files.size()) return false;
    const CBackupFileInfo& entry = *backup.m_files[size_t(position)];
    // Entry sizes are unsigned 64-bit; the cap keeps the signed value from turning negative.
    const int64_t size = int64_t(std::min<uint64_t>(entry.Size(), INT64_MAX));
    attachment.sourceFilePath = entry.DataPath();
    attachment.fileIndex = int32_t(position);
    // The size of the file replaces what the row said. This field has 32 bits; sourceSize holds
    // the full number.
    attachment.total_bytes = int32_t(uint32_t(uint64_t(size)));
    attachment.sourceKey = key;
    attachment.sourceBackup = &backup;
    attachment.sourceSize = size;
    // The sum stops at INT64_MAX instead of wrapping round.
    message.attachmentsSize = int64_t(std::min<uint64_t>(SaturatingAdd(uint64_t(message.attachmentsSize), uint64_t(size)), INT64_MAX));
    // The path in the record gets the same folder change as backupKey, so that both name the same
    // place.
    attachment.filename = ReplaceAllText(attachment.filename, "/Parts/", "/Attachments/");
    attachment.backupKey = backupKey;
    return true;
}

// Takes over the chat. The first chat with a GUID wins, and a later one is destroyed here with its
// messages. The set starts from the chats already in the model, so those count as well as the ones
// this loader adds.
void SmsLoader::KeepChat(std::unique_ptr<SmsChat> chat) {
    if (keptGuids.empty()) model.m_chats.ForEach([this](const SmsChat& kept) { keptGuids.insert(kept.guid); });
    if (!keptGuids.insert(chat->guid).second) return;
    model.m_chats.Append(std::move(chat));
}

// One nanosecond date is enough to settle on nanoseconds. The iOS version decides only when no
// date was counted at all: three dates in seconds on iOS 12 still mean seconds, while an empty
// history on iOS 12 means nanoseconds.
void CSMSDb::SettleDateScale() {
    m_nanosecondDates = m_nanoDates > 0 || (m_secondDates == 0 && m_iosMajor >= 11);
    // Attachment dates stayed in seconds when message dates moved to nanoseconds.
    m_nanosecondAttachmentDates = m_nanoAttachmentDates > 0;
}

// Returns 0 when reading ran to its end and -1 otherwise. With a null database, sms.db is
// extracted from the backup and opened as the model's own connection; otherwise the caller's open
// connection is read.
int32_t CSMSDb::Load(CBackupDeviceInfo* pBackupInfo, wxSQLite3Database* database) {
    wxASSERT_MSG(pBackupInfo, "CSMSDb::Load needs a backup");
    if (!pBackupInfo) return -1;
    m_pBackupInfo = pBackupInfo;
    m_pDatabase = database;
    m_iosMajor = pBackupInfo->m_iosMajor;
    // Dropped before reading starts, since the records are about to change under it.
    m_index.reset();

    if (!database) {
        const int64_t position = pBackupInfo->FindEntry(kSmsDbKey);
        if (position < 0 || size_t(position) >= pBackupInfo->m_files.size()) {
            ui::ShowMessage(_("No found SMS database file in this backup."));
            return -1;
        }
        m_tempPath = ExtractBackupDatabase(pBackupInfo->m_files[size_t(position)]->DataPath(), kSmsDbKey, pBackupInfo);
        if (m_tempPath.empty()) return -1;
        // Holds the connection until it is open and has its functions, so an exception on the way
        // cannot leak it.
        auto own = std::make_unique<wxSQLite3Database>();
        try {
            OpenDeviceDatabase(*own, m_tempPath);
            // The function object is a member that outlives a single connection, so the flag of an
            // earlier one is cleared.
            m_delAttachmentFunction.m_deleted = false;
            RegisterSmsDbFunctions(*own, m_iosMajor, pBackupInfo, m_readFunction, m_delAttachmentFunction);
        } catch (const wxSQLite3Exception& e) {
            ShowDatabaseError(e.GetMessage());
            // Destroying the connection first means that the private copy is no longer open when
            // ReleaseDatabase runs.
            own.reset();
            m_pDatabase = nullptr;
            ReleaseDatabase();
            return -1;
        }
        // From here the model holds the raw pointer, and m_ownDatabase tells this connection from
        // one lent by the caller.
        m_pDatabase = own.release();
        m_ownDatabase = true;
        if (!m_pDatabase->IsOpen()) {
            ui::ShowMessage(_("Can't open SMS database file."));
            ReleaseDatabase();
            return -1;
        }
    }

    // Checked after the opening, for own and borrowed databases alike, so this way out has to
    // release as well.
    if (m_iosMajor < 3) {
        ui::ShowMessage(wxString::Format(_("Can't load SMS from backup of iOS %d, only iOS 3~9 is supported."),
                                         int(m_iosMajor)));
        ReleaseDatabase();
        return -1;
    }
    SmsLoader loader(*this, *m_pDatabase);
    try {
        if (m_iosMajor >= 6)
            loader.ReadModern();
        else
            loader.ReadOld();
    } catch (const wxSQLite3Exception& e) {
        ShowDatabaseError(e.GetMessage() + wxS("\n") + wxString::FromUTF8(loader.lastSql));
        // Settled here too, so that the flags agree with the dates counted before the error.
        SettleDateScale();
        ReleaseDatabase();
        return -1;
    }
    SettleDateScale();
    return 0;
}

// Columns are read by number, so each select and its indexes must change together. Columns of
// later iOS versions are added at the end of a list, which keeps the earlier numbers valid for
// every version. Database errors leave as exceptions for Load to catch.
int32_t SmsLoader::ReadModern() {
    const int ios = model.m_iosMajor;

    wxSQLite3Statement handles = Prepare("select ROWID,id,country,service,uncanonicalized_id from handle");
    for (wxSQLite3ResultSet rows = handles.ExecuteQuery(); rows.NextRow();) {
        SmsHandle handle;
        handle.ROWID = Int64(rows, 0);
        model.m_maxHandleId = std::max(model.m_maxHandleId, handle.ROWID);
        handle.id = Text(rows, 1);
        handle.country = Text(rows, 2);
        handle.service = Text(rows, 3);
        handle.uncanonicalized_id = Text(rows, 4);
        model.m_handles.Add(handle);
    }

    std::string messageSql =
        "select message.ROWID,guid,text,replace,service_center,handle_id,subject,country,attributedBody,version,"
        "type,service,account,account_guid,error,date,date_read,date_delivered,is_delivered,is_finished,is_emote,"
        "is_from_me,is_empty,is_delayed,is_auto_reply,is_prepared,is_read,is_system_message,is_sent,"
        "has_dd_results,is_service_message,is_forward,was_downgraded,is_archive,cache_has_attachments,"
        "cache_roomnames,was_data_detected,was_deduplicated";
    // The list above fills columns 0 to 37 on every version; these are 38 to 49.
    if (ios >= 8)
        messageSql += ",is_audio_message,is_played,date_played,item_type,other_handle,group_title,group_action_type,"
                      "share_status,share_direction,is_expirable,expire_state,message_action_type";
    messageSql += " from chat_message_join,message where chat_message_join.chat_id=? and "
                  "message.ROWID=chat_message_join.message_id";
    // Every attachment row at once, by message: a query per message would run hundreds of
    // thousands of times for a long history. Within a message in the order of their ROWIDs.
    std::string attachmentSql =
        "select message_attachment_join.message_id,attachment.ROWID,guid,created_date,start_date,filename,uti,"
        "mime_type,transfer_state,is_outgoing";
    if (ios >= 7) attachmentSql += ",user_info,transfer_name,total_bytes";
    attachmentSql += " from attachment,message_attachment_join where attachment.ROWID=message_attachment_join.attachment_id "
                     "order by message_attachment_join.message_id,attachment.ROWID";
    const std::string chatHandleSql = "select handle_id from chat_handle_join where chat_id=?";
    std::string chatSql =
        "select ROWID,guid,style,state,account_id,properties,chat_identifier,service_name,room_name,account_login,"
        "is_archived,last_addressed_handle";
    if (ios >= 7) chatSql += ",display_name";
    // Index 13 is certain for group_id, because each version that has it also has display_name at
    // 12.
    if (ios >= 8) chatSql += ",group_id";
    chatSql += " from chat";

    // Owns the rows as they were read, by message ROWID. Messages receive clones, so these stay
    // unchanged for the next chat that holds the same message.
    std::unordered_map<int64_t, std::vector<std::unique_ptr<SmsAttachment>>> attachmentsOf;
    wxSQLite3Statement attachments = Prepare(attachmentSql);
    for (wxSQLite3ResultSet files = attachments.ExecuteQuery(); files.NextRow();) {
        auto attachment = std::make_unique<SmsAttachment>();
        attachment->ROWID = Int64(files, 1);
        // Counts each row, even one whose file turns out not to be in the backup.
        model.m_maxAttachmentId = std::max(model.m_maxAttachmentId, attachment->ROWID);
        attachment->guid = Text(files, 2);
        attachment->created_date = AttachmentDate(files, 3);
        attachment->start_date = AttachmentDate(files, 4);
        attachment->filename = DevicePath(Text(files, 5));
        attachment->uti = Text(files, 6);
        attachment->mime_type = Text(files, 7);
        attachment->isImage = attachment->mime_type.compare(0, 6, "image/") == 0;
        attachment->transfer_state = files.GetInt(8);
        attachment->is_outgoing = files.GetBool(9);
        if (ios >= 7) {
            attachment->user_info = Bytes(files, 10);
            attachment->transfer_name = Text(files, 11);
            attachment->total_bytes = files.GetInt(12);
        }
        attachmentsOf[Int64(files, 0)].push_back(std::move(attachment));
    }

    // Prepared once each, run once per chat. The messages, hundreds of thousands of rows of fifty
    // columns, are read on the library's own statement.
    lastSql = messageSql;
    // This statement does not go through Prepare, so lastSql has to be set by hand for it.
    DeviceStatement messages(DeviceDatabaseHandle(db), messageSql);
    wxSQLite3Statement chatHandles = Prepare(chatHandleSql);
    wxSQLite3Statement chats = Prepare(chatSql);
    for (wxSQLite3ResultSet chatRows = chats.ExecuteQuery(); chatRows.NextRow();) {
        lastSql = chatSql;
        auto chat = std::make_unique<SmsChat>();
        chat->ROWID = Int64(chatRows, 0);
        // Taken before KeepChat decides, so a chat dropped as a repeat still counts.
        model.m_maxChatId = std::max(model.m_maxChatId, chat->ROWID);
        chat->guid = Text(chatRows, 1);
        chat->style = chatRows.GetInt(2);
        chat->state = chatRows.GetInt(3);
        chat->account_id = Text(chatRows, 4);
        chat->properties = Bytes(chatRows, 5);
        chat->chat_identifier = Text(chatRows, 6);
        chat->service_name = Text(chatRows, 7);
        chat->room_name = Text(chatRows, 8);
        chat->account_login = Text(chatRows, 9);
        chat->is_archived = chatRows.GetBool(10);
        chat->last_addressed_handle = Text(chatRows, 11);
        if (ios >= 7) chat->display_name = Text(chatRows, 12);
        if (ios >= 8) chat->group_id = Text(chatRows, 13);

        lastSql = messageSql;
        messages.Start(chat->ROWID);
        while (messages.Next()) {
            const DeviceStatement& rows = messages;
            const auto text = [&](int column) { return rows.Text(column); };
            const auto bytes = [&](int column) { return std::string(rows.Blob(column)); };
            const auto number = [&](int column) { return int32_t(rows.Int(column)); };
            const auto flag = [&](int column) { return rows.Int(column) != 0; };
            auto message = std::make_unique<SmsMessage>();
            message->ROWID = rows.Int(0);
            model.m_maxMessageId = std::max(model.m_maxMessageId, message->ROWID);
            message->guid = text(1);
            message->text = text(2);
            message->replace = number(3);
            message->service_center = text(4);
            message->handle_id = rows.Int(5);
            message->subject = text(6);
            message->country = text(7);
            message->attributedBody = bytes(8);
            message->version = number(9);
            message->type = number(10);
            message->service = text(11);
            message->account = text(12);
            message->account_guid = text(13);
            message->error = number(14);
            message->date = MessageDate(rows.Int(15));
            message->date_read = MessageDate(rows.Int(16));
            message->date_delivered = MessageDate(rows.Int(17));
            // The order must match columns 18 to 34 of the select: is_from_me, the fourth pointer,
            // receives column 21. A flag moved on one side only would shift values into the wrong
            // fields.
            bool* const flags[] = {&message->is_delivered,      &message->is_finished,        &message->is_emote,
                                   &message->is_from_me,        &message->is_empty,           &message->is_delayed,
                                   &message->is_auto_reply,     &message->is_prepared,        &message->is_read,
                                   &message->is_system_message, &message->is_sent,            &message->has_dd_results,
                                   &message->is_service_message, &message->is_forward,        &message->was_downgraded,
                                   &message->is_archive,        &message->cache_has_attachments};
            for (int i = 0; i < 17; ++i) *flags[i] = flag(18 + i);
            message->cache_roomnames = text(35);
            message->was_data_detected = flag(36);
            message->was_deduplicated = flag(37);
            if (ios >= 8) {
                message->is_audio_message = flag(38);
                message->is_played = flag(39);
                message->date_played = MessageDate(rows.Int(40));
                message->item_type = number(41);
                message->other_handle = number(42);
                message->group_title = text(43);
                message->group_action_type = number(44);
                message->share_status = number(45);
                message->share_direction = number(46);
                message->is_expirable = flag(47);
                message->expire_state = number(48);
                message->message_action_type = number(49);
            }
            FollowLastDate(*chat, *message);

            const auto files = attachmentsOf.find(message->ROWID);
            if (files != attachmentsOf.end())
                for (const auto& stored : files->second) {
                    // A copy each: a message in two chats has its attachments in both.
                    std::unique_ptr<SmsAttachment> attachment = stored->Clone();
                    // An attachment without a file in this backup is dropped here, and the message
                    // is kept without it.
                    if (TieToBackupFile(*attachment, *message)) message->attachments.Append(std::move(attachment));
                }
            chat->messages.Append(std::move(message));
        }

        lastSql = chatHandleSql;
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first for each chat.
        chatHandles.Reset();
        chatHandles.Bind(1, wxLongLong(chat->ROWID));
        for (wxSQLite3ResultSet rows = chatHandles.ExecuteQuery(); rows.NextRow();)
            chat->handleIds.push_back(Int64(rows, 0));
        KeepChat(std::move(chat));
    }
    return 0;
}
