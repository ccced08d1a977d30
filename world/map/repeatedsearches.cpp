/*
 * Keeps answers in a direct-mapped cache: a key's hash picks one slot, and a later search that
 * hashes there takes it over. A lookup checks the tag, then the whole key, then the bytes of the
 * layers in the box the wave read. Seen moves just the tag while Keep also fills the slot, so the
 * two can belong to different searches.
 */
#include "world/map/repeatedsearches.h"

#include <cstring>

#include "world/map/location.h"

std::uint32_t CRepeatedSearches::TagOf(const Key& key) {
    auto mix = [](std::uint32_t h, std::uint32_t v) {
        h ^= v * 0x9E3779B1u;
        return (h << 13 | h >> 19) * 5u + 0xE6546B64u;
    };
    std::uint32_t h = mix(0, std::uint32_t{key.start} | std::uint32_t{key.goal} << 16);
    h = mix(h, static_cast<std::uint32_t>(key.bound) << 8 | key.mask);
    // The shift by two leaves bits 0 and 1 to the flags: size 2 with terrain and no target gives 8
    // + 2 = 10.
    h = mix(h, static_cast<std::uint32_t>(key.size) << 2 | std::uint32_t{key.terrain} << 1 |
                   std::uint32_t{key.target});
    if (key.target) {
        h = mix(h, std::uint32_t{key.targetCell} | static_cast<std::uint32_t>(key.targetSize)
                                                       << 16);
        h = mix(h, std::uint32_t{key.targetFineX} | std::uint32_t{key.targetFineY} << 16);
        h = mix(h, std::uint32_t{key.unitFineX} | std::uint32_t{key.unitFineY} << 16);
    }
    // The final mix of MurmurHash3.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // 0 marks an unused slot in m_tags, so a hash of 0 becomes 1, which still falls in slot 0.
    return h != 0 ? h : 1;
}

const CRepeatedSearches::Answer* CRepeatedSearches::Find(const Key& key, const BYTE* flags,
                                                         const BYTE* cost) {
    if (m_tags.empty())
        return nullptr;
    const std::uint32_t tag = TagOf(key);
    if (m_tags[SlotOf(tag)] != tag)
        return nullptr;
    const Slot& slot = m_slots[SlotOf(tag)];
    // An equal tag is not enough: Seen may have set it over a slot never filled, or two keys may
    // share a hash.
    if (!slot.kept || slot.key != key)
        return nullptr;
    const CPathWave::Box& b = slot.reads;
    const std::size_t width = static_cast<std::size_t>(b.x1 - b.x0 + 1);
    const BYTE* kept = slot.values.data();
    for (int pass = 0; pass < (key.terrain ? 2 : 1); ++pass) {
        const BYTE* layer = pass == 0 ? flags : cost;
        for (int y = b.y0; y <= b.y1; ++y, kept += width) {
            const BYTE* now = layer + static_cast<std::size_t>(y * kGridSize + b.x0);
            if (std::memcmp(kept, now, width) != 0)
                return nullptr;
        }
    }
    ++m_answered;
    return &slot.answer;
}

void CRepeatedSearches::MakeSlots() {
    if (m_tags.empty()) {
        m_tags.assign(kSlots, 0);
        m_slots.resize(kSlots);
    }
}

// The slot's contents stay: if B takes the tag from a kept A, A misses until Seen(A) puts its tag
// back, then Find can give the old answer again.
bool CRepeatedSearches::Seen(const Key& key) {
    MakeSlots();
    const std::uint32_t tag = TagOf(key);
    std::uint32_t& slotTag = m_tags[SlotOf(tag)];
    if (slotTag == tag)
        return true;
    slotTag = tag;
    return false;
}

CRepeatedSearches::Answer* CRepeatedSearches::Keep(const Key& key, const CPathWave::Box& reads,
                                                   const BYTE* flags, const BYTE* cost) {
    const std::size_t width = static_cast<std::size_t>(reads.x1 - reads.x0 + 1);
    const std::size_t height = static_cast<std::size_t>(reads.y1 - reads.y0 + 1);
    // Tested before the slot is touched, so a refused search leaves the earlier answer in place. A
    // box of 32 by 32, 1024 cells, still fits.
    if (reads.Empty() || width * height > kMostCells)
        return nullptr;
    MakeSlots();
    const std::uint32_t tag = TagOf(key);
    m_tags[SlotOf(tag)] = tag;
    Slot& slot = m_slots[SlotOf(tag)];
    slot.kept = true;
    slot.key = key;
    slot.reads = reads;
    slot.values.resize((key.terrain ? 2 : 1) * width * height);
    BYTE* to = slot.values.data();
    for (int pass = 0; pass < (key.terrain ? 2 : 1); ++pass) {
        const BYTE* layer = pass == 0 ? flags : cost;
        for (int y = reads.y0; y <= reads.y1; ++y, to += width)
            std::memcpy(to, layer + static_cast<std::size_t>(y * kGridSize + reads.x0), width);
    }
    // The slot may still hold another search's answer, which must not mix with the new one.
    slot.answer.emptied = false;
    slot.answer.cells.clear();
    return &slot.answer;
}
