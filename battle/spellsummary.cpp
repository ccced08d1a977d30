// The spell summary of the selected casters: for each of the 24 spell bits, what the spell would
// do cast by each caster, summed or as the least and the most over them. The quick-item bar's
// tooltips read it.
#include <algorithm>

#include "battle/battleview.h"
#include "battle/clientitem.h"

const std::array<int, CBattleView::SpellBits> CBattleView::SpellOfBit = {
    1, 2, 3, 4, 5, 23, 24, 16, 15, 14, 13, 12, 6, 7, 8, 9, 10, 25, 26, 22, 21, 20, 19, 18};

namespace {

constexpr int kMaxSkill = 100;

} // namespace

void CBattleView::AddCasterToSummary(const CGameObject& caster) {
    for (int b = 0; b < SpellBits; ++b) {
        if (!(caster.spellButtons & (1 << b)))
            continue;
        const int spell = SpellOfBit[size_t(b)];
        // The school comes from the spell's row; the skill from the caster.
        const int school = SpellFactsAt(spell, 0).school;
        const int v = std::clamp(caster.CastingSkill(school), 0, kMaxSkill);
        const ItemSpellFacts f = SpellFactsAt(spell, v);
        auto row = [&](int r) -> int& { return spellSummary[size_t(r)][size_t(b)]; };
        auto range = [&](int r, int value) {
            row(r) = std::min(row(r), value);
            row(r + 1) = std::max(row(r + 1), value);
        };
        row(SummaryDamageMin) += f.damageMin;
        row(SummaryDamageMax) += f.damageMin + f.damageSpan;
        range(SummaryLevelMin, f.level);
        row(SummaryManaCost) = row(SummaryManaCostLast) = f.manaCost;
        range(SummaryDurationMin, f.duration);
        if (f.speedChange != 0)
            range(SummarySpeedMin, f.speedChange);
        range(SummaryProtectionMin, f.protection);
        if (f.lightChange != 0)
            range(SummaryLightMin, f.lightChange);
        range(SummaryBlessMin, f.bless);
        range(SummaryCurseMin, f.curse);
        range(SummaryRaysMin, f.rays);
        range(SummaryShieldMin, f.shield);
    }
}
