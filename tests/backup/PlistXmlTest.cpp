/*
 * Exercises CPlistXml as loader, converter and writer, and the two element searches, mostly on one
 * small XML plist. Loading turns binary into XML but hands other text through unparsed, whereas
 * saving and converting reject text that is not a valid plist. RecordingUi collects the messages,
 * so the tests can tell failures that are reported to the user from those that are silent.
 */
#include "backup/PlistXml.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstring>

using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::RunPython;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {
// The tests rely on details here: the apostrophe, the data value, the empty string and the key
// that exists only in the inner dict. Loading is compared with this text byte for byte, including
// tabs and the final newline.
const char kXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>Device Name</key>\n\t<string>Anna's iPhone</string>\n"
    "\t<key>Data</key>\n\t<data>QUJD</data>\n"
    "\t<key>Nested</key>\n\t<dict>\n\t\t<key>Deep</key>\n\t\t<string></string>\n\t</dict>\n"
    "</dict>\n</plist>\n";

// A binary plist of kXml, made by our own writer.
std::string BinaryOf(const char* xml) {
    std::string out(4096, '\0');
    const int32_t n = CPlistXml::ConvertPlist(out.data(), uint32_t(out.size()), xml, int32_t(std::strlen(xml)),
                                              PlistFormatBinary);
    // A failed conversion returns 0 and so gives an empty string, without the zero padding of the
    // buffer.
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}
}  // namespace

TEST(PlistXml, LoadsBothFormsAsXmlAndReportsTheForm) {
    RecordingUi ui;
    TempDir dir;
    WriteBytes(dir / "x.plist", kXml);
    const std::string binary = BinaryOf(kXml);
    ASSERT_EQ(binary.compare(0, 8, "bplist00"), 0);
    WriteBytes(dir / "b.plist", binary);

    CPlistXml plist;
    uint32_t format = 0;
    ASSERT_NE(plist.LoadPlistAsXml(dir / "x.plist", &format), nullptr);
    EXPECT_EQ(format, PlistFormatXml);
    EXPECT_STREQ(plist.GetXml(), kXml);

    ASSERT_NE(plist.LoadPlistAsXml(dir / "b.plist", &format), nullptr);
    EXPECT_EQ(format, PlistFormatBinary);
    // The apostrophe has to come back as itself, not as an entity.
    EXPECT_NE(std::strstr(plist.GetXml(), "<string>Anna's iPhone</string>"), nullptr);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PlistXml, LoadEdgeCases) {
    RecordingUi ui;
    TempDir dir;
    CPlistXml plist;
    uint32_t format = 0;

    // Exactly the magic: binary, unreadable, no message, and the old text is gone.
    plist.LoadFromBuffer("abc", 3);
    WriteBytes(dir / "magic", "bplist00");
    EXPECT_EQ(plist.LoadPlistAsXml(dir / "magic", &format), nullptr);
    EXPECT_EQ(format, PlistFormatBinary);
    EXPECT_EQ(plist.GetXml(), nullptr);

    // One byte short of the magic, so it counts as text and comes back unchanged, reported as XML.
    WriteBytes(dir / "seven", "bplist0");
    EXPECT_STREQ(plist.LoadPlistAsXml(dir / "seven", &format), "bplist0");
    EXPECT_EQ(format, PlistFormatXml);

    WriteBytes(dir / "json", "{\"a\": 1}");
    EXPECT_STREQ(plist.LoadPlistAsXml(dir / "json", &format), "{\"a\": 1}");

    // A truncated binary plist and one with a damaged offset table fail quietly.
    const std::string binary = BinaryOf(kXml);
    // The cuts leave the magic plus one byte, half the file, and all but the last byte. The
    // trailer is found from the end, so even one lost byte shifts every field in it.
    for (size_t cut : {size_t(9), binary.size() / 2, binary.size() - 1}) {
        WriteBytes(dir / "cut", binary.substr(0, cut));
        EXPECT_EQ(plist.LoadPlistAsXml(dir / "cut", &format), nullptr) << cut;
    }
    std::string damaged = binary;
    for (size_t i = damaged.size() - 32; i < damaged.size(); ++i) damaged[i] = char(0xff);
    EXPECT_EQ(plist.LoadFromBuffer(damaged.data(), damaged.size()), nullptr);
    EXPECT_TRUE(ui.messages.empty());

    // Reset so that the check below can show that a file which cannot be opened leaves the
    // caller's format untouched.
    format = 0;
    EXPECT_EQ(plist.LoadPlistAsXml(dir / "missing", &format), nullptr);
    EXPECT_EQ(plist.LoadPlistAsXml("", &format), nullptr);
    EXPECT_EQ(format, 0u);
    EXPECT_TRUE(ui.messages.empty());

    // Unlike a missing file, an empty one is reported to the user.
    WriteBytes(dir / "empty", "");
    EXPECT_EQ(plist.LoadPlistAsXml(dir / "empty", &format), nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "File is empty.");
    EXPECT_EQ(ui.messages[0].caption, "Message");

    EXPECT_STREQ(plist.LoadFromBuffer("abc", 3), "abc");
    // A length of zero fails even with a valid pointer, and it drops the text loaded just before.
    EXPECT_EQ(plist.LoadFromBuffer("abc", 0), nullptr);
    EXPECT_EQ(plist.GetXml(), nullptr);
    EXPECT_EQ(plist.LoadFromBuffer(nullptr, 5), nullptr);
}

