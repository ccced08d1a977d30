// What a cell of the world map holds beyond its terrain: the units standing on it and flying
// over it, a building, a sack, spell effects lying on the ground and a cell special (a trap or a
// teleport). The map keeps one entry per cell that holds anything, in CCellEntryTable, and
// rewrites the cell's cost and flag bytes from it whenever it changes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class Building;
class Sack;
class SpellEffect;
class Unit;

// Ground effects lie in one of six layers per cell (SpellEffect::MapLayer).
inline constexpr int kEffectLayers = 6;
// The layer of walls of earth: an effect there closes the cell.
inline constexpr int kWallEffectLayer = 3;

// Cell special kinds: 0 none, 26 a teleport, any other value a trap casting that spell.
inline constexpr BYTE kSpecialNone = 0;
inline constexpr BYTE kSpecialTeleport = 26;

// A cell special: byte 0 the kind, bytes 1..7 its data. A trap: 1 the spell's level, 2 and 3 the
// cell its caster stands on. A teleport: 4 and 5 the destination cell.
using CellSpecial = std::array<BYTE, 8>;
// What a special is set from: the kind and data 1..5.
using CellSpecialRecord = std::array<BYTE, 6>;

struct MapCellEntry {
    // The cell's cost and static flags (without the entry bit) when the entry was made.
    BYTE baseCost = 0;
    BYTE baseFlags = 0;
    // Effect slots that held an effect at the last recount.
    BYTE effectCount = 0;
    // A unit of move kind 1 or 2 standing on the cell, and one of kind 3 over it.
    Ref<Unit> walker;
    Ref<Unit> flyer;
    Ref<Building> building;
    Ref<Sack> sack;
    // By map layer.
    std::array<Ref<SpellEffect>, kEffectLayers> effects;
    CellSpecial special{};

    BYTE SpecialKind() const { return special[0]; }
    bool IsTrap() const { return special[0] != kSpecialNone && special[0] != kSpecialTeleport; }
    // The number of effect slots that hold an effect.
    int CountEffects() const;
    void RecountEffects() { effectCount = static_cast<BYTE>(CountEffects()); }
    // Nothing in any slot, no effect and no special: the map removes such an entry. A slot
    // whose object has been destroyed counts as empty.
    bool IsEmpty() const;
};

// The entries by packed cell. Lookups go straight to the cell; the entries also sit in 100
// buckets (bucket (cell / 16) mod 100), each a chain with the newest entry first, and ForEach
// walks them bucket by bucket in chain order: the order saved games list them in. Entries never
// move in memory while they are in the table.
class CCellEntryTable {
public:
    static constexpr int kBuckets = 100;
    static constexpr int BucketOf(WORD cell) { return (cell / 16) % kBuckets; }

    CCellEntryTable();

    MapCellEntry* Find(WORD cell);
    const MapCellEntry* Find(WORD cell) const;
    // The cell's entry; a new, cleared one at the head of its bucket's chain when it has none.
    MapCellEntry& Insert(WORD cell, bool* created = nullptr);
    // Removes the cell's entry; false when it has none.
    bool Remove(WORD cell);
    void Clear();
    int Count() const { return m_count; }

    // f(cell, entry) for every entry, bucket by bucket, each chain in order.
    template <class F>
    void ForEach(F&& f) const {
        for (const std::int32_t head : m_heads)
            for (std::int32_t n = head; n != kNone; n = m_nodes[static_cast<size_t>(n)].next)
                f(m_nodes[static_cast<size_t>(n)].cell, m_nodes[static_cast<size_t>(n)].entry);
    }

private:
    static constexpr std::int32_t kNone = -1;
    struct Node {
        WORD cell = 0;
        std::int32_t prev = kNone;
        std::int32_t next = kNone;
        MapCellEntry entry;
    };

    // Nodes are recycled through the free list; a deque keeps them in place as it grows.
    std::deque<Node> m_nodes;
    std::vector<std::int32_t> m_free;
    std::array<std::int32_t, kBuckets> m_heads;
    // The node of each packed cell, or kNone.
    std::vector<std::int32_t> m_nodeOf;
    int m_count = 0;
};
