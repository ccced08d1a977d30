/*
 * Implements a side's lifetime, the removal of its units and its money. Groups own the units while
 * the player's list only refers to them, so removal has to deal with both. Making or deleting a
 * player also moves a process-wide count that tells readers when gathered player data is stale.
 */
#include "world/objects/player.h"

#include <atomic>

#include "world/core/saturate.h"
#include "world/services/ai.h"
#include "world/services/notifier.h"
#include "world/world.h"

const CRuntimeClass Player::Class = RuntimeClassOf<Player, WorldObject>("Player");

namespace {

// Event of a player's money: the new total and a flag.
constexpr int kEventMoney = 103;

// Relaxed order is enough for the count itself, but it publishes no other data between threads.
std::atomic<std::uint32_t> g_rosterChanges{0};

} // namespace

std::uint32_t PlayerRosterChanges() {
    return g_rosterChanges.load(std::memory_order_relaxed);
}

void NotePlayerRosterChange() {
    g_rosterChanges.fetch_add(1, std::memory_order_relaxed);
}

Player::Player() : ai(std::make_unique<PlayerAiState>()) {
    NotePlayerRosterChange();
}

Player::Player(World& world)
    : WorldObject(world), ai(std::make_unique<PlayerAiState>()),
      diary(std::make_unique<Diary>(world, this)) {
    NotePlayerRosterChange();
}

Player::~Player() {
    NotePlayerRosterChange();
    DropReferences();
    if (World* world = WorldOrNull(); world && world->Ai())
        world->Ai()->RemovePlayer(*this);
    // The list is emptied first, so it refers to no unit while the groups delete theirs.
    units.RemoveAll();
    groups.Clear();
}

void Player::KillAllUnits() {
    TokenListIter it;
    for (Unit* unit = it.First(units); unit; unit = it.Next())
        unit->hitPoints = -50;
}

void Player::MarkLeft() {
    World& world = GetWorld();
    inMission = 0;
    admitted = 0;
    if (world.multiplayerMission && !world.gameOver)
        world.Notifier().SendHeroSaved(*this);
    leaveStamp = LeaveStampAt(world.roundCounter);
}

std::unique_ptr<Unit> Player::RemoveUnit(Unit& unit) {
    std::unique_ptr<Unit> taken;
    if (UnitGroup* group = unit.Group()) {
        taken = group->RemoveUnit(unit);
        // An emptied group of a computer side stays, and an outpost can fill it again under the
        // same tag.
        const Player* groupOwner = group->Owner();
        if (group->IsEmpty() && groupOwner && !groupOwner->IsComputer())
            groups.RemoveAndDelete(group);
    }
    units.Remove(&unit);
    return taken;
}

void Player::AddMoney(std::int64_t n, int flag) {
    // Added in 64 bits: 2,000,000,000 plus 500,000,000 is held at 2,147,483,647.
    money = Saturate<int>(std::int64_t{money} + n);
    GetWorld().Notifier().SendEvent(kEventMoney, money, flag, this);
}
