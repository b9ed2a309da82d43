// Loading one backup folder: Status.plist decides the layout, Info.plist gives the device,
// Manifest.plist the apps, the keybag or AuthData and (iOS 3) the file list; an indexed backup
// takes its entries from the manifest index.

#include "backup/BackupLoading.h"

#include "backup/BackupDecrypter.h"
#include "backup/BackupRecords.h"
#include "backup/CompactText.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/IpaAppList.h"
#include "backup/PlistXml.h"
#include "backup/StoredFiles.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <tinyxml2.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


// Stands in for a missing progress dialog, so the loading never touches a null one.
class SilentProgress : public ui::ProgressReporter {
public:
    // True means go on. Together with WasCancelled returning false, this lets a load without a
    // display run to its end.
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

wxString Utf8(const char* text) { return compact::StrictUtf8Text(text); }

// Gives an empty string and never null for a missing element or one without text, so callers can
// compare or convert the result directly.
const char* TextOf(const tinyxml2::XMLElement* e) {
    const char* text = e ? e->GetText() : nullptr;
    return text ? text : "";
}

bool Parse(tinyxml2::XMLDocument& doc, const char* xml) {
    return xml && doc.Parse(xml) == tinyxml2::XML_SUCCESS;
}

// Text escaped as a plist writer puts it between tags.
std::string XmlText(const wxString& text) {
    std::string out;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (const char* p = utf8.data(); *p; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += *p;
        }
    }
    return out;
}

// The value element's text decoded from base64, characters outside ASCII taken as "_".
wxMemoryBuffer DecodeValue(const tinyxml2::XMLElement* value) {
    std::string text = TextOf(value);
    // Each byte is replaced by one byte, so a multi-byte character becomes several underscores and
    // the length stays the same.
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    return Base64Decode(text.c_str(), text.size());
}

// The end of a dictionary that starts right after start: FindDictEnd, except that an empty
// "<dict/>" (which writers use for an empty dictionary) ends after itself and the character
// that follows, as a full dictionary would.
int32_t DictEndAfterKey(std::string_view text, int32_t start) {
    // White space between the key and its dictionary is skipped first. With start 0, "<dict/>"
    // followed by a line break ends at 8, and at the very end of the text it ends at 7.
    size_t p = size_t(start);
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (text.compare(p, 7, "<dict/>") == 0) {
        const size_t end = p + 7 + (p + 7 < text.size() ? 1 : 0);
        return int32_t(end);
    }
    // The result is an offset into the whole text, not counted from start, or -1 when no complete
    // dictionary follows.
    return FindDictEnd(text.data(), start, int32_t(text.size()));
}

int LeadingNumber(const wxString& text, int fallback) {
    size_t i = 0;
    long value = 0;
    bool any = false;
    // The bound on value stops the loop before the number can overflow: at most six significant
    // digits are taken. "9.3" gives 9, and a text that doesn't begin with a digit gives the
    // fallback.
    while (i < text.length() && text[i] >= '0' && text[i] <= '9' && value < 100000) {
        value = value * 10 + (text[i] - '0');
        any = true;
        ++i;
    }
    return any ? int(value) : fallback;
}
}  // namespace

// Finds the first "<dict>" at or after start and counts nested ones until its own closing tag. The
// result lies one character past that tag, so the line break after it belongs to the piece that is
// cut out. For "<dict><dict></dict></dict>" and a line break, 27 characters in all, the depth goes
// 1, 2, 1, 0 and the result is 27. A null text, a negative start or an unclosed dictionary gives
// -1.
int32_t FindDictEnd(const char* text, int32_t start, int32_t length) {
    if (!text || start < 0) return -1;
    // Positions below this have at least seven bytes left, enough for the longer comparison with
    // "</dict>", so memcmp never reads past the text.
    const int32_t limit = length - 6;
    int32_t p = start;
    while (p < limit && std::memcmp(text + p, "<dict>", 6) != 0) ++p;
    if (p >= limit) return -1;
    p += 6;
    int depth = 1;
    while (p < limit) {
        if (std::memcmp(text + p, "<dict>", 6) == 0) {
            ++depth;
        } else if (std::memcmp(text + p, "</dict>", 7) == 0) {
            // A closing tag that is the last thing in the text has no character after it and gives
            // -1 as well; the callers that cut single entries then take the rest of their block.
            if (--depth == 0) return p + 1 < limit ? p + 8 : -1;
        }
        ++p;
    }
    return -1;
}

