// Units acting on their own: four sides of 500 units (two clients' sides, two computer sides,
// every side the enemy of every other) in blocks that touch in the middle of a 128 x 128 map,
// groups of 20 that leave their units to themselves: half of them hold their ground, half
// patrol across the enemy's block. In the group-mode run the computer sides' groups act as
// groups instead, a quarter each keeping together (mode 1), advancing on the block across the
// middle (2), marching on it and engaging (5) and wandering (17): every turn each of them
// collects the targets of its 20 units' sight. Stepped through whole rounds as the host does (the AI's turn
// at sub-step 6); every unit is healed before each turn so that the battle stays as large.
// Reported: a sub-step's time (the task executor of every unit, the world's actions and spell
// effects) as a share of the 31 ms it has at the top game speed, and beside it the AI turn's
// time as a share of its 500 ms round.
//
// The reference does the same work in the same run with plain code in the controller's place:
// once a round every unit takes the nearest enemy it finds by looking at each cell of the
// square its sight covers, and at every sub-step it strikes that enemy when it faces it within
// reach and otherwise walks toward it through the same map operations, finishing its steps and
// its blows as the executor does. No scan grid, no line of sight, no relations, no spells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "ai/aicontroller.h"
#include "bench/gamedir.h"
#include "tests/support/quietworld.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

constexpr int kSides = 4;
constexpr int kGroupsPerSide = 25;
constexpr int kUnitsPerGroup = 20;
constexpr int kMapSize = 128;
// A side's block: 25 columns by 20 rows, one unit on each cell.
constexpr int kBlockWidth = 25;
constexpr int kBlockHeight = 20;
constexpr double kSubStepSeconds = 0.031;
constexpr double kRoundSeconds = 16 * 0.03125;
constexpr int kWarmUpRounds = 4;
constexpr int kAiSubStep = 6;

const char* KindOf(int n) {
    static const char* const kinds[] = {"Wolf",  "Orc",      "Goblin Archer", "Orc Warrior",
                                        "Wolf",  "Skeleton", "Goblin Archer", "Orc",
                                        "Bear",  "Shaman"};
    return kinds[n % 10];
}

// The reference's AI: the nearest enemy by a look at every cell in sight, hunted plainly.
// Everything but a unit's step and the blocked-cell question is the controller's.
class PlainAi final : public CWorldAi {
public:
    PlainAi(CAiController& controller, CWorldMap& map) : m_ai(controller), m_map(map) {}

    // Once a round: every unit's nearest enemy in the square of its sight, or none.
    void Turn(TokenMap& units) {
        TokenListIter it;
        for (Unit* u = it.First(units); u; u = it.Next()) {
            if (u->hitPoints > 0 && u->ai)
                u->ai->taskTarget = NearestEnemy(*u);
        }
    }

    void StepUnit(Unit& unit) override {
        UnitAiState& ai = *unit.ai;
        unit.actionCode = kActionIdle;
        switch (ai.phase) {
        case kAiPhaseStriking:
            unit.actionCode = kActionAttack;
            if (++ai.phaseCount > 2 && unit.ready != 0) {
                ai.phase = kAiPhaseChoose;
                unit.actionCode = kActionIdle;
            }
            return;
        case kAiPhaseFinishingStep:
            m_map.StepUnit(unit);
            unit.actionCode = kActionMove;
            if (unit.location.IsCentred()) {
                ai.phase = kAiPhaseChoose;
                unit.actionCode = kActionIdle;
            }
            return;
        default:
            ai.phase = kAiPhaseChoose;
            break;
        }
        Token* target = ai.taskTarget.Get();
        if (!target || !target->IsUnit() || static_cast<Unit*>(target)->hitPoints < 1)
            return;
        if (CWorldMap::IsFacingWithinRange(unit, *target, unit.reach)) {
            ai.phase = kAiPhaseStriking;
            ai.phaseCount = 0;
            unit.actionCode = kActionAttack;
            unit.target = target;
            return;
        }
        m_map.MoveTowardUnit(unit, *target, unit.reach);
        unit.moveState.noPath = 0;
        if (!unit.location.IsCentred()) {
            ai.phase = kAiPhaseFinishingStep;
            ai.phaseCount = 0;
        }
        unit.actionCode = kActionMove;
    }
    BYTE BlockedCellAnswer(Unit&, WORD) override { return 0; }

