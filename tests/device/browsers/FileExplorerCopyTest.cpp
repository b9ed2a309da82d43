// The device file explorer's copies against the simulator: imports from the file and folder
// dialogs, and exports of rows and of the tree's folder, with their prompts and checks.
#include "tests/device/browsers/ExplorerFixture.h"

#include "backup/Digest.h"
#include "media/CgbiPngConverter.h"
#include "tests/support/MediaFixtures.h"

#include <wx/filename.h>
#include <wx/image.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

using explorer_tests::ExplorerTest;
using Pane = explorer_tests::ExplorerProbe::Pane;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

std::string Base64(const std::string& bytes) {
    std::string text(bytes.size() * 4 / 3 + 8, '\0');
    text.resize(Base64Encode(&text[0], text.size(), bytes.data(), bytes.size()));
    return text;
}

// For its lifetime the main thread's stack may reach about room bytes below where it stands (or
// as far as it is mapped already, when that is further): a walk that takes stack per folder runs
// out within a thousand levels, one that keeps its own stack does not.
class StackRoom {
public:
    explicit StackRoom(size_t room) {
        ::getrlimit(RLIMIT_STACK, &m_previous);
        std::ifstream maps("/proc/self/maps");
        const auto at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        for (std::string line; std::getline(maps, line);) {
            if (line.find("[stack]") == std::string::npos) continue;
            std::istringstream range(line);
            uintptr_t begin = 0, end = 0;
            char dash = 0;
            range >> std::hex >> begin >> dash >> end;
            if (at >= begin && at < end) {
                rlimit limit = m_previous;
                limit.rlim_cur = rlim_t(end - at + room);
                m_set = ::setrlimit(RLIMIT_STACK, &limit) == 0;
            }
        }
    }
    ~StackRoom() { ::setrlimit(RLIMIT_STACK, &m_previous); }
    bool Set() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
};

class ExplorerCopyTest : public ExplorerTest {
protected:
    void TearDown() override {
        SetFreeSpaceQuery(m_freeSpace);
        ExplorerTest::TearDown();
    }
    // The target drive has room for exactly this many bytes.
    void FreeSpace(uint64_t bytes) {
        SetFreeSpaceQuery([bytes](const wxString&, uint64_t& freeBytes) {
            freeBytes = bytes;
            return true;
        });
    }

    // A drive with a TiB free unless a test says otherwise.
    FreeSpaceQuery m_freeSpace = SetFreeSpaceQuery([](const wxString&, uint64_t& freeBytes) {
        freeBytes = uint64_t(1) << 40;
        return true;
    });
    TempDir m_local;
};

TEST_F(ExplorerCopyTest, AnImportAsksAboutAConflictOnceForAllAndCountsWhatItCopied) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Docs/a.txt": "old a", "/Docs/b.txt": "old b")"));
    Go("/Docs");
    wxArrayString chosen;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        WriteBytes(m_local / name, std::string("new ") + name);
        chosen.Add(m_local / name);
    }
    testing_support::RecordingUi ui;
    ui.openFiles = {chosen};
    ui.conflictAnswers = {{ui::ConflictNo, true}};
    Command(1026);
    ASSERT_EQ(ui.conflicts.size(), 1u);
    EXPECT_EQ(ui.conflicts[0].path, "/Docs/a.txt");
    EXPECT_EQ(ui.conflicts[0].title, "Import File");
    EXPECT_EQ(Device("/Docs/a.txt").data, "old a");
    EXPECT_EQ(Device("/Docs/b.txt").data, "old b");
    EXPECT_EQ(Device("/Docs/c.txt").data, "new c.txt");
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"1 files imported to device."}));
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Importing files...");
    EXPECT_GE(Row("c.txt"), 0);

    // Cancel at the first conflict: nothing is copied and nothing is said.
    ui.openFiles = {chosen};
    ui.conflictAnswers = {{ui::ConflictCancel, false}};
    ui.messages.clear();
    WriteBytes(m_local / "c.txt", "newer c");
    Command(1026);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Device("/Docs/c.txt").data, "new c.txt");
}