wxDateTime ParsePlistDate(const char* text) {
    if (!text) return wxDateTime();
    int y, mo, d, h, mi, s;
    char z = 0, extra = 0;
    // Exactly seven conversions must succeed: six numbers and the "Z". The eighth catches trailing
    // characters, so "2015-03-04T05:06:07Z" passes and the same text with anything after it does
    // not.
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &y, &mo, &d, &h, &mi, &s, &z, &extra) != 7 ||
        z != 'Z')
        return wxDateTime();
    // A second of 60 is let through because UTC has leap seconds.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1900)
        return wxDateTime();
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC whatever the computer's time zone is; wxDateTime counts in
    // milliseconds, hence the factor.
    return wxDateTime(wxLongLong(int64_t(::timegm(&tm))) * 1000);
}

wxString FindBackupPlist(const wxString& folder, const wxString& name) {
    // Whatever lies at the name is found, a link too, so that it is refused rather than passed by.
    struct stat status;
    const wxString exact = folder + "/" + name;
    // The exact spelling wins when both exist. When neither does, the exact path is returned, so
    // callers must still check that the file is there.
    if (platform::StatBelow(folder, exact, status)) return exact;
    const wxString lower = folder + "/" + name.Lower();
    if (platform::StatBelow(folder, lower, status)) return lower;
    return exact;
}

namespace {

// The XML text of the backup's property list name (either case of the name), kept by plist; null
// with the reason in errorText when the file is missing, unreadable or larger than its kind's.
const char* LoadBackupPlist(CPlistXml& plist, const wxString& folder, const wxString& name, PlistKind kind,
                            wxString& errorText) {
    const wxString path = FindBackupPlist(folder, name);
    struct stat status;
    if (!platform::StatBelow(folder, path, status)) {
        errorText = wxString::Format(_("%s not found."), name);
        return nullptr;
    }
    // A folder or another special file under the name is reported as damaged, apart from a missing
    // file, and is never opened.
    if (!S_ISREG(status.st_mode)) {
        errorText = DamagedBackupFileText(path);
        return nullptr;
    }
    // The returned text belongs to plist, so the caller must keep that object alive while it
    // parses.
    const char* xml = plist.LoadPlistAsXml(path, nullptr, folder, kind);
    if (!xml) errorText = wxString::Format(_("Can't open %s."), name);
    return xml;
}

// Tells a missing list from one that is there but can't be read, a difference LoadBackupPlist's
// null result doesn't show.
bool FolderHasBackupPlist(const wxString& folder, const wxString& name) {
    struct stat status;
    return platform::StatBelow(folder, FindBackupPlist(folder, name), status);
}

}  // namespace

