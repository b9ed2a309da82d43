/*
 * Fills a fixed row of cells from left to right; both readers stop at the write position, so their
 * strings match index for index.
 */
#include "HexEditor/core/LineBuffer.h"

// A zero or negative count gives an empty buffer that drops every character.
LineBuffer::LineBuffer(int cells) : m_Cells(cells > 0 ? static_cast<size_t>(cells) : 0, Cell{' ', 0}) {}

void LineBuffer::Reset(char ch, char attribute) {
    for (Cell& cell : m_Cells) cell = Cell{ch, attribute};
    m_Position = 0;
}

void LineBuffer::PutChar(char ch, char attribute) {
    if (m_Position < m_Cells.size()) m_Cells[m_Position++] = Cell{ch, attribute};
}

std::string LineBuffer::Text() const {
    std::string text;
    for (size_t i = 0; i < m_Position; ++i) text += m_Cells[i].ch;
    return text;
}

std::string LineBuffer::Attributes() const {
    std::string attributes;
    for (size_t i = 0; i < m_Position; ++i) attributes += static_cast<char>('0' + m_Cells[i].attribute);
    return attributes;
}