    void SetUpHumanoid(Unit& unit) override { m_ai.SetUpHumanoid(unit); }
    void FollowUnit(Unit& attacker, Unit& victim) override { m_ai.FollowUnit(attacker, victim); }
    void OrderHold(UnitGroup& group, int range) override { m_ai.OrderHold(group, range); }
    void RegisterGroup(UnitGroup& group) override { m_ai.RegisterGroup(group); }
    void SetIdleAtPosition(Unit& unit) override { m_ai.SetIdleAtPosition(unit); }
    void PrismaticTargets(Unit* caster, Unit& first, TokenMap& list, int n) override {
        m_ai.PrismaticTargets(caster, first, list, n);
    }
    void ExecuteInstant(int n) override { m_ai.ExecuteInstant(n); }
    void AddPlayer(Player& player) override { m_ai.AddPlayer(player); }
    void RemovePlayer(Player& player) override { m_ai.RemovePlayer(player); }
    BYTE Relation(int a, int b) const override { return m_ai.Relation(a, b); }
    void SerializeState(CWorldArchive& ar) override { m_ai.SerializeState(ar); }
    void RelinkState(CWorldArchive& ar) override { m_ai.RelinkState(ar); }

private:
    Unit* NearestEnemy(const Unit& unit) const {
        const int r = unit.moveState.sightRange;
        const int cx = unit.location.X();
        const int cy = unit.location.Y();
        Unit* nearest = nullptr;
        int best = r + 1;
        for (int y = cy - r; y <= cy + r; ++y) {
            for (int x = cx - r; x <= cx + r; ++x) {
                if (x < 0 || y < 0 || x >= m_map.GetWidth() || y >= m_map.GetHeight())
                    continue;
                Unit* other = m_map.UnitAt(PackCell(x, y));
                if (!other || other->Owner() == unit.Owner() || other->hitPoints < 1)
                    continue;
                const int d = std::max(std::abs(x - cx), std::abs(y - cy));
                if (d < best) {
                    nearest = other;
                    best = d;
                }
            }
        }
        return nearest;
    }

    CAiController& m_ai;
    CWorldMap& m_map;
};

// How the computer sides' groups act.
enum class ComputerGroups { EachAlone, GroupModes };

struct Battle {
    // With the plain AI in the controller's place when told.
    explicit Battle(bool plain, ComputerGroups computer = ComputerGroups::EachAlone)
        : q(testing_support::SampleTablesOf(BenchGameDir()), kMapSize) {
        World& w = q.world;
        ai = std::make_unique<CAiController>(w, w.Map(), w.Players(), CAiParameters{});
        w.Rng().Seed(1);
        for (int s = 0; s < kSides; ++s) {
            auto made = std::make_unique<Player>(w);
            made->computerFlag = s < 2 ? 0 : 1;
            sides[s] = w.Players().Add(std::move(made));
        }
        for (int a = 0; a < kSides; ++a)
            for (int b = 0; b < kSides; ++b)
                if (a != b)
                    ai->Relations().Set(sides[a]->id, sides[b]->id, kRelationEnemy);
        // Blocks in a square round the map's middle, a cell apart.
        const int left = kMapSize / 2 - kBlockWidth - 1;
        const int top = kMapSize / 2 - kBlockHeight - 1;
        const bool grouped = computer == ComputerGroups::GroupModes;
        for (int s = 0; s < kSides; ++s) {
            const int bx = left + (s % 2) * (kBlockWidth + 2);
            const int by = top + (s / 2) * (kBlockHeight + 2);
            // The block across the middle from this one.
            const int ax = left + (1 - s % 2) * (kBlockWidth + 2);
            const int ay = top + (1 - s / 2) * (kBlockHeight + 2);
            Player& side = *sides[s];
            int n = 0;
            for (int g = 0; g < kGroupsPerSide; ++g) {
                UnitGroup& group = *side.groups.Add(std::make_unique<UnitGroup>());
                for (int i = 0; i < kUnitsPerGroup; ++i, ++n) {
                    const int x = bx + n % kBlockWidth;
                    const int y = by + n / kBlockWidth;
                    auto u = std::make_unique<Unit>(w, CLocation(x, y, w.Map()), KindOf(n), &side);
                    Unit& unit = *group.AddUnit(std::move(u));
                    side.units.Add(unit);
                    w.LiveUnits().AddWithNewId(unit);
                    w.Map()->AddUnit(unit);
                    if (g % 2 == 1 && !(grouped && side.IsComputer()))
                        ai->PatrolWithUnit(unit, ax + n % kBlockWidth, ay + n / kBlockWidth);
                }
                if (grouped && side.IsComputer())
                    SetGroupMode(group, g % 4, ax + kBlockWidth / 2, ay + kBlockHeight / 2);
            }
        }
        if (plain) {
            plainAi = std::make_unique<PlainAi>(*ai, *w.Map());
            w.SetAi(plainAi.get());
            w.Map()->SetAiController(plainAi.get());
        }
        for (int i = 0; i < kWarmUpRounds * 16; ++i)
            SubStep();
    }
    ~Battle() {
        World& w = q.world;
        if (plainAi) {
            w.SetAi(nullptr);
            w.Map()->SetAiController(nullptr);
        }
        ai.reset();
        w.Rng().SetSource(nullptr);
    }

