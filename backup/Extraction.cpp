// Temporary copies of stored files and the write-back of edited copies.

#include "backup/Extraction.h"

#include "backup/BackupLoading.h"
#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/Digest.h"
#include "backup/PerFileLayout.h"
#include "backup/PlistXml.h"
#include "backup/StoredFiles.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <tinyxml2.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textfile.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {
// The four white space characters of XML, independent of the locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The copy buffer, and also the divisor for the progress, so one full block counts as one
// megabyte.
constexpr size_t kBlock = 1024 * 1024;

// Equal to the millisecond, and also when neither time can be read.
bool SameTime(const wxDateTime& a, const wxDateTime& b) {
    if (!a.IsValid() || !b.IsValid()) return a.IsValid() == b.IsValid();
    return a.GetValue() == b.GetValue();
}

wxDateTime ModificationTime(const wxString& path) {
    if (!wxFileName::FileExists(path)) return wxDateTime();
    return wxFileName(path).GetModificationTime();
}

// The time of a file below a backup folder, never that of a link's target.
wxDateTime ModificationTimeBelow(const wxString& root, const wxString& path) {
    struct stat status;
    // A link or a folder gives an invalid time, just like a missing file.
    if (!platform::StatBelow(root, path, status) || !S_ISREG(status.st_mode)) return wxDateTime();
    return wxDateTime(time_t(status.st_mtime));  // to the second, as the toolkit reads file times
}

// Creates a uniquely named file in the temporary folder and fills it by the route the stored form
// needs: unwrapped, decrypted or copied. An empty result means no copy was made.
wxString MakeCopy(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup,
                  const wxString& name) {
    // Silences the toolkit's own log messages within this scope; failures are reported by the
    // explicit messages below.
    wxLogNull noLog;
    if (!StoredDataPresent(storedPath, key)) return wxEmptyString;
    const wxString& tempFolder = wxGetApp().m_tempFolder;
    const wxString target = tempFolder.empty() ? wxString() : platform::CreateUniqueFile(tempFolder, name);
    const wxString cantCreate =
        _("Can't create temporary file:\n%s\n\nPlease confirm the temporary directory <%s> exists on your hard disk.");
    if (target.empty()) {
        ui::ShowMessage(wxString::Format(cantCreate, wxFileName(tempFolder, name).GetFullPath(), tempFolder));
        return wxEmptyString;
    }
    // The folder every stored path lies in; a lone attachment path only vouches for its folder.
    const wxString root = backup ? backup->m_folder : wxFileName(storedPath).GetPath();
    bool ok;
    // Tested before encryption, because an .mdbackup is a property list that has to be unwrapped.
    // In an encrypted backup an .mddata file then takes the older routine and the rest the newer
    // one.
    if (storedPath.EndsWith("mdbackup")) {
        ok = ReadMdbackupData(storedPath, target);
        if (!ok) ui::ShowMessage(wxString::Format(cantCreate, target, tempFolder));
    } else if (backup && backup->m_encrypted) {
        ok = storedPath.EndsWith("mddata")
                 ? backup->ExtractOldBackupFileByName(key, target, nullptr, 0, 0)
                 : backup->DecryptBackupFileByName(key, target, nullptr, 0, 0);
    } else {
        ok = CopyFileWithProgress(storedPath, target, nullptr, 0, 0, false, root);
    }
    if (!ok) {
        // A partial copy must never pass for the file.
        wxRemoveFile(target);
        return wxEmptyString;
    }
    return target;
}

// Replaces the first value between "<data>" (after the marker) and "</data>" with text.
bool ReplaceDataValue(std::string& xml, const std::string& marker, const std::string& text,
                      bool keepSpace) {
    // When a part is missing, xml stays unchanged and false is returned. Unlike ReplaceBetween,
    // this takes the first "<data>" anywhere after the marker, so the text must be cut to the
    // right dictionary where keys repeat.
    const size_t k = xml.find(marker);
    if (k == std::string::npos) return false;
    const size_t open = xml.find("<data>", k + marker.size());
    if (open == std::string::npos) return false;
    const size_t close = xml.find("</data>", open + 6);
    if (close == std::string::npos) return false;
    // 6 is the length of "<data>".
    size_t from = open + 6, to = close;
    // With keepSpace, "\n\tabc=\n" loses only "abc="; otherwise the line breaks and indents around
    // the value go as well.
    if (keepSpace) {
        while (from < to && IsSpace(xml[from])) ++from;
        while (to > from && IsSpace(xml[to - 1])) --to;
    }
    xml.replace(from, to - from, text);
    return true;
}

