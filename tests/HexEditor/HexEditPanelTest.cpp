// The hex edit panel on the virtual display: layout and painting, scrolling big files, keys and
// mouse, edits with undo and redo, the status and value preview, goto, export and formats.
#include "HexEditor/HexEditPanel.h"
#include "HexEditor/core/DigitView.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using testing_support::RecordingUi;
using testing_support::TempDir;

namespace {

// The tests open the panel in a real frame and send key, mouse and scroll events straight to the
// handlers of its child windows, without needing focus. Probe opens up the panel's protected
// state, so the results can be read back as rendered lines, label texts, the cursor offset and the
// file's bytes. PanelTest owns the temporary folder, the recorded prompts and the frame, and a
// panel must be opened before any other helper is used. A change of size or digit format needs a
// new layout before lines are compared. Answers for prompts and file dialogs are queued before the
// call that asks for them.
class Probe : public HexEditPanel {
public:
    using HexEditPanel::HexEditPanel;
    using HexEditPanel::m_ActiveView;
    using HexEditPanel::m_ContentScroll;
    using HexEditPanel::m_Current;
    using HexEditPanel::m_DigitView;
    using HexEditPanel::m_DrawArea;
    using HexEditPanel::m_FontX;
    using HexEditPanel::m_FontY;
    using HexEditPanel::m_LineBytes;
    using HexEditPanel::m_Lines;
    using HexEditPanel::m_LinesPerScrollUnit;
    using HexEditPanel::m_Views;
    using HexEditPanel::OnSetBin;
    using HexEditPanel::OnSetBlock8;
    using HexEditPanel::OnSetHex;
    using HexEditPanel::Paint;

