// The digit and character columns without a window: rendering one line, the arrow walks and
// typing, over a stand-in for the panel.
#include "HexEditor/core/CharacterView.h"
#include "HexEditor/core/DigitView.h"
#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/HexPanelText.h"
#include "HexEditor/core/ExpressionParser.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Hands the views their content and line width and records what they report back. The moved and
// changed flags are only ever set here, so a test that wants to see a second event, or none, must
// clear them first.
class Host : public HexEditViewHost {
public:
    FileContentBase* GetContent() override { return content; }
    unsigned GetLineBytes() override { return lineBytes; }
    void ViewCursorMoved(uint64_t offset) override {
        current = offset;
        moved = true;
    }
    void ViewContentChanged() override { changed = true; }
    FileContentBase* content = nullptr;
    unsigned lineBytes = 16;
    uint64_t current = 0;
    bool moved = false, changed = false;
};

class Views : public testing::Test {
protected:
    // Goes through a real file because the content is filled by ReadFile. The host only borrows
    // the fixture's content. A failed ASSERT leaves this helper, not the calling test.
    void Load(const std::string& bytes) {
        const wxString path = dir / "f.bin";
        ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
        ASSERT_TRUE(content.ReadFile(path));
        host.content = &content;
    }
    // The panel's refresh after a move: the block around the cursor, then the positions.
    void Refresh(HexEditViewBase& view, int bitPos = -1) {
        // The range starts as the cursor byte alone and is then widened to the block
        // CalculateBlock reports. With blocks of four and the cursor on byte 3, the block 0 to 4
        // is passed on, with the end exclusive.
        uint64_t start = host.current, end = host.current + 1, s, e;
        view.CalculateBlock(0, host.current, s, e);
        start = std::min(start, s);
        end = std::max(end, e);
        view.SetPositions(0, host.current, start, end, bitPos);
    }
    std::string Line(HexEditViewBase& view, uint64_t offset = 0) {
        LineBuffer buffer(200);
        buffer.Reset(' ', 0);
        // The last line may be shorter than lineBytes: ten bytes at twelve per line give PutLine
        // ten, and the view has to fill the rest. The offset must not lie beyond the content, as
        // the subtraction is unsigned and would wrap.
        std::string data(std::min<uint64_t>(host.lineBytes, content.GetSize() - offset), '\0');
        content.Read(data.data(), offset, data.size());
        view.PutLine(offset, buffer, data.data(), static_cast<int>(data.size()));
        return buffer.Text();
    }
    // Renders the first line like Line, but returns one attribute character per column. The result
    // depends on the cursor positions last set, so Refresh has to come first.
    std::string Attributes(HexEditViewBase& view) {
        LineBuffer buffer(200);
        std::string data(std::min<uint64_t>(host.lineBytes, content.GetSize()), '\0');
        content.Read(data.data(), 0, data.size());
        view.PutLine(0, buffer, data.data(), static_cast<int>(data.size()));
        return buffer.Attributes();
    }
    // The offsets the right (or left) arrow visits, starting where the cursor is.
    std::vector<uint64_t> Walk(DigitView& view, int presses, bool right) {
        std::vector<uint64_t> visited{host.current};
        for (int i = 0; i < presses; ++i) {
            // The view only reports the new offset to the host; Refresh then feeds it back as the
            // panel would, so that the next press starts from the right block.
            right ? view.ProcessRight() : view.ProcessLeft();
            Refresh(view);
            // A byte has several digits, so presses that stay within one byte add nothing to the
            // list.
            if (visited.back() != host.current) visited.push_back(host.current);
        }
        return visited;
    }
    testing_support::TempDir dir;
    FileContentBuffered content;
    Host host;
};

