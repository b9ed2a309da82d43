/*
 * Draws bytes as digits in blocks and edits them one digit at a time. The cursor is a byte offset,
 * m_Current, plus m_DigitPos, the shift of the current digit inside that byte, so moving and
 * typing step through the digits before they change the byte. Drawing, mapping a column to a byte
 * and moving each handle little-endian blocks, where bytes appear in reverse, and they must agree
 * on that order.
 */
#include "HexEditor/core/DigitView.h"

#include <algorithm>

namespace {
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

void DigitView::OnGetBlockSizes(int& blockLength, int& blockBytes, int& spacing) {
    // Hexadecimal needs 11 / 4 = 2 characters a byte and binary 8 / 1 = 8, so a hexadecimal block
    // of 4 bytes is 8 characters wide.
    blockLength = ((m_DigitBits + 7) / m_DigitBits) * m_BlockBytes;
    blockBytes = m_BlockBytes;
    spacing = 1;
}

// Blocks are counted from m_ScreenStart, not from offset 0: with the screen at 1, blocks of 4 and
// the cursor at 6, the block is 5 to 9, end excluded. The end is cut at the content's size.
void DigitView::GetBlockRange(uint64_t& start, uint64_t& end) {
    const uint64_t bytes = static_cast<uint64_t>(m_BlockBytes);
    start = m_Current - ((m_Current - m_ScreenStart) % bytes);
    end = std::min(start + bytes, ContentSize());
}

// Rounds down to a digit's lowest bit, so 5 becomes 4 in hexadecimal; a negative position leaves
// the digit as it was.
void DigitView::SetBitPos(int bitPos) {
    if (bitPos >= 0) m_DigitPos = m_DigitBits * (bitPos / m_DigitBits);
}

// The result is relative to the line's first byte. In hexadecimal with little-endian blocks of 2,
// column 7 gives h = 7 % 5 = 2, the high digit (bitPos 4) of the second byte shown, which is byte
// 0 of block 1, so the offset is 2.
int DigitView::OnGetOffsetFromColumn(int column, int& bitPos) {
    int blockLength, blockBytes, spacing;
    OnGetBlockSizes(blockLength, blockBytes, spacing);
    const int digits = (m_DigitBits + 7) / m_DigitBits;
    int h = column % (blockLength + spacing);
    if (h > blockLength - 1) h = blockLength - 1;  // the blank after a block is its last digit
    bitPos = m_DigitBits * (digits - (h % digits) - 1);
    int byte = h / digits;
    if (m_LittleEndian) byte = blockBytes - byte - 1;
    return byte + blockBytes * (column / (blockLength + spacing));
}

void DigitView::OnPutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) {
    const int B = m_BlockBytes;
    const int digits = DigitsPerByte();
    const unsigned mask = (1u << m_DigitBits) - 1;
    const int lineBytes = static_cast<int>(GetLineBytes());
    int covered = 0;
    for (; covered < length; covered += B) {
        for (int i = 0; i < B; ++i) {
            // i counts bytes as they are shown and d as they are stored: in a little-endian block
            // of 4 starting at 8, the first one shown is byte 11. In a short last block d can pass
            // length, and dots stand for those bytes.
            const int d = covered + (m_LittleEndian ? B - i - 1 : i);
            const uint64_t e = offset + static_cast<uint64_t>(d);
            char block = 0, cursor = 0;
            if (e >= m_BlockStart && e < m_BlockEnd) {
                block = 3;
                cursor = (e == m_Current && m_Active) ? 2 : 3;
            }
            if (d < length) {
                const unsigned byte = static_cast<unsigned char>(data[d]);
                for (int j = digits - 1; j >= 0; --j) {
                    const unsigned v = (byte >> (m_DigitBits * j)) & mask;
                    buffer.PutChar(kAlphabet[v], j == m_DigitPos / m_DigitBits ? cursor : block);
                }
            } else {
                for (int j = 0; j < digits; ++j) buffer.PutChar('.', block);
            }
        }
        // This blank is the spacing OnGetBlockSizes reports; the column mapping goes wrong if the
        // two differ.
        buffer.PutChar(' ', 0);
    }
    // Blank blocks to the line's width, so every line is as wide.
    for (; covered < lineBytes; covered += B) {
        for (int j = 0; j < digits * B; ++j) buffer.PutChar(' ', 0);
        buffer.PutChar(' ', 0);
    }
}

