/*
 * Keeps one bit per id, set while in use; Reset reserves id 0, so Alloc can return 0 when none is
 * left.
 */
#include "world/core/objectids.h"

#include <bit>

void CObjectIdMap::Reset() {
    m_words.fill(0);
    m_words[0] = 1;
    m_strayFrees = 0;
    ++m_generation;
}

WORD CObjectIdMap::Alloc() {
    for (size_t w = 0; w < m_words.size(); ++w) {
        if (m_words[w] == 0xFFFFFFFFu)
            continue;
        // The trailing ones lead to the lowest clear bit: 0x0000000B in word 1 gives bit 2, id 34.
        const int bit = std::countr_one(m_words[w]);
        m_words[w] |= 1u << bit;
        ++m_generation;
        return static_cast<WORD>(w * 32 + static_cast<size_t>(bit));
    }
    return 0;
}

void CObjectIdMap::MarkUsed(WORD id) {
    m_words[id / 32] |= 1u << (id % 32);
    ++m_generation;
}

void CObjectIdMap::Free(WORD id) {
    if (id == 0)
        return;
    // A free of an unused id is counted, and its bit stays clear.
    if (!IsUsed(id))
        ++m_strayFrees;
    m_words[id / 32] &= ~(1u << (id % 32));
    ++m_generation;
}

int CObjectIdMap::FreeCount() const {
    int used = 0;
    for (DWORD word : m_words)
        used += std::popcount(word);
    return static_cast<int>(m_words.size()) * 32 - used;
}
