#pragma once
// A small growable array of borrowed pointers. It holds the connected devices, a handful at a
// time, so it grows and shrinks in steps of 32 slots and keeps the order of its elements.

#include <cstdint>

class PointerList {
public:
    PointerList() { Init(); }
    ~PointerList() { Free(); }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    // No block, no elements.
    void Init();
    // Releases the block and leaves the list empty.
    void Free();

    // Appends; returns the pointer, or null when no memory could be had (the list is unchanged).
    void* Add(void* item);
    // Inserts at index (0..count; count appends); null and no change for any other index or when
    // no memory could be had.
    void* Insert(void* item, int32_t index);
    // Replaces the element at index; nothing outside 0..count-1.
    void Set(int32_t index, void* item);
    // The element at index, null outside 0..count-1.
    void* Get(int32_t index) const;
    // Removes the element at index and closes the gap; nothing outside 0..count-1.
    void RemoveAt(int32_t index);

    // Slots the block holds (0 without a block): the next multiple of 32 not below the count,
    // and 32 for a block whose count dropped to 0.
    int32_t Capacity() const;

    void** m_items;
    int32_t m_count;

private:
    bool Grow();
};