// Replaces the text between open and close of the value that follows marker.
bool ReplaceBetween(std::string& xml, const std::string& marker, const std::string& open,
                    const std::string& close, const std::string& text) {
    const size_t k = xml.find(marker);
    if (k == std::string::npos) return false;
    // Only the key's own value: open must be the next element after the marker.
    size_t o = k + marker.size();
    while (o < xml.size() && IsSpace(xml[o])) ++o;
    // A value of another type leaves xml unchanged. With "<integer>" as open,
    // "<key>FileLength</key> <integer>12</integer>" and the text 345 give
    // "<integer>345</integer>".
    if (xml.compare(o, open.size(), open) != 0) return false;
    const size_t c = xml.find(close, o + open.size());
    if (c == std::string::npos) return false;
    xml.replace(o + open.size(), c - o - open.size(), text);
    return true;
}

// The length of the file an .mdbackup holds: its decoded "Data" value; -1 when unreadable.
int64_t MdbackupDataLength(const wxString& root, const wxString& path) {
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(path, nullptr, root, PlistKind::FileData);
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS) return -1;
    const tinyxml2::XMLElement* key = FindXmlElement(doc, "key", "Data", 1);
    const tinyxml2::XMLElement* value = key ? key->NextSiblingElement() : nullptr;
    if (!value) return -1;
    // An empty element has no text and counts as a file of length 0, not as unreadable.
    const char* text = value->GetText();
    return int64_t(Base64Decode(text ? text : "").GetDataLen());
}

// For failures after the stored file has been replaced: the new data stays, the manifest keeps its
// old record.
void ReportManifestNotUpdated(const wxString& path) {
    ui::ShowMessage(_("The file was written into the backup, but its record in Manifest.plist could not be updated:\n") +
                    path);
}
}  // namespace

// Shows the message itself, so callers just return on false.
bool CheckBackupWritable(const CBackupDeviceInfo& backup) {
    if (!backup.m_encrypted) return true;
    ui::ShowMessage(_("Can't modify an encrypted backup."));
    return false;
}

// Puts the last ten characters of the backup folder before the file name, so copies of one file
// from differently named backups can be told apart. Folder "/b/0123456789abcdef" and key
// "D/x/note.txt" give "6789abcdefnote.txt".
wxString TemporaryCopyName(const wxString& key, const CBackupDeviceInfo& backup) {
    const wxString folder = WithoutTrailingSeparators(backup.m_folder);
    const wxString tail = folder.length() > 10 ? folder.Right(10) : folder;
    const wxString name = key.Find('/') == wxNOT_FOUND ? key : key.AfterLast('/');
    return MakeValidFileName(tail + name);
}

bool IsSafeAttachmentExtension(const wxString& extension) {
    // Pictures, sound, video and documents that no desktop runs as a program.
    static const char* const safe[] = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "heic", "heif",
                                       "webp", "mov", "mp4", "m4v", "3gp", "3gpp", "avi", "m4a", "caf",
                                       "amr", "mp3", "wav", "aac", "aif", "aiff", "pdf", "txt", "rtf",
                                       "vcf", "ics"};
    // Expects the extension without its dot, in any letter case: "JPG" is in the list, ".jpg" and
    // "" are not.
    const wxString lower = extension.Lower();
    for (const char* known : safe)
        if (lower == known) return true;
    return false;
}