    // Computes the layout at once from the draw area's own device context, so a test doesn't
    // depend on when the next paint comes. Line and m_LineBytes are only meaningful for the new
    // size after this.
    void Relayout() {
        wxClientDC dc(m_DrawArea);
        RecalculateLayout(dc);
    }
    // Line i of the screen as painted, empty for a blank line.
    std::string Line(int i) {
        LineBuffer buffer(m_Cols);
        return RenderLine(GetScreenStartOffset(), i, buffer) ? buffer.Text() : std::string();
    }
    // The name must belong to a window below this panel, because the window found is used at once.
    std::string Label(const char* name) {
        return wxWindow::FindWindowByName(name, this)->GetLabel().ToStdString();
    }
    bool DigitActive() { return m_ActiveView == m_Views[0].get(); }
};

// Resident memory of this process in kB, or -1 when the entry isn't found. The status file is read
// word by word, so the values and units of other entries pass through key as well until "VmRSS:"
// turns up with its number behind it.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value;
        if (key == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

class PanelTest : public testing::Test {
protected:
    // Destroying a frame only schedules its deletion; the idle pass carries it out. This way the
    // panel is gone before the fixture's members, among them the temporary folder and the
    // recorder, are destroyed.
    void TearDown() override {
        if (frame) frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    Probe* Open(const wxString& path, wxSize client = wxSize(900, 400)) {
        frame = new wxFrame(nullptr, wxID_ANY, "hex", wxPoint(0, 0), client);
        // The shown name differs from the real path and has a folder in it, so the export test can
        // tell which of the two the save dialog offers.
        panel = new Probe(frame, 1002, path, "Folder/shown name.bin");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(client);
        frame->Show();
        frame->Layout();
        // Lets the pending size events arrive first; the layout after it then measures the final
        // draw area.
        wxYield();
        panel->Relayout();
        return panel;
    }
    Probe* OpenBytes(const std::string& bytes, wxSize client = wxSize(900, 400)) {
        path = dir / "f.bin";
        EXPECT_TRUE(testing_support::WriteBytes(path, bytes));
        return Open(path, client);
    }
    // Widens or narrows the frame until the draw area holds `columns` characters.
    void Columns(int columns) {
        // The frame grows or shrinks by the gap between the wanted and the present draw area, as
        // all else in it keeps its width. With 8-pixel characters, a 900-pixel client and an
        // 860-pixel draw area, 80 columns give 900 + 640 + 4 - 860 = 684. The extra half character
        // keeps the count from falling to 79 by a pixel.
        const int now = panel->m_DrawArea->GetClientSize().GetWidth();
        const wxSize client = frame->GetClientSize();
        frame->SetClientSize(client.GetWidth() + columns * panel->m_FontX + panel->m_FontX / 2 - now,
                             client.GetHeight());
        frame->Layout();
        wxYield();
        panel->Relayout();
    }
    void Key(int code, wxChar unicode = 0) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        // Codes below 256 double as their own character, so Key('4') types a 4. Larger ones, such
        // as the arrow keys, carry no character unless the caller passes one.
        event.m_uniChar = unicode ? unicode : (code < 256 ? wxChar(code) : 0);
        event.SetEventObject(panel->m_DrawArea);
        panel->m_DrawArea->GetEventHandler()->ProcessEvent(event);
    }
    void Scroll(int position) {
        // Moving the thumb from code sends no event, so the one a user's release would cause is
        // sent by hand after it.
        panel->m_ContentScroll->SetThumbPosition(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, panel->m_ContentScroll->GetId(), position,
                            wxVERTICAL);
        event.SetEventObject(panel->m_ContentScroll);
        panel->m_ContentScroll->GetEventHandler()->ProcessEvent(event);
    }
    uint8_t Byte(uint64_t at) {
        // Stays 0 if the read delivers nothing, so an expected 0 should go with a check of the
        // size or of a neighbouring byte.
        unsigned char b = 0;
        panel->GetContent()->Read(&b, at, 1);
        return b;
    }
    TempDir dir;
    wxString path;
    RecordingUi ui;
    wxFrame* frame = nullptr;
    Probe* panel = nullptr;
};

// Values wrap after 255: the byte at offset n is n modulo 256, so offset 256 holds 0 again.
std::string Bytes(size_t n) {
    std::string b;
    for (size_t i = 0; i < n; ++i) b += static_cast<char>(i);
    return b;
}

TEST_F(PanelTest, AHundredBytesAtSixteenALinePaintSevenLines) {
    OpenBytes(Bytes(100));
    Columns(80);
    // Sixteen bytes take 11 + 3 * 16 + 2 + 16 = 77 characters; a seventeenth would need 81 and no
    // longer fit in 80.
    ASSERT_EQ(16u, panel->m_LineBytes);
    ASSERT_GE(panel->m_Lines, 8);
    // 58 characters are the offset with its gap (11) and sixteen pairs of digits with fifteen
    // spaces between them (47).
    EXPECT_EQ("00000000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", panel->Line(0).substr(0, 58));
    const std::string last = panel->Line(6);
    // 100 = 6 * 16 + 4, so the last line has four bytes. The 37 spaces are the one after the
    // fourth byte and three for each of the twelve missing ones; twelve more fill the character
    // column.
    EXPECT_EQ("00000060:  60 61 62 63" + std::string(37, ' ') + "  `abc" + std::string(12, ' '), last);
    EXPECT_EQ("", panel->Line(7));
    // Blocks of eight: the line is a multiple of 8 bytes and the last block shows its gaps.
    wxCommandEvent event;
    panel->OnSetBlock8(event);
    panel->Relayout();
    EXPECT_EQ(0u, panel->m_LineBytes % 8);
    // 100 = 12 * 8 + 4: the last block lacks four bytes, and at two digits each they show as eight
    // dots.
    EXPECT_NE(std::string::npos, panel->Line(100 / panel->m_LineBytes).find("........"));

    // The paint itself: dark text on the first seven rows, nothing below.
    wxBitmap bitmap(panel->m_DrawArea->GetClientSize());
    {
        // The device context must be gone before the bitmap is converted, since a bitmap still
        // selected into one can't be read reliably. Hence the inner scope.
        wxMemoryDC dc(bitmap);
        panel->Paint(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    // Looks for one dark pixel in the band of m_FontY pixels that belongs to the row. Blue isn't
    // compared, so dark blue text counts too.
    auto darkInRow = [&](int row) {
        for (int y = row * panel->m_FontY; y < (row + 1) * panel->m_FontY; ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80) return true;
        return false;
    };
    // The block format may have changed the bytes per line and with them the number of lines, so
    // row 6 is only expected to be dark if it has text.
    EXPECT_TRUE(darkInRow(panel->Line(6).empty() ? 5 : 6));
    EXPECT_FALSE(darkInRow(8));
}

TEST_F(PanelTest, StatusAndValuePreviewFollowTheCursor) {
    std::string bytes(0x200, '\0');
    bytes[0x1F] = '\xFF';
    bytes[0x20] = '\xFF';
    OpenBytes(bytes);
    EXPECT_EQ("Position: 1 / 200 ( 0% )", panel->Label("ID_STATICTEXT1"));
    // The first answer is refused with a message and comes back as the default of the second
    // prompt; the second shows that spaces around the number and a 0x prefix are accepted.
    ui.textAnswers = {wxString("12G"), wxString(" 0x1F ")};
    panel->ProcessGoto();
    EXPECT_EQ((std::vector<wxString>{"Invalid offset !!!.\n"}), ui.Texts());
    ASSERT_EQ(2u, ui.textPrompts.size());
    EXPECT_EQ("0", ui.textPrompts[0]);
    EXPECT_EQ("12G", ui.textPrompts[1]);
    EXPECT_EQ(0x1Fu, panel->m_Current);
    // The position counts from one and is hexadecimal: 0x1F + 1 = 0x20. The percentage is cut to a
    // whole number: 32 * 100 / 512 = 6.25 gives 6.
    EXPECT_EQ("Position: 20 / 200 ( 6% )", panel->Label("ID_STATICTEXT1"));
    // Two 0xFF bytes start here and zeros follow, so a signed value of one or two bytes is -1,
    // while a single unsigned byte is 255.
    EXPECT_EQ("-1", panel->Label("ID_STATICTEXT3"));
    EXPECT_EQ("-1", panel->Label("ID_STATICTEXT5"));
    EXPECT_EQ("255", panel->Label("ID_STATICTEXT15"));
    Key(WXK_END);
    EXPECT_EQ(0x1FFu, panel->m_Current);
    EXPECT_EQ("0", panel->Label("ID_STATICTEXT3"));
    // Only one byte is left at the end of the file, so values that need more show a dash.
    EXPECT_EQ("-", panel->Label("ID_STATICTEXT5"));
    EXPECT_EQ("-", panel->Label("ID_STATICTEXT13"));
    Key(WXK_HOME);
    EXPECT_EQ(0u, panel->m_Current);
}

TEST_F(PanelTest, TypingUndoAndRedoPutTheCursorBack) {
    OpenBytes(std::string("\x11\x22\x33\x44", 4));
    // Only the upper digit of 0x11 is replaced, giving 0x41. The cursor stays on the byte and
    // moves to its lower digit: GetBitPos is the digit's shift, 4 for the upper and 0 for the
    // lower one.
    Key('4');
    EXPECT_EQ(0x41, Byte(0));
    EXPECT_EQ(0u, panel->m_Current);
    EXPECT_EQ(0, panel->m_DigitView->GetBitPos());
    Key(WXK_TAB);
    EXPECT_FALSE(panel->DigitActive());
    Key('z');
    EXPECT_EQ('z', Byte(0));
    EXPECT_EQ(1u, panel->m_Current);
    EXPECT_TRUE(panel->IsModified());

    // Undo restores the cursor from before the edit, here offset 0 in the character column where
    // the z was typed.
    panel->Undo();
    EXPECT_EQ(0x41, Byte(0));
    EXPECT_EQ(0u, panel->m_Current);
    EXPECT_FALSE(panel->DigitActive());
    panel->Undo();  // the digit: the column and the digit typed over come back
    EXPECT_EQ(0x11, Byte(0));
    EXPECT_TRUE(panel->DigitActive());
    EXPECT_EQ(4, panel->m_DigitView->GetBitPos());
    EXPECT_FALSE(panel->IsModified());
    EXPECT_FALSE(panel->CanUndo());
    panel->Redo();  // on the digit after it
    EXPECT_EQ(0x41, Byte(0));
    EXPECT_EQ(0u, panel->m_Current);
    EXPECT_EQ(0, panel->m_DigitView->GetBitPos());
    // The z is the second edit and still waits to be redone.
    EXPECT_TRUE(panel->CanRedo());
}

TEST_F(PanelTest, DeleteAndInsertChangeTheSizeAtOnce) {
    OpenBytes(std::string("\x11\x22\x33", 3));
    // Each press moves by one digit, so it takes two to reach the next byte.
    Key(WXK_RIGHT);
    Key(WXK_RIGHT);
    ASSERT_EQ(1u, panel->m_Current);
    Key(WXK_DELETE);
    EXPECT_EQ(2u, panel->GetContent()->GetSize());
    // The cursor keeps offset 1, which is now the last of two bytes.
    EXPECT_EQ("Position: 2 / 2 ( 100% )", panel->Label("ID_STATICTEXT1"));
    EXPECT_EQ(0x33, Byte(1));
    // A zero byte goes in at the cursor and pushes 0x33 on to offset 2.
    Key(WXK_INSERT);
    EXPECT_EQ(0x00, Byte(1));
    EXPECT_EQ(0x33, Byte(2));
    EXPECT_EQ("0", panel->Label("ID_STATICTEXT3"));
}

TEST_F(PanelTest, KeysAndClicksMoveTheCursor) {
    OpenBytes(Bytes(4000));
    Columns(80);
    ASSERT_EQ(16u, panel->m_LineBytes);
    const int lines = panel->m_Lines;
    Key(WXK_PAGEDOWN);
    // A page is half the visible lines, rounded down: with 21 lines the cursor moves 10 lines, or
    // 160 bytes.
    EXPECT_EQ(uint64_t(lines / 2) * 16, panel->m_Current);
    Key(WXK_UP);
    EXPECT_EQ(uint64_t(lines / 2 - 1) * 16, panel->m_Current);
    Key(WXK_END);
    EXPECT_EQ(3999u, panel->m_Current);
    // 3999 is 0xF9F, so its line starts at 0xF90, and the jump puts that line at the bottom of the
    // screen.
    EXPECT_NE(std::string::npos, panel->Line(lines - 1).find("00000F90:"));
    Key(WXK_HOME);
    EXPECT_EQ("00000000:", panel->Line(0).substr(0, 9));

    // Points are given in character cells; the added pixel puts them inside a cell and not on its
    // edge.
    const int x = panel->m_FontX, y = panel->m_FontY;
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_DOWN, wxPoint(3 * x, y + 1));
    EXPECT_EQ(0u, panel->m_Current);  // the offset column
    // The character column begins after 11 + 3 * 16 + 2 columns: its sixth byte, second line.
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_DOWN, wxPoint((61 + 5) * x + 1, y + 1));
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_UP, wxPoint((61 + 5) * x + 1, y + 1));
    // The second line starts at 16, and the sixth byte in it is 16 + 5 = 21.
    EXPECT_EQ(21u, panel->m_Current);
    EXPECT_FALSE(panel->DigitActive());
    // Between the columns nothing happens; the second digit of byte 2 in the digit column does.
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_DOWN, wxPoint(60 * x + 1, 1));
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_UP, wxPoint(60 * x + 1, 1));
    EXPECT_EQ(21u, panel->m_Current);
    // Byte 2 has its digits in columns 6 and 7 after the 11 of the offset. The button isn't
    // released here, so the motion that follows is a drag.
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEFT_DOWN, wxPoint((11 + 7) * x + 1, 1));
    EXPECT_EQ(2u, panel->m_Current);
    EXPECT_TRUE(panel->DigitActive());
    EXPECT_EQ(0, panel->m_DigitView->GetBitPos());
    // Dragging sideways out of the digit column stays in it.
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_MOTION, wxPoint((61 + 8) * x + 1, 1));
    EXPECT_TRUE(panel->DigitActive());
    // The pointer is past the digits, so the drag stops at the last byte of the line.
    EXPECT_EQ(15u, panel->m_Current);
    // Leaving the window ends the drag, so the next motion, over byte 0, no longer moves the
    // cursor.
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_LEAVE_WINDOW, wxPoint(-5, 1));
    testing_support::SendMouse(panel->m_DrawArea, wxEVT_MOTION, wxPoint(12 * x, 1));
    EXPECT_EQ(15u, panel->m_Current);
}