TEST_F(Views, AFreshDigitViewShowsHexBytesOneByOne) {
    Load("\x01\x02\xAB");
    DigitView view(&host);
    view.SetActive(true);
    Refresh(view);
    host.lineBytes = 4;
    EXPECT_EQ("01 02 AB    ", Line(view));  // a blank block pads the line to four bytes
    // The cursor digit is marked 2 and the other digit of the same byte 3; blanks and other bytes
    // are 0. An inactive column has no 2, as the character column test shows.
    EXPECT_EQ("230000000000", Attributes(view));
    // The first press goes from the high digit (bit 4) to the low one (bit 0) of the same byte;
    // only the second reaches the next byte, again on its high digit.
    view.ProcessRight();
    EXPECT_EQ(0u, host.current);
    EXPECT_EQ(0, view.GetBitPos());
    view.ProcessRight();
    EXPECT_EQ(1u, host.current);
    EXPECT_EQ(4, view.GetBitPos());
}

// 01 02 03 04 in little-endian blocks of four read as one number, and the arrows walk the
// digits from left to right on the screen.
TEST_F(Views, LittleEndianBlocksReadAsNumbersAndWalkAsShown) {
    Load("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A");
    DigitView view(&host);
    view.m_BlockBytes = 4;
    view.m_LittleEndian = true;
    view.SetActive(true);
    host.lineBytes = 12;
    // Byte 3 is the leftmost of the first block, and bit 4 is its high digit, so the walk starts
    // on the first digit of the screen.
    host.current = 3;
    Refresh(view, 4);
    // Ten bytes leave the third block with two. Its highest bytes come first on the screen, so the
    // points stand to the left of 0A09.
    EXPECT_EQ("04030201 08070605 ....0A09 ", Line(view));
    // Seventeen presses from the first digit end on the eighteenth, the low digit of the ninth
    // byte visited. After byte 4 the cursor skips the four points and lands on 9; byte 8 would
    // need one more press.
    EXPECT_EQ((std::vector<uint64_t>{3, 2, 1, 0, 7, 6, 5, 4, 9}), Walk(view, 17, true));
    EXPECT_EQ((std::vector<uint64_t>{9, 4, 5, 6, 7, 0, 1, 2, 3}), Walk(view, 17, false));
    // Refused at the edge: left on the first digit shown.
    EXPECT_EQ(4, view.GetBitPos());
    host.moved = false;
    view.ProcessLeft();
    EXPECT_FALSE(host.moved);
}

TEST_F(Views, MissingBytesOfTheLastBlockShowAsPointsAndLaterBlocksAsBlanks) {
    Load(std::string("\x10\x20\x30", 3));
    DigitView view(&host);
    view.m_BlockBytes = 2;
    host.lineBytes = 6;
    Refresh(view);
    // Each block takes four digits and a blank. The second has one byte of two and shows points
    // for the other; the third has none and becomes five blanks.
    EXPECT_EQ("1020 30.. " + std::string(5, ' '), Line(view));
    view.m_DigitBits = 1;
    host.lineBytes = 2;
    // With one bit per digit a byte takes eight columns, so 10 20 reads as sixteen binary digits
    // and the block's blank.
    EXPECT_EQ("0001000000100000 ", Line(view));
}

TEST_F(Views, ColumnsMapToBytesAndDigits) {
    Load(std::string(32, 'x'));
    DigitView view(&host);
    int bit = -1;
    // Single bytes take three columns: two digits and a blank. The bit position is the shift of
    // the digit's lowest bit, 4 for the high digit and 0 for the low one.
    EXPECT_EQ(0, view.GetOffsetFromColumn(0, bit));
    EXPECT_EQ(4, bit);
    EXPECT_EQ(0, view.GetOffsetFromColumn(2, bit));  // the blank counts as the last digit
    EXPECT_EQ(0, bit);
    EXPECT_EQ(1, view.GetOffsetFromColumn(3, bit));
    view.m_BlockBytes = 4;
    view.m_LittleEndian = true;
    // A block now takes nine columns and shows its bytes in reverse: column 0 is byte 3, column 7
    // the low digit of byte 0, and column 9 opens the second block with byte 7.
    EXPECT_EQ(3, view.GetOffsetFromColumn(0, bit));
    EXPECT_EQ(0, view.GetOffsetFromColumn(7, bit));
    EXPECT_EQ(0, bit);
    EXPECT_EQ(7, view.GetOffsetFromColumn(9, bit));
    CharacterView chars(&host);
    EXPECT_EQ(5, chars.GetOffsetFromColumn(5, bit));
    EXPECT_EQ(0, bit);
}

