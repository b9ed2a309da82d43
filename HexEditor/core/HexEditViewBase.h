#pragma once
// The two columns of the hex edit panel: a view lays out and renders one line of bytes, knows
// where its cursor and highlighted block are, maps clicked columns to bytes, moves its cursor
// with the arrow keys and turns typed keys into byte changes.

#include "HexEditor/core/FileContentBase.h"
#include "HexEditor/core/LineBuffer.h"

#include <cstdint>

// What a view needs of the panel that owns it (the panel implements it; tests stand in for it).
class HexEditViewHost {
public:
    virtual ~HexEditViewHost() = default;
    virtual FileContentBase* GetContent() = 0;
    virtual unsigned GetLineBytes() = 0;
    // The view moved the cursor: the panel takes the offset and marks the move.
    virtual void ViewCursorMoved(uint64_t offset) = 0;
    // The view changed bytes: the panel repaints after the key.
    virtual void ViewContentChanged() = 0;
};

class HexEditViewBase {
public:
    explicit HexEditViewBase(HexEditViewHost* panel) : m_Panel(panel) {}
    virtual ~HexEditViewBase() = default;
    HexEditViewBase(const HexEditViewBase&) = delete;
    HexEditViewBase& operator=(const HexEditViewBase&) = delete;

    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    void CalculateBlock(uint64_t screenStart, uint64_t current, uint64_t& start, uint64_t& end);
    void SetPositions(uint64_t screenStart, uint64_t current, uint64_t blockStart,
                      uint64_t blockEnd, int bitPos);
    void ProcessChar(wchar_t ch);
    void ProcessLeft();
    void ProcessRight();
    void ProcessUp();
    void ProcessDown();
    void PutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) {
        OnPutLine(offset, buffer, data, length);
    }
    void GetBlockSizes(int& blockLength, int& blockBytes, int& spacing) {
        OnGetBlockSizes(blockLength, blockBytes, spacing);
    }
    int GetOffsetFromColumn(int column, int& bitPos) { return OnGetOffsetFromColumn(column, bitPos); }

    virtual void OnActivate(bool /*active*/) {}
    virtual void GetBlockRange(uint64_t& start, uint64_t& end);
    virtual void SetBitPos(int /*bitPos*/) {}
    virtual int GetBitPos() { return 0; }

    uint64_t GetCurrent() const { return m_Current; }

protected:
    virtual void OnProcessChar(wchar_t ch) = 0;
    virtual void OnMoveLeft() = 0;
    virtual void OnMoveRight() = 0;
    virtual void OnMoveUp() = 0;
    virtual void OnMoveDown() = 0;
    virtual void OnPutLine(uint64_t offset, LineBuffer& buffer, const char* data, int length) = 0;
    virtual void OnGetBlockSizes(int& blockLength, int& blockBytes, int& spacing) = 0;
    virtual int OnGetOffsetFromColumn(int column, int& bitPos) = 0;

    void SetCursor(uint64_t offset);
    void ContentChanged() { m_Panel->ViewContentChanged(); }
    FileContentBase* GetContent() { return m_Panel->GetContent(); }
    unsigned GetLineBytes() { return m_Panel->GetLineBytes(); }
    uint64_t ContentSize() {
        FileContentBase* content = GetContent();
        return content ? content->GetSize() : 0;
    }
    // Up and down by a line, the same in both views.
    void MoveUpLine();
    void MoveDownLine();

    bool m_Active = false;
    uint64_t m_ScreenStart = 0;
    uint64_t m_Current = 0;
    uint64_t m_BlockStart = 0;
    uint64_t m_BlockEnd = 0;
    HexEditViewHost* m_Panel;
};
