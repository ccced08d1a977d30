/*
 * Lays out the fixed records byte by byte and turns the addresses of objects and maps into file
 * keys and back. Storing draws the keys from one counter as objects are first named. Loading fills
 * tables from key to object and from token to its unresolved links, which the lookups and the
 * relinking read later. The links hold plain token pointers, so they serve only while those tokens
 * live.
 */
#include "world/save/worldarchive.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <stdexcept>

#include "world/core/prefetch.h"
#include "world/map/cellentry.h"
#include "world/map/location.h"
#include "world/map/worldmap.h"
#include "world/objects/token.h"
#include "world/objects/worldobject.h"
#include "world/objects/unitrecords.h"
#include "world/services/console.h"
#include "world/world.h"

// A logic_error and not an archive error: the walk disagrees with the size given in the code,
// whatever the file holds. It is raised before a byte past the image is touched.
void ImageIo::Overrun() {
    throw std::logic_error("a record's fields overrun its image");
}

void ImageIo::ReadIntoConst() {
    throw std::logic_error("a record read into a constant");
}

// Found only after the walk has ended, so when loading the fields have already been set.
void ImageIo::Unfilled() {
    throw std::logic_error("a record's fields do not fill its image");
}

namespace {

// Where a record's fields lie in memory as in the file (a little-endian machine, the offsets
// checked here), they move as whole runs of bytes.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
// Attack takes 2 bytes, the six skills run from 2 to 14, and eight single bytes from 14 to 21 make
// 22. With any other layout the flag is false and the fields are walked one by one.
constexpr bool kDamageRuns =
    kLittleEndian && sizeof(DamageRecord) == 22 && offsetof(DamageRecord, skills) == 2 &&
    offsetof(DamageRecord, physicalMin) == 14 && offsetof(DamageRecord, magicElement) == 21;
constexpr bool kDefenceRuns =
    kLittleEndian && sizeof(DefenceRecord) == 22 && offsetof(DefenceRecord, absorption) == 2 &&
    offsetof(DefenceRecord, resistances) == 4 && offsetof(DefenceRecord, protections) == 16;
constexpr bool kModifierRuns =
    kLittleEndian && kDamageRuns && kDefenceRuns && offsetof(ModifierRecord, speed) == 4 &&
    offsetof(ModifierRecord, vision) == 16 && offsetof(ModifierRecord, damage) == 18;

} // namespace

template <bool kRuns>
void WalkRecord(ImageIo& io, DamageRecord& r) {
    if constexpr (kRuns && kDamageRuns) {
        io.Run(&r, 22);
        // The file's record is 24 bytes and the struct 22; without the padding Finish would throw.
        io.Pad(2);
        return;
    }
    io.Io(r.attack);
    for (short& s : r.skills)
        io.Io(s);
    io.Io(r.physicalMin);
    io.Io(r.physicalSpan);
    io.Io(r.physicalKind);
    io.Io(r.secondMin);
    io.Io(r.secondSpan);
    io.Io(r.magicMin);
    io.Io(r.magicSpan);
    io.Io(r.magicElement);
    io.Pad(2);
}

template <bool kRuns>
void WalkRecord(ImageIo& io, DefenceRecord& r) {
    if constexpr (kRuns && kDefenceRuns) {
        io.Run(&r, 22);
        return;
    }
    io.Io(r.defence);
    io.Io(r.absorption);
    for (short& s : r.resistances)
        io.Io(s);
    for (BYTE& p : r.protections)
        io.Io(p);
}

template <bool kRuns>
void WalkRecord(ImageIo& io, ModifierRecord& r) {
    if constexpr (kRuns && kModifierRuns) {
        io.Run(&r, 18);
    } else {
        for (signed char& s : r.statistics)
            io.Io(s);
        io.Io(r.speed);
        io.Io(r.capacity);
        io.Io(r.maxHitPoints);
        io.Io(r.hitPointRegeneration);
        io.Io(r.maxMana);
        io.Io(r.manaRegeneration);
        io.Io(r.vision);
    }
    // The run stops at 18 because the damage part has 2 bytes of padding in the file that memory
    // lacks. The sizes add up to 18 + 24 + 22 = 64, the image that Record asks for.
    WalkRecord<kRuns>(io, r.damage);
    WalkRecord<kRuns>(io, r.defence);
}

