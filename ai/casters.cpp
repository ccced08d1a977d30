// Spells the computer chooses: the building casters that cast at units near them each turn,
// the spell a computer's caster casts in combat and at rest, and the extra units a spell of
// several targets hits.
#include <algorithm>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// The spell ids the AI looks up in a caster's book.
constexpr int kFirstSpell = 1;
constexpr int kLastSpell = 28;
// A clever caster (mind at least 60) attacks instead of casting 30 times in 100.
constexpr int kCleverMind = 60;
constexpr int kAttackInsteadPercent = 30;
// A chain pick rated this or more is empty.
constexpr int kChainPickLimit = 65000;

bool IsHurt(const Unit& unit) {
    return unit.hitPoints != unit.maxHitPoints;
}

} // namespace

// Lists the spells in id order, leaving out those the book lacks. A cost equal to the caster's
// mana still counts as affordable, and a caster without a book gets an empty list.
std::vector<Spell*> CAiController::AffordableSpells(const Unit& caster, bool beneficial,
                                                     bool withoutHeal) {
    std::vector<Spell*> found;
    if (!caster.spellbook)
        return found;
    for (int id = kFirstSpell; id <= kLastSpell; ++id) {
        if (withoutHeal && id == kSpellHeal)
            continue;
        Spell* spell = caster.spellbook->At(id);
        if (spell && spell->manaCost <= caster.mana && (spell->friendly != 0) == beneficial)
            found.push_back(spell);
    }
    return found;
}

// Returns 1 when a cast was set and 0 when not; 0 also covers the case where a plain attack was
// ordered instead. An installed combat hook replaces the whole choice.
int CAiController::ChooseCombatSpell(Unit& caster, Unit& target) {
    if (m_spellChoice.combat)
        return m_spellChoice.combat(caster, target);
    CWorldRandom& rng = m_world.Rng();
    // The draw is made only for a mind of 60 or more, so a lesser caster takes nothing from the
    // random sequence here. Draws 0 to 29 attack, 30 to 99 go on to a spell.
    if (caster.mind >= kCleverMind && rng.Below(100) < kAttackInsteadPercent) {
        // Attack asks for no spell again while a choice is under way.
        const bool choosing = std::exchange(m_choosingCombatSpell, true);
        Attack(caster, &target);
        // The earlier value is put back rather than false, so a choice already under way further
        // out stays marked.
        m_choosingCombatSpell = choosing;
        return 0;
    }
    const std::vector<Spell*> spells = AffordableSpells(caster, false, false);
    if (spells.empty())
        return 0;
    Spell& spell = *spells[static_cast<size_t>(rng.Below(static_cast<int>(spells.size())))];
    ai_units::Record(caster).chosenCast = 1;
    CastOnUnit(caster, &target, spell);
    return 1;
}

// Tries in order: healing the caster, healing one candidate drawn at random, then another friendly
// spell on that same candidate. Returns 1 once a cast is set.
int CAiController::ChooseSupportSpell(Unit& caster, CandidateList& candidates) {
    if (m_spellChoice.support)
        return m_spellChoice.support(caster, candidates);
    Spell* heal = caster.spellbook ? caster.spellbook->At(kSpellHeal) : nullptr;
    UnitAiState& ai = ai_units::Record(caster);
    if (IsHurt(caster) && heal) {
        ai.chosenCast = 1;
        CastOnUnit(caster, &caster, *heal);
        return 1;
    }
    if (candidates.empty())
        return 0;
    CWorldRandom& rng = m_world.Rng();
    Unit& chosen = *candidates[static_cast<size_t>(rng.Below(static_cast<int>(candidates.size())))];
    // Only one candidate is drawn per call. If it belongs to another owner the call ends without
    // trying the rest.
    if (chosen.Owner() != caster.Owner())
        return 0;
    if (IsHurt(chosen) && heal) {
        ai.chosenCast = 1;
        CastOnUnit(caster, &chosen, *heal);
        return 1;
    }
    // Spells other than healing wait for full mana, so they do not eat into what healing may need.
    if (caster.mana != caster.maxMana)
        return 0;
    const std::vector<Spell*> spells = AffordableSpells(caster, true, true);
    if (spells.empty())
        return 0;
    Spell& spell = *spells[static_cast<size_t>(rng.Below(static_cast<int>(spells.size())))];
    // A spell whose effect the candidate already carries is not cast again, and no second spell is
    // drawn in its place.
    if (chosen.HasEffectKind(spell.spellId))
        return 0;
    ai.chosenCast = 1;
    CastOnUnit(caster, &chosen, spell);
    return 1;
}

