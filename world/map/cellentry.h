// What a cell of the world map holds beyond its terrain: the units standing on it and flying
// over it, a building, a sack, spell effects lying on the ground and a cell special (a trap or a
// teleport). The map keeps one entry per cell that holds anything, in CCellEntryTable, and
// rewrites the cell's cost and flag bytes from it whenever it changes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/prefetch.h"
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
        ForEachAhead(std::forward<F>(f), [](const MapCellEntry&) {});
    }
    // As ForEach; ahead(entry) is called on each entry kAhead entries before f reaches it
    // (to ask for the memory f will read: world/core/prefetch.h), and the entry itself is
    // asked for twice as far ahead. The chains' links lie apart from the entries, so the walk
    // knows what comes next without reading the entries.
    static constexpr int kAhead = 8;
    template <class F, class Ahead>
    void ForEachAhead(F&& f, Ahead&& ahead) const {
        Cursor far = Begin();
        Cursor near = far;
        for (int i = 0; i < 2 * kAhead && far.node != kNone; ++i, Advance(far))
            PrefetchObject(&m_entries[static_cast<size_t>(far.node)]);
        for (int i = 0; i < kAhead && near.node != kNone; ++i, Advance(near))
            ahead(m_entries[static_cast<size_t>(near.node)]);
        for (Cursor at = Begin(); at.node != kNone; Advance(at)) {
            if (far.node != kNone) {
                PrefetchObject(&m_entries[static_cast<size_t>(far.node)]);
                Advance(far);
            }
            if (near.node != kNone) {
                ahead(m_entries[static_cast<size_t>(near.node)]);
                Advance(near);
            }
            f(m_links[static_cast<size_t>(at.node)].cell, m_entries[static_cast<size_t>(at.node)]);
        }
    }

private:
    static constexpr std::int32_t kNone = -1;
    // A node's place in its bucket's chain.
    struct Link {
        WORD cell = 0;
        std::int32_t prev = kNone;
        std::int32_t next = kNone;
    };
    // A place in the walk of ForEach: a node and its bucket.
    struct Cursor {
        int bucket = 0;
        std::int32_t node = kNone;
    };
    Cursor Begin() const {
        Cursor c{-1, kNone};
        NextBucket(c);
        return c;
    }
    void Advance(Cursor& c) const {
        c.node = m_links[static_cast<size_t>(c.node)].next;
        if (c.node == kNone)
            NextBucket(c);
    }
    void NextBucket(Cursor& c) const {
        while (c.node == kNone && ++c.bucket < kBuckets)
            c.node = m_heads[static_cast<size_t>(c.bucket)];
    }

    // Nodes are recycled through the free list; the deque keeps the entries in place as it
    // grows. A node's entry and its link have the same index.
    std::deque<MapCellEntry> m_entries;
    std::vector<Link> m_links;
    std::vector<std::int32_t> m_free;
    std::array<std::int32_t, kBuckets> m_heads;
    // The node of each packed cell, or kNone.
    std::vector<std::int32_t> m_nodeOf;
    int m_count = 0;
};