// The header only declares the walks, so both forms are instantiated here for callers in other
// source files.
template void WalkRecord<false>(ImageIo&, DamageRecord&);
template void WalkRecord<true>(ImageIo&, DamageRecord&);
template void WalkRecord<false>(ImageIo&, DefenceRecord&);
template void WalkRecord<true>(ImageIo&, DefenceRecord&);
template void WalkRecord<false>(ImageIo&, ModifierRecord&);
template void WalkRecord<true>(ImageIo&, ModifierRecord&);

CWorldArchive::CWorldArchive(CFile* file, UINT mode, World& world)
    : CArchive(file, mode, kBufferSize), m_world(world) {
    SetStoreBufferLimit(kStoreBufferSize);
    SetClassTable(&World::Classes());
    if (IsLoading()) {
        DWORD length = 0;
        try {
            length = file->GetLength();
        } catch (const CFileException&) {
            // A reader that can't say its length: the tables grow as they fill.
        }
        // With an unknown length this passes 0, which reserves nothing.
        ReserveFor(length);
    }
}

void CWorldArchive::ReserveFor(DWORD fileBytes) {
    // A saved object takes some 150 bytes of a world's file (a unit with its AI record more, an
    // effect or an item less, the map's section besides): room for one per 128 bytes, capped
    // for large files (the tables still grow past it).
    const std::size_t objects = std::min<std::size_t>(fileBytes / 128, 1u << 18);
    // A file of 1 MiB gives room for 8192 objects; from 32 MiB on the cap of 262144 holds.
    ReserveObjects(objects);
    m_objects.reserve(objects);
    m_links.reserve(objects);
}

void CWorldArchive::Created(CObject& object, const CRuntimeClass& cls) {
    if (cls.IsDerivedFrom(WorldObject::Class))
        static_cast<WorldObject&>(object).BindWorld(m_world);
}

CWorldArchive& CWorldArchive::OfAnother(CArchive& ar) {
    // Of has already compared the exact type, so this slower cast accepts only classes derived
    // from the world archive.
    auto* world = dynamic_cast<CWorldArchive*>(&ar);
    if (!world)
        ar.Fail(CArchiveException::generic);
    return *world;
}

DWORD CWorldArchive::IoCount(DWORD count, DWORD limit) {
    if (IsStoring()) {
        WriteCount(count);
        return count;
    }
    const DWORD n = ReadCount();
    // Checked before the caller sizes a container by it, so a damaged count can't ask for a huge
    // allocation.
    if (n > limit)
        Fail(CArchiveException::badIndex);
    return n;
}

void CWorldArchive::Record(DamageRecord& r) {
    IoImage<24>([&](ImageIo& io) { WalkRecord<true>(io, r); });
}

void CWorldArchive::Record(DefenceRecord& r) {
    IoImage<22>([&](ImageIo& io) { WalkRecord<true>(io, r); });
}

void CWorldArchive::Record(ModifierRecord& r) {
    IoImage<64>([&](ImageIo& io) { WalkRecord<true>(io, r); });
}

DWORD CWorldArchive::TableKeyOf(const CObject* object) {
    // The next key is only offered here and is used up when the object is new. With 3 as the next
    // key, a new object gets 3 and the counter moves to 4; naming it again gives 3.
    const auto [at, added] = m_keys.emplace(object, m_nextKey);
    if (added)
        NewKey();
    return at->second;
}