wxString TemporaryAttachmentName(const wxString& key, int32_t number) {
    const wxString name = key.Find('/') == wxNOT_FOUND ? key : key.AfterLast('/');
    const int dot = name.Find('.');
    wxString base = name, tail = wxString::Format("attachment_%ld", long(number));
    // A name without a dot, or one that begins with a dot, stays whole and gets no extension.
    // "IMG.JPG" with number 7 becomes "IMGattachment_7.JPG", while "run.sh" becomes
    // "runattachment_7".
    if (dot >= 1) {
        // The desktop opens the copy by its extension: only harmless ones are kept.
        const wxString extension = key.AfterLast('.');
        base = name.BeforeLast('.');
        if (IsSafeAttachmentExtension(extension)) tail += "." + extension;
    }
    // A long name is cut before the number, which tells the copies apart (the tail is ASCII).
    return MakeValidFileName(platform::FitFileName(base, platform::kMaxFileNameBytes - tail.length()) + tail);
}

wxString ExtractBackupFile(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup) {
    if (!backup) return wxEmptyString;
    return MakeCopy(storedPath, key, backup, TemporaryCopyName(key, *backup));
}

wxString ExtractBackupAttachment(const wxString& storedPath, const wxString& key,
                                 CBackupDeviceInfo* backup, int32_t number) {
    // backup may be null here, for an attachment outside any loaded backup; MakeCopy then treats
    // it as unencrypted.
    return MakeCopy(storedPath, key, backup, TemporaryAttachmentName(key, number));
}

// Copies into an AtomicFile and puts it in the target's place only with Commit. A failed read or
// write, or a cancel, returns before that and leaves the old target as it was.
bool ReplaceFileAtomically(const wxString& source, const wxString& target, const wxString& targetRoot) {
    wxLogNull noLog;
    wxFile in;
    if (!wxFileName::FileExists(source) || !in.Open(source, wxFile::read)) return false;
    const wxFileOffset total = in.Length();
    if (total < 0) return false;
    platform::AtomicFile out;
    if (!out.Open(target, targetRoot)) return false;
    std::unique_ptr<ui::ProgressReporter> progress;
    // Whole megabytes, rounded down; the progress window appears from 10 on.
    const uint64_t totalMB = uint64_t(total) / kBlock;
    if (totalMB > 9)
        progress = ui::Ui().CreateProgress(_("Copying file..."), _("Copying a large file, please wait..."), 100,
                                           nullptr, ui::ProgressOption::Cancel | ui::ProgressOption::HideWhenDone);
    std::vector<char> buffer(kBlock);
    uint64_t done = 0, blocks = 0;
    while (done < uint64_t(total)) {
        const ssize_t n = in.Read(buffer.data(), buffer.size());
        // A read of nothing before the expected length is reached means the source became shorter,
        // which counts as failure.
        if (n <= 0 || !out.Write(buffer.data(), size_t(n))) return false;  // out is discarded
        done += uint64_t(n);
        ++blocks;
        // A started megabyte is a block too: 10.5 MB has totalMB 10 but 11 blocks, or 110 percent.
        // The cap at 99 keeps the window from reaching its end before the commit.
        if (progress && !progress->Update(int(std::min<uint64_t>(blocks * 100 / (totalMB ? totalMB : 1), 99))))
            return false;
    }
    return out.Commit();
}

// Writes an edited copy back. The checks run before the write, so a refused file leaves the backup
// unchanged; the record is updated after it, since it takes size and time from the stored file.
bool UpdateBackupFile(CBackupDeviceInfo& backup, const wxString& localPath, const wxString& storedPath,
                      const wxString& key) {
    wxLogNull noLog;
    if (!CheckBackupWritable(backup)) return false;
    if (!wxFileName::FileExists(localPath)) {
        ui::ShowMessage(_("Could not open file for reading.\n") + localPath);
        return false;
    }
    // Equal times mean the copy was not edited: success, with nothing written.
    if (SameTime(ModificationTime(localPath), ModificationTimeBelow(backup.m_folder, storedPath))) return true;

    // The entry is looked up first: a file the index doesn't know is never written.
    const int64_t position = backup.FindEntry(key);
    if (position < 0) {
        ui::ShowMessage("assert: File not exists.\n" + key);
        return false;
    }
    // A link there, or on the way there, is damage; other failures are the write's to report.
    struct stat status;
    if (platform::StatBelow(backup.m_folder, storedPath, status) ? S_ISLNK(status.st_mode) : errno == ELOOP) {
        ui::ShowMessage(DamagedBackupFileText(storedPath));
        return false;
    }
    // An .mdbackup needs the data wrapped in its property list; other stored files are replaced
    // byte for byte.
    const bool written = storedPath.EndsWith("mdbackup") ? WriteMdbackupData(localPath, storedPath)
                                                         : ReplaceFileAtomically(localPath, storedPath, backup.m_folder);
    if (!written) {
        ui::Ui().MessageBox(_("Can't write to backup file, please confirm free disk space is enough."),
                            _("Error!"), wxOK | wxCENTRE, nullptr);
        return false;
    }
    backup.UpdateFileRecord(uint64_t(position));
    return true;
}