TEST_F(Views, TypingDigitsChangesBytesAndMovesOn) {
    // The explicit length is needed, since a plain literal would end at its first zero and load an
    // empty file.
    Load(std::string("\x00\x00", 2));
    DigitView view(&host);
    view.SetActive(true);
    Refresh(view);
    view.ProcessChar(L'g');  // no hexadecimal digit
    EXPECT_FALSE(host.changed);
    // Each digit replaces only its own four bits: f makes F0 and stays on the byte, E makes FE and
    // moves to byte 1. Both letter cases are taken.
    view.ProcessChar(L'f');
    view.ProcessChar(L'E');
    unsigned char b[2];
    content.Read(b, 0, 2);
    EXPECT_EQ(0xFE, b[0]);
    EXPECT_EQ(1u, host.current);
    // Binary: 2 is refused, 1 on the last digit writes the bit and moves to the next byte.
    view.m_DigitBits = 1;
    // Bit 7 is the leftmost binary digit. Refresh must keep it, so that the refused 2 is tried on
    // a real digit of byte 1.
    view.SetBitPos(7);
    Refresh(view);
    view.ProcessChar(L'2');
    content.Read(b, 1, 1);
    EXPECT_EQ(0, b[0]);
    view.SetBitPos(0);
    view.ProcessChar(L'1');
    content.Read(b, 1, 1);
    EXPECT_EQ(1, b[0]);
    // On the last digit of the last byte the cursor stays; the record says "after the end".
    EXPECT_EQ(1u, host.current);
    // Undo hands back the cursor data stored with the edit. positionAfter is 2, the content size,
    // although the cursor itself stayed on byte 1; the view pointer tells which column made the
    // edit.
    const UndoCursorData* undone = content.Undo();
    ASSERT_NE(nullptr, undone);
    EXPECT_EQ(2u, undone->positionAfter);
    EXPECT_EQ(1u, undone->positionBefore);
    EXPECT_EQ(0, undone->digitBefore);
    EXPECT_EQ(&view, undone->view);
}

TEST_F(Views, TheCharacterColumnShowsPrintableBytesAndTakesLatin1) {
    Load(std::string("A\x1F\x7F\xE9z", 5));
    CharacterView view(&host);
    host.lineBytes = 8;
    Refresh(view);
    // The control bytes 1F and 7F become blanks while E9 is shown as it is, and three blanks fill
    // the line of eight up after the five bytes.
    EXPECT_EQ("A  \xE9z   ", Line(view));
    EXPECT_EQ("30000000", Attributes(view));  // the cursor byte of a column that is not active
    view.SetActive(true);
    EXPECT_EQ("20000000", Attributes(view));
    view.ProcessChar(L'\x263A');  // beyond Latin-1
    view.ProcessChar(L'\x01');
    // Neither refused character may have touched the content; the flag is still clear from the
    // start, so the next check proves that FC alone set it.
    EXPECT_FALSE(host.changed);
    view.ProcessChar(L'\xFC');
    EXPECT_TRUE(host.changed);
    unsigned char b;
    content.Read(&b, 0, 1);
    EXPECT_EQ(0xFC, b);
    EXPECT_EQ(1u, host.current);
    // Arrows stop at the ends; up in the first line and down without a whole line below too.
    for (int i = 0; i < 10; ++i) view.ProcessRight();
    // Five bytes end at offset 4, so the presses after the third change nothing.
    EXPECT_EQ(4u, host.current);
    view.ProcessDown();
    view.ProcessUp();
    EXPECT_EQ(4u, host.current);
}