DWORD CWorldArchive::MapKeyOf(const CWorldMap* map) {
    if (!map)
        return 0;
    // KeyOf answers from this pair while the same map is named again, so each return below must
    // set the key along with it.
    m_lastMap = map;
    for (const auto& [m, key] : m_mapKeys) {
        if (m == map)
            return m_lastMapKey = key;
    }
    m_mapKeys.emplace_back(map, NewKey());
    return m_lastMapKey = m_mapKeys.back().second;
}

void CWorldArchive::IoOwnKey(CObject& object) {
    const DWORD key = IoKey(&object);
    if (IsLoading())
        Enter(key, &object);
}

void CWorldArchive::EnterSlow(DWORD key, CObject* object) {
    // Two objects claiming one key: the later one holds it.
    if (key == 0 || !object)
        return;
    // Without this split, one damaged key could make the indexed table grow to billions of slots.
    if (key >= kIndexedKeys) {
        m_farObjects[key] = object;
        return;
    }
    // The table at least doubles, up to kIndexedKeys: with 100 slots, key 100 gives 200. The key
    // is below that cap, so its slot exists afterwards.
    if (key >= m_objects.size())
        m_objects.resize(std::min<size_t>(kIndexedKeys, std::max<size_t>(key + 1, 2 * m_objects.size())));
    m_objects[key] = object;
}

void CWorldArchive::EnterMap(DWORD key, CWorldMap* map) {
    if (key == 0)
        return;
    for (auto& [k, m] : m_maps) {
        if (k == key) {
            m = map;
            return;
        }
    }
    m_maps.emplace_back(key, map);
}

void CWorldArchive::ReportUnknown(DWORD key, const char* what) const {
    Report(std::string("Save: unknown key ") + std::to_string(key) + " of " + what + ".");
}

CObject* CWorldArchive::FindObject(DWORD key, const char* what) {
    if (key == 0)
        return nullptr;
    CObject* found = nullptr;
    // A key past the table's end but below kIndexedKeys was never entered, and a gap in the table
    // holds null; both end up reported as unknown.
    if (key < m_objects.size()) {
        found = m_objects[key];
    } else if (key >= kIndexedKeys) {
        const auto far = m_farObjects.find(key);
        found = far == m_farObjects.end() ? nullptr : far->second;
    }
    if (!found)
        ReportUnknown(key, what);
    return found;
}

CWorldMap* CWorldArchive::FindMap(DWORD key, const char* what) {
    if (key == 0)
        return nullptr;
    for (const auto& [k, m] : m_maps) {
        if (k == key)
            return m;
    }
    ReportUnknown(key, what);
    return nullptr;
}

CWorldArchive::TokenLinks& CWorldArchive::LinksOf(Token& token) {
    // Slots count from 1, and 0 means none. A slot number counts only if its entry points back at
    // this token; otherwise the token gets a new entry.
    const DWORD slot = token.loadSlot;
    if (slot != 0 && slot <= m_links.size() && m_links[slot - 1].first == &token)
        return m_links[slot - 1].second;
    // Adding an entry can move the others, so a reference returned earlier must not be kept across
    // a call for another token.
    m_links.emplace_back(&token, TokenLinks{});
    token.loadSlot = static_cast<DWORD>(m_links.size());
    return m_links.back().second;
}

const CWorldArchive::TokenLinks* CWorldArchive::FindLinks(const Token& token) const {
    const DWORD slot = token.loadSlot;
    if (slot != 0 && slot <= m_links.size() && m_links[slot - 1].first == &token)
        return &m_links[slot - 1].second;
    return nullptr;
}

void CWorldArchive::RelinkLocations() {
    // Tokens come one after the other from all over memory: each is asked for a few ahead.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (i + kAhead < m_links.size())
            PrefetchHead(&m_links[i + kAhead].first->location);
        // The maps must have been entered by now. A map key of 0 clears the token's map without a
        // report.
        auto& [token, links] = m_links[i];
        token->location.SetMap(FindMap(links.map, "a location's map"));
    }
}

void CWorldArchive::Report(const std::string& line) const {
    m_world.Console().Post(line);
}
