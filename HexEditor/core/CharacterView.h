#pragma once
#include "HexEditor/core/HexEditViewBase.h"

// The bytes as characters: printable ASCII and Latin-1 as they are, the others as blanks.
class CharacterView : public HexEditViewBase {
public:
    explicit CharacterView(HexEditViewHost* panel) : HexEditViewBase(panel) {}

protected:
    void OnProcessChar(wchar_t ch) override;
    void OnMoveLeft() override;
    void OnMoveRight() override;
    void OnMoveUp() override { MoveUpLine(); }
    void OnMoveDown() override { MoveDownLine(); }
    void OnPutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) override;
    void OnGetBlockSizes(int& blockLength, int& blockBytes, int& spacing) override;
    int OnGetOffsetFromColumn(int column, int& bitPos) override;
};
