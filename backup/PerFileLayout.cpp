// The per-file layout of iOS 3 backups: .mdinfo with .mddata, or one .mdbackup, per stored file.

#include "backup/PerFileLayout.h"

#include "backup/BackupRecords.h"
#include "backup/CompactText.h"
#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/PlistXml.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <openssl/crypto.h>
#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

void Report(const wxString& text, const wxString& caption = "Message") {
    ui::Ui().MessageBox(text, caption, wxOK | wxCENTRE, nullptr);
}

wxString Utf8(const char* text) { return compact::StrictUtf8Text(text); }

// Anything at path, a link too: it is then refused when read, never passed over.
bool Exists(const wxString& root, const wxString& path) {
    struct stat status;
    return platform::StatBelow(root, path, status);
}

// Files of the per-file layout lie in the backup folder itself.
wxString FolderOf(const wxString& path) { return wxFileName(path).GetPath(); }

// Walks the key/value pairs of a dictionary: an element in a key's place that isn't "key" is
// passed over with the element after it. visit returns false to end the walk.
template <typename Visit>
void WalkPairs(tinyxml2::XMLElement* dict, Visit visit) {
    // Only child elements count, so text and comments between them don't upset the pairing.
    // Children key A, string, key B, true give visit(A, string) and visit(B, true). A key at the
    // very end is still visited, with a null value, so each visitor must allow for null.
    tinyxml2::XMLElement* e = dict->FirstChildElement();
    while (e) {
        tinyxml2::XMLElement* value = e->NextSiblingElement();
        if (std::strcmp(e->Name(), "key") == 0) {
            const char* key = e->GetText();
            if (!visit(key ? key : "", value)) return;
        }
        // Steps over the pair as a whole. After a last element without a partner there is nothing
        // left and the loop ends.
        e = value ? value->NextSiblingElement() : nullptr;
    }
}

// Gives "" for a missing value as well as for an empty one, so callers can compare or measure the
// result without a null check. The pointer leads into the parsed document and lasts no longer than
// that.
const char* ValueText(tinyxml2::XMLElement* value) {
    const char* text = value ? value->GetText() : nullptr;
    return text ? text : "";
}

// A plist boolean is an empty element, <true/> or <false/>, so its value is the element's name and
// not its text. A missing value gives an empty string.
wxString ValueName(tinyxml2::XMLElement* value) { return value ? Utf8(value->Name()) : wxString(); }

// The decoded "Data" value of an .mdbackup file read with tinyxml2.
bool ReadDataValue(const wxString& path, wxMemoryBuffer& data) {
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(path, nullptr, FolderOf(path), PlistKind::FileData);
    if (!xml) return false;
    // Must outlive the walk below: dict, the keys and the value texts all point into it.
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml) != tinyxml2::XML_SUCCESS) return false;
    tinyxml2::XMLElement* dict = FindXmlElement(doc, "dict", "", 0);
    if (!dict) return false;
    bool found = false;
    // Ends at the first "Data" key, whether or not a value follows it. Without a value, found
    // stays false and the caller gets a failure.
    WalkPairs(dict, [&](const char* key, tinyxml2::XMLElement* value) {
        if (std::strcmp(key, "Data") != 0) return true;
        if (value) {
            const char* text = ValueText(value);
            data = Base64Decode(text, std::strlen(text));
            // Set apart from the size of data, so a value that is present but decodes to no bytes
            // still counts as read. That is how an empty stored file differs from a broken one.
            found = true;
        }
        return false;
    });
    return found;
}

// The file ID names files in the backup folder; only the stored-name form may do that.
bool SafeFileId(const CBackupFileInfo& entry) { return IsValidFileId(entry.FileId()); }

}  // namespace

