// The world map's section of a saved game, and its relinking after a load.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "world/core/prefetch.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/sack.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"

namespace {

// Cells saved: from (7, 8) to (237, 237).
constexpr WORD kFirstSavedCell = 0x0807;
constexpr WORD kLastSavedCell = 0xEDED;
// Dynamic bytes above this are saved.
constexpr BYTE kSavedDynamicAbove = 15;
constexpr std::size_t kCellEntryImageSize = 52;
constexpr int kEntrySlots = 10;

// An entry's own bytes; its slots are written as keys.
struct EntryBytes {
    BYTE baseCost = 0;
    BYTE baseFlags = 0;
    BYTE effectCount = 0;
    CellSpecial special{};
};

// The 52-byte image of an entry; its ten slots (walker, flyer, building, sack, six effects)
// as the keys given.
[[gnu::always_inline]] inline void WalkEntry(ImageIo& io, EntryBytes& e,
                                             std::array<DWORD, kEntrySlots>& keys) {
    io.Io(e.baseCost);
    io.Io(e.baseFlags);
    io.Io(e.effectCount);
    io.Pad(1);
    for (DWORD& k : keys)
        io.Io(k);
    for (BYTE& b : e.special)
        io.Io(b);
    io.Finish();
}

} // namespace

void CWorldMap::Serialize(CWorldArchive& ar) {
    if (ar.IsStoring()) {
        // Few cells are flagged above 15 (a byte with its high half set): eight cells at a time
        // are passed over while none of them is.
        static_assert(kSavedDynamicAbove == 15);
        constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
        std::vector<DWORD> records;
        for (DWORD block = kFirstSavedCell; block <= kLastSavedCell; block += 8) {
            const DWORD end = std::min<DWORD>(block + 8, kLastSavedCell + 1);
            if (end == block + 8) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, &m_dynamic[block], sizeof eight);
                if ((eight & kHighHalves) == 0)
                    continue;
            }
            for (DWORD cell = block; cell < end; ++cell) {
                if (m_dynamic[cell] > kSavedDynamicAbove)
                    records.push_back(cell << 16 | DWORD{m_dynamic[cell]} << 8 | m_static[cell]);
            }
        }
        // A count, then the records (as an array of them).
        ar.IoArray<DWORD>(records, kLastSavedCell - kFirstSavedCell + 1);
        ar.WriteCount(static_cast<DWORD>(m_entries.Count()));
        // The units, building and sack an entry names are asked for before their keys are,
        // with the anchors their references read (without waiting for either).
        const auto ahead = [](const MapCellEntry& entry) {
            entry.walker.Prefetch();
            entry.flyer.Prefetch();
            entry.building.Prefetch();
            entry.sack.Prefetch();
        };
        m_entries.ForEachAhead([&](WORD cell, const MapCellEntry& entry) {
            std::array<DWORD, kEntrySlots> keys{
                ar.KeyOf(entry.walker.Get()), ar.KeyOf(entry.flyer.Get()),
                ar.KeyOf(entry.building.Get()), ar.KeyOf(entry.sack.Get())};
            for (int i = 0; i < kEffectLayers; ++i)
                keys[static_cast<size_t>(4 + i)] =
                    ar.KeyOf(entry.effects[static_cast<size_t>(i)].Get());
            EntryBytes bytes{entry.baseCost, entry.baseFlags, entry.effectCount, entry.special};
            std::array<BYTE, 2 + kCellEntryImageSize> image{};
            image[0] = static_cast<BYTE>(cell);
            image[1] = static_cast<BYTE>(cell >> 8);
            ImageIo io(std::span<BYTE>(image).subspan(2), true);
            WalkEntry(io, bytes, keys);
            ar.Write(image.data(), static_cast<UINT>(image.size()));
        }, ahead);
        ar << ar.KeyOf(this);
        return;
    }

    // Flag records come from the saved range, which holds cells off a map that is not square
    // (the grid's border is marked there too); entries lie on the map. Anything else is a
    // damaged file.
    const auto onMap = [this](DWORD cell) {
        return static_cast<int>(cell & 0xFF) < m_width && static_cast<int>(cell >> 8) < m_height;
    };
    const auto saved = [](DWORD record) {
        const DWORD cell = record >> 16;
        return cell >= kFirstSavedCell && cell <= kLastSavedCell;
    };
    const DWORD recordCount = ar.IoCount(0, kLastSavedCell - kFirstSavedCell + 1);
    std::vector<DWORD> records;
    records.reserve(recordCount);
    for (DWORD i = 0; i < recordCount; ++i) {
        DWORD r = 0;
        ar >> r;
        if (!saved(r))
            ar.Fail(CArchiveException::badIndex);
        records.push_back(r);
    }
    const DWORD entryCount = ar.IoCount(0, kGridCells);
    struct ReadEntry {
        WORD cell;
        EntryBytes bytes;
        std::array<DWORD, kEntrySlots> keys;
    };
    std::vector<ReadEntry> entries;
    // The count is a file's: the vector grows with the entries actually read.
    entries.reserve(std::min<DWORD>(entryCount, 4096));
    for (DWORD i = 0; i < entryCount; ++i) {
        ReadEntry e{};
        ar >> e.cell;
        if (!onMap(e.cell))
            ar.Fail(CArchiveException::badIndex);
        ar.IoImage<kCellEntryImageSize>([&](ImageIo& io) { WalkEntry(io, e.bytes, e.keys); });
        entries.push_back(e);
    }
    DWORD ownKey = 0;
    ar >> ownKey;
    ar.EnterMap(ownKey, this);

    // Each chain lists its newest entry first: put them in from the last, so that the chains
    // come out as they were. Where a cell comes twice, the later record holds.
    std::vector<bool> done(kGridCells);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (done[it->cell])
            continue;
        done[it->cell] = true;
        bool created = false;
        MapCellEntry& entry = m_entries.Insert(it->cell, &created);
        if (!created) // an entry the map had: the record replaces it whole
            entry = MapCellEntry{};
        entry.baseCost = it->bytes.baseCost;
        entry.baseFlags = it->bytes.baseFlags;
        entry.effectCount = it->bytes.effectCount;
        entry.special = it->bytes.special;
        ar.PendingCells().push_back({it->cell, it->keys});
    }
    m_wave.BeforeRewrite();
    for (DWORD r : records) {
        const WORD cell = static_cast<WORD>(r >> 16);
        m_dynamic[cell] = static_cast<BYTE>(r >> 8);
        m_static[cell] = static_cast<BYTE>(r);
    }
    m_staticPaths.Clear();
}

