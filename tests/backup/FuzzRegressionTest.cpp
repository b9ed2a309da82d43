// Inputs the fuzz targets found crashing a reader, kept as regular tests. Each builds its input
// from the fixtures the way the fuzzer's file was made, so the test shows what was wrong with it.
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "backup/PlistXml.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::RecordingUi;
using testing_support::RunPython;
using testing_support::TempDir;

namespace {
std::string Python(const std::string& script) {
    std::string out;
    EXPECT_EQ(RunPython("import plistlib,sys\nsys.stdout.buffer.write(" + script + ")", {}, &out), 0);
    return out;
}
}  // namespace

TEST(FuzzRegression, NulInsideAStringOfAnArchiveIsRefusedNotFatal) {
    // fuzz_mbfile_archive: a NUL byte inside the XML text of a row's archive reached libplist's
    // string getter, which asserts that a string has no NUL inside and aborted the program.
    testing_support::MBFileSpec spec;
    spec.relativePath = "Library/SMS/sms.db";
    std::string xml = testing_support::BuildMBFileArchiveXml(spec);
    const size_t at = xml.find("<string>MBFile</string>", xml.find("<key>$classname</key>"));
    ASSERT_NE(at, std::string::npos);
    xml.insert(at + 11, 1, '\0');
    CMbdbFileInfo record;
    EXPECT_FALSE(ParseFileRecordPlist(xml.data(), int32_t(xml.size()), record));

    // The archive's own form, binary, with the class name as a UTF-16 string holding a NUL unit.
    const std::string binary = Python(
        "plistlib.dumps({'$archiver':'NSKeyedArchiver','$version':100000,'$top':{'root':plistlib.UID(1)},"
        "'$objects':['$null',{'$class':plistlib.UID(2),'Mode':33188},{'$classname':'MB\\x00\\u00e9'}]},"
        "fmt=plistlib.FMT_BINARY)");
    ASSERT_FALSE(binary.empty());
    EXPECT_FALSE(ParseFileRecordPlist(binary.data(), int32_t(binary.size()), record));
}

TEST(FuzzRegression, ArchiveNestedPastTheLimitIsRefused) {
    // A row's archive goes to libplist's reader directly, so it gets the same depth check.
    std::string xml = "<plist version=\"1.0\"><dict><key>$objects</key>";
    for (int i = 0; i < 100000; ++i) xml += "<array>";
    for (int i = 0; i < 100000; ++i) xml += "</array>";
    xml += "</dict></plist>";
    CMbdbFileInfo record;
    EXPECT_FALSE(ParseFileRecordPlist(xml.data(), int32_t(xml.size()), record));
}

TEST(FuzzRegression, KeyWithANulUnitIsRefusedBySaveAndConvert) {
    // fuzz_plist_save: a binary list whose dictionary key is UTF-16 with a NUL unit. Writing the
    // binary form walks the keys, and libplist's key getter aborted on it.
    RecordingUi ui;
    TempDir dir;
    const std::string binary = Python("plistlib.dumps({'a\\x00\\u00e9':'x'},fmt=plistlib.FMT_BINARY)");
    ASSERT_FALSE(binary.empty());
    EXPECT_FALSE(CPlistXml::SavePlistFile(dir / "x.plist", binary.data(), int32_t(binary.size()), PlistFormatBinary));
    CPlistXml plist;
    EXPECT_EQ(plist.LoadFromBuffer(binary.data(), binary.size()), nullptr);

    const std::string xml = std::string("<plist version=\"1.0\"><dict><key>a") + '\0' +
                            "b</key><string>x</string></dict></plist>";
    char out[256];
    EXPECT_EQ(CPlistXml::ConvertPlist(out, sizeof out, xml.data(), int32_t(xml.size()), PlistFormatBinary), 0);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Can't save file, invalid plist:" + (dir / "x.plist"));
    EXPECT_EQ(ui.messages[1].text, "Invalid plist.");
}
