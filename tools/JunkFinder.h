#pragma once
// The junk finder, free of windows: which stored files of a backup sms.db and Photos.sqlite still
// name (their entries' referenced flags), read from private copies of the two databases.
//
// Cleaning deletes what the user has nowhere else, so every doubt keeps a file: a database that is
// in the backup but can't be copied, opened or read stops the analysis (nothing may then be
// offered as unreferenced), and a file is kept when any of the names the program knows for it is
// referenced (a message part's "-preview" as well as "._preview", every entry with a part's
// ending, a photo's companions of the same stem such as a Live Photo's movie).

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CBackupDeviceInfo;
class CBackupFileInfo;
class DbDelAttachmentFunction;
class SMSDbReadFunction;
class wxSQLite3Database;
namespace ui {
class ProgressReporter;
}

namespace junk {

extern const char* const kSmsDbKey;             // HomeDomain/Library/SMS/sms.db
extern const char* const kAssetPhotosDbKey;     // CameraRollDomain/Media/PhotoData/Photos.sqlite
extern const char* const kPhotoPhotosDbKey;     // MediaDomain/Media/PhotoData/Photos.sqlite

// Whether the cleaner handles a backup of this iOS major version (4 to 9).
bool HandlesVersion(int iosMajor);

// An entry's key ("domain/relativePath") as UTF-8.
std::string EntryKeyUtf8(const CBackupFileInfo& entry);

// The message parts by the last component of their path: FindSmsPartFile without a walk over the
// whole list per name. Unlike it, Mark sets the flag of every part with that ending, not the first
// only (a stale copy in another folder is kept too).
class SmsPartIndex {
public:
    explicit SmsPartIndex(const CBackupDeviceInfo& backup);
    // Sets the referenced flag of every MediaDomain "Library/SMS/Parts/" entry whose relative path
    // ends with name; true when there was one.
    bool Mark(CBackupDeviceInfo& backup, const wxString& name) const;

private:
    std::unordered_map<std::string, std::vector<uint32_t>> m_byLastComponent;
};

// MarkReferencedContaining for texts that all begin with one prefix, by a search in sorted keys
// instead of a walk over every entry per text. Every place the prefix occurs in an entry's key is
// kept with what follows it; a text prefix + rest occurs in a key exactly where the prefix occurs
// followed by rest. Texts that don't begin with the prefix go to the walk.
class ContainingIndex {
public:
    ContainingIndex(const CBackupDeviceInfo& backup, std::string prefix);
    void Mark(CBackupDeviceInfo& backup, const wxString& text) const;
    const std::string& Prefix() const { return m_prefix; }

private:
    std::string m_prefix;
    std::vector<std::pair<std::string, uint32_t>> m_rests;  // sorted
};

// The Photos.sqlite a backup holds: the asset kind (ZGENERICASSET, CameraRollDomain) wins over the
// photo kind (table Photo, MediaDomain).
enum class PhotoKind { None, Asset, Photo };
PhotoKind PhotoKindOf(const CBackupDeviceInfo& backup);

// Throttles the pulses of a long read to a few a second: a toolkit progress dialog repaints on
// every pulse, and the rows run to hundreds of thousands.
class PulseThrottle {
public:
    explicit PulseThrottle(ui::ProgressReporter* progress) : m_progress(progress) {}
    void Pulse();

private:
    ui::ProgressReporter* m_progress;
    long long m_last = 0;
    unsigned m_calls = 0;
};

// The rows of an open sms.db (iOS 4 and 5: msg_pieces, iOS 5 also madrid_attachment, 6 to 9:
// attachment) mark what they name. Throws wxSQLite3Exception as the wrapper does.
void MarkSmsReferences(wxSQLite3Database& db, int iosMajor, CBackupDeviceInfo& backup, PulseThrottle& pulse);
// The same for an open Photos.sqlite of that kind.
void MarkPhotoReferences(wxSQLite3Database& db, PhotoKind kind, int iosMajor, CBackupDeviceInfo& backup,
                         PulseThrottle& pulse);

// What one analysis found out.
struct Analysis {
    bool ok = false;
    wxString error;     // why not, for the user
    wxString caption;   // of that message
    bool smsRead = false;     // sms.db was in the backup and read
    bool photosRead = false;  // a Photos.sqlite was in the backup and read
};

// Clears every referenced flag, then marks what sms.db and Photos.sqlite name (and the two
// databases themselves). Each is read from a private copy (its -wal checkpointed in), which is
// removed afterwards. A refused version, or a database that is in the backup but can't be copied
// or read, gives ok false with the message to show; the flags are then not to be trusted.
Analysis AnalyseBackup(CBackupDeviceInfo& backup, ui::ProgressReporter* progress, SMSDbReadFunction& read,
                       DbDelAttachmentFunction& delAttachment);

}  // namespace junk