// 3 GiB, sparse: six lines a scroll unit; the end shows the last line at the bottom, the top
// offset 0, and nothing of the file is held in memory.
TEST_F(PanelTest, AThreeGigabyteFileScrollsToItsEnds) {
    path = dir / "big.bin";
    const uint64_t size = 3ull << 30;
    const int fd = ::open(path.fn_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way writes no data, so it takes up hardly any disk space.
    ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(size)));
    ::close(fd);
    const long before = ResidentKb();
    Open(path);
    Columns(80);
    // 3 GiB at 16 bytes a line are 201,326,592 lines; six to a unit make 33,554,432 units.
    EXPECT_EQ(6u, panel->m_LinesPerScrollUnit);
    wxScrollBar* bar = panel->m_ContentScroll;
    // The highest position a thumb can take is the range less its own size.
    Scroll(bar->GetRange() - bar->GetThumbSize());
    EXPECT_EQ(bar->GetRange() - bar->GetThumbSize(), bar->GetThumbPosition());
    EXPECT_EQ("BFFFFFF0:", panel->Line(panel->m_Lines - 1).substr(0, 9));
    // Scrolling takes the cursor along, so it has to be within the lines on the screen.
    EXPECT_GE(panel->m_Current, size - 16ull * panel->m_Lines);
    EXPECT_EQ(wxString::Format("Position: %llX / C0000000 ( %d%% )", (unsigned long long)panel->m_Current + 1, 99),
              panel->Label("ID_STATICTEXT1"));
    Scroll(0);
    EXPECT_EQ("00000000:", panel->Line(0).substr(0, 9));
    // Reading the file whole would add 3 GiB; the sanitizers' own bookkeeping adds some megabytes.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(ResidentKb() - before, 120 * 1024);