TEST(PlistXml, SaveWritesTheNamedFormReadByPython) {
    RecordingUi ui;
    TempDir dir;
    const wxString path = dir / "Manifest.plist";
    ASSERT_TRUE(CPlistXml::SavePlistFile(path, kXml, int32_t(std::strlen(kXml)), PlistFormatBinary));
    EXPECT_EQ(ReadBytes(path).compare(0, 8, "bplist00"), 0);
    std::string out;
    // Python reads the file independently of the library that wrote it. The base64 text in the XML
    // must arrive as the bytes ABC, and the empty string must survive.
    ASSERT_EQ(RunPython("import plistlib,sys\n"
                        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "print(d['Device Name'], d['Data'], d['Nested'])",
                        {path.ToStdString()}, &out),
              0);
    EXPECT_EQ(out, "Anna's iPhone b'ABC' {'Deep': ''}\n");

    // Binary in, XML out.
    const std::string binary = ReadBytes(path);
    ASSERT_TRUE(CPlistXml::SavePlistFile(dir / "x.plist", binary.data(), int32_t(binary.size()), PlistFormatXml));
    EXPECT_EQ(ReadBytes(dir / "x.plist").compare(0, 5, "<?xml"), 0);
    EXPECT_TRUE(ui.messages.empty());

    // Null data leaves an empty file.
    ASSERT_TRUE(CPlistXml::SavePlistFile(dir / "null.plist", nullptr, 0, PlistFormatXml));
    EXPECT_EQ(ReadBytes(dir / "null.plist"), "");
}

TEST(PlistXml, FailedSaveLeavesTheOldFileWhole) {
    RecordingUi ui;
    TempDir dir;
    const wxString path = dir / "Info.plist";
    WriteBytes(path, kXml);
    // libplist here reads no JSON or OpenStep text: both count as invalid.
    for (const char* bad : {"not a plist", "{\"a\": 1}", "<plist><dict><key>x</key>", ""}) {
        EXPECT_FALSE(CPlistXml::SavePlistFile(path, bad, int32_t(std::strlen(bad)), PlistFormatBinary)) << bad;
        // The old content must survive each refusal, so the target must not be truncated before
        // the new data has proved convertible.
        EXPECT_EQ(ReadBytes(path), kXml);
    }
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_EQ(ui.messages[0].text, "Can't save file, invalid plist:" + path);
    // The plist is valid this time, so the failure comes from the missing folder and has its own
    // message.
    EXPECT_FALSE(CPlistXml::SavePlistFile(dir / "no/folder/x.plist", kXml, int32_t(std::strlen(kXml)), PlistFormatXml));
    EXPECT_EQ(ui.messages.back().text, "Can't open file for write:\n" + dir / "no/folder/x.plist");
}

