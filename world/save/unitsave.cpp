// The saved records of units, humanoids and humans, their AI records, and a unit's relinking.
#include <algorithm>
#include <vector>

#include "world/core/prefetch.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"
#include "world/save/worldarchive.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// A path: a count, then the packed cells.
void IoPath(CWorldArchive& ar, CellPath& path) {
    ar.IoArray<WORD>(path);
}

} // namespace

void Unit::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.IoList(effects);
    IoPath(ar, staticPath);
    IoPath(ar, dynamicPath);
    ar.Record(damage);
    ar.Record(defence);
    ar.Record(baseDamage);
    ar.Record(modifiers);

    if (ar.IsStoring()) {
        const MoveStateImage image = moveState.ToImage(ar.KeyOf(moveState.followed.Get()));
        ar.Write(image.data(), static_cast<UINT>(image.size()));
    } else {
        MoveStateImage image{};
        ar.ReadExact(image.data(), static_cast<UINT>(image.size()));
        moveState.FromImage(image);
    }
    if (!ai)
        ai.MakeFresh();
    ai->Serialize(ar);

    ar.IoImage<19>([&](ImageIo& io) {
        io.Io(size);
        io.Io(moveKind);
        io.Io(level);
        io.Io(flags);
        // The order, action and phase codes: 32-bit values.
        io.Io(orderCode);
        io.Io(actionCode);
        io.Io(actionPhase);
        io.Io(targetX);
        io.Io(targetY);
        io.Io(countdown);
    });
    ar.IoOwned(weapon);
    ar.IoOwned(shield);
    // What a held mage's weapon gave to the attack is not saved: the first skill, as it gave.
    if (ar.IsLoading()) {
        if (auto* held = AsKind<Weapon>(weapon.get()); held && held->IsMagesWeapon())
            held->attackGiven = damage.skills[0];
    }
    ar.Io(templateName);

    // The NPC index takes the kill count's place in the record; the live kill count stays as
    // it is, and a read unit counts its kills from the value read.
    LONG npc = npcIndex;
    ar.IoImage<55>([&](ImageIo& io) {
        for (short* v :
             {&body, &reaction, &mind, &spirit, &speed, &equippedWeight, &load, &capacity,
              &hitPoints, &maxHitPoints, &hitPointPeriod, &mana, &maxMana, &manaPeriod})
            io.Io(*v);
        io.Io(hitPointRemainder);
        io.Io(manaRemainder);
        io.Io(manaReserve);
        io.Io(vision);
        io.Io(reach);
        io.Io(experience);
        io.Io(preparationTime);
        io.Io(recoveryTime);
        io.Io(ready);
        io.Io(actionEndStamp);
        io.Io(decayStage);
        io.Io(npc);
        io.Io(activeEffectKinds);
    });
    if (ar.IsLoading()) {
        npcIndex = static_cast<BYTE>(npc);
        killCount = npc;
    }

    // The item in use: the weapon or shield already written, or a scroll the unit reads.
    if (ar.IsStoring()) {
        ar.WriteObject(itemInUse.Get());
    } else {
        CArchive::LoadedObject used = ar.ReadObject(Item::Class);
        auto* item = AsKind<Item>(used.object);
        if (used.owned) {
            used.owned.release();
            m_scroll.reset(item);
        }
        itemInUse = item;
    }

    // A record without a bag leaves the unit the bag it was made with.
    BYTE hasBag = bag ? 1 : 0;
    ar.Io(hasBag);
    if (hasBag)
        Bag().Serialize(ar);
    BYTE hasBook = spellbook ? 1 : 0;
    ar.Io(hasBook);
    if (hasBook) {
        if (ar.IsLoading()) {
            spellbook = std::make_unique<Spellbook>();
            spellbook->BindWorld(GetWorld());
        }
        spellbook->Serialize(ar);
    } else if (ar.IsLoading()) {
        spellbook.reset();
    }

    // The keys of the target, spell in use, selected spell and last attacker, named in that
    // order, then the last-hit spell.
    std::array<DWORD, 4> keys{};
    if (ar.IsStoring())
        keys = {ar.KeyOf(target.Get()), ar.KeyOf(spellInUse.Get()), ar.KeyOf(selectedSpell.Get()),
                ar.KeyOf(lastAttacker.Get())};
    ar.IoImage<17>([&](ImageIo& io) {
        for (DWORD& k : keys)
            io.Io(k);
        io.Io(lastHitSpell);
    });
    if (ar.IsStoring())
        return;

    ar.LinksOf(*this).keys = keys;
    target.Reset();
    spellInUse.Reset();
    selectedSpell.Reset();
    lastAttacker.Reset();
    if (!IsHumanoid()) {
        staticRow = GetWorld().Tables().units.At(kind);
        npcIndex = 0;
    }
    // Damage ranges and durations of spells are not saved: they follow the caster's skills.
    // A spell's level (its range) is saved and stays as read: the last cast set it.
    if (spellbook) {
        std::vector<BYTE> levels;
        for (int i = 1; i < spellbook->SlotCount(); ++i)
            levels.push_back(spellbook->At(i) ? spellbook->At(i)->level : BYTE{0});
        spellbook->UpdateSkills(*this);
        for (int i = 1; i < spellbook->SlotCount(); ++i)
            if (Spell* spell = spellbook->At(i))
                spell->level = levels[static_cast<size_t>(i - 1)];
    }
}

