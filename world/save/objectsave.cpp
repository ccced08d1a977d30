// The saved records of tokens, effects, items, sacks, buildings, spells and diaries. Each
// Serialize is the one walk of its record for both directions; what a read object takes from
// the tables afterwards follows its fields.
#include "world/lists/itemlist.h"
#include "world/objects/building.h"
#include "world/objects/diary.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/tavern.h"
#include "world/save/worldarchive.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// A token's record: location 12, id 4, kind 1, type 2, changed 4, seen mask 2, value 4, own
// key 4, owner's key 4.
constexpr std::size_t kTokenImageSize = 37;

// A value read that the record can't hold.
void Refuse(CWorldArchive& ar) {
    ar.Fail(CArchiveException::badIndex);
}

} // namespace

void Token::Serialize(CArchive& archive) {
    CWorldArchive& ar = CWorldArchive::Of(archive);
    // One image: the location, the token's own fields, its own key and its owner's. Storing
    // names the map, the token and the owner in that order.
    CWorldArchive::LocationFields where = ar.Fields(location);
    LONG savedId = static_cast<LONG>(id);
    DWORD ownKey = ar.IsStoring() ? ar.KeyOf(this) : 0;
    DWORD ownerKey = ar.IsStoring() ? ar.KeyOf(owner.Get()) : 0;
    ar.IoImage<kTokenImageSize>([&](ImageIo& io) {
        CWorldArchive::WalkLocation(io, where);
        io.Io(savedId);
        io.Io(kind);
        io.Io(typeCode);
        io.Io(changed);
        io.Io(seenMask);
        io.Io(value);
        io.Io(ownKey);
        io.Io(ownerKey);
    });
    if (ar.IsStoring())
        return;
    ar.SetLocation(location, where, this);
    if (savedId < 0 || savedId > 0xFFFF)
        Refuse(ar);
    id = static_cast<DWORD>(savedId);
    if (id != 0)
        GetWorld().ObjectIds().MarkUsed(static_cast<WORD>(id));
    ar.Enter(ownKey, this);
    ar.Link(owner, ownerKey, "a token's owner");
}

void Token::Relink(CWorldArchive&) {
    // The location's map is put right for every token read at once, before any relinking
    // (CWorldArchive::RelinkLocations).
}

void VirtualCaster::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(radius);
    for (BYTE& b : params)
        ar.Io(b);
}

void Effect::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    // The spell that made the effect comes once more at the end.
    ar.IoImage<7>([&](ImageIo& io) {
        io.Io(modifier);
        io.Io(durationKind);
        io.Io(effectValue);
        io.Io(kind);
    });
    if (ar.IsLoading() && modifier >= kModifierCount)
        Refuse(ar);
}

void Effect_DirectDamage::Serialize(CArchive& archive) {
    Effect::Serialize(archive);
    CWorldArchive::Of(archive).Record(damage);
}

void Item::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.IoList(effects);
    ar.IoImage<12>([&](ImageIo& io) {
        io.Io(typeId);
        io.Io(count);
        io.Io(itemKind);
        io.Io(shape);
        io.Io(material);
        io.Io(magicCapacity); // an i16 in the record
        io.Io(weight);
        io.Io(spare);
    });
    // No item is ever a stack of none: such a record is damaged.
    if (ar.IsLoading() && count == 0)
        Refuse(ar);
    if (ar.IsLoading())
        staticRow = GetWorld().Tables().magicItems.At(kind);
}

void Armor::Serialize(CArchive& archive) {
    Item::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Record(defence);
    ar.Io(bodyPart);
    if (ar.IsLoading()) {
        if (bodyPart >= kBodyParts)
            Refuse(ar);
        staticRow = GetWorld().Tables().armors.At(kind);
    }
}

void Shield::Serialize(CArchive& archive) {
    Item::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Record(defence);
    if (ar.IsLoading())
        staticRow = GetWorld().Tables().shields.At(kind);
}