// Brings the entry, its folder's totals and the backup's own listing in line with the stored file.
// An indexed backup updates its record; otherwise Manifest.plist is edited and signed again.
void CBackupDeviceInfo::UpdateFileRecord(uint64_t position) {
    wxLogNull noLog;
    if (position >= m_files.size()) return;
    CBackupFileInfo& entry = *m_files[position];
    struct stat status;
    const bool regular = platform::StatBelow(m_folder, entry.DataPath(), status) && S_ISREG(status.st_mode);
    // A missing file, or anything but a regular one, counts as empty.
    entry.SetSize(regular ? uint64_t(status.st_size) : 0);
    if (!m_indexed && !entry.HasMdinfo()) {
        // An .mdbackup wraps the file in a property list: the file is its Data value.
        const int64_t length = MdbackupDataLength(m_folder, entry.DataPath());
        // When the wrapped data can't be read, the size of the wrapper set above stays.
        if (length >= 0) entry.SetSize(uint64_t(length));
    }
    const wxDateTime time = ModificationTimeBelow(m_folder, entry.DataPath());
    // Stands for an unknown time, and for one before 1970. Otherwise the toolkit's milliseconds
    // are divided down to seconds.
    uint32_t seconds = 0xFFFFFFFFu;
    if (time.IsValid() && time.GetValue() >= 0) seconds = uint32_t((time.GetValue() / 1000).GetValue());
    entry.SetModifiedTime(seconds);

    // "D/a/b.txt" gives "D/a/". For "D/x" the cut leaves "D", which needs its slash back to be the
    // root's key.
    wxString folderKey = (entry.Domain() + "/" + entry.RelativePath()).BeforeLast('/');
    if (!folderKey.EndsWith("/")) folderKey += "/";
    UpdateFolderStats(folderKey);

    // In an encrypted backup the entry and folder totals in memory are updated by now, but the
    // listing on disk is left alone.
    if (!CheckBackupWritable(*this)) return;
    if (m_indexed) {
        m_mbdb.UpdateRecord(entry.RecordIndex(), seconds);
        return;
    }

    // iOS 3: the file's DataHash inside the Data property list, and the signature over it.
    const wxString hash = entry.ComputeDataHash();
    const wxString manifestPath = FindBackupPlist(WithoutTrailingSeparators(m_folder), "Manifest.plist");
    if (!platform::RegularFileBelow(m_folder, manifestPath)) {
        ReportManifestNotUpdated(manifestPath);
        return;
    }
    CPlistXml manifest;
    const char* xml = manifest.LoadPlistAsXml(manifestPath, nullptr, m_folder, PlistKind::Manifest);
    if (!xml) {
        ReportManifestNotUpdated(manifestPath);
        return;
    }
    wxMemoryBuffer dataValue;
    // Set aside so that any text found after ReadManifestKeys comes from that call. Success
    // restores the old message; failure leaves the new one.
    const wxString previousError = m_errorText;
    m_errorText.clear();
    if (!ReadManifestKeys(xml, &dataValue)) {
        if (!m_errorText.empty()) ui::ShowMessage(m_errorText);
        return;
    }
    m_errorText = previousError;
    // The Data value of the manifest is a property list of its own, so it is converted to XML a
    // second time.
    CPlistXml dataPlist;
    const char* dataXml = dataPlist.LoadFromBuffer(dataValue.GetData(), dataValue.GetDataLen());
    // An empty hash means the stored file could not be hashed; the manifest is then not touched.
    if (!dataXml || hash.empty()) {
        ReportManifestNotUpdated(manifestPath);
        return;
    }
    std::string text(dataXml);
    const std::string hashUtf8(hash.utf8_str().data());
    const std::string idKey = "<key>" + std::string(entry.FileId().utf8_str().data()) + "</key>";
    const size_t at = text.find(idKey);
    // Everything below is looked for inside this file's own dictionary.
    const int32_t dictEnd = at == std::string::npos ? -1
                                                    : FindDictEnd(text.data(), int32_t(at + idKey.size()), int32_t(text.size()));
    // From the file's ID key to the end of its dictionary, or to the end of the text if no end is
    // found. An ID that isn't listed leaves this empty, so the search for DataHash fails and is
    // reported.
    std::string own = at == std::string::npos ? std::string() : text.substr(at, size_t(dictEnd < 0 ? text.size() : dictEnd) - at);
    const size_t hashKey = own.find("<key>DataHash</key>");
    size_t value = hashKey == std::string::npos ? hashKey : own.find("<data>", hashKey);
    if (value == std::string::npos) {
        ReportManifestNotUpdated(manifestPath);
        return;
    }
    value += 6;
    while (value < own.size() && IsSpace(own[value])) ++value;
    // The entry keeps its own copy of this manifest text; it gets the same changes, so memory and
    // file agree.
    std::string entryXml(entry.ManifestEntryXml().utf8_str().data());
    // A "<" straight after the white space means an empty value: the hash is left out and only the
    // length is updated.
    if (value < own.size() && own[value] != '<') {
        // The whole old value goes, whatever its length; the white space around it stays.
        ReplaceDataValue(own, "<key>DataHash</key>", hashUtf8, true);
        ReplaceDataValue(entryXml, "<key>DataHash</key>", hashUtf8, false);
        entry.SetDataHash(hash);
    }
    // The recorded length follows the data, so the manifest describes the file it lists.
    const std::string recordedLength = std::to_string(entry.Size());
    ReplaceBetween(own, "<key>FileLength</key>", "<integer>", "</integer>", recordedLength);
    ReplaceBetween(entryXml, "<key>FileLength</key>", "<integer>", "</integer>", recordedLength);
    entry.SetManifestEntryXml(wxString::FromUTF8(entryXml.c_str()));
    // text has not changed since at and dictEnd were found, so both still fit, even though own may
    // have a new length.
    text.replace(at, size_t(dictEnd < 0 ? text.size() : dictEnd) - at, own);
    // The binary form may come out longer or shorter than before; the signature covers it either way.
    std::vector<char> binary(text.size() + 4096);
    const int32_t length = CPlistXml::ConvertPlist(binary.data(), uint32_t(binary.size()), text.c_str(),
                                                   int32_t(text.size()), PlistFormatBinary);
    if (length <= 0) {
        ReportManifestNotUpdated(manifestPath);
        return;
    }
    wxMemoryBuffer newData;
    newData.AppendData(binary.data(), size_t(length));
    // The signature is made there, over exactly these bytes.
    if (!SaveManifestData(m_folder, newData)) ReportManifestNotUpdated(manifestPath);
}

