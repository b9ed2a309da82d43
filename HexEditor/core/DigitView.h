/*
 * Holds the digit view's layout settings and its place inside the current byte; the drawing,
 * typing and moving code derives all its widths and steps from m_DigitBits and m_BlockBytes.
 */
#pragma once
#include "HexEditor/core/HexEditViewBase.h"

// The bytes as hexadecimal or binary digits, grouped in blocks of 1, 2, 4 or 8 bytes, each block
// in big- or little-endian order.
class DigitView : public HexEditViewBase {
public:
    explicit DigitView(HexEditViewHost* panel) : HexEditViewBase(panel) {}

    void GetBlockRange(uint64_t& start, uint64_t& end) override;
    void SetBitPos(int bitPos) override;
    int GetBitPos() override { return m_DigitPos; }

    // Used as a divisor throughout, so it must not be zero.
    int m_DigitBits = 4;
    int m_BlockBytes = 1;
    bool m_LittleEndian = false;
    // The shift of the digit's lowest bit, a multiple of m_DigitBits: in hexadecimal 4 is the high
    // digit and 0 the low one.
    int m_DigitPos = 4;

protected:
    void OnProcessChar(wchar_t ch) override;
    void OnMoveLeft() override;
    void OnMoveRight() override;
    void OnMoveUp() override { MoveUpLine(); }
    void OnMoveDown() override { MoveDownLine(); }
    void OnPutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) override;
    void OnGetBlockSizes(int& blockLength, int& blockBytes, int& spacing) override;
    int OnGetOffsetFromColumn(int column, int& bitPos) override;

private:
    int DigitsPerByte() const { return 8 / m_DigitBits; }
    // The shift of a byte's leftmost digit: 4 in hexadecimal, 7 in binary.
    int FirstDigit() const { return m_DigitBits * (7 / m_DigitBits); }
};