TEST_F(ExplorerCopyTest, AFolderImportRebuildsTheTreeAndLeavesOutLinksToFolders) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Docs/": {})"));
    Go("/Docs");
    const wxString folder = m_local / "trip";
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/days/empty", 0700, wxPATH_MKDIR_FULL));
    WriteBytes(folder + "/plan.txt", "plan");
    WriteBytes(folder + "/days/one.txt", "one");
    // A link back up would make the walk endless; a link to a file is that file.
    ASSERT_EQ(symlink("..", std::string((folder + "/days/loop").fn_str()).c_str()), 0);
    ASSERT_EQ(symlink("plan.txt", std::string((folder + "/same.txt").fn_str()).c_str()), 0);
    testing_support::RecordingUi ui;
    ui.folders = {folder + "/"};
    Command(2001);
    EXPECT_EQ(testing_support::ListSimulatedFiles(Simulator(), m_udid, "media"),
              (std::vector<std::string>{"/Docs", "/Docs/trip", "/Docs/trip/days", "/Docs/trip/days/empty",
                                        "/Docs/trip/days/one.txt", "/Docs/trip/plan.txt", "/Docs/trip/same.txt"}));
    EXPECT_EQ(Device("/Docs/trip/same.txt").data, "plan");
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"3 files imported to device."}));
}

TEST_F(ExplorerCopyTest, AnExportNeedsAMebibyteOfRoomBeyondItsFiles) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Out/a.bin": {"size": 1000}, "/Out/b.bin": {"size": 500})"));
    Go("/Out");
    Select({"a.bin", "b.bin"});
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path(), m_local.Path()};
    FreeSpace(1500 + 1048575);
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Disk free space not enough, please select a folder on another drive."}));
    EXPECT_FALSE(wxFileName::FileExists(m_local / "a.bin"));

    FreeSpace(1500 + 1048576);
    ui.messages.clear();
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_EQ(ReadBytes(m_local / "a.bin").size(), 1000u);
    EXPECT_EQ(ReadBytes(m_local / "b.bin").size(), 500u);
    ASSERT_EQ(ui.progress.size(), 2u);
    EXPECT_EQ(ui.progress[1].title, "Exporting files...");
    EXPECT_EQ(ui.progress[1].values.back(), 100);
}

TEST_F(ExplorerCopyTest, ATreeExportPutsTheFolderWithItsTreeIntoTheTarget) {
    ASSERT_NO_FATAL_FAILURE(
        Show(R"("/Music/Album/track.mp3": {"size": 3000}, "/Music/cover.jpg": "c", "/Music/Empty/": {})"));
    Go("/Music");
    m_explorer->m_focus = Pane::Tree;
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path()};
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_EQ(ReadBytes(m_local / "Music/Album/track.mp3").size(), 3000u);
    EXPECT_EQ(ReadBytes(m_local / "Music/cover.jpg"), "c");
    EXPECT_TRUE(wxFileName::DirExists(m_local / "Music/Empty"));
}

TEST_F(ExplorerCopyTest, ControlCharactersOfDeviceNamesBecomeUnderscoresHere) {
    // A device name may hold a line break or an escape; a local file name gets "_" in their place.
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Odd/bell\u0007.txt": "b", "/Odd/in\u001b[1mside/a\nb.txt": "n")"));
    Go("/Odd");
    Select({"bell\a.txt", "in\x1b[1mside"});
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path()};
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_EQ(ReadBytes(m_local / "bell_.txt"), "b");
    EXPECT_EQ(ReadBytes(m_local / "in_[1mside/a_b.txt"), "n");
}

TEST_F(ExplorerCopyTest, TheDevicesPngVariantArrivesAsAStandardPngWithoutTouchingANeighbour) {
    const std::string cgbi = testing_support::CgbiPngBytes({});
    std::vector<uint8_t> standard;
    ASSERT_EQ(ConvertCgbiPngData(reinterpret_cast<const uint8_t*>(cgbi.data()), cgbi.size(), standard), 0);
    const std::string plain(standard.begin(), standard.end());
    ASSERT_NO_FATAL_FAILURE(Show("\"/Shots/IMG.PNG\": {\"$data\": \"" + Base64(cgbi) + "\"}, \"/Shots/plain.png\": {\"$data\": \"" +
                                 Base64(plain) + "\"}"));
    m_explorer->m_convertPngOption = [] { return true; };
    Go("/Shots");
    Select({"IMG.PNG", "plain.png"});
    // A file of the name the conversion used to write through stays as it is.
    WriteBytes(m_local / "IMG.PNG.png", "keep");
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path()};
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    int code = 0;
    EXPECT_FALSE(IsCgbiPng(std::string((m_local / "IMG.PNG").fn_str()).c_str(), &code));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(m_local / "IMG.PNG", wxBITMAP_TYPE_PNG));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(ReadBytes(m_local / "plain.png"), plain);
    EXPECT_EQ(ReadBytes(m_local / "IMG.PNG.png"), "keep");
}