// The order of the three lists matters: Status.plist sets m_indexed and Info.plist sets
// m_iosMajor, and reading the manifest depends on both. False means the backup can't be used, with
// the reason in m_errorText. True with text there means a warning, and true with m_lockReason set
// means that the backup is listed but its contents are locked.
bool CBackupDeviceInfo::LoadBackupInfo() {
    m_errorText.clear();
    m_lockReason.clear();
    m_contentsRefused = false;
    SilentProgress silent;
    if (!m_progressDialog) {
        ui::Ui().MessageBox("Process dialog not initalized.", "Assert", wxOK | wxCENTRE, nullptr);
        m_progressDialog = &silent;
    }
    // The silent stand-in lives only for this call.
    struct Restore {
        CBackupDeviceInfo* self;
        ui::ProgressReporter* silent;
        ~Restore() {
            if (self->m_progressDialog == silent) self->m_progressDialog = nullptr;
        }
    } restore{this, &silent};
    ui::ProgressReporter& progress = *m_progressDialog;
    progress.Update(0, _("Loading backup information, please wait..."));
    // The user may stop a long load: the index's reading hears it as it goes, the per-file
    // layout's pass over its files here.
    auto stopped = [&] {
        if (!progress.WasCancelled()) return false;
        m_errorText = _("Loading the backup was cancelled.");
        return true;
    };

    // A trailing separator is allowed in m_folder; paths are joined without doubling it.
    wxString folder = m_folder;
    while (folder.length() > 1 && folder.EndsWith("/")) folder.RemoveLast();

    {
        // Each list is read in a block of its own, so its text is released before the next one is
        // loaded.
        CPlistXml status;
        const char* xml = LoadBackupPlist(status, folder, "Status.plist", PlistKind::Status, m_errorText);
        if (!xml) return false;
        m_runState = RunState::Finished;
        // An unfinished or unparsable status does not stop the load: the warning is kept and the
        // remaining lists are still read.
        if (!ReadStatusPlist(xml)) {
            m_runState = RunState::Unfinished;
            m_errorText = _("Found a backup in:\n") + m_folder +
                          _("\nBut the backup is incomplete, you might be not able to restore it to your device.");
        }
    }
    progress.Update(1);

    {
        CPlistXml info;
        const char* xml = LoadBackupPlist(info, folder, "Info.plist", PlistKind::Info, m_errorText);
        if (!xml || !ReadInfoPlist(xml)) return false;
    }
    // Only a run that claims to have finished is checked; an unfinished one already has its
    // warning, which this would overwrite.
    if (m_runState == RunState::Finished && LastRunInterrupted(folder)) {
        m_runState = RunState::Interrupted;
        m_errorText = _("Found a backup in:\n") + m_folder +
                      wxString::Format(_("\nBut its last backup did not finish: it was started on %s, after the last "
                                         "backup that finished (%s). Its file index and its files may not match, "
                                         "and you might be not able to restore it to your device."),
                                       m_lastBackupDate.Format(DateTimeFormat), m_snapshotDate.Format(DateTimeFormat));
    }
    progress.Update(5, m_displayName);

    {
        CPlistXml manifest;
        const char* xml = LoadBackupPlist(manifest, folder, "Manifest.plist", PlistKind::Manifest, m_errorText);
        // Only a missing manifest of an unfinished backup gets this explanation. One that exists
        // but can't be read keeps the reason LoadBackupPlist gave.
        if (!xml && m_runState == RunState::Unfinished && !FolderHasBackupPlist(folder, "Manifest.plist")) {
            // A first backup that was stopped (killed, the power gone) before its index came.
            m_errorText = _("Its first backup did not finish: it was stopped before the backup's file list was "
                            "written, so the folder holds nothing to show or restore. Back the device up again, "
                            "or remove the folder.");
            return false;
        }
        if (!xml || !ReadManifestPlist(xml)) return false;
    }

    progress.Update(80, _("Loading file information..."));
    if (stopped()) return false;
    if (!m_indexed) {
        // The count is taken before the pass, so folder entries appended meanwhile are not visited
        // themselves.
        const size_t n = m_files.size();
        // Spreads the pass over 80 to 98 percent. With 1800 files a step is 100 files, and file
        // 900 shows 89. With 35 files the step is 1, and the cap at 98 holds the later ones back.
        size_t step = n / 18;
        if (step == 0) step = 1;
        for (size_t i = 0; i < n; ++i) {
            if (!m_files[i]->MetadataLoaded()) {
                LoadFileMetadata(i);
                // 0x81A4 is a regular file with permissions 0644, set for entries that came
                // without metadata of their own.
                m_files[i]->SetMode(0x81A4);
            }
            const wxString key = m_files[i]->Domain() + "/" + m_files[i]->RelativePath();
            if (!key.StartsWith("/")) {
                // Adds each folder on the way to the file: "HomeDomain/Library/a.db" gives
                // "HomeDomain/" and then "HomeDomain/Library/". A key that begins with a slash has
                // no domain and is left out.
                for (size_t slash = key.find('/'); slash != wxString::npos; slash = key.find('/', slash + 1))
                    AddFolderEntry(key.substr(0, slash + 1));
            }
            if (i % step == 0) {
                progress.Update(int(std::min<size_t>(80 + i / step, 98)));
                if (stopped()) return false;
            }
        }
        // Folders made while loading belong to the backup, not to an import an undo could take back.
        for (auto& entry : m_files) entry->SetImported(false);
    }
    // Done for both layouts and after the folders were added, so that they are indexed too. It
    // takes the same cancel check, and a stop there fails the load.
    if (!RebuildFileIndex(stopped)) return false;
    progress.Update(99);
    return true;
}

