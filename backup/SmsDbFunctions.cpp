// SQL functions on device databases, and the attachment marks of sms.db deletes.

#include "backup/SmsDbFunctions.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"

#include <wx/tokenzr.h>

#include <algorithm>

namespace {

// An attachment key the device itself would write: below SMS/Attachments or SMS/Parts, and no
// component that could climb out of it.
bool IsSmsAttachmentKey(const wxString& key) {
    static const wxString attachments = wxS("MediaDomain/Library/SMS/Attachments/");
    static const wxString parts = wxS("MediaDomain/Library/SMS/Parts/");
    if (!key.StartsWith(attachments) && !key.StartsWith(parts)) return false;
    // The split below knows only "/", so a backslash, which is a separator on Windows, could hide
    // a ".." from it.
    if (key.Find('\\') != wxNOT_FOUND) return false;
    wxStringTokenizer components(key, wxS("/"), wxTOKEN_RET_EMPTY_ALL);
    while (components.HasMoreTokens()) {
        const wxString component = components.GetNextToken();
        // Whole components are compared: "../x" is refused, while a name such as "a..b" is
        // accepted.
        if (component == wxS(".") || component == wxS("..")) return false;
    }
    return true;
}

// The key is checked here again because callers also pass names they derived, such as preview
// siblings built from an empty stem.
bool InBackup(const CBackupDeviceInfo& backup, const wxString& key) {
    return IsSmsAttachmentKey(key) && backup.FindEntry(key) >= 0;
}

// Looks up each key at the time of the call, so it still finds the right entry after positions
// have changed. Keys no longer in the backup are skipped.
void SetMarks(CBackupDeviceInfo* backup, const std::vector<wxString>& keys, bool marked) {
    if (!backup) return;
    for (const wxString& key : keys) {
        const int64_t position = backup->FindEntry(key);
        if (position >= 0) backup->m_files[size_t(position)]->SetMarkedForRemoval(marked);
    }
}

}  // namespace

// "+1 (555) 010-2345" becomes "+15550102345". The plus sign and dots stay, so numbers written with
// them differ from those without.
wxString StripPhoneNumber(const wxString& number) {
    wxString stripped;
    stripped.reserve(number.length());
    for (wxUniChar c : number) {
        if (c != ' ' && c != '(' && c != ')' && c != '-') stripped += c;
    }
    return stripped;
}

void SMSDbReadFunction::Execute(wxSQLite3FunctionContext& ctx) {
    const int count = ctx.GetArgCount();
    if (count != 1) {
        ctx.SetResultError(
            wxString::Format("read function called with wrong number of arguments: %d instead of 1.", count));
        return;
    }
    const int flags = ctx.GetInt(0, 0);
    // One of the bits 0x400, 0x2 or 0x1 is enough: flags of 0x401 give 1, flags of 0x800 give 0. A
    // NULL argument falls back to 0.
    ctx.SetResult((flags & 0x403) != 0 ? 1 : 0);
}

void DbFormatNumFunction::Execute(wxSQLite3FunctionContext& ctx) {
    const int count = ctx.GetArgCount();
    if (count != 1) {
        ctx.SetResultError(
            wxString::Format("FormatNum function called with wrong number of arguments: %d instead of 1.", count));
        return;
    }
    // Uses the same helper that prepares the numbers searched for, so both sides of a comparison
    // are stripped alike.
    ctx.SetResult(StripPhoneNumber(ArgumentText(ctx, 0)));
}

// "/var/mobile/Library/SMS/Attachments/ab/10/IMG.jpg" becomes
// "MediaDomain/Library/SMS/Attachments/ab/10/IMG.jpg", and its previews are sought as
// "IMG-preview-left.jpg" and "IMG-preview-right.jpg" in the same folder.
std::vector<wxString> AttachmentFileKeys(const CBackupDeviceInfo& backup, const wxString& storedPath) {
    std::vector<wxString> keys;
    const int library = storedPath.Find(wxS("/Library/"));
    // Something must stand before "/Library/", so a path that begins with it is refused too.
    if (library == wxNOT_FOUND || library == 0) return keys;
    const wxString key = wxS("MediaDomain") + storedPath.Mid(size_t(library));
    if (!IsSmsAttachmentKey(key)) return keys;
    const int dot = key.Find('.', true);
    // Without a dot the stem is empty, and the preview names built from it fail the check in
    // InBackup.
    const wxString stem = dot == wxNOT_FOUND ? wxString() : key.Left(size_t(dot));
    for (const wxString& name : {key, stem + wxS("-preview-left.jpg"), stem + wxS("-preview-right.jpg")}) {
        if (InBackup(backup, name)) keys.push_back(name);
    }
    if (keys.empty() && InBackup(backup, stem + wxS("-preview"))) keys.push_back(stem + wxS("-preview"));
    return keys;
}