void CWorldMap::RelinkCells(CWorldArchive& ar) {
    // Each loaded entry's cell is written from the entry, as placing it does: the saved flag
    // records stop at row 237 and hold no costs.
    const std::vector<CWorldArchive::CellLinks>& pending = ar.PendingCells();
    ++m_walkerPlacements;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // The entry and the objects of the slots a few records ahead are asked for.
        if (i + kAhead < pending.size()) {
            const CWorldArchive::CellLinks& next = pending[i + kAhead];
            PrefetchObject(m_entries.Find(next.cell));
            for (const DWORD key : next.keys)
                ar.PrefetchKey(key);
        }
        const CWorldArchive::CellLinks& links = pending[i];
        MapCellEntry* entry = m_entries.Find(links.cell);
        if (!entry)
            continue;
        const auto& k = links.keys;
        ar.Link(entry->walker, k[0], "a cell's walker");
        ar.Link(entry->flyer, k[1], "a cell's flyer");
        ar.Link(entry->building, k[2], "a cell's building");
        ar.Link(entry->sack, k[3], "a cell's sack");
        for (int i = 0; i < kEffectLayers; ++i)
            ar.Link(entry->effects[static_cast<size_t>(i)], k[static_cast<size_t>(4 + i)],
                    "a cell's effect");
        RefreshCell(links.cell);
    }
    ar.PendingCells().clear();
}

void CWorldMap::RestoreReservations(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const WORD reservedCell = m.reservedCell;
    const WORD own = unit.location.Packed();
    if (m.reservedNext != 0)
        MarkReservation(unit, m.reservedNext);
    // Once a step has crossed, the cells it left stay reserved until it ends.
    if (m.stepsPerCell != 0 && m.stepStartCell != own)
        MarkReservation(unit, m.stepStartCell);
    if (reservedCell != 0)
        MarkReservation(unit, reservedCell);
    m.reservedCell = reservedCell;
}