// Finds out which of the two forms the entry is stored in, sets its data path to match, then fills
// in its texts from the property list. False means a bad position, an ID of the wrong form, or a
// property list that can't be read; an entry with neither file on disk gives true.
bool CBackupDeviceInfo::LoadFileMetadata(uint64_t position) {
    // Silences wxWidgets' own log messages until the method returns, so the user sees just the
    // messages passed to Report.
    wxLogNull noLog;
    if (position >= m_files.size()) return false;
    CBackupFileInfo& entry = *m_files[position];
    // Has to come before the ID is joined into a path below.
    if (!SafeFileId(entry)) return false;
    const wxString base = m_folder + "/" + entry.FileId();
    wxString source;
    // An .mdinfo wins when both forms are present. The contents then lie beside it in the .mddata,
    // whose existence isn't checked here; an .mdbackup holds description and contents in one file.
    if (Exists(m_folder, base + ".mdinfo")) {
        entry.SetDataPath(base + ".mddata");
        entry.SetHasMdinfo(true);
        source = base + ".mdinfo";
    } else if (Exists(m_folder, base + ".mdbackup")) {
        entry.SetDataPath(base + ".mdbackup");
        entry.SetHasMdinfo(false);
        source = base + ".mdbackup";
    } else {
        // Nothing stored under this ID: the entry counts as loaded, and its data path and texts
        // stay as they were.
        entry.SetMetadataLoaded(true);
        return true;
    }
    CPlistXml plist;
    const char* xml =
        plist.LoadPlistAsXml(source, nullptr, m_folder, entry.HasMdinfo() ? PlistKind::FileMetadata : PlistKind::FileData);
    tinyxml2::XMLDocument doc;
    if (!xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS) {
        Report("Invalid .mdinfo file.");
        return false;
    }
    tinyxml2::XMLElement* dict = FindXmlElement(doc, "dict", "", 0);
    if (!dict) {
        Report(".mdinfo file incorrect.");
        return false;
    }
    // Pairs are taken in stored order and the walk ends at "Metadata", so keys after it aren't
    // looked at. What the inner metadata holds is applied last and replaces a Path, Version or
    // Greylist set here.
    WalkPairs(dict, [&](const char* key, tinyxml2::XMLElement* value) {
        if (std::strcmp(key, "Path") == 0) {
            entry.SetRelativePath(Utf8(ValueText(value)));
        } else if (std::strcmp(key, "Version") == 0) {
            entry.SetVersion(Utf8(ValueText(value)));
        } else if (std::strcmp(key, "Greylist") == 0) {
            entry.SetGreylist(ValueName(value));
        } else if (std::strcmp(key, "IsEncrypted") == 0) {
            // Must be set before the walk reaches "Metadata", because ParseFileMetadata looks at
            // entry.Encrypted() to decide whether to decrypt. A false value leaves the flag as it
            // is.
            if (ValueName(value) == "true") entry.SetEncrypted(true);
        } else if (std::strcmp(key, "Metadata") == 0) {
            const char* text = ValueText(value);
            const wxMemoryBuffer metadata = Base64Decode(text, std::strlen(text));
            if (metadata.GetDataLen() > 0) ParseFileMetadata(metadata, position);
            return false;
        }
        return true;
    });
    entry.SetMetadataLoaded(true);
    return true;
}

