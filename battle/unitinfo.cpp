// The unit information page: a unit's values drawn into a rectangle of the information windows,
// and the explanation of the value under the pointer. How much shows depends on how well the
// own player knows the unit: all of it for own, sight-sharing and neutral units and while the
// map is revealed; for monsters, what the player has learnt of their kind and variant.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"

namespace {

constexpr int kFullKnowledge = 7;
// The levels each part of the page needs.
constexpr int kKnowsHealth = 1;
constexpr int kKnowsSight = 2;
constexpr int kKnowsDamage = 3;
constexpr int kKnowsDefence = 4;
constexpr int kKnowsStatistics = 5;
constexpr int kKnowsProtections = 6;

// The kinds whose skills are schools of magic.
constexpr int kMageKindA = 23;
constexpr int kMageKindB = 24;

// Text lines of the page.
constexpr int kLineEnemy = 83;
constexpr int kLineFriend = 84;
constexpr int kLineBody = 15;
constexpr int kLineHitPoints = 19;
constexpr int kLineMana = 20;
constexpr int kLineSight = 21;
constexpr int kLineArmour = 22;
constexpr int kLineDamage = 23;
constexpr int kLineDefence = 24;
constexpr int kLineAttack = 25;
constexpr int kLineAbsorption = 26;
constexpr int kLineSkills = 27;
constexpr int kLineAbilities = 28;
constexpr int kLineWeaponSkill = 30;
constexpr int kLineExperience = 35;
constexpr int kLineMagicSkill = 36;
constexpr int kLineProtection = 41;
constexpr int kLineNextLevel = 46;
constexpr int kLineCastsSpells = 190;
constexpr int kLineMonster = 191;
// The explanations.
constexpr int kTipStatistics = 155;
constexpr int kTipHealth = 159;
constexpr int kTipDamage = 161;
constexpr int kTipDefence = 163;
constexpr int kTipSight = 165;
constexpr int kTipSkillsHeading = 168;
constexpr int kTipProtectionsHeading = 169;
constexpr int kTipNextLevel = 170;
constexpr int kTipWeaponSkill = 171;
constexpr int kTipMagicSkill = 176;
constexpr int kTipExperience = 165;
constexpr int kTipAbilitiesHeading = 188;
// The spell list's heading (a line of its own: 192 is a join error's text).
constexpr int kTipSpellList = 181;
// At most this many rows of spell names follow the heading.
constexpr int kSpellRows = 7;

constexpr int kWeaponSlot = 0;
constexpr int kSpellProperty = 41;
constexpr int kSpellPowerProperty = 50;

bool IsHuman(const CUnit& u) {
    return (u.unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) != 0;
}

bool IsHeroLike(const CUnit& u) {
    return (u.unitFlags & UnitFlagComposedHuman) != 0;
}

bool IsMageKind(const CUnit& u) {
    return u.kind == kMageKindA || u.kind == kMageKindB;
}

WORD OwnRelation(const CUnit& u) {
    const CPlayer* own = u.view ? u.view->OwnPlayer() : nullptr;
    return own && u.owner >= 0 ? own->RelationTo(static_cast<size_t>(u.owner)) : 0;
}

std::string Printf(const char* format, int a) {
    char text[32];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Printf(const char* format, int a, int b) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Draws with the second font's shadow: labels in gold, values in green, headings in brown.
void Text(int x, int y, const char* text, DWORD align, const WORD* ramp) {
    if (Font2 && text)
        Font2->DrawTextShadow(x, y, text, align, ramp, 1);
}
void Label(int x, int y, int line, DWORD align = 0) {
    Text(x, y, TextLine(line), align, TextRampGold);
}
void Value(int x, int y, const std::string& text, DWORD align = TextRight) {
    Text(x, y, text.c_str(), align, TextRampGreen);
}
void Heading(int x, int y, int line, DWORD align = 0) {
    Text(x, y, TextLine(line), align, TextRampBrown);
}

// The spell list of the tooltip: the heading, then the names of the known spells.
std::string SpellList(DWORD mask) {
    std::vector<const char*> names;
    // Spell n is bit n and line n - 1 of the spell names; bit 0 names no spell.
    const CTextTable& spells = GameText(TextSpell);
    for (int bit = 1; bit < 32; ++bit)
        if ((mask >> bit) & 1u) {
            if (bit - 1 < spells.Count())
                names.push_back(spells.GetText(bit - 1));
        }
    std::string text = std::string(TextLine(kTipSpellList)) + "#";
    const size_t n = names.size();
    const size_t perRow = n == 0 ? 1 : (n - 1) / kSpellRows + 1;
    for (size_t i = 0; i < n; ++i) {
        text += names[i];
        if (i + 1 < n)
            text += (i + 1) % perRow == 0 ? ",#" : ", ";
    }
    return text;
}

} // namespace

int CUnit::KnowledgeLevel() const {
    if (RevealMap)
        return kFullKnowledge;
    int level = owner == 0 || (OwnRelation(*this) & PlayerRelationSharesSight) ? kFullKnowledge : 0;
    const std::vector<WORD>* words = view ? &view->knowledgeWords : nullptr;
    if (kind >= FirstMonsterKind && words &&
        static_cast<size_t>(kind - FirstMonsterKind) < words->size()) {
        // Four levels to a word, one per variant 1 to 4; other variants know nothing.
        const WORD word = (*words)[static_cast<size_t>(kind - FirstMonsterKind)];
        level = variant >= 1 && variant <= 4 ? (word >> ((variant - 1) * 4)) & 15 : 0;
        level = std::min(level, kFullKnowledge);
    }
    return level;
}

void CUnit::FormatDamageText(const RECT& area) const {
    const int L = area.left, T = area.top, R = area.right;
    const int K = KnowledgeLevel();

    // 1. The header.
    if (!Name().empty()) {
        Text(R - 88, T + 18, std::string(Name()).c_str(), TextCentre, TextRampGold);
        const std::string second(title, strnlen(title, sizeof title));
        Text(R - 88, T + 28, second.c_str(), TextCentre, TextRampGold);
    } else {
        if (IsHuman(*this)) {
            const bool hostile = (OwnRelation(*this) & PlayerRelationHostile) != 0;
            if (!hostile)
                Label(R - 88, T + 18, kLineFriend, TextCentre);
            else if (kind < FirstMonsterKind)
                Label(R - 88, T + 18, kLineEnemy, TextCentre);
        }
        Text(R - 88, T + 28, TableText(TextUnitName, kind), TextCentre, TextRampGold);
    }
    // 2. The statistics.
    if (K >= kKnowsStatistics) {
        const int values[] = {body, reaction, mind, spirit};
        for (int i = 0; i < 4; ++i) {
            Label(L + 6, T + 44 + 10 * i, kLineBody + i);
            Value(L + 80, T + 44 + 10 * i, Printf("%d", values[i]));
        }
    }
    // 3. Hit points and mana.
    if (K >= kKnowsHealth) {
        Label(L + 115, T + 44, kLineHitPoints, TextCentre);
        Value(L + 115, T + 54, Printf("%d/%d", hitPoints, maxHitPoints), TextCentre);
        Label(L + 115, T + 64, kLineMana, TextCentre);
        Value(L + 115, T + 74, Printf("%d/%d", mana, maxMana), TextCentre);
    }
    // 4. The damage.
    if (K >= kKnowsDamage) {
        if (!(unitFlags & UnitFlagMage)) {
            Label(L + 6, T + 88, kLineDamage);
            Value(L + 70, T + 88, Printf("%d-%d", damageMin, damageMin + damageRange));
            Label(L + 6, T + 98, kLineAttack);
            Value(L + 70, T + 98, Printf("%d", combatValueA));
        } else if (const CClientItem* weapon = wornItems[kWeaponSlot].get();
                   weapon && weapon->propertyCount > 0) {
            const ItemSpellFacts spell = SpellFactsAt(weapon->GetProperty(kSpellProperty),
                                                      weapon->GetProperty(kSpellPowerProperty));
            if (spell.damageMin + spell.damageSpan != 0) {
                Label(L + 6, T + 88, kLineDamage);
                Value(L + 70, T + 88,
                      Printf("%d-%d", spell.damageMin, spell.damageMin + spell.damageSpan));
            }
        }
    }
    // 5. Defence and absorption.
    if (K >= kKnowsDefence) {
        Label(L + 74, T + 88, kLineDefence);
        Value(L + 140, T + 88, Printf("%d", combatValueB));
        Label(L + 74, T + 98, kLineAbsorption);
        Value(L + 140, T + 98, Printf("%d", combatValueC));
    }
    // 6. Sight (with one decimal) and armour.
    if (K >= kKnowsSight) {
        Label(L + 40, T + 200, kLineSight);
        Value(L + 106, T + 200, Printf("%d.%d", sight >> 8, ((sight & 255) * 10) >> 8));
        Label(L + 40, T + 210, kLineArmour);
        Value(L + 106, T + 210, Printf("%d", infoValueA));
    }
    // 7. The skills.
    if (K == kFullKnowledge) {
        Heading(L + 6, T + 112, IsHuman(*this) ? kLineSkills : kLineAbilities);
        const int first = IsMageKind(*this) ? kLineMagicSkill : kLineWeaponSkill;
        for (int i = 0; i < 5; ++i) {
            Label(L + 6, T + 122 + 10 * i, first + i);
            Value(L + 70, T + 122 + 10 * i, Printf("%d", skills[static_cast<size_t>(i)]));
        }
    }
    // 8. The protections.
    if (K >= kKnowsProtections) {
        Heading(L + 74, T + 112, kLineAbilities);
        for (int i = 0; i < 5; ++i) {
            Label(L + 74, T + 122 + 10 * i, kLineProtection + i);
            Value(L + 140, T + 122 + 10 * i, Printf("%d", protections[static_cast<size_t>(i)]));
        }
    }
    if (K != kFullKnowledge)
        return;
    // 9. A hero's experience; nothing more for heroes.
    if (IsHeroLike(*this)) {
        Label(L + 16, T + 174, kLineExperience);
        Value(L + 127, T + 174, Printf("%d.%d", infoValueB / 10, infoValueB % 10));
        Label(L + 16, T + 186, kLineNextLevel);
        Value(L + 127, T + 186, Printf("%d", infoValueC));
        return;
    }
    // 10, 11. Spells and the monster mark.
    if (spellMask != 0)
        Label(L + 74, T + 174, kLineCastsSpells, TextCentre);
    if (!IsHuman(*this) && monsterFlag != 0)
        Label(L + 74, T + 186, kLineMonster, TextCentre);
}

std::string CUnit::FormatStatsText(int x, int y) const {
    if (x > 158)
        return {};
    const int K = KnowledgeLevel();
    auto line = [](int n) { return std::string(TextLine(n)); };
    const bool ownHero = IsHeroLike(*this) && view && owner >= 0 && owner == view->OwnPlayerIndex();
    if (K >= kKnowsStatistics && x < 80 && y >= 44 && y < 84)
        return line(kTipStatistics + (y - 44) / 10);
    if (K >= kKnowsHealth && x >= 80 && y >= 44 && y < 84)
        return line(kTipHealth + (y - 44) / 20);
    if (K >= kKnowsDamage && x < 74 && y >= 88 && y < 108)
        return line(kTipDamage + (y - 88) / 10);
    if (K >= kKnowsDefence && x > 74 && y >= 88 && y < 108)
        return line(kTipDefence + (y - 88) / 10);
    if (K >= kKnowsSight && x > 40 && x < 120 && y >= 200 && y < 220)
        return line(kTipSight + (y - 190) / 10);
    if (K == kFullKnowledge && x < 80 && y >= 122 && y < 172)
        return line((IsMageKind(*this) ? kTipMagicSkill : kTipWeaponSkill) + (y - 122) / 10);
    if (K >= kKnowsProtections && x < 74 && y >= 112 && y < 122)
        return line(IsHuman(*this) ? kTipSkillsHeading : kTipAbilitiesHeading);
    if (K >= kKnowsProtections && x >= 74 && y >= 112 && y < 122)
        return line(kTipProtectionsHeading);
    if (K >= kKnowsProtections && x >= 74 && y >= 122 && y < 172)
        return line(kTipMagicSkill + (y - 122) / 10);
    if (ownHero && x >= 16 && x < 144) {
        if (y >= 174 && y < 184)
            return line(kTipExperience);
        if (y >= 186 && y < 196)
            return line(kTipNextLevel);
    }
    if (!IsHeroLike(*this) && spellMask != 0 && x >= 16 && x < 144 && y >= 174 && y < 184)
        return SpellList(spellMask);
    return {};
}
