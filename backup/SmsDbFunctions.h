#pragma once
// The SQL functions the program registers on device databases. sms.db's own triggers call `read`
// (iOS 3 to 5) and `delete_attachment_path` / `before_delete_attachment_path` (iOS 6 and later);
// without them a delete from the file fails. `FormatNum` serves the contact-name look-ups on
// address book copies.
//
// The functions are registered with RegisterSchemaFunction (backup/DeviceDatabase.h): databases
// are opened with an untrusted schema, whose triggers may call only innocuous functions.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <vector>

class CBackupDeviceInfo;

// read(flags): 1 when any of the bits 0x403 is set, else 0.
class SMSDbReadFunction : public wxSQLite3ScalarFunction {
public:
    ~SMSDbReadFunction() override = default;
    void Execute(wxSQLite3FunctionContext& ctx) override;
};

// FormatNum(text): the text without blanks, "(", ")" and "-".
class DbFormatNumFunction : public wxSQLite3ScalarFunction {
public:
    ~DbFormatNumFunction() override = default;
    void Execute(wxSQLite3FunctionContext& ctx) override;
};

// delete_attachment_path(filename) collects the backup entries of a deleted attachment (its file
// and previews); before_delete_attachment_path(rowid, guid) does nothing. Both return 1.
//
// What a statement collects stays pending: a transaction that is rolled back must not leave
// entries marked that the stored sms.db still uses. The owner calls CommitMarks after a
// successful COMMIT, DropPendingMarks after a ROLLBACK, and ForgetMarks (at every opening of its
// connection) when its save did not remove what was marked.
class DbDelAttachmentFunction : public wxSQLite3ScalarFunction {
public:
    ~DbDelAttachmentFunction() override = default;
    void Execute(wxSQLite3FunctionContext& ctx) override;

    // Adds the entries of one attachment (as the database stores its path) to the pending marks;
    // true when the backup holds any of them.
    bool CollectAttachment(const wxString& storedPath);
    // Marks the pending entries for removal; sets m_deleted when there was one.
    void CommitMarks();
    void DropPendingMarks();
    // Drops the pending marks, takes back the committed ones that are still marked and clears
    // m_deleted: after this the backup holds no mark made through this object.
    void ForgetMarks();
    // The save removed the marked entries: nothing is left to take back.
    void MarksRemoved();

    bool HasPendingMarks() const { return !m_pendingKeys.empty(); }

    bool m_deleted = false;                 // marked entries wait for the save to remove them
    CBackupDeviceInfo* m_backup = nullptr;  // not owned

private:
    std::vector<wxString> m_pendingKeys;
    std::vector<wxString> m_committedKeys;
};

// The keys of the entries that belong to an attachment stored at storedPath: "MediaDomain" and
// the path from its first "/Library/" on, then the "-preview-left.jpg" and "-preview-right.jpg"
// siblings, or the "-preview" sibling when none of those three is in the backup. Only keys below
// "MediaDomain/Library/SMS/Attachments/" or ".../Parts/" count, without "." or ".." components
// or backslashes; anything else gives nothing.
std::vector<wxString> AttachmentFileKeys(const CBackupDeviceInfo& backup, const wxString& storedPath);

// Marks those entries for removal at once; true when it marked at least one.
bool MarkAttachmentFilesForRemoval(CBackupDeviceInfo* backup, const wxString& storedPath);

// RegisterSchemaFunction that throws wxSQLite3Exception when SQLite refuses.
void RegisterSchemaFunctionOrThrow(wxSQLite3Database& db, const char* name, int argCount,
                                   wxSQLite3ScalarFunction& function, bool deterministic = false);

// The sms.db functions for a backup of iOS major version iosVersion: `read` for 3 to 5, the two
// attachment functions for 6 and later, none below 3. Sets the attachment function's backup and
// forgets its marks first (those of another backup are dropped without touching it).
void RegisterSmsDbFunctions(wxSQLite3Database& db, int iosVersion, CBackupDeviceInfo* backup,
                            SMSDbReadFunction& read, DbDelAttachmentFunction& delAttachment);

// The stripping FormatNum does, for the numbers the look-ups search with.
wxString StripPhoneNumber(const wxString& number);