TEST(PanelTexts, StatusAndValuePreview) {
    // The position counts from one and is written in hexadecimal: offset 0x1F shows as 20, while
    // the size 0x200 stays 200.
    EXPECT_EQ("Position: 20 / 200 ( 6% )", hexpanel::PositionStatus(0x1F, 0x200));
    testing_support::TempDir dir;
    const wxString path = dir / "f.bin";
    // All bits set read as -1 in every signed width and as a NaN with its sign bit set in floating
    // point, so each field that fits has a known text.
    ASSERT_TRUE(testing_support::WriteBytes(path, std::string(14, '\xFF')));
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    hexpanel::ValuePreview p = hexpanel::MakeValuePreview(content, 0);
    EXPECT_EQ("-1", p.byteValue);
    EXPECT_EQ("-1", p.wordValue);
    EXPECT_EQ("-1", p.dwordValue);
    EXPECT_EQ("-nan", p.floatValue);
    EXPECT_EQ("-", p.longDoubleValue);  // 14 bytes left: not 16
    // One byte is left, enough for the byte value only. Offset 14 equals the size, so even that
    // one falls back to the dash.
    p = hexpanel::MakeValuePreview(content, 13);
    EXPECT_EQ("-1", p.byteValue);
    EXPECT_EQ("-", p.wordValue);
    EXPECT_EQ("-", p.doubleValue);
    p = hexpanel::MakeValuePreview(content, 14);
    EXPECT_EQ("-", p.byteValue);

    ExpressionPreprocessed code;
    ExpressionParser parser;
    ASSERT_TRUE(parser.Parse("byte[ @ ]", code));
    // The last argument is the offset that @ stands for. The byte is read unsigned here, 255 where
    // the preview says -1, and offset 14 gives the error text instead of a value.
    EXPECT_EQ("255", hexpanel::ExpressionValue(content, code, "", 0));
    EXPECT_EQ("Invalid address inside the content (at 1)", hexpanel::ExpressionValue(content, code, "", 14));
    // A parse error that is handed in is shown in place of any value, even though this code would
    // evaluate.
    EXPECT_EQ("']' expected", hexpanel::ExpressionValue(content, code, "']' expected", 0));
}

// A bare number is decimal unless an h suffix, a 0x prefix or a letter digit makes it hexadecimal:
// 100 is 100, but 1AB is 427. A sign makes it relative to the current offset, so "- 0x10" from 20
// gives 4. Results are held within 0 and 4095, the last byte of 4096, even when the digits
// overflow 64 bits. A sign alone moves by nothing.
TEST(PanelTexts, GotoAnswers) {
    struct {
        const char* answer;
        uint64_t current;
        bool valid;
        uint64_t offset;
    } const cases[] = {
        {"100", 0, true, 100},      {"100h", 0, true, 256},   {"0x100", 0, true, 256},
        {"1AB", 0, true, 427},      {"1abH", 0, true, 427},   {"+10", 5, true, 15},
        {"-1000", 5, true, 0},      {"- 0x10", 20, true, 4},  {" 42 ", 0, true, 42},
        {"12G", 0, false, 0},       {"1 2", 0, false, 0},     {"+", 7, true, 7},
        {"0x", 7, true, 0},         {"99999", 0, true, 4095}, {"+99999999", 10, true, 4095},
        {"ffffffffffffffffffff", 0, true, 4095},
    };
    for (const auto& c : cases) {
        // Starts outside the content, so a valid answer that failed to set the offset would show.
        // For a refused answer the offset is not checked.
        uint64_t offset = 12345;
        EXPECT_EQ(c.valid, hexpanel::GotoOffset(c.answer, c.current, 4096, offset)) << c.answer;
        if (c.valid) {
            EXPECT_EQ(c.offset, offset) << c.answer;
        }
    }
}

}  // namespace
