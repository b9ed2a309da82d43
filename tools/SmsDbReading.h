#pragma once
// What the two loaders of the message model share: reading columns as the model keeps them, the
// statement last run (for the error message), and the road from an attachment's device path to
// its file in the backup.

#include "tools/SmsDb.h"

#include <wx/wxsqlite3.h>

#include <memory>
#include <string>
#include <unordered_set>

class CBackupDeviceInfo;

// Every "from" in text replaced by "to".
std::string ReplaceAllText(std::string text, const std::string& from, const std::string& to);

// "~" in a stored path is the user's home on the device.
std::string DevicePath(const std::string& stored);

struct SmsLoader {
    SmsLoader(CSMSDb& model, wxSQLite3Database& db) : model(model), db(db) {}

    // A blob column as its bytes (NULL: empty).
    static std::string Bytes(wxSQLite3ResultSet& rows, int column);
    // A text column as the model keeps texts: UTF-8, bad bytes and NULs as U+FFFD (CellUtf8).
    static std::string Text(wxSQLite3ResultSet& rows, int column);
    static int64_t Int64(wxSQLite3ResultSet& rows, int column) { return rows.GetInt64(column).GetValue(); }
    // A date column of iOS 5's iMessage rows and of iOS 6 and later; counts the scale it saw.
    int64_t MessageDate(wxSQLite3ResultSet& rows, int column);
    int64_t MessageDate(int64_t stored);
    int64_t AttachmentDate(wxSQLite3ResultSet& rows, int column);

    wxSQLite3Statement Prepare(const std::string& sql);

    // Ties attachment to its file in the model's backup: its filename (a device path) names the
    // key "MediaDomain/Library/…" (the text before "/Library/" cut away); Parts/ is recorded as
    // Attachments/. False (the attachment is to be left out) when the path has no "/Library/"
    // after its first character, the backup lacks the file, or the key is not one a target may
    // take (counted). The file's size goes into message's attachmentsSize.
    bool TieToBackupFile(SmsAttachment& attachment, SmsMessage& message);

    // The chat's lastDate follows each message: the first one's date, then any greater one.
    static void FollowLastDate(SmsChat& chat, const SmsMessage& message);

    // Adds chat to the model unless a chat with its guid is there (the first one wins). The
    // model's look-ups are built when first needed: a source model is only thinned and merged.
    void KeepChat(std::unique_ptr<SmsChat> chat);

    int32_t ReadModern();
    int32_t ReadOld();

    CSMSDb& model;
    wxSQLite3Database& db;
    std::string lastSql;  // the statement last built, for the error message
    std::unordered_set<std::string> keptGuids;  // of the model's chats
};