bool CBackupDeviceInfo::LastRunInterrupted(const wxString& folder) const {
    // A run writes Info.plist when it starts and the device's Status.plist comes last, so a
    // finished run leaves Status.plist no older than Info.plist. A run that stopped leaves a new
    // Info.plist (and part of an index) beside the status of the backup before it; the dates
    // inside and the files' own times must both say so, by more than clocks or copies differ.
    if (!m_lastBackupDate.IsValid() || !m_snapshotDate.IsValid()) return false;
    // The first of two tests, on the dates inside the lists. A date that is missing or unreadable
    // counts as not interrupted, so no warning is given on half the evidence.
    if ((m_lastBackupDate - m_snapshotDate).GetSeconds() < kInterruptedRunDateGap) return false;
    const wxFileName status(FindBackupPlist(folder, "Status.plist")), info(FindBackupPlist(folder, "Info.plist"));
    const wxDateTime statusWritten = status.GetModificationTime(), infoWritten = info.GetModificationTime();
    return statusWritten.IsValid() && infoWritten.IsValid() &&
           (infoWritten - statusWritten).GetSeconds() >= kInterruptedRunFileGap;
}

// The key "Backup Success" tells the layouts apart: where it exists its boolean element is the
// answer, and where it is missing the backup is taken as indexed and SnapshotState must read
// "finished". A text that doesn't parse returns false before the layout is decided.
bool CBackupDeviceInfo::ReadStatusPlist(const char* xml) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // Reset first, so a record that is loaded again can't keep the date of its former status.
    m_snapshotDate = wxDateTime();
    if (!Parse(doc, xml)) return false;
    if (tinyxml2::XMLElement* date = FindXmlElement(doc, "key", "Date", 10)) {
        const tinyxml2::XMLElement* value = date->NextSiblingElement();
        if (value && std::strcmp(value->Name(), "date") == 0) m_snapshotDate = ParsePlistDate(value->GetText());
    }
    if (tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "Backup Success", 10)) {
        // A property list writes a boolean as an empty element, so the element's name is compared
        // and not its text.
        const tinyxml2::XMLElement* value = key->NextSiblingElement();
        return value && std::strcmp(value->Name(), "true") == 0;
    }
    m_indexed = true;
    tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "SnapshotState", 10);
    const tinyxml2::XMLElement* value = key ? key->NextSiblingElement() : nullptr;
    return value && value->GetText() && std::strcmp(value->GetText(), "finished") == 0;
}

bool CBackupDeviceInfo::ReadInfoPlist(const char* xml) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* dict = Parse(doc, xml) ? FindXmlElement(doc, "dict", "", 1) : nullptr;
    if (!dict) {
        m_errorText = _("Invalid device info data.");
        return false;
    }
    // Keys and values are siblings in turn, so each round takes a pair and goes on after the
    // value. A last key without a value ends the loop.
    for (tinyxml2::XMLElement* e = dict->FirstChildElement(); e;) {
        tinyxml2::XMLElement* value = e->NextSiblingElement();
        if (std::strcmp(e->Name(), "key") == 0 && e->GetText()) {
            const std::string name = e->GetText();
            const wxString text = Utf8(TextOf(value));
            if (name == "Build Version") m_buildVersion = text;
            else if (name == "Device Name") m_deviceName = text;
            else if (name == "Display Name") m_displayName = text;
            else if (name == "IMEI") m_imei = text;
            else if (name == "Last Backup Date") m_lastBackupDate = ParsePlistDate(TextOf(value));
            else if (name == "Phone Number") m_phoneNumber = text;
            else if (name == "Product Type") m_productType = text;
            else if (name == "Product Version") {
                m_productVersion = text;
                // "9.3.5" gives 9 here and 3 for the minor number, because reading stops at the
                // first character that isn't a digit. A part that can't be read keeps the number
                // the record had.
                m_iosMajor = LeadingNumber(text.BeforeFirst('.'), m_iosMajor);
                if (text.Find('.') != wxNOT_FOUND)
                    m_iosMinor = LeadingNumber(text.AfterFirst('.'), m_iosMinor);
            } else if (name == "Serial Number") m_serialNumber = text;
            else if (name == "Unique Identifier") m_uniqueIdentifier = text.Lower();
        }
        e = value ? value->NextSiblingElement() : nullptr;
    }
    // Checked after the loop because the version may stand anywhere in the dictionary.
    if (m_iosMajor > 2) return true;
    m_errorText = _("Can't open backup from iOS version 2.x\nPlease try to open this backup with Tolvane 3.");
    return false;
}