#else
    // The figures are in kB, so the limit is 30 MiB.
    EXPECT_LT(ResidentKb() - before, 30 * 1024);
#endif
}

// A file shorter than the window: any scroll event leaves its first line at the top.
TEST_F(PanelTest, AShortFileNeverScrollsAway) {
    OpenBytes(Bytes(40));
    Scroll(0);
    EXPECT_EQ("00000000:", panel->Line(0).substr(0, 9));
    Scroll(5);
    EXPECT_EQ("00000000:", panel->Line(0).substr(0, 9));
}

TEST_F(PanelTest, ExportMovesLaterSavesToTheNewFile) {
    OpenBytes("abcd");
    const wxString exported = dir / "exported.bin";
    ui.saveFiles = {exported};
    ASSERT_TRUE(panel->Export());
    ASSERT_EQ(1u, ui.saveDialogs.size());
    // Only the part after the last slash of the shown name is offered.
    EXPECT_EQ("shown name.bin", ui.saveDialogs[0].defaultName);
    EXPECT_EQ("abcd", testing_support::ReadBytes(exported));
    Key(WXK_TAB);
    Key('X');
    ASSERT_TRUE(panel->Save());
    EXPECT_EQ("Xbcd", testing_support::ReadBytes(exported));
    EXPECT_EQ("abcd", testing_support::ReadBytes(path));
    ui.saveFiles.clear();
    EXPECT_FALSE(panel->Export());
}

