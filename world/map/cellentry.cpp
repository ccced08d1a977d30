#include "world/map/cellentry.h"

#include <algorithm>

#include "world/map/location.h"

int MapCellEntry::CountEffects() const {
    int n = 0;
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
    return n == kNone ? nullptr : &m_nodes[static_cast<size_t>(n)].entry;
}

const MapCellEntry* CCellEntryTable::Find(WORD cell) const {
    const std::int32_t n = m_nodeOf[cell];
    return n == kNone ? nullptr : &m_nodes[static_cast<size_t>(n)].entry;
}

MapCellEntry& CCellEntryTable::Insert(WORD cell, bool* created) {
    if (created)
        *created = false;
    if (MapCellEntry* found = Find(cell))
        return *found;
    std::int32_t n;
    if (!m_free.empty()) {
        n = m_free.back();
        m_free.pop_back();
    } else {
        n = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node& node = m_nodes[static_cast<size_t>(n)];
    node.cell = cell;
    node.entry = MapCellEntry{};
    const int bucket = BucketOf(cell);
    node.prev = kNone;
    node.next = m_heads[static_cast<size_t>(bucket)];
    if (node.next != kNone)
        m_nodes[static_cast<size_t>(node.next)].prev = n;
    m_heads[static_cast<size_t>(bucket)] = n;
    m_nodeOf[cell] = n;
    ++m_count;
    if (created)
        *created = true;
    return node.entry;
}

bool CCellEntryTable::Remove(WORD cell) {
    const std::int32_t n = m_nodeOf[cell];
    if (n == kNone)
        return false;
    Node& node = m_nodes[static_cast<size_t>(n)];
    if (node.prev != kNone)
        m_nodes[static_cast<size_t>(node.prev)].next = node.next;
    else
        m_heads[static_cast<size_t>(BucketOf(cell))] = node.next;
    if (node.next != kNone)
        m_nodes[static_cast<size_t>(node.next)].prev = node.prev;
    node.entry = MapCellEntry{}; // lets go of what the slots referenced
    node.prev = node.next = kNone;
    m_nodeOf[cell] = kNone;
    m_free.push_back(n);
    --m_count;
    return true;
}

void CCellEntryTable::Clear() {
    m_nodes.clear();
    m_free.clear();
    m_heads.fill(kNone);
    std::fill(m_nodeOf.begin(), m_nodeOf.end(), kNone);
    m_count = 0;
}
