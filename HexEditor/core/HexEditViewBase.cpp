/*
 * Passes keys to a view only while it is active and keeps the cursor and block it works with.
 * Positions travel both ways: CalculateBlock and SetPositions store what they are given, and
 * SetCursor reports the view's own moves to the panel. A line move that would leave the content
 * does nothing.
 */
#include "HexEditor/core/HexEditViewBase.h"

void HexEditViewBase::SetActive(bool active) {
    if (active == m_Active) return;
    // OnActivate runs while m_Active still has the old value.
    OnActivate(active);
    m_Active = active;
}

void HexEditViewBase::GetBlockRange(uint64_t& start, uint64_t& end) {
    start = m_Current;
    end = m_Current + 1;
}

void HexEditViewBase::CalculateBlock(uint64_t screenStart, uint64_t current, uint64_t& start,
                                     uint64_t& end) {
    m_ScreenStart = screenStart;
    m_Current = current;
    GetBlockRange(start, end);
}

void HexEditViewBase::SetPositions(uint64_t screenStart, uint64_t current, uint64_t blockStart,
                                   uint64_t blockEnd, int bitPos) {
    m_ScreenStart = screenStart;
    m_Current = current;
    m_BlockStart = blockStart;
    m_BlockEnd = blockEnd;
    SetBitPos(bitPos);
}

void HexEditViewBase::SetCursor(uint64_t offset) {
    m_Current = offset;
    m_Panel->ViewCursorMoved(offset);
}

void HexEditViewBase::ProcessChar(wchar_t ch) {
    if (m_Active) OnProcessChar(ch);
}
void HexEditViewBase::ProcessLeft() {
    if (m_Active) OnMoveLeft();
}
void HexEditViewBase::ProcessRight() {
    if (m_Active) OnMoveRight();
}
void HexEditViewBase::ProcessUp() {
    if (m_Active) OnMoveUp();
}
void HexEditViewBase::ProcessDown() {
    if (m_Active) OnMoveDown();
}

void HexEditViewBase::MoveUpLine() {
    const uint64_t line = GetLineBytes();
    if (line && m_Current >= line) SetCursor(m_Current - line);
}

void HexEditViewBase::MoveDownLine() {
    const uint64_t line = GetLineBytes();
    // With 16-byte lines and 40 bytes, down from 20 goes to 36, but from 30 the cursor stays.
    if (line && m_Current + line < ContentSize()) SetCursor(m_Current + line);
}