TEST(PlistXml, ConvertIntoTheCallersBuffer) {
    RecordingUi ui;
    const int32_t xmlLength = int32_t(std::strlen(kXml));
    std::string exact(4096, '\0');
    // The first conversion, into ample space, finds the exact size. A buffer of that size must
    // then be enough, with no room for a terminator, and one byte less must fail.
    const int32_t size = CPlistXml::ConvertPlist(exact.data(), 4096, kXml, xmlLength, PlistFormatBinary);
    ASSERT_GT(size, 8);
    std::string buffer(size_t(size), '\0');
    EXPECT_EQ(CPlistXml::ConvertPlist(buffer.data(), uint32_t(size), kXml, xmlLength, PlistFormatBinary), size);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(CPlistXml::ConvertPlist(buffer.data(), uint32_t(size - 1), kXml, xmlLength, PlistFormatBinary), 0);
    ASSERT_EQ(ui.Texts(), std::vector<wxString>{"Out of memory when convert plist."});
    // A copy, because the next call has exact as its output and must not read its input from
    // there. That call shows that ConvertPlist refuses binary input, which SavePlistFile accepts.
    const std::string binary = exact.substr(0, size_t(size));
    EXPECT_EQ(CPlistXml::ConvertPlist(exact.data(), 4096, binary.data(), size, PlistFormatXml), 0);
    EXPECT_EQ(ui.messages.back().text, "Invalid plist.");
    EXPECT_EQ(CPlistXml::ConvertPlist(exact.data(), 4096, nullptr, 0, PlistFormatXml), 0);
    // Still two, for the full buffer and the binary input: null data returns 0 without a message.
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST(PlistXml, ElementSearchRespectsDepthAndText) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(kXml), tinyxml2::XML_SUCCESS);
    // Depth 0 reaches the outer dict but not its keys, which need 1. The key Deep sits one dict
    // further in, so 1 misses it and 10 finds it.
    EXPECT_EQ(FindXmlElement(doc, "key", "", 0), nullptr);
    // In this search an empty text matches a key whatever it says, and the first in document order
    // is returned.
    tinyxml2::XMLElement* first = FindXmlElement(doc, "key", "", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetText(), "Device Name");
    tinyxml2::XMLElement* data = FindXmlElement(doc, "key", "Data", 1);
    ASSERT_NE(data, nullptr);
    // A plist value is the element after its key. NextSiblingElement steps over the line breaks
    // and tabs between them.
    EXPECT_STREQ(data->NextSiblingElement()->GetText(), "QUJD");
    EXPECT_EQ(FindXmlElement(doc, "key", "Deep", 1), nullptr);
    EXPECT_NE(FindXmlElement(doc, "key", "Deep", 10), nullptr);
    EXPECT_NE(FindXmlElement(doc, "dict", "", 0), nullptr);

    wxStringInputStream in(kXml);
    wxXmlDocument wdoc(in);
    ASSERT_TRUE(wdoc.IsOk());
    EXPECT_NE(FindXmlNode(wdoc, "dict", "", 0), nullptr);
    // Here an empty text is compared, not ignored: the device name comes first in the document but
    // is passed over. The two dict parents checked below prove that the match is the inner string,
    // since the outer one has plist as its grandparent.
    wxXmlNode* empty = FindXmlNode(wdoc, "string", "", 10);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetParent()->GetName(), "dict");
    EXPECT_EQ(empty->GetParent()->GetParent()->GetName(), "dict");  // the nested, empty string
    EXPECT_NE(FindXmlNode(wdoc, "string", "Anna's iPhone", 1), nullptr);
}
