#include "world/map/staticpaths.h"

#include <utility>

std::uint64_t CStaticPaths::Pack(const Key& key) {
    // The bound stays below 2^15 (a distance on the grid plus what a search looks ahead, or
    // the connected players' 1000); the size is a footprint's side.
    return std::uint64_t{key.start} | std::uint64_t{key.goal} << 16 |
           std::uint64_t{static_cast<BYTE>(key.size)} << 32 | std::uint64_t{key.mask} << 40 |
           std::uint64_t{key.terrain} << 48 |
           std::uint64_t{static_cast<std::uint32_t>(key.bound) & 0x7FFFFFu} << 49;
}

const CStaticPaths::Answer* CStaticPaths::Find(const Key& key) const {
    if (!m_enabled)
        return nullptr;
    const auto it = m_answers.find(Pack(key));
    if (it == m_answers.end()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    return &it->second;
}

void CStaticPaths::Keep(const Key& key, Answer answer) {
    // Sizes and bounds beyond what the key holds are not kept.
    if (!m_enabled || key.size < 1 || key.size > 255 || key.bound < 0 || key.bound >= (1 << 15))
        return;
    if (m_answers.size() >= kLimit)
        Clear();
    m_masks |= key.mask;
    m_terrain = m_terrain || key.terrain;
    m_answers.insert_or_assign(Pack(key), std::move(answer));
}

void CStaticPaths::Clear() {
    m_answers.clear();
    m_masks = 0;
    m_terrain = false;
}

void CStaticPaths::Enable(bool enable) {
    m_enabled = enable;
    if (!enable)
        Clear();
}