// Builds its list in m_liveCandidates, so whatever a caller kept there is lost. Returns null when
// nobody fits, and then makes no random draw.
Unit* CAiController::PickSpellTarget(WORD cell, int range, const Player* owner, bool friendly) {
    CandidateList& list = m_liveCandidates;
    list.clear();
    TokenListIter it;
    for (Unit* u = it.First(m_world.LiveUnits()); u; u = it.Next()) {
        if (PackedDistance(u->location.Packed(), cell) <= range)
            list.push_back(u);
    }
    const int ownerId = owner ? owner->id : 0;
    std::erase_if(list, [&](const Unit* u) {
        const Player* other = u->Owner();
        const bool enemy =
            (m_relations.Get(ownerId, other ? other->id : 0) & kRelationEnemy) != 0;
        // Keeps enemies for a harmful spell and non-enemies for a friendly one; invisible units
        // are dropped either way. A missing owner is looked up as id 0.
        return enemy == friendly || u->HasEffectKind(kSpellInvisibility);
    });
    if (list.empty())
        return nullptr;
    return list[static_cast<size_t>(m_world.Rng().Below(static_cast<int>(list.size())))];
}

void CAiController::RunVirtualCasters() {
    const StaticTable<SpellLine>& spells = m_world.Tables().spells;
    OwnerList<VirtualCaster>::Iter it;
    for (VirtualCaster* c = it.First(m_world.Casters()); c; c = it.Next()) {
        const SpellLine* row = c->SpellId() != 0 ? spells.At(c->SpellId()) : nullptr;
        if (!row)
            continue;
        const bool beneficial = row->Value(SpellColumn::Friendly) == 1;
        Unit* target = PickSpellTarget(PackCell(c->CellX(), c->CellY()), c->radius,
                                       c->owner.Get(), beneficial);
        if (target)
            m_world.CreateCasterOnUnit(c->CellX(), c->CellY(), *target, c->SpellId(), c->Skill());
    }
}

// Fills the list with the victim and the attacker's best-placed targets, at most k units in all.
void CAiController::ChainTargets(Unit* attacker, Unit& victim, TokenMap& list, int k) {
    list.RemoveAll();
    k = std::clamp(k, 1, kMostChainPicks);
    if (attacker)
        NotifyAttacked(*attacker, victim);
    UnitGroup* group = attacker ? attacker->Group() : nullptr;
    if (group)
        CollectGroupTargets(*group);
    else
        m_liveCandidates.clear();
    list.Add(victim);
    // Without an attacker or a group the list was cleared above, so this return also keeps the
    // rating below from following a null attacker.
    if (m_liveCandidates.empty())
        return;

    struct Rated {
        Unit* unit;
        int rating;
        bool picked;
    };
    std::vector<Rated> table;
    const auto rate = [&](const CandidateList& from, int scale) {
        for (Unit* r : from) {
            if (table.size() == static_cast<size_t>(kMostChainCandidates))
                return;
            const int d = std::max(CWorldMap::DistanceBetween(*attacker, *r), 1);
            // Distance outweighs the turn, which adds at most 128: distance 3 with a turn of 40
            // rates 808, below any unit at distance 4. Lower is better.
            table.push_back({r, (d * 256 + ai_units::TurnAngle(*attacker, *r)) * scale, false});
        }
    };
    rate(m_liveCandidates, 1);
    // The scale lifts fallen units past the pick limit: even distance 1 with no turn rates 65536.
    // They can be picked only when nobody stands and SplitFallen has made them the live list.
    rate(m_deadCandidates, 256);

    for (int pick = 0; pick < k; ++pick) {
        Rated* best = nullptr;
        for (Rated& r : table) {
            if (!r.picked && (!best || r.rating < best->rating))
                best = &r;
        }
        if (!best || best->rating >= kChainPickLimit)
            continue;
        best->picked = true;
        // The victim is already in the list, so picking it uses up a turn of the loop without
        // adding it twice.
        if (best->unit != &victim)
            list.Add(*best->unit);
    }
    // Needed when the victim was not among the picks: with k at 3 the list holds the victim and
    // three more, and the last entry goes.
    while (list.Count() > k)
        list.Remove(list.At(list.Count() - 1));
}

void CAiController::PrismaticTargets(Unit* caster, Unit& firstTarget, TokenMap& list, int n) {
    ChainTargets(caster, firstTarget, list, n);
}
