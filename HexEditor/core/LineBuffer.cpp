#include "HexEditor/core/LineBuffer.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

LineBuffer::LineBuffer(int cells) : m_Cells(cells > 0 ? static_cast<size_t>(cells) : 0, Cell{' ', 0}) {}

void LineBuffer::Reset(char ch, char attribute) {
    for (Cell& cell : m_Cells) cell = Cell{ch, attribute};
    m_Position = 0;
}

void LineBuffer::PutChar(char ch, char attribute) {
    if (m_Position < m_Cells.size()) m_Cells[m_Position++] = Cell{ch, attribute};
}

void LineBuffer::Draw(wxDC& dc, int x, int y, int charWidth, int charHeight,
                      const wxColour foregrounds[4], const wxColour backgrounds[4]) const {
    for (size_t i = 0; i < m_Position;) {
        const int attribute = m_Cells[i].attribute & 3;
        wxString run;
        size_t n = 0;
        for (; i + n < m_Position && m_Cells[i + n].attribute == m_Cells[i].attribute; ++n)
            run += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(m_Cells[i + n].ch)));  // Latin-1
        dc.SetBrush(wxBrush(backgrounds[attribute], wxBRUSHSTYLE_SOLID));
        dc.SetPen(wxPen(backgrounds[attribute], 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(x, y, charWidth * static_cast<int>(n), charHeight);
        dc.SetTextForeground(foregrounds[attribute]);
        dc.SetTextBackground(backgrounds[attribute]);
        dc.DrawText(run, x, y);
        x += charWidth * static_cast<int>(n);
        i += n;
    }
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
