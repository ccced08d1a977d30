#include "world/save/worldarchive.h"

#include <stdexcept>

#include "world/map/cellentry.h"
#include "world/map/location.h"
#include "world/map/worldmap.h"
#include "world/objects/token.h"
#include "world/objects/unitrecords.h"
#include "world/services/console.h"
#include "world/world.h"

void ImageIo::Pad(std::size_t n) {
    if (m_pos + n > m_image.size())
        throw std::logic_error("a record's fields overrun its image");
    if (m_storing)
        std::fill_n(m_image.begin() + static_cast<std::ptrdiff_t>(m_pos), n, BYTE{0});
    m_pos += n;
}

void ImageIo::Finish() const {
    if (m_pos != m_image.size())
        throw std::logic_error("a record's fields do not fill its image");
}

namespace {

void Walk(ImageIo& io, DamageRecord& r) {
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

void Walk(ImageIo& io, DefenceRecord& r) {
    io.Io(r.defence);
    io.Io(r.absorption);
    for (short& s : r.resistances)
        io.Io(s);
    for (BYTE& p : r.protections)
        io.Io(p);
}

void Walk(ImageIo& io, ModifierRecord& r) {
    for (signed char& s : r.statistics)
        io.Io(s);
    io.Io(r.speed);
    io.Io(r.capacity);
    io.Io(r.maxHitPoints);
    io.Io(r.hitPointRegeneration);
    io.Io(r.maxMana);
    io.Io(r.manaRegeneration);
    io.Io(r.vision);
    Walk(io, r.damage);
    Walk(io, r.defence);
}

} // namespace

CWorldArchive::CWorldArchive(CFile* file, UINT mode, World& world)
    : CArchive(file, mode), m_world(world) {
    SetClassTable(&World::Classes());
    SetCreateHook([&world](CObject& object) {
        if (auto* w = dynamic_cast<WorldObject*>(&object))
            w->BindWorld(world);
    });
}

CWorldArchive& CWorldArchive::Of(CArchive& ar) {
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
    if (n > limit)
        Fail(CArchiveException::badIndex);
    return n;
}

template <std::size_t N, class WalkFn>
void CWorldArchive::Image(WalkFn walk) {
    std::array<BYTE, N> image{};
    if (IsLoading())
        ReadExact(image.data(), N);
    ImageIo io(image, IsStoring());
    walk(io);
    io.Finish();
    if (IsStoring())
        Write(image.data(), N);
}

void CWorldArchive::Record(DamageRecord& r) {
    Image<24>([&](ImageIo& io) { Walk(io, r); });
}

void CWorldArchive::Record(DefenceRecord& r) {
    Image<22>([&](ImageIo& io) { Walk(io, r); });
}

void CWorldArchive::Record(ModifierRecord& r) {
    Image<64>([&](ImageIo& io) { Walk(io, r); });
}

void CWorldArchive::Record(CLocation& location, Token* owner) {
    BYTE x = location.X();
    BYTE y = location.Y();
    WORD packed = location.Packed();
    BYTE subX = location.SubX();
    BYTE subY = location.SubY();
    DWORD map = IsStoring() ? KeyOf(location.Map()) : 0;
    Image<12>([&](ImageIo& io) {
        io.Io(x);
        io.Io(y);
        io.Io(packed);
        io.Io(subX);
        io.Io(subY);
        io.Pad(2);
        io.Io(map);
    });
    if (IsLoading()) {
        // The packed cell always follows x and y.
        location.SetFine(static_cast<WORD>(x * 256 + subX), static_cast<WORD>(y * 256 + subY));
        location.SetMap(nullptr);
        if (owner)
            LinksOf(*owner).map = map;
    }
}

DWORD CWorldArchive::KeyOf(const void* object) {
    if (!object)
        return 0;
    const auto [at, added] = m_keys.emplace(object, m_nextKey);
    if (added)
        ++m_nextKey;
    return at->second;
}

DWORD CWorldArchive::IoKey(const void* object) {
    DWORD key = IsStoring() ? KeyOf(object) : 0;
    Io(key);
    return key;
}

void CWorldArchive::IoOwnKey(CObject& object) {
    const DWORD key = IoKey(&object);
    if (IsLoading())
        Enter(key, &object);
}

void CWorldArchive::Enter(DWORD key, CObject* object) {
    // Two objects claiming one key: the later one holds it.
    if (key != 0)
        m_objects[key] = object;
}

void CWorldArchive::EnterMap(DWORD key, CWorldMap* map) {
    if (key != 0)
        m_maps[key] = map;
}

template <class T>
T* CWorldArchive::Find(const std::unordered_map<DWORD, T*>& keys, DWORD key, const char* what) {
    if (key == 0)
        return nullptr;
    const auto found = keys.find(key);
    if (found == keys.end()) {
        Report(std::string("Save: unknown key ") + std::to_string(key) + " of " + what + ".");
        return nullptr;
    }
    return found->second;
}

CObject* CWorldArchive::FindObject(DWORD key, const char* what) {
    return Find(m_objects, key, what);
}

CWorldMap* CWorldArchive::FindMap(DWORD key, const char* what) {
    return Find(m_maps, key, what);
}

const CWorldArchive::TokenLinks* CWorldArchive::FindLinks(const Token& token) const {
    const auto found = m_links.find(const_cast<Token*>(&token));
    return found == m_links.end() ? nullptr : &found->second;
}

void CWorldArchive::RelinkLocation(Token& token) {
    const TokenLinks* links = FindLinks(token);
    token.location.SetMap(links ? FindMap(links->map, "a location's map") : nullptr);
}

void CWorldArchive::RelinkLocations() {
    for (auto& [token, links] : m_links)
        token->location.SetMap(FindMap(links.map, "a location's map"));
}

void CWorldArchive::Report(const std::string& line) const {
    m_world.Console().Post(line);
}