// Takes the backup's own Manifest.plist as a template, replaces its Data and AuthSignature values
// and saves it in binary form to targetFolder, which may be another backup's folder.
bool CBackupDeviceInfo::SaveManifestData(const wxString& targetFolder, const wxMemoryBuffer& data) {
    const wxString ownFolder = WithoutTrailingSeparators(m_folder);
    const wxString target = WithoutTrailingSeparators(targetFolder);
    const bool intoOwnBackup = wxFileName::DirName(target).SameAs(wxFileName::DirName(ownFolder));
    // Encryption bars changes to this backup only; writing a manifest to another folder goes
    // ahead.
    if (intoOwnBackup && !CheckBackupWritable(*this)) return false;

    unsigned char digest[20];
    // The signature is the SHA-1 of the raw data, not of its Base64 text. Its 20 bytes become 28
    // characters, well within the 64 below.
    Sha1Buffer(data.GetData(), data.GetDataLen(), digest);
    char signature[64];
    const size_t signatureLength = Base64Encode(signature, sizeof signature, digest, sizeof digest);
    std::string encoded;
    try {
        encoded.resize(wxBase64EncodedSize(data.GetDataLen()));
    } catch (const std::bad_alloc&) {
        ui::ShowMessage(_("Out of memory."));
        return false;
    }
    // The string was sized for the encoder's upper bound; this trims it to the length written.
    encoded.resize(Base64Encode(encoded.data(), encoded.size(), data.GetData(), data.GetDataLen()));

    const wxString templatePath = FindBackupPlist(ownFolder, "Manifest.plist");
    CPlistXml manifest;
    const char* xml = manifest.LoadPlistAsXml(templatePath, nullptr, ownFolder, PlistKind::Manifest);
    if (!xml) return false;
    std::string text(xml);
    // If either value is missing from the template, nothing is saved.
    if (!ReplaceDataValue(text, "<key>AuthSignature</key>", std::string(signature, signatureLength), false) ||
        !ReplaceDataValue(text, "<key>Data</key>", encoded, false))
        return false;
    // The own manifest is written back to where it was found.
    const wxString path = intoOwnBackup ? templatePath : target + "/Manifest.plist";
    return CPlistXml::SavePlistFile(path, text.data(), int32_t(text.size()), PlistFormatBinary,
                                    intoOwnBackup ? ownFolder : target);
}