TEST_F(PanelTest, FormatsChangeOnlyTheDigitColumn) {
    OpenBytes(std::string("\xA5\x01", 2));
    wxCommandEvent event;
    panel->OnSetBin(event);
    EXPECT_EQ("Bin", panel->Label("ID_BUTTON4"));
    // Binary digits have shifts 7 down to 0, so the shift of 4 left from the upper hexadecimal
    // digit is now the fourth of eight.
    EXPECT_EQ(4, panel->m_DigitView->GetBitPos());  // the fourth bit digit: the shift is kept
    Key(WXK_LEFT);
    EXPECT_EQ(5, panel->m_DigitView->GetBitPos());  // the third
    panel->Relayout();
    EXPECT_EQ("00000000:  10100101 00000001", panel->Line(0).substr(0, 28));
    panel->OnSetHex(event);
    // A hexadecimal digit covers four bits, so shift 5 falls back to 4, the start of its digit.
    EXPECT_EQ(4, panel->m_DigitView->GetBitPos());  // the first hexadecimal digit
    EXPECT_EQ("Hex", panel->Label("ID_BUTTON4"));
}

TEST_F(PanelTest, AFileThatCannotBeOpenedLeavesAnEmptyPanel) {
    Open(dir / "missing.bin");
    EXPECT_EQ(nullptr, panel->GetContent());
    EXPECT_EQ("Could not open the file (note that HexEditor may not be able to open big files)",
              panel->Label("ID_STATICTEXT1"));
    // Without content, typing, goto and save do nothing, and goto doesn't even open its prompt.
    Key('1');
    panel->ProcessGoto();
    EXPECT_FALSE(panel->Save());
    EXPECT_FALSE(panel->IsModified());
    EXPECT_TRUE(ui.textPrompts.empty());
}

}  // namespace
