#include "device/PointerList.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t kStep = 32;
}

void PointerList::Init() {
    m_items = nullptr;
    m_count = 0;
}

void PointerList::Free() {
    // Cleared as well, so a second Free (or the destructor after one) frees nothing twice.
    std::free(m_items);
    Init();
}

int32_t PointerList::Capacity() const {
    if (!m_items) return 0;
    if (m_count == 0) return kStep;
    return (m_count + kStep - 1) / kStep * kStep;
}

// Makes room for one more element: a new block, or 32 more slots once the block is full.
bool PointerList::Grow() {
    if (m_items && m_count % kStep != 0) return true;
    void* block = std::realloc(m_items, sizeof(void*) * static_cast<size_t>(m_count + kStep));
    if (!block) return false;
    m_items = static_cast<void**>(block);
    return true;
}

void* PointerList::Add(void* item) {
    if (!Grow()) return nullptr;
    m_items[m_count++] = item;
    return item;
}

void* PointerList::Insert(void* item, int32_t index) {
    // Outside 0..count there is no slot to take the pointer.
    if (index < 0 || index > m_count) return nullptr;
    if (!Grow()) return nullptr;
    if (index < m_count)
        std::memmove(m_items + index + 1, m_items + index,
                     sizeof(void*) * static_cast<size_t>(m_count - index));
    m_items[index] = item;
    ++m_count;
    return item;
}

void PointerList::Set(int32_t index, void* item) {
    if (index >= 0 && index < m_count) m_items[index] = item;
}

void* PointerList::Get(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return m_items[index];
}

void PointerList::RemoveAt(int32_t index) {
    if (index < 0 || !m_items || index >= m_count) return;
    --m_count;
    if (index < m_count)
        std::memmove(m_items + index, m_items + index + 1,
                     sizeof(void*) * static_cast<size_t>(m_count - index));
    if (m_count != 0 && m_count % kStep == 0) {
        // A failed shrink keeps the larger block, which is just as good.
        if (void* block = std::realloc(m_items, sizeof(void*) * static_cast<size_t>(m_count)))
            m_items = static_cast<void**>(block);
    }
}