// The two layouts differ in where the entries come from. An indexed backup takes its apps from
// this manifest and its files from the index. The other kind holds a second property list inside
// the "Data" key, which is decoded, turned into XML and read for apps and files together.
bool CBackupDeviceInfo::ReadManifestPlist(const char* xml) {
    if (m_indexed) {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (!Parse(doc, xml)) {
            m_errorText = _("XML parsing error.");
            return false;
        }
        if (!ReadManifestKeys(doc, nullptr)) return false;
        // Refused contents still count as a successful load: the backup is listed, with no apps or
        // files.
        if (m_contentsRefused) return true;
        m_progressDialog->Update(30);
        // The tree parsed above is passed along so that a large manifest isn't parsed twice; the
        // raw text is needed beside it for cutting out the app entries.
        if (!ReadManifestEntries(xml, &doc)) return false;
        // The incomplete-backup warning gives way to the index's own reason when that fails.
        const wxString warning = m_errorText;
        // Emptied so that text found after the call is known to come from the index; the warning
        // is put back in front of it once the index has been read.
        m_errorText.clear();
        if (!BuildEntriesFromIndex()) {
            if (m_errorText.empty())
                m_errorText = _("The backup's file index (Manifest.mbdb or Manifest.db) lists no files.");
            return false;
        }
        if (!warning.empty()) m_errorText = m_errorText.empty() ? warning : warning + "\n" + m_errorText;
        return true;
    }
    wxMemoryBuffer data;
    if (!ReadManifestKeys(xml, &data)) return false;
    // Without the password data was never filled, so there is nothing to parse, and the backup is
    // listed as locked.
    if (!m_lockReason.empty()) return true;
    m_progressDialog->Update(30);
    CPlistXml plist;
    const char* dataXml = plist.LoadFromBuffer(data.GetData(), data.GetDataLen());
    if (!dataXml) {
        m_errorText = _("Invalid app info data.");
        return false;
    }
    return ReadManifestEntries(dataXml);
}

bool CBackupDeviceInfo::ReadManifestKeys(const char* xml, wxMemoryBuffer* data) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!Parse(doc, xml)) {
        m_errorText = _("XML parsing error.");
        return false;
    }
    return ReadManifestKeys(doc, data);
}

bool CBackupDeviceInfo::ReadManifestKeys(tinyxml2::XMLDocument& doc, wxMemoryBuffer* data) {
    if (tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "IsEncrypted", 1)) {
        if (const tinyxml2::XMLElement* value = key->NextSiblingElement()) {
            // Indexed backups write a boolean element; iOS 3 manifests a text. A text-less
            // element is read by its name in both, so <false/> never counts as encrypted.
            std::string flag = m_indexed || !value->GetText() ? value->Name() : value->GetText();
            // Any value other than these two counts as encrypted. Without the key the flag stays
            // as it was.
            m_encrypted = flag != "0" && flag != "false";
        }
    }
    if (m_encrypted) {
        // Tested before any keybag or password step, so the user is not asked for a password that
        // could not help.
        if (m_iosMajor > 9) {
            // Listed with its Info.plist's details and restorable whole (the device decrypts it),
            // but its index and files are not read.
            m_lockReason = _("Backup is encrypted, The encrypted backup of iOS 10 or later is not supported.\nYou can make a new backup without password protected by iTunes then re-open Tolvane.");
            m_contentsRefused = true;
            return true;
        }
        if (m_indexed) {
            tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "BackupKeyBag", 1);
            if (!key) {
                m_errorText = _("Backup is encrypted but key bag not found.");
                return false;
            }
            const tinyxml2::XMLElement* value = key->NextSiblingElement();
            if (!value) {
                m_errorText = _("Backup is encrypted but key bag incorrect.");
                return false;
            }
            const wxMemoryBuffer keybag = DecodeValue(value);
            if (keybag.GetDataLen() == 0) {
                m_errorText = _("Backup key bag decode error.");
                return false;
            }
            // The record owns this buffer. The old one is freed first because a record can be
            // loaded again, and the size stays 0 until the new bytes are in place, so it never
            // describes a missing buffer.
            std::free(m_keybagData);
            m_keybagData = static_cast<unsigned char*>(std::malloc(keybag.GetDataLen()));
            m_keybagSize = 0;
            if (!m_keybagData) {
                m_errorText = _("Out of memory.");
                return false;
            }
            std::memcpy(m_keybagData, keybag.GetData(), keybag.GetDataLen());
            m_keybagSize = keybag.GetDataLen();
            // The result is only remembered: a keybag that can't be parsed does not fail the load,
            // since the apps and the index are read without it.
            m_keybagParsed = m_decrypter.ParseKeybag(m_keybagData, m_keybagSize);
            return true;
        }
        tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "AuthData", 1);
        const tinyxml2::XMLElement* value = key ? key->NextSiblingElement() : nullptr;
        if (!value) {
            m_errorText = _("Backup is encrypted but AuthData not found.");
            return false;
        }
        const wxMemoryBuffer authData = DecodeValue(value);
        if (authData.GetDataLen() == 0) {
            m_errorText = _("Backup is encrypted but AuthData is incorrect.");
            return false;
        }
        const wxString date = m_lastBackupDate.IsValid() ? m_lastBackupDate.Format(DateTimeFormat) : wxString();
        wxString reason;
        // A failure with a reason ends the load. A failure with an empty reason means that the
        // user cancelled, which is handled as a lock.
        if (!UnlockOldBackup(m_decrypter, m_displayName + " (" + date + ")", authData, reason)) {
            if (!reason.empty()) {
                m_errorText = reason;
                return false;
            }
            // The user gave no password: the backup is listed, but its files, whose names are
            // encrypted too, stay unread until it is loaded again.
            m_lockReason =
                _("This backup is password protected and its password was not given, so its files "
                  "can't be shown. Refresh the backups (or open the folder again) to enter it.");
            return true;
        }
    }
    // An indexed manifest has no embedded list to hand back, so data is left untouched for it.
    if (m_indexed) return true;

    tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "Data", 1);
    if (!key) {
        m_errorText = _("Application data not found.");
        return false;
    }
    const tinyxml2::XMLElement* value = key->NextSiblingElement();
    if (!value) {
        m_errorText = _("Application data incorrect.");
        return false;
    }
    wxMemoryBuffer decoded = DecodeValue(value);
    if (decoded.GetDataLen() == 0) {
        m_errorText = _("Application data decode error.");
        return false;
    }
    if (data) *data = decoded;
    return true;
}