void Weapon::Serialize(CArchive& archive) {
    Item::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Record(damage);
    ar.Record(defence);
    ar.Io(reachBonus);
    ar.IoOwned(spell);
    if (ar.IsLoading())
        staticRow = GetWorld().Tables().weapons.At(kind);
}

void Sack::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(gold);
    if (!contents)
        contents = std::make_unique<ItemList>();
    contents->Serialize(ar);
}

void Building::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Record(defence);
    ar.Io(kind);
    ar.Io(hitPoints);
    ar.Io(maxHitPoints);
    ar.Io(savedWord);
    ar.Io(rowByte);
    ar.Io(footprintWidth);
    ar.Io(footprintHeight);
    ar.Io(blockingMask);
    ar.Io(cellMask);
    if (ar.IsLoading())
        staticRow = kind != 0 ? GetWorld().Tables().buildings.At(kind) : nullptr;
}

void Outpost::Serialize(CArchive& archive) {
    Building::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(period);
    ar.Io(countdown);
    ar.Io(groupTag);
    ar.Io(instant);
    const DWORD n = ar.IoCount(static_cast<DWORD>(production.size()));
    if (ar.IsLoading())
        production.assign(n, Production{});
    for (Production& p : production) {
        ar.Io(p.unitRow);
        ar.Io(p.human);
        ar.Io(p.count);
        ar.Io(p.radius);
    }
    // The tag came from the object ids: it stays taken while the outpost has it.
    if (ar.IsLoading() && groupTag > 0 && groupTag <= 0xFFFF)
        GetWorld().ObjectIds().MarkUsed(static_cast<WORD>(groupTag));
}

void Tavern::Serialize(CArchive& archive) {
    Building::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    // What players paid for hires still provisional. The record can't say whose hires they
    // are, so a loaded tavern has none: hires made before a save are final.
    int64_t total = 0;
    for (const Provisional& p : m_provisional)
        total += p.pending;
    LONG pending = static_cast<LONG>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    ar.Io(pending);
}

void Shop::Serialize(CArchive& archive) {
    Building::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    LONG maxPrice = m_maxPrice;
    ar.Io(maxPrice);
    if (ar.IsLoading())
        SetMaxPrice(maxPrice);
}

void Spell::Serialize(CArchive& archive) {
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(spellId);
    ar.Io(level);
    ar.Io(friendly);
    ar.Io(manaCost);
    ar.IoOwnKey(*this);
    if (ar.IsLoading()) {
        if (!IsKnownSpell(GetWorld(), spellId))
            Refuse(ar);
        staticRow = GetWorld().Tables().spells.At(spellId);
    }
}

// The most slots a spellbook has: one per spell id below 32.
constexpr LONG kMaxSpellbookSlots = 32;

void Spellbook::Serialize(CArchive& archive) {
    CWorldArchive& ar = CWorldArchive::Of(archive);
    LONG current = m_current;
    LONG slots = static_cast<LONG>(m_spells.size());
    ar.Io(current);
    ar.Io(slots);
    if (ar.IsStoring()) {
        for (size_t i = 1; i < m_spells.size(); ++i)
            ar.WriteObject(m_spells[i].get());
        return;
    }
    if (slots < 0 || slots > kMaxSpellbookSlots || current < 0 ||
        (current != 0 && current >= slots))
        Refuse(ar);
    std::vector<std::unique_ptr<Spell>> spells(static_cast<size_t>(slots));
    // Slot 0 is never written and stays empty.
    for (size_t i = 1; i < spells.size(); ++i)
        spells[i] = ar.ReadOwned<Spell>();
    m_spells = std::move(spells);
    m_current = current;
}

void Diary::Serialize(CArchive& archive) {
    CWorldArchive& ar = CWorldArchive::Of(archive);
    // One entry per row of the units table, at most.
    const DWORD rows = static_cast<DWORD>(std::max(GetWorld().Tables().units.Count(), 0));
    ar.IoArray<DWORD>(kills, rows);
    ar.IoArray<WORD>(seconds, rows);
    const DWORD ownerKey = ar.IoKey(owner);
    if (ar.IsLoading())
        owner = ar.Find<Player>(ownerKey, "a diary's owner");
}
