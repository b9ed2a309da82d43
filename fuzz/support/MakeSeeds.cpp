// Writes a seed corpus for every fuzz target: fuzz_make_seeds OUTPUT_FOLDER gives
// OUTPUT_FOLDER/<target>/<seed>. The seeds are the small fixtures the tests build, made with the
// store's own writers, so nothing binary is kept in the repository.
#include "backup/Digest.h"
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
wxString g_root;

void Seed(const char* target, const std::string& name, const std::string& bytes) {
    const wxString folder = g_root + "/" + target;
    if (!wxDirExists(folder) && !wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL)) {
        std::fprintf(stderr, "can't create %s\n", static_cast<const char*>(folder.utf8_str()));
        std::exit(1);
    }
    wxFile file;
    if (!file.Create(folder + "/" + wxString::FromUTF8(name), true) ||
        file.Write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "can't write seed %s/%s\n", target, name.c_str());
        std::exit(1);
    }
}

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string Plist(const std::string& body) { return kHeader + body + "</plist>\n"; }

// The property lists of a backup folder and of the tests, as XML text.
std::vector<std::pair<std::string, std::string>> XmlPlists() {
    return {
        {"plain", Plist("<dict>\n\t<key>Device Name</key>\n\t<string>Anna's iPhone</string>\n"
                        "\t<key>Data</key>\n\t<data>QUJD</data>\n\t<key>Nested</key>\n\t<dict>\n"
                        "\t\t<key>Deep</key>\n\t\t<string></string>\n\t</dict>\n</dict>\n")},
        {"info", Plist("<dict>\n\t<key>Build Version</key>\n\t<string>8C148</string>\n"
                       "\t<key>Device Name</key>\n\t<string>iPhone</string>\n"
                       "\t<key>Last Backup Date</key>\n\t<date>2011-01-02T03:04:05Z</date>\n"
                       "\t<key>Product Version</key>\n\t<string>4.2.1</string>\n"
                       "\t<key>Target Identifier</key>\n\t<string>0123456789abcdef0123456789abcdef01234567</string>\n"
                       "\t<key>iTunes Version</key>\n\t<string>10.1</string>\n</dict>\n")},
        {"status", Plist("<dict>\n\t<key>BackupState</key>\n\t<string>new</string>\n"
                         "\t<key>Date</key>\n\t<date>2020-05-06T07:08:09Z</date>\n"
                         "\t<key>IsFullBackup</key>\n\t<false/>\n\t<key>SnapshotState</key>\n"
                         "\t<string>finished</string>\n\t<key>UUID</key>\n\t<string>ABCD-1234</string>\n"
                         "\t<key>Version</key>\n\t<string>3.3</string>\n</dict>\n")},
        {"manifest", Plist("<dict>\n\t<key>BackupKeyBag</key>\n\t<data>VkVSUwAAAAQAAAADVFlQRQAAAAQAAAAB</data>\n"
                           "\t<key>IsEncrypted</key>\n\t<true/>\n\t<key>Lockdown</key>\n\t<dict>\n"
                           "\t\t<key>ProductVersion</key>\n\t\t<string>9.3</string>\n\t</dict>\n"
                           "\t<key>Applications</key>\n\t<dict>\n\t\t<key>com.example.app</key>\n"
                           "\t\t<dict>\n\t\t\t<key>CFBundleIdentifier</key>\n\t\t\t<string>com.example.app</string>\n"
                           "\t\t\t<key>Path</key>\n\t\t\t<string>/var/mobile/Applications/X/Example.app</string>\n"
                           "\t\t</dict>\n\t</dict>\n\t<key>Version</key>\n\t<real>9.1</real>\n"
                           "\t<key>Count</key>\n\t<integer>-42</integer>\n\t<key>Big</key>\n"
                           "\t<integer>18446744073709551615</integer>\n</dict>\n")},
        {"mdinfo", Plist("<dict>\n\t<key>Domain</key>\n\t<string>HomeDomain</string>\n"
                         "\t<key>Path</key>\n\t<string>Library/Notes/notes.db</string>\n"
                         "\t<key>Greylist</key>\n\t<false/>\n\t<key>Version</key>\n\t<string>3.0</string>\n"
                         "\t<key>Metadata</key>\n\t<data>YnBsaXN0MDDQCAAAAAAAAAEBAAAAAAAAAAEAAAAAAAAAAAAAAAAAAAAJ</data>\n"
                         "</dict>\n")},
        {"array", Plist("<array>\n\t<string>a</string>\n\t<integer>1</integer>\n\t<real>2.5</real>\n"
                        "\t<true/>\n\t<data></data>\n\t<array/>\n\t<dict/>\n\t<string>&lt;&amp;&#x41;</string>\n"
                        "</array>\n")},
        {"uid", Plist("<dict>\n\t<key>$objects</key>\n\t<array>\n\t\t<string>$null</string>\n"
                      "\t\t<dict>\n\t\t\t<key>CF$UID</key>\n\t\t\t<integer>1</integer>\n\t\t</dict>\n"
                      "\t</array>\n</dict>\n")},
    };
}

std::string BinaryOf(const std::string& xml) {
    std::string out(1 << 16, '\0');
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml.data(), int32_t(xml.size()),
                                              PlistFormatBinary);
    if (n <= 0) {
        std::fprintf(stderr, "can't convert a seed plist\n");
        std::exit(1);
    }
    out.resize(size_t(n));
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    fuzzing::Initialize();
    g_root = wxString::FromUTF8(argv[1]);

    for (const auto& [name, xml] : XmlPlists()) {
        const std::string binary = BinaryOf(xml);
        for (const char* target : {"fuzz_plist_buffer", "fuzz_plist_file"}) {
            Seed(target, name + ".xml", xml);
            Seed(target, name + ".bin", binary);
        }
        Seed("fuzz_plist_save", name + ".xml-bin", "\x01" + xml);
        Seed("fuzz_plist_save", name + ".xml-xml", "\x08" + xml);
        Seed("fuzz_plist_save", name + ".bin-xml", std::string("\x0a") + binary);
        // Control bytes: name index in the low three bits, text in the next three, depth on top.
        Seed("fuzz_xml_find", name + ".dict", "\x00" + xml);
        Seed("fuzz_xml_find", name + ".key", "\x49" + xml);
        Seed("fuzz_xml_find", name + ".deep", "\xca" + xml);
    }
    Seed("fuzz_plist_save", "json", "\x08{\"a\": [1, 2.5, true, \"x\"], \"b\": {}}");
    Seed("fuzz_plist_save", "openstep", "\x09{ a = (1, \"two\", <0a0b>); b = { c = d; }; }");
    Seed("fuzz_plist_buffer", "magic", "bplist00");
    Seed("fuzz_plist_file", "seven", "bplist0");

    // Base64 of digests and <data> values as the plists hold them, wrapped and padded.
    unsigned char digest[20];
    Sha1Buffer("abc", 3, digest);
    char text[32];
    const size_t n = Base64Encode(text, sizeof text, digest, sizeof digest);
    Seed("fuzz_base64", "digest", std::string(text, n));
    Seed("fuzz_base64", "wrapped", "\n\tVkVSUwAAAAQAAAADVFlQ\r\n\tRQAAAAQAAAAB\n");
    Seed("fuzz_base64", "pad1", "QUI=");
    Seed("fuzz_base64", "pad2", "QQ==");
    Seed("fuzz_base64", "bad", "QQ=*");
    return 0;
}