bool CBackupDeviceInfo::ReadManifestEntries(const char* xml) { return ReadManifestEntries(xml, nullptr); }

// Works on the raw text and the parsed tree side by side. The tree gives the fields, while the
// text is cut into head, app entries, middle, file entries and tail, so that the manifest can be
// put together again with its original wording. In the indexed layout only the head and the app
// entries are cut.
bool CBackupDeviceInfo::ReadManifestEntries(const char* xml, tinyxml2::XMLDocument* parsed) {
    // Views into the text stand for the byte copies the cutting works on.
    std::string_view copy = xml ? std::string_view(xml) : std::string_view();
    std::string_view appsBlock;
    const size_t a = copy.find("<key>Applications</key>");
    if (a != std::string::npos) {
        // 23 is the length of "<key>Applications</key>", so the search begins right after the key.
        const int32_t e = DictEndAfterKey(copy, int32_t(a + 23));
        if (e < 0) {
            m_errorText = _("Manifest data key not found.");
            return false;
        }
        m_manifestHead = wxString::FromUTF8(copy.data(), a);
        appsBlock = copy.substr(a, size_t(e) - a);
        // From here on positions count from the end of the app block. The Files key is therefore
        // looked for only after the apps, and the middle part begins there.
        copy.remove_prefix(size_t(e));
    } else {
        m_manifestHead.clear();
    }

    tinyxml2::XMLDocument own(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!parsed && !Parse(own, xml)) {
        m_errorText = _("XML parsing error.");
        return false;
    }
    tinyxml2::XMLDocument& doc = parsed ? *parsed : own;

    if (m_indexed) {
        m_progressDialog->Update(40);
        tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "Applications", 1);
        // A manifest without apps is valid and leaves m_apps as it is.
        if (!key) return true;
        tinyxml2::XMLElement* apps = key->NextSiblingElement();
        if (!apps) {
            m_errorText = _("Invalid applications key.");
            return false;
        }
        size_t appCursor = 0;
        for (tinyxml2::XMLElement* k = apps->FirstChildElement(); k;) {
            auto app = std::make_unique<CBackupAppInfo>();
            app->m_appKey = Utf8(TextOf(k));
            tinyxml2::XMLElement* v = k->NextSiblingElement();
            // A key without a value ends the list; the apps read so far are kept and the load goes
            // on.
            if (!v) return true;
            // Reading the fields is separate from naming, because the list of known apps may be
            // used only on the window's thread. NameUnnamedApps does the naming there later.
            if (m_appsNamedLater)
                app->ReadAppFields(v);
            else
                app->ParseAppEntry(v);
            // The entry is searched for by the bundle identifier from its fields, not by the key
            // read above, and escaped as it stands in the text.
            const std::string marker = "<key>" + XmlText(app->m_bundleId) + "</key>";
            // Starts where the previous entry ended, since text and tree share one order. This
            // keeps the search short and passes over equal keys in earlier entries; only when
            // nothing is found does it start again from the beginning.
            size_t p = appsBlock.find(marker, appCursor);
            if (p == std::string::npos && appCursor > 0) p = appsBlock.find(marker);
            if (p == std::string::npos) {
                m_errorText = _("Invalid application key.");
                return false;
            }
            const int32_t end = FindDictEnd(appsBlock.data(), int32_t(p + marker.size()), int32_t(appsBlock.size()));
            // When no end is found the piece runs to the end of the block instead of failing. It
            // begins at the key, so it holds key and dictionary together.
            const size_t stop = end < 0 ? appsBlock.size() : size_t(end);
            app->m_manifestEntryXml = wxString::FromUTF8(appsBlock.data() + p, stop - p);
            appCursor = stop;
            m_apps.push_back(std::move(app));
            k = v->NextSiblingElement();
        }
        return true;
    }

    const size_t f = copy.find("<key>Files</key>");
    if (f == std::string::npos) {
        m_errorText = _("Files key not found.");
        return false;
    }
    // 16 is the length of "<key>Files</key>".
    const int32_t g = DictEndAfterKey(copy, int32_t(f + 16));
    if (g < 0) {
        // Without the end of the Files dictionary the manifest could not be written back whole.
        m_errorText = _("Files information incorrect.");
        return false;
    }
    // Without an Applications key nothing was cut off before, so this holds everything from the
    // start of the text and the head stays empty.
    m_manifestMiddle = wxString::FromUTF8(copy.data(), f);
    const std::string_view filesBlock = copy.substr(f, size_t(g) - f);
    m_manifestTail = wxString::FromUTF8(copy.data() + g, copy.size() - size_t(g));

    tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "Files", 1);
    if (!key) {
        m_errorText = _("Files information not found.");
        return false;
    }
    tinyxml2::XMLElement* files = key->NextSiblingElement();
    if (!files) {
        m_errorText = _("Files information incorrect.");
        return false;
    }
    size_t cursor = 0;
    for (tinyxml2::XMLElement* c = files->FirstChildElement(); c;) {
        // The walk takes key and dictionary in strict turn. Any other element would pair the
        // following IDs with the wrong dictionaries, so the whole load fails.
        if (std::strcmp(c->Name(), "key") != 0) {
            m_errorText = _("File key not the first key.");
            return false;
        }
        auto entry = std::make_unique<CBackupFileInfo>();
        const std::string id = TextOf(c);
        entry->SetFileId(Utf8(id.c_str()));
        // The ID names the stored files: anything but 40 lower-case hex digits could reach
        // outside the backup folder.
        const std::string marker = "<key>" + id + "</key>";
        // Entries follow each other in the text as in the tree, so the search goes on from the
        // previous one; only a key found nowhere after it sends it back to the start.
        size_t p = std::string::npos;
        // An invalid ID is never searched for, so p stays at npos and the check below refuses the
        // manifest.
        if (IsValidFileId(entry->FileId())) {
            p = filesBlock.find(marker, cursor);
            if (p == std::string::npos && cursor > 0) p = filesBlock.find(marker);
        }
        if (p == std::string::npos) {
            m_errorText = _("Files ID incorrect.");
            return false;
        }
        const int32_t end = FindDictEnd(filesBlock.data(), int32_t(p + marker.size()), int32_t(filesBlock.size()));
        const size_t stop = end < 0 ? filesBlock.size() : size_t(end);
        entry->SetManifestEntryXml(wxString::FromUTF8(filesBlock.data() + p, stop - p));
        cursor = stop;
        tinyxml2::XMLElement* v = c->NextSiblingElement();
        if (!v || std::strcmp(v->Name(), "dict") != 0) {
            m_errorText = _("File information XML incorrect.");
            return false;
        }
        for (tinyxml2::XMLElement* k = v->FirstChildElement(); k;) {
            tinyxml2::XMLElement* value = k->NextSiblingElement();
            if (std::strcmp(k->Name(), "key") == 0 && k->GetText()) {
                const std::string name = k->GetText();
                if (name == "DataHash") {
                    // White space around the hash, such as line breaks from an indented list, is
                    // not part of the value.
                    entry->SetDataHash(Utf8(TextOf(value)).Strip(wxString::both));
                } else if (name == "FileLength") {
                    char* endPtr = nullptr;
                    const char* text = TextOf(value);
                    const unsigned long long size = std::strtoull(text, &endPtr, 10);
                    // strtoull accepts a minus sign and wraps the number around, so "-5" would
                    // become an enormous size; it counts as 0, as does a text without digits.
                    entry->SetSize((endPtr != text && *text != '-') ? uint64_t(size) : 0);
                } else if (name == "Domain") {
                    entry->SetDomain(Utf8(TextOf(value)));
                } else if (name == "Greylist") {
                    // The value is a boolean element, so its name is stored, such as "true".
                    entry->SetGreylist(value ? Utf8(value->Name()) : wxString());
                } else if (name == "ModificationTime") {
                    // The file's only time in this layout: without it every file dates from 1970.
                    const wxDateTime time = ParsePlistDate(TextOf(value));
                    const int64_t seconds = time.IsValid() ? (time.GetValue() / 1000).GetValue() : -1;
                    // The time is kept as 32-bit seconds. An unreadable date arrives as -1, and
                    // that, a time before 1970 or one too large for the field leaves the entry's
                    // time unset.
                    if (seconds >= 0 && seconds < 0xFFFFFFFFLL) entry->SetModifiedTime(uint32_t(seconds));
                }
            }
            k = value ? value->NextSiblingElement() : nullptr;
        }
        if (!entry->FileId().empty()) m_files.push_back(std::move(entry));
        c = v->NextSiblingElement();
    }
    return true;
}