// These marks bypass the pending and committed lists of DbDelAttachmentFunction, so its
// ForgetMarks does not know of them. Entries that were already marked also give true.
bool MarkAttachmentFilesForRemoval(CBackupDeviceInfo* backup, const wxString& storedPath) {
    if (!backup) return false;
    const std::vector<wxString> keys = AttachmentFileKeys(*backup, storedPath);
    SetMarks(backup, keys, true);
    return !keys.empty();
}

void DbDelAttachmentFunction::Execute(wxSQLite3FunctionContext& ctx) {
    // The object serves both SQL functions, and the argument count tells them apart: only the call
    // with one argument collects. The result is 1 even when nothing was found, so the trigger
    // carries on.
    if (ctx.GetArgCount() == 1) CollectAttachment(ArgumentText(ctx, 0));
    ctx.SetResult(1);
}

bool DbDelAttachmentFunction::CollectAttachment(const wxString& storedPath) {
    if (!m_backup) return false;
    const std::vector<wxString> keys = AttachmentFileKeys(*m_backup, storedPath);
    for (const wxString& key : keys) {
        // A repeated key is stored once, but the return value still says that the backup holds the
        // attachment.
        if (std::find(m_pendingKeys.begin(), m_pendingKeys.end(), key) == m_pendingKeys.end())
            m_pendingKeys.push_back(key);
    }
    return !keys.empty();
}

void DbDelAttachmentFunction::CommitMarks() {
    if (m_pendingKeys.empty()) return;
    SetMarks(m_backup, m_pendingKeys, true);
    // The keys are remembered after marking so that ForgetMarks can undo them if the save does not
    // go through.
    m_committedKeys.insert(m_committedKeys.end(), m_pendingKeys.begin(), m_pendingKeys.end());
    m_pendingKeys.clear();
    m_deleted = true;
}

// Marks from transactions committed earlier stay, as do their keys.
void DbDelAttachmentFunction::DropPendingMarks() { m_pendingKeys.clear(); }

void DbDelAttachmentFunction::ForgetMarks() {
    m_pendingKeys.clear();
    SetMarks(m_backup, m_committedKeys, false);
    m_committedKeys.clear();
    m_deleted = false;
}

void DbDelAttachmentFunction::MarksRemoved() {
    // With the list emptied, a later ForgetMarks has nothing to unmark, so an entry that reappears
    // under the same key is left alone.
    m_committedKeys.clear();
    m_deleted = false;
}

void RegisterSchemaFunctionOrThrow(wxSQLite3Database& db, const char* name, int argCount,
                                   wxSQLite3ScalarFunction& function, bool deterministic) {
    if (!db.IsOpen() || !RegisterSchemaFunction(db, name, argCount, function, deterministic))
        throw wxSQLite3Exception(WXSQLITE_ERROR, wxString::Format("Can't register the SQL function %s.", name));
}

void RegisterSmsDbFunctions(wxSQLite3Database& db, int iosVersion, CBackupDeviceInfo* backup,
                            SMSDbReadFunction& read, DbDelAttachmentFunction& delAttachment) {
    // Marks made in another backup are that backup's owner's to take back: it may be gone.
    if (delAttachment.m_backup != backup) delAttachment.MarksRemoved();
    // Must run before the new backup is assigned, since it takes back marks in the backup they
    // were made in. If that was a different one, the committed list has just been emptied and the
    // old pointer is not followed.
    delAttachment.ForgetMarks();
    delAttachment.m_backup = backup;
    // read() and FormatNum check their own argument count, so they take any.
    if (iosVersion >= 3 && iosVersion <= 5) {
        RegisterSchemaFunctionOrThrow(db, "read", -1, read);
    } else if (iosVersion >= 6) {
        // Both names lead to the same object, registered with one and two arguments so that its
        // Execute can tell the calls apart.
        RegisterSchemaFunctionOrThrow(db, "delete_attachment_path", 1, delAttachment);
        RegisterSchemaFunctionOrThrow(db, "before_delete_attachment_path", 2, delAttachment);
    }
}