// Reads the inner property list carried by an .mdinfo or .mdbackup, decrypting it first when the
// entry is encrypted. It is the step that supplies the domain, which the outer list isn't asked
// for.
bool CBackupDeviceInfo::ParseFileMetadata(const wxMemoryBuffer& metadata, uint64_t position) {
    if (position >= m_files.size()) return false;
    CBackupFileInfo& entry = *m_files[position];
    const unsigned char* bytes = static_cast<const unsigned char*>(metadata.GetData());
    size_t length = metadata.GetDataLen();
    std::vector<unsigned char> plain;
    // Clears the decrypted bytes on every way out, the early returns included. It is declared
    // after plain and so destroyed before it, while the vector still owns its memory.
    struct Wiper {
        std::vector<unsigned char>& bytes;
        ~Wiper() {
            if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    } wipe{plain};
    if (entry.Encrypted()) {
        // Also keeps the subtraction of the header length below from wrapping round, as length is
        // unsigned.
        if (length < OldBlobHeaderLength) return false;
        // Sized once for the whole input, header included. Resizing it later could move the bytes
        // and leave an uncleared copy behind, and would leave the pointer taken below dangling.
        plain.resize(length);
        if (!m_decrypter.DecryptOldBlob(bytes, length, plain.data())) return false;
        // The decrypted text starts at the front of plain and is shorter than the input by the
        // header.
        length -= OldBlobHeaderLength;
        if (length > 0) {
            // The last byte gives the number of padding bytes: 48 bytes ending in 5 leave 43. A
            // value above 16, or one that would take up the whole text, isn't treated as padding,
            // so 48 bytes ending in 60 stay 48; 0 removes nothing.
            const size_t p = plain[length - 1];
            if (p <= 16 && p < length) length -= p;
        }
        bytes = plain.data();
    }
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(bytes, length);
    tinyxml2::XMLDocument doc;
    if (!xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS) {
        Report(_("Invalid file info data."));
        return false;
    }
    tinyxml2::XMLElement* dict = FindXmlElement(doc, "dict", "", 0);
    if (!dict) {
        Report(_("File info data incorrect."));
        return false;
    }
    // Runs through the whole dictionary, so when a key occurs twice the later value stands.
    WalkPairs(dict, [&](const char* key, tinyxml2::XMLElement* value) {
        if (std::strcmp(key, "Path") == 0) entry.SetRelativePath(Utf8(ValueText(value)));
        else if (std::strcmp(key, "Version") == 0) entry.SetVersion(Utf8(ValueText(value)));
        else if (std::strcmp(key, "Domain") == 0) entry.SetDomain(Utf8(ValueText(value)));
        else if (std::strcmp(key, "Greylist") == 0) entry.SetGreylist(ValueName(value));
        return true;
    });
    entry.SetMetadataLoaded(true);
    return true;
}

// Digests the contents together with the entry's path, greylist, domain and version, so a change
// to one of these texts matters as much as a change to the data. An .mddata is digested from its
// file, while an .mdbackup must first have its "Data" value decoded into memory. An empty result
// from that decoding step means the value couldn't be read.
wxString CBackupFileInfo::ComputeDataHash() {
    wxLogNull noLog;
    // The four strings are held in locals because the digest calls take bare pointers into them.
    const std::string path(RelativePathUtf8());
    const std::string greylist = compact::Utf8Of(Greylist());
    const std::string domain(SharedDomain().Utf8());
    const std::string version = compact::Utf8Of(Version());
    if (m_hasMdinfo)
        return DigestFileContents(DataPath(), path.c_str(), greylist.c_str(), domain.c_str(), version.c_str(),
                                  FolderOf(DataPath()));
    wxMemoryBuffer data;
    if (!ReadDataValue(DataPath(), data)) return wxEmptyString;
    return DigestBuffer(data, path.c_str(), greylist.c_str(), domain.c_str(), version.c_str());
}

// Works the digest out on the first call and answers from the stored result afterwards, so a file
// changed in between isn't read again.
bool CBackupFileInfo::VerifyDataHash() {
    if (m_dataHashChecked) return m_dataHashMatches;
    m_dataHashChecked = true;
    const wxString digest = ComputeDataHash();
    // An empty digest means the contents couldn't be read. It is ruled out first, or it would
    // match an entry whose stored hash is empty too.
    if (!digest.empty() && digest == DataHash()) m_dataHashMatches = true;
    return m_dataHashMatches;
}

bool ReadMdbackupData(const wxString& mdbackupPath, const wxString& outPath) {
    wxLogNull noLog;
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(mdbackupPath, nullptr, FolderOf(mdbackupPath), PlistKind::FileData);
    if (!xml) return false;
    wxMemoryInputStream stream(xml, std::strlen(xml));
    wxXmlDocument doc;
    // With its default flags wxXmlDocument drops text nodes that are only white space. The pairing
    // of neighbours below relies on this, since an indented file would otherwise have such a node
    // between a key and its value.
    if (!doc.Load(stream, "UTF-8")) return false;
    wxXmlNode* dict = FindXmlNode(doc, "dict", wxEmptyString, 0);
    if (!dict || !dict->GetChildren()) return false;
    for (wxXmlNode* node = dict->GetChildren(); node; ) {
        wxXmlNode* value = node->GetNext();
        if (node->GetName() == "key" && node->GetNodeContent() == "Data") {
            if (!value) return false;
            const wxString text = value->GetNodeContent();
            const wxScopedCharBuffer ascii = text.utf8_str();
            const wxMemoryBuffer data = Base64Decode(ascii.data(), ascii.length());
            // The first "Data" key decides the result, and the output is written in one go from
            // memory.
            return platform::WriteFileAtomically(outPath, data.GetData(), data.GetDataLen());
        }
        node = value ? value->GetNext() : nullptr;
    }
    return false;
}

// Writes the decoded contents to outFd when that is 0 or more, and otherwise to outPath through an
// atomic file. With a descriptor, outPath serves just for the error message, and the descriptor is
// left open for the caller.
bool CBackupFileInfo::ExtractMdbackupData(const wxString& outPath, int outFd) {
    wxLogNull noLog;
    // With an .mdinfo the contents are a file of their own, so there is no "Data" value to unpack.
    if (m_hasMdinfo) return false;
    wxMemoryBuffer data;
    if (!ReadDataValue(DataPath(), data)) return false;
    if (outFd >= 0) {
        if (platform::WriteAll(outFd, data.GetData(), data.GetDataLen())) return true;
        Report(_("Error while writing to file.\n") + outPath);
        return false;
    }
    platform::AtomicFile out;
    if (!out.Open(outPath)) {
        Report(_("Could not open file for writing.\n") + outPath);
        return false;
    }
    // Commit can fail after a complete Write, so both must succeed before the file counts as
    // written.
    if (!out.Write(data.GetData(), data.GetDataLen()) || !out.Commit()) {
        out.Discard();
        Report(_("Error while writing to file.\n") + outPath);
        return false;
    }
    return true;
}

// Replaces the contents held in an .mdbackup with those of localPath. The property list is edited
// as XML text, with just the "Data" value exchanged, so the other keys pass through as they were;
// the result is saved in binary form.
bool WriteMdbackupData(const wxString& localPath, const wxString& mdbackupPath) {
    wxLogNull noLog;
    std::string encoded;
    {
        wxFile file;
        if (!file.Open(localPath, wxFile::read)) {
            Report(_("Can't open temporary file."), _("Error!"));
            return false;
        }
        const wxFileOffset n = file.Length();
        // An empty file skips this block, leaves encoded empty and is stored as an empty data
        // value.
        if (n > 0) {
            try {
                std::vector<char> bytes(static_cast<size_t>(n));
                if (file.Read(bytes.data(), size_t(n)) != ssize_t(n)) {
                    Report(_("Can't read temporary file."), _("Error!"));
                    return false;
                }
                // Makes room for the encoded text, then cuts it to the length actually written.
                // Five bytes need 8 characters, as each group of up to three becomes four.
                encoded.resize(wxBase64EncodedSize(size_t(n)));
                encoded.resize(Base64Encode(&encoded[0], encoded.size(), bytes.data(), bytes.size()));
            } catch (const std::bad_alloc&) {
                Report(_("Out of memory."));
                return false;
            }
        }
    }
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(mdbackupPath, nullptr, FolderOf(mdbackupPath), PlistKind::FileData);
    if (!xml) return false;
    const std::string text(xml);
    const size_t key = text.find("<key>Data</key>");
    if (key == std::string::npos) return false;
    // The value must be the element right after the key: an empty one may be written <data/>,
    // and the next "<data>" would then be another key's.
    const size_t open = text.find_first_not_of(" \t\r\n", key + std::strlen("<key>Data</key>"));
    if (open == std::string::npos) return false;
    size_t start = 0, close = 0;
    bool selfClosed = false;
    if (text.compare(open, 6, "<data>") == 0) {
        // start and close enclose the old Base64 text. With "<data>" at 100, start is 106; if
        // "</data>" is at 114, the 8 characters between are replaced and both tags stay.
        start = open + 6;
        close = text.find("</data>", start);
        if (close == std::string::npos) return false;
    } else if (text.compare(open, 7, "<data/>") == 0) {
        // There are no tags to keep here. With "<data/>" at 100, the text before 100 is copied, a
        // new pair of tags is written round the data, and copying resumes at 107.
        start = close = open + 7;
        selfClosed = true;
    } else {
        return false;
    }
    std::string updated;
    try {
        // The 8 spare characters cover the self-closed case: 13 characters of tags replace 7, a
        // growth of 6.
        updated.reserve(text.size() + encoded.size() + 8);
        updated.append(text, 0, selfClosed ? open : start);
        if (selfClosed) updated += "<data>";
        updated += encoded;
        if (selfClosed) updated += "</data>";
        updated.append(text, close, std::string::npos);
    } catch (const std::bad_alloc&) {
        Report(_("Out of memory."));
        return false;
    }
    // SavePlistFile is given the length as an int32_t, so a larger size must be stopped before the
    // cast.
    if (updated.size() > size_t(INT32_MAX)) {
        Report(_("Out of memory."));
        return false;
    }
    return CPlistXml::SavePlistFile(mdbackupPath, updated.data(), int32_t(updated.size()),
                                    PlistFormatBinary, FolderOf(mdbackupPath));
}

// Copies the entry's property list to a temporary file, has it converted to XML, and picks five
// values out by text search. The temporary file is removed on each way out once it has been
// created.
bool CBackupDeviceInfo::ReadAppMetadata(CBackupAppInfo& app, CBackupFileInfo& entry) {
    wxLogNull noLog;
    if (!SafeFileId(entry)) return false;
    // A private, exclusive copy: store metadata names the user's account.
    const wxString temp = platform::CreateUniqueFile(wxGetApp().m_tempFolder, entry.FileId() + ".xml");
    bool copied = false;
    if (!temp.empty()) {
        if (entry.HasMdinfo()) {
            // In an indexed backup the stored file is named by its ID alone; in the per-file
            // layout it is the ID with .mddata.
            const wxString source = m_folder + "/" + entry.FileId() + (m_indexed ? "" : ".mddata");
            copied = platform::CopyFileBelow(m_folder, source, wxString(), temp) == 0;
        } else {
            copied = entry.ExtractMdbackupData(temp);
        }
    }
    if (!copied) {
        if (!temp.empty()) wxRemoveFile(temp);
        Report(_("Error occurred when copy file to temporary folder."), _("Copy Error"));
        return false;
    }
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(temp);
    if (!xml) {
        wxRemoveFile(temp);
        return false;
    }
    const std::string text(xml);
    // Takes the text between the next <string> tags after the key; the 8 is the length of
    // "<string>". When the key or a tag isn't found, the field keeps its earlier value.
    const auto stringAfter = [&](const char* key, wxString& field) {
        size_t at = text.find(key);
        if (at == std::string::npos) return;
        const size_t open = text.find("<string>", at);
        if (open == std::string::npos) return;
        const size_t close = text.find("</string>", open);
        if (close == std::string::npos) return;
        field = wxString::FromUTF8(text.substr(open + 8, close - open - 8));
    };
    // Takes what lies between the next tag's ">" and the following "</", so the name of the
    // value's element doesn't matter. A missing key or a text in another format leaves the field
    // alone.
    const auto dateAfter = [&](const char* key, wxDateTime& field) {
        size_t at = text.find(key);
        if (at == std::string::npos) return;
        const size_t lt = text.find('<', at + std::strlen(key));
        if (lt == std::string::npos) return;
        const size_t gt = text.find('>', lt);
        if (gt == std::string::npos) return;
        const size_t end = text.find("</", gt);
        if (end == std::string::npos) return;
        wxDateTime date;
        const wxString value = wxString::FromUTF8(text.substr(gt + 1, end - gt - 1));
        wxString::const_iterator rest;
        if (!date.ParseFormat(value, "%Y-%m-%dT%H:%M:%SZ", &rest)) return;
        // The parsed figures are in UTC, as the Z says. Without this step 05:06:07Z would be taken
        // as 05:06:07 local time.
        field = date.MakeFromTimezone(wxDateTime::UTC);
    };
    stringAfter("<key>appleid</key>", app.m_appleId);
    stringAfter("<key>pricedisplay</key>", app.m_priceDisplay);
    stringAfter("<key>artistname</key>", app.m_artistName);
    dateAfter("<key>purchasedate</key>", app.m_purchaseDate);
    dateAfter("<key>releasedate</key>", app.m_releaseDate);
    // Set once the property list could be read, even if none of the five keys was in it.
    app.m_fromIpa = true;
    wxRemoveFile(temp);
    return true;
}

namespace {
// Looks for the name the backup's layout gives a stored file, then for an .mdbackup. Only presence
// is tested; the file isn't opened.
bool HasStoredFile(const CBackupDeviceInfo& backup, const char* id) {
    const wxString base = backup.m_folder + "/" + id;
    if (Exists(backup.m_folder, base + (backup.m_indexed ? "" : ".mddata"))) return true;
    return Exists(backup.m_folder, base + ".mdbackup");
}
}  // namespace

bool CBackupDeviceInfo::HasSmsDatabase() {
    return HasStoredFile(*this, "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
}

bool CBackupDeviceInfo::HasAddressBookDatabase() {
    return HasStoredFile(*this, "31bb7ba8914766d4ba40d6dfb6113c8b614be442");
}

bool CBackupDeviceInfo::HasSafariBookmarks() {
    return HasStoredFile(*this, "d1f062e2da26192a6625d968274bfda8d07821e4");
}