bool CBackupAppInfo::ParseAppEntry(tinyxml2::XMLElement* value) {
    ReadAppFields(value);
    NameFromKnownApps();
    return true;
}

// Fills the fields from the key and value pairs and touches nothing outside the object, so a
// worker thread may call it. Unknown keys are skipped, and a key that is missing leaves its field
// as it was.
void CBackupAppInfo::ReadAppFields(tinyxml2::XMLElement* value) {
    for (tinyxml2::XMLElement* k = value ? value->FirstChildElement() : nullptr; k;) {
        tinyxml2::XMLElement* v = k->NextSiblingElement();
        if (std::strcmp(k->Name(), "key") == 0 && k->GetText()) {
            const std::string name = k->GetText();
            const wxString text = Utf8(TextOf(v));
            // Two fields are booleans or the like and are kept as the element's name; the others
            // take the text.
            const wxString element = v ? Utf8(v->Name()) : wxString();
            if (name == "CFBundleName") m_bundleName = text;
            else if (name == "CFBundleIdentifier") m_bundleId = text;
            else if (name == "CFBundleDisplayName") m_displayName = text;
            else if (name == "CFBundleVersion") m_version = text;
            else if (name == "DTPlatformName") m_platformName = text;
            else if (name == "DTSDKName") m_sdkName = text;
            else if (name == "MinimumOSVersion") m_minimumOSVersion = text;
            else if (name == "SafeHarborDockingDate") m_dockingDate = ParsePlistDate(TextOf(v));
            else if (name == "LSRequiresIPhoneOS") m_requiresIPhoneOS = element;
            else if (name == "ApplicationType") m_applicationType = element;
        }
        k = v ? v->NextSiblingElement() : nullptr;
    }
}

void CBackupAppInfo::NameFromKnownApps() {
    // An app that brings its own display name takes nothing from the known apps, neither the Apple
    // ID nor the purchase details.
    if (!m_displayName.empty()) return;
    if (const CBackupAppInfo* ipa = IpaAppList.FindByBundleId(m_bundleId)) {
        m_displayName = ipa->m_displayName;
        m_appleId = ipa->m_appleId;
        m_purchaseDate = ipa->m_purchaseDate;
        m_priceDisplay = ipa->m_priceDisplay;
        m_artistName = ipa->m_artistName;
        m_releaseDate = ipa->m_releaseDate;
    } else {
        // Falling back to the bundle identifier gives the app something to be listed under. It
        // also fills the name, so a later call changes nothing, even if the app has become known
        // since.
        m_displayName = m_bundleId;
    }
}

void CBackupDeviceInfo::NameUnnamedApps() {
    // May run over all apps, since those that already have a name return at once.
    for (auto& app : m_apps) app->NameFromKnownApps();
}
