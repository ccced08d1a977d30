/*
 * Stores cell entries in numbered nodes, reached through an index by cell or along the bucket
 * chains. Insert and Remove change the index, the chain links, the free list and the count
 * together, and a node is either in one chain or on the free list. Removed nodes keep their place
 * in the deque for reuse until Clear empties everything.
 */
#include "world/map/cellentry.h"

#include <algorithm>

#include "world/map/location.h"

int MapCellEntry::CountEffects() const {
    int n = 0;
    // Reads the references themselves, so it can be lower than effectCount once an effect has been
    // destroyed.
    for (const Ref<SpellEffect>& e : effects)
        n += e.Get() != nullptr;
    return n;
}

bool MapCellEntry::IsEmpty() const {
    return !walker.Get() && !flyer.Get() && !building.Get() && !sack.Get() && CountEffects() == 0 &&
           SpecialKind() == kSpecialNone;
}

CCellEntryTable::CCellEntryTable() : m_nodeOf(kGridCells, kNone) {
    m_heads.fill(kNone);
}

MapCellEntry* CCellEntryTable::Find(WORD cell) {
    const std::int32_t n = m_nodeOf[cell];
    return n == kNone ? nullptr : &m_entries[static_cast<size_t>(n)];
}

const MapCellEntry* CCellEntryTable::Find(WORD cell) const {
    const std::int32_t n = m_nodeOf[cell];
    return n == kNone ? nullptr : &m_entries[static_cast<size_t>(n)];
}

MapCellEntry& CCellEntryTable::Insert(WORD cell, bool* created) {
    if (created)
        *created = false;
    if (MapCellEntry* found = Find(cell))
        return *found;
    std::int32_t n;
    if (!m_free.empty()) {
        // The node freed last is reused first.
        n = m_free.back();
        m_free.pop_back();
        m_entries[static_cast<size_t>(n)] = MapCellEntry{};
    } else {
        n = static_cast<std::int32_t>(m_entries.size());
        m_entries.emplace_back(); // made empty
        m_links.emplace_back();
    }
    Link& link = m_links[static_cast<size_t>(n)];
    MapCellEntry& entry = m_entries[static_cast<size_t>(n)];
    link.cell = cell;
    // Cell 0x0A0C is 2572; divided by 16 that is 160, so it goes in bucket 60.
    const int bucket = BucketOf(cell);
    link.prev = kNone;
    link.next = m_heads[static_cast<size_t>(bucket)];
    if (link.next != kNone)
        m_links[static_cast<size_t>(link.next)].prev = n;
    m_heads[static_cast<size_t>(bucket)] = n;
    m_nodeOf[cell] = n;
    ++m_count;
    if (created)
        *created = true;
    return entry;
}

bool CCellEntryTable::Remove(WORD cell) {
    const std::int32_t n = m_nodeOf[cell];
    if (n == kNone)
        return false;
    Link& link = m_links[static_cast<size_t>(n)];
    // A node without a predecessor is its chain's head, so the bucket itself must move on to the
    // next node.
    if (link.prev != kNone)
        m_links[static_cast<size_t>(link.prev)].next = link.next;
    else
        m_heads[static_cast<size_t>(BucketOf(cell))] = link.next;
    if (link.next != kNone)
        m_links[static_cast<size_t>(link.next)].prev = link.prev;
    m_entries[static_cast<size_t>(n)] = MapCellEntry{}; // lets go of what the slots referenced
    link.prev = link.next = kNone;
    m_nodeOf[cell] = kNone;
    m_free.push_back(n);
    --m_count;
    return true;
}

// Every pointer or reference to an entry is invalid after this.
void CCellEntryTable::Clear() {
    m_entries.clear();
    m_links.clear();
    m_free.clear();
    m_heads.fill(kNone);
    std::fill(m_nodeOf.begin(), m_nodeOf.end(), kNone);
    m_count = 0;
}