namespace {

// The elements of a list of tokens, and their effect lists' storage.
template <class T>
void PrefetchElements(const OwnerList<T>& list) {
    for (std::size_t i = 0; i < list.SlotCount(); ++i)
        PrefetchHead(list.SlotAt(i));
}

} // namespace

void Unit::PrefetchForSave(int depth) const {
    switch (depth) {
    case 0:
        PrefetchObject(this);
        return;
    case 1:
        PrefetchHead(effects.SlotData());
        PrefetchObject(ai.get());
        PrefetchHead(bag.get());
        PrefetchObject(weapon.get());
        PrefetchObject(shield.get());
        PrefetchHead(staticPath.data());
        PrefetchHead(dynamicPath.data());
        return;
    default:
        PrefetchElements(effects);
        if (bag)
            PrefetchHead(bag->SlotData());
        if (weapon)
            PrefetchHead(weapon->effects.SlotData());
        if (shield)
            PrefetchHead(shield->effects.SlotData());
        return;
    }
}

void Unit::PrefetchForRelink() const {
    PrefetchObject(this);
    PrefetchObject(ai.get());
}

void Unit::Relink(CWorldArchive& ar) {
    Token::Relink(ar);
    const CWorldArchive::TokenLinks* links = ar.FindLinks(*this);
    if (!links)
        return;
    ar.Link(target, links->keys[0], "a unit's target");
    ar.Link(spellInUse, links->keys[1], "a unit's spell in use");
    ar.Link(selectedSpell, links->keys[2], "a unit's selected spell");
    ar.Link(lastAttacker, links->keys[3], "a unit's last attacker");
    if (decayStage == 0) {
        moveState.Relink([&ar](DWORD key) { return ar.Find<Token>(key, "a followed token"); });
        if (ai && ai->Relink(ar))
            ai->DropLostReferences(*this);
    }
    EndCastWithoutSpell();
}

void Unit::EndCastWithoutSpell() {
    const bool casting = actionCode == kActionCastAtUnit || actionCode == kActionCastAtCell;
    if (!casting || actionPhase == kPhaseIdle || spellInUse)
        return;
    if (m_scroll)
        Bag().Add(std::move(m_scroll));
    m_scroll.reset();
    m_scrollSpell.reset();
    itemInUse.Reset();
    actionPhase = kPhaseIdle;
    actionCode = kActionIdle;
    ready = 1;
}

void Humanoid::Serialize(CArchive& archive) {
    Unit::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    // Six 32-bit counters.
    static_assert(sizeof(skillExperience) == 24);
    ar.IoImage<24>([&](ImageIo& io) {
        for (int& e : skillExperience)
            io.Io(e);
    });
    for (size_t part = 1; part < equipment.size(); ++part)
        ar.IoOwned(equipment[part]);
    ar.IoOwned(diary);
    if (ar.IsLoading()) {
        // The own statistics are not saved: they are what the modifiers leave of each one.
        for (int i = 0; i < kStatisticCount; ++i) {
            const int own = Statistic(i) - modifiers.statistics[static_cast<size_t>(i)];
            m_own[static_cast<size_t>(i)] =
                static_cast<short>(std::clamp(own, 0, kOwnStatisticMax));
        }
    }
}

void Human::Serialize(CArchive& archive) {
    Humanoid::Serialize(archive);
    if (!archive.IsLoading())
        return;
    // A human's row is the humans row of its kind byte, whatever its type code.
    const HumanLine* row = GetWorld().Tables().humans.At(kind);
    staticRow = row;
    if (npcIndex != 0 && (!row || row->name.find("NPC") == std::string::npos))
        npcIndex = 0;
}