    // The group's mode by its number: keep together, advance, march and engage, wander;
    // (x, y) the middle of the block across from it.
    void SetGroupMode(UnitGroup& group, int n, int x, int y) {
        switch (n) {
        case 0:
            ai->OrderHold(group, 0);
            break;
        case 1:
            ai->ClearGroup(group);
            group.ai->groupMode = kGroupAdvance;
            group.ai->groupTargetCell = PackCell(x, y);
            break;
        case 2:
            ai->OrderSwarm(group, x, y);
            break;
        default:
            ai->ClearGroupTasks(group);
            group.ai->groupMode = kGroupWander;
            group.ai->groupTargetCell = group.Head()->location.Packed();
            break;
        }
    }

    // Every unit whole again, so that the battle stays as large.
    void HealAll() {
        TokenListIter it;
        for (Unit* u = it.First(q.world.LiveUnits()); u; u = it.Next()) {
            u->hitPoints = u->maxHitPoints;
            u->mana = u->maxMana;
        }
    }
    bool TurnDue() const { return q.world.subStepCounter % 16 == kAiSubStep; }
    void Turn() {
        if (plainAi)
            plainAi->Turn(q.world.LiveUnits());
        else
            ai->Turn(q.world.Players());
    }
    // The world's sub-step: every unit acts (and asks its AI).
    void Act() {
        World& w = q.world;
        ++w.subStepCounter;
        w.StepSubStep();
        w.LiveUnits().ActAll(w.Corpses());
    }
    void SubStep() {
        if (TurnDue()) {
            HealAll();
            Turn();
        }
        Act();
    }

    testing_support::QuietWorld q;
    std::unique_ptr<CAiController> ai;
    std::unique_ptr<PlainAi> plainAi;
    Player* sides[kSides] = {};
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whole rounds: the sub-steps and the turn timed apart.
template <bool kPlain, ComputerGroups kComputer = ComputerGroups::EachAlone>
void RunRounds(benchmark::State& state) {
    Battle battle(kPlain, kComputer);
    World& w = battle.q.world;
    double subSteps = 0;
    double turns = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            if (battle.TurnDue()) {
                battle.HealAll();
                const auto start = std::chrono::steady_clock::now();
                battle.Turn();
                turns += Seconds(start);
            }
            const auto start = std::chrono::steady_clock::now();
            battle.Act();
            subSteps += Seconds(start);
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["share_of_sub_step_percent"] = 100.0 * subSteps / (16 * rounds) / kSubStepSeconds;
    state.counters["turn_share_of_round_percent"] = 100.0 * turns / rounds / kRoundSeconds;
    state.counters["live_units"] = w.LiveUnits().Count();
    // Units at work when the run ended: striking, or with an enemy to go for.
    int fighting = 0;
    TokenListIter it;
    for (Unit* u = it.First(w.LiveUnits()); u; u = it.Next())
        fighting += u->ai && (u->ai->phase == kAiPhaseStriking || u->ai->task == kTaskHunt ||
                              u->ai->task == kTaskEngage ||
                              (kPlain && u->ai->taskTarget.Get()));
    state.counters["striking_or_after_enemy"] = fighting;
}
BENCHMARK_TEMPLATE(RunRounds, false)
    ->Name("AiTasks/round/2000_units_4_sides")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RunRounds, true)
    ->Name("Reference/round/2000_units_4_sides_plain_hunt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RunRounds, false, ComputerGroups::GroupModes)
    ->Name("AiTasks/round/2000_units_4_sides_computer_group_modes_1_2_5_17")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