TEST_F(ExplorerCopyTest, AnExportOfSearchResultsHoldingAFolderAndItsContentsCopiesThemAll) {
    ASSERT_NO_FATAL_FAILURE(Show(R"("/A/a.txt": "1", "/A/B/ab.txt": "2", "/zzz.txt": "3")"));
    m_explorer->Search()->ChangeValue("a");
    wxCommandEvent search(wxEVT_SEARCH, m_explorer->Search()->GetId());
    m_explorer->Search()->GetEventHandler()->ProcessEvent(search);
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "a.txt", "ab.txt"}));
    m_explorer->List()->SelectAll();
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path()};
    Command(1025);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"4 files exported."}));
    EXPECT_EQ(ReadBytes(m_local / "A/a.txt"), "1");
    EXPECT_EQ(ReadBytes(m_local / "A/B/ab.txt"), "2");
    EXPECT_EQ(ReadBytes(m_local / "a.txt"), "1");
    EXPECT_EQ(ReadBytes(m_local / "ab.txt"), "2");
    // The rows still show what they showed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "a.txt", "ab.txt"}));
    EXPECT_EQ(m_explorer->RowNode(1)->GetPath(), "/A/a.txt");
}

// Sizes are the device's word: two files that claim 2^63 - 1 bytes each (the most a size can
// say) and one of 3 make an export that can't fit, not one of a single byte.
TEST_F(ExplorerCopyTest, ClaimedSizesSumWithoutWrappingPastTheFreeSpaceCheck) {
    const std::string huge = R"({"value": {"st_size": "9223372036854775807", "st_blocks": "1", "st_nlink": "1",
                                           "st_ifmt": "S_IFREG", "st_mtime": "1700000000000000000"}})";
    ASSERT_NO_FATAL_FAILURE(Show(R"("/Big/huge1.bin": "h", "/Big/huge2.bin": "h", "/Big/small.bin": "sss")",
                                 "\"errors\": {\"afc.GetFileInfo./Big/huge1.bin\": " + huge +
                                     ", \"afc.GetFileInfo./Big/huge2.bin\": " + huge + "}"));
    Go("/Big");
    for (const Pane pane : {Pane::List, Pane::Tree}) {
        m_explorer->m_focus = pane;
        if (pane == Pane::List) Select({"huge1.bin", "huge2.bin", "small.bin"});
        testing_support::RecordingUi ui;
        ui.folders = {m_local.Path()};
        Command(1025);
        EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Disk free space not enough, please select a folder on another drive."}))
            << int(pane);
        EXPECT_FALSE(wxFileName::FileExists(m_local / "small.bin")) << int(pane);
        EXPECT_FALSE(wxFileName::FileExists(m_local / "Big/small.bin")) << int(pane);
    }
}

// The walks of a folder tree (an export, a search) and the freeing of its nodes keep their place
// in lists of their own, so a device whose folders nest deeper than the window thread's stack
// reaches is exported and searched whole. (The local path stays below the system's limit.)
TEST_F(ExplorerCopyTest, AFolderTreeNestedDeeperThanTheStackReachesIsExportedAndSearched) {
    constexpr int kDepth = 1900;
    std::string deep = "/Deep";
    for (int i = 0; i < kDepth; ++i) deep += "/d";
    ASSERT_NO_FATAL_FAILURE(Show("\"" + deep + "/leaf.txt\": \"bottom\", \"/Deep/top.txt\": \"top\""));
    Go("/Deep");
    m_explorer->m_focus = Pane::Tree;
    testing_support::RecordingUi ui;
    ui.folders = {m_local.Path()};
    {
        StackRoom room(64 * 1024);
        ASSERT_TRUE(room.Set());
        Command(1025);
        m_explorer->Search()->ChangeValue("leaf");
        wxCommandEvent search(wxEVT_SEARCH, m_explorer->Search()->GetId());
        m_explorer->Search()->GetEventHandler()->ProcessEvent(search);
    }
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"2 files exported."}));
    EXPECT_EQ(ReadBytes(m_local / "Deep/top.txt"), "top");
    EXPECT_EQ(ReadBytes(m_local.Path() + deep + "/leaf.txt"), "bottom");
    EXPECT_EQ(Names(), (std::vector<std::string>{"leaf.txt"}));
}

}  // namespace