// Replaces the data of a file the backup already lists. The text file at infoPath names the stored
// ID in its first line; new files can't be added this way.
bool CBackupDeviceInfo::ImportStoredFile(const wxString& infoPath) {
    wxLogNull noLog;
    wxTextFile info;
    if (!wxFileName::FileExists(infoPath) || !info.Open(infoPath)) {
        ui::ShowMessage(_("Could not open file for reading.\n") + infoPath);
        return false;
    }
    if (info.GetLineCount() < 2 || info.GetLine(0).length() != 40 || info.GetLine(1).length() > 5) {
        ui::ShowMessage("Not a valid backup information file:\n" + infoPath);
        return false;
    }
    const wxString fileId = info.GetLine(0);
    size_t position = m_files.size();
    // A walk over the list, because the file index is keyed by domain and path, not by stored ID.
    // The first match is taken.
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i]->FileId() == fileId) {
            position = i;
            break;
        }
    }
    if (position == m_files.size()) {
        ui::ShowMessage("We can only import files that already exist in current backup, this file not imported:\n" +
                        infoPath);
        return false;
    }
    if (!CheckBackupWritable(*this)) return false;
    const CBackupFileInfo& entry = *m_files[position];
    // The data lies beside the text file under the same path less its last five characters:
    // "/t/x.info" is read from "/t/x".
    const wxString dataFile = infoPath.Left(infoPath.length() - 5);
    wxString target = WithoutTrailingSeparators(m_folder) + "/" + fileId;
    bool ok;
    if (entry.HasMdinfo()) {
        // Without an index the stored name is the ID with ".mddata", or ".mdbackup" for an entry
        // without mdinfo, which has to be wrapped.
        if (!m_indexed) target += ".mddata";
        // Manifest.db keeps stored files in a folder named after the ID's first two digits.
        if (m_indexed && !entry.DataPath().empty()) target = entry.DataPath();
        ok = ReplaceFileAtomically(dataFile, target, m_folder);
    } else {
        target += ".mdbackup";
        ok = WriteMdbackupData(dataFile, target);
    }
    if (!ok) {
        ui::Ui().MessageBox(_("Can't write to backup file:\n") + target, _("Error!"), wxOK | wxCENTRE, nullptr);
        return false;
    }
    // Comes after the write, since size, time and hash are read from the new stored file.
    UpdateFileRecord(position);
    return true;
}
