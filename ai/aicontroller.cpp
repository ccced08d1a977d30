// The controller's construction, its attachment to the world and the map, and the relation
// table as the world reads it.
#include "ai/aicontroller.h"

#include <algorithm>

#include "world/lists/playerlist.h"
#include "world/map/worldmap.h"
#include "world/objects/spell.h"
#include "world/world.h"

namespace {

// Attacker move kind x 4 + target move kind: 0 can't attack, 1 disfavoured, 2 plain,
// 4 favoured.
constexpr std::array<BYTE, 16> kAttackRules{
    2, 1, 2, 4, // kind 0
    4, 2, 1, 0, // walkers: no flyers
    2, 1, 4, 0, // terrain-ignoring walkers: no flyers
    2, 1, 2, 4, // flyers
};

} // namespace

BYTE SpellRange(const Spell& spell) {
    return spell.level;
}

CAiController::CAiController(World& world, CWorldMap* map, PlayerList& players)
    : CAiController(world, map, players, LoadAiParameters()) {}

CAiController::CAiController(World& world, CWorldMap* map, PlayerList& players,
                             const CAiParameters& parameters)
    : m_world(world), m_players(&players), m_debug(&m_ownSwitches) {
    world.Rng().SeedFromCalendar();
    for (CPhaseTimer* timer : {&m_turnTimer, &m_mapTimer, &m_scriptTimer, &m_unitTimer})
        timer->Init();
    m_relations.Clear();
    // The players already there (the single player's human, the map's sides) are entered as
    // every later one is, so that a side added afterwards takes its relations toward them.
    PlayerListIter it;
    for (const Player* p = it.First(players); p; p = it.Next())
        m_relations.AddPlayer(*p);
    m_attackRules = kAttackRules;
    m_minimalGuardRange = parameters.minimalGuardRange;
    Attach(map);
}

CAiController::~CAiController() {
    if (m_world.Ai() == this)
        m_world.SetAi(nullptr);
    if (CWorldMap* map = m_map.Get(); map && map->AiController() == this)
        map->SetAiController(nullptr);
}

void CAiController::Attach(CWorldMap* map) {
    m_map = map;
    if (map)
        map->SetAiController(this);
    m_world.SetAi(this);
    safeMode = false;
}

void CAiController::SetDebugSwitches(DebugSwitchBlock* switches) {
    m_debug = switches ? switches : &m_ownSwitches;
}

int CAiController::ScriptVariable(int n) const {
    return n >= 0 && n < static_cast<int>(m_variables.size()) ? m_variables[static_cast<size_t>(n)]
                                                              : 0;
}

void CAiController::AddPlayer(Player& player) {
    m_relations.AddPlayer(player);
}

void CAiController::RemovePlayer(Player& player) {
    m_relations.RemovePlayer(player);
}

BYTE CAiController::Relation(int firstId, int secondId) const {
    return m_relations.Get(firstId, secondId);
}

void CAiController::SetRelation(int firstId, int secondId, BYTE bits) {
    m_relations.Set(firstId, secondId, bits);
}

void CAiController::PlayerEntered(Player& /*player*/) {
    CountEnteredPlayer();
}

BYTE CAiController::AttackRule(int attackerKind, int targetKind) const {
    const auto kind = [](int k) { return k >= 0 && k < 4; };
    if (!kind(attackerKind) || !kind(targetKind))
        return 0;
    return m_attackRules[static_cast<size_t>(attackerKind * 4 + targetKind)];
}

WORD CAiController::ClampToMap(int x, int y) const {
    if (const CWorldMap* map = m_map.Get()) {
        x = std::clamp(x, map->MinX(), map->MaxX());
        y = std::clamp(y, map->MinY(), map->MaxY());
    }
    return PackCell(x & 0xFF, y & 0xFF);
}

bool CAiController::IsOnMap(int x, int y) const {
    const CWorldMap* map = m_map.Get();
    return map && map->IsInside(x, y);
}