void DigitView::OnMoveRight() {
    if (m_DigitPos >= m_DigitBits) {
        m_DigitPos -= m_DigitBits;
        SetCursor(m_Current);
        return;
    }
    const uint64_t size = ContentSize();
    if (!m_LittleEndian) {
        if (m_Current + 1 < size) {
            m_DigitPos = FirstDigit();
            SetCursor(m_Current + 1);
        }
        return;
    }
    // Little-endian blocks show their highest byte first: right walks down to the block's first
    // byte, then on to the byte shown first in the next block.
    const uint64_t B = static_cast<uint64_t>(m_BlockBytes);
    const uint64_t k = (m_Current - m_ScreenStart) % B;
    const uint64_t s = m_Current - k;
    if (k > 0) {
        m_DigitPos = FirstDigit();
        SetCursor(m_Current - 1);
    } else if (s + B < size) {
        m_DigitPos = FirstDigit();
        // The last block may be short, so the target stops at the final byte: with 10 bytes in
        // blocks of 4, going right from offset 4 aims at 11 and lands on 9.
        SetCursor(std::min(s + 2 * B - 1, size - 1));
    }
}

void DigitView::OnMoveLeft() {
    if (m_DigitPos + m_DigitBits <= 7) {
        m_DigitPos += m_DigitBits;
        SetCursor(m_Current);
        return;
    }
    const uint64_t size = ContentSize();
    if (!m_LittleEndian) {
        if (m_Current > 0) {
            m_DigitPos = 0;
            SetCursor(m_Current - 1);
        }
        return;
    }
    const uint64_t B = static_cast<uint64_t>(m_BlockBytes);
    const uint64_t k = (m_Current - m_ScreenStart) % B;
    const uint64_t s = m_Current - k;
    uint64_t target;
    // The byte shown first is the block's highest or, in a short last block, the content's last
    // one. With 10 bytes in blocks of 4, offset 9 has s = 8 and goes left to 4.
    if (k == B - 1 || m_Current + 1 >= size) {
        if (s == 0) return;
        target = s - B;  // the byte shown last in the previous block
    } else {
        target = m_Current + 1;
    }
    m_DigitPos = 0;
    SetCursor(target);
}

void DigitView::OnProcessChar(wchar_t ch) {
    FileContentBase* content = GetContent();
    const uint64_t size = ContentSize();
    if (!content || m_Current >= size) return;
    int value;
    if (ch >= L'0' && ch <= L'9')
        value = ch - L'0';
    else if (ch >= L'A' && ch <= L'Z')
        value = ch - L'A' + 10;
    else if (ch >= L'a' && ch <= L'z')
        value = ch - L'a' + 10;
    else
        return;
    const unsigned mask = (1u << m_DigitBits) - 1;
    // Letters up to Z were accepted above, so this test sets the real limit: G is 16 and fails
    // against 15 in hexadecimal, and 2 fails against 1 in binary.
    if (static_cast<unsigned>(value) > mask) return;

    const bool lastDigit = m_DigitPos < m_DigitBits;
    UndoCursorData cursor;
    cursor.view = this;
    cursor.positionBefore = m_Current;
    cursor.digitBefore = m_DigitPos;
    cursor.positionAfter = lastDigit ? std::min(m_Current + 1, size) : m_Current;
    cursor.digitAfter = lastDigit ? FirstDigit() : m_DigitPos - m_DigitBits;
    unsigned char byte = 0;
    if (content->Read(&byte, m_Current, 1) != 1) byte = 0;
    // Only the bits of the current digit are replaced: typing A at m_DigitPos 4 over 3C clears the
    // high half to 0C and gives AC.
    byte = static_cast<unsigned char>((byte & ~(mask << m_DigitPos)) |
                                      (static_cast<unsigned>(value) << m_DigitPos));
    content->Write(cursor, &byte, m_Current, 1);
    ContentChanged();
    OnMoveRight();
}
