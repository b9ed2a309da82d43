/*
 * Draws each byte as one character cell and stores typed characters straight into the content.
 * Because a block is one byte, one cell wide and without spacing, a column on the line is also the
 * byte's index in that line. A typed character is written together with the cursor's place before
 * and after it, and only then does the cursor move on.
 */
#include "HexEditor/core/CharacterView.h"

#include <algorithm>

void CharacterView::OnGetBlockSizes(int& blockLength, int& blockBytes, int& spacing) {
    blockLength = 1;
    blockBytes = 1;
    spacing = 0;
}

int CharacterView::OnGetOffsetFromColumn(int column, int& bitPos) {
    bitPos = 0;
    return column;
}

void CharacterView::OnPutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) {
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        const char attribute = offset + static_cast<uint64_t>(i) == m_Current ? (m_Active ? 2 : 3) : 0;
        // Latin-1 shows what typing a character up to 255 stores; control bytes are blanks.
        const bool shown = (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0;
        buffer.PutChar(shown ? static_cast<char>(byte) : ' ', attribute);
    }
    // A short last line is filled with blanks to the full GetLineBytes width.
    for (int i = length; i < static_cast<int>(GetLineBytes()); ++i) buffer.PutChar(' ', 0);
}

void CharacterView::OnMoveLeft() {
    if (m_Current > 0) SetCursor(m_Current - 1);
}

void CharacterView::OnMoveRight() {
    // Adding to m_Current instead of subtracting from the size keeps empty content from wrapping:
    // with size 0 the test is 1 < 0 and nothing moves.
    if (m_Current + 1 < ContentSize()) SetCursor(m_Current + 1);
}

void CharacterView::OnProcessChar(wchar_t ch) {
    FileContentBase* content = GetContent();
    const uint64_t size = ContentSize();
    if (!content || m_Current >= size) return;
    // Printable Latin-1, whatever the locale says: the same bytes the column shows.
    if (!((ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF))) return;
    UndoCursorData cursor;
    cursor.view = this;
    cursor.positionBefore = m_Current;
    cursor.digitBefore = 0;
    cursor.positionAfter = std::min(m_Current + 1, size);
    cursor.digitAfter = 0;
    const unsigned char byte = static_cast<unsigned char>(ch);
    content->Write(cursor, &byte, m_Current, 1);
    ContentChanged();
    OnMoveRight();
}
