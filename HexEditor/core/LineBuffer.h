#pragma once
// The character cells of one screen line of the hex edit panel: a character and an attribute
// (0 to 3, the colour pair) each, filled by the views; the panel draws them in runs of one attribute.

#include <string>
#include <vector>

class LineBuffer {
public:
    explicit LineBuffer(int cells);

    void Reset(char ch = ' ', char attribute = 0);
    // Writes one cell and moves on; a full buffer drops it.
    void PutChar(char ch, char attribute);

    // The written cells: their characters, and their attributes as the digits "0" to "3".
    std::string Text() const;
    std::string Attributes() const;

private:
    struct Cell {
        char ch;
        char attribute;
    };
    std::vector<Cell> m_Cells;
    size_t m_Position = 0;
};
