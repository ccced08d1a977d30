// The end of the round: every human player's mission result (the hero's death, the scripts'
// verdict), fallen heroes back in multiplayer games, heroes saved now and then, and the
// waiting-for-heroes respawn.
#include "host/gameserver.h"
#include "net/msgtypes.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/lists/itemlist.h"

namespace {

// The mission outcomes of Player::state.
constexpr BYTE kPlaying = 0;
constexpr BYTE kWon = 1;
constexpr BYTE kLost = kPlayerLost;
constexpr BYTE kMissionFailed = MsgMissionResult;
constexpr BYTE kMissionComplete = MsgMissionResult + 1;
// A fallen multiplayer hero comes back once its hit points are below this.
constexpr short kReviveBelow = -53;
// A hero is saved once, this many rounds after its tick stamp.
constexpr int kSaveAfterRounds = 20;
// The respawn looks every this many rounds; the countdown starts over at kRespawnWait.
constexpr DWORD kRespawnEvery = 5;
constexpr int kRespawnWait = 2;
// The side of the map that human players' relations are copied from, and the ids copied.
constexpr const char* kMapSideName = "Self";
constexpr int kFirstCopiedId = 2;
constexpr int kLastCopiedId = 15;
constexpr const char* kWaitingText = "...waiting for new heroes...";

} // namespace

void CGameServer::EndOfRound() {
    CheckAllPlayerResults();
    if (options.waitingForHeroes)
        RespawnWaitingHeroes();
}

void CGameServer::CheckAllPlayerResults() {
    PlayerListIter it;
    for (Player* p = it.First(m_world.Players()); p; p = it.Next())
        CheckPlayerResult(*p);
}

void CGameServer::CheckPlayerResult(Player& player) {
    if (!player.entered || player.IsComputer())
        return;
    World& world = m_world;
    Unit* hero = player.hero.Get();
    if (player.state == kLost) {
        if (world.multiplayerMission && player.inMission && hero && hero->hitPoints < kReviveBelow)
            BringBackHero(player, *hero);
        return;
    }
    if (!hero || hero->decayStage > 0) {
        player.state = kLost;
        if (player.admitted && !world.multiplayerMission)
            m_notifier.SendEvent(kMissionFailed, 0, 0, &player);
        player.KillAllUnits();
        return;
    }
    if (world.multiplayerMission &&
        hero->TicksSinceStamp() / static_cast<int>(kSubStepsPerRound) == kSaveAfterRounds)
        m_notifier.SendHeroSaved(player);
    // Without a controller no script has spoken.
    if (m_ai && m_ai->MissionFailed()) {
        if (player.state != kLost) {
            m_console.Post("Logic - Mission Failed");
            m_notifier.SendEvent(kMissionFailed, 0, 0, &player);
            player.state = kLost;
        }
    } else if (m_ai && m_ai->MissionComplete()) {
        if (player.state != kWon) {
            m_console.Post("Logic - Mission Complete");
            m_notifier.SendEvent(kMissionComplete, 0, 0, &player);
            player.state = kWon;
        }
    }
}

void CGameServer::BringBackHero(Player& player, Unit& hero) {
    World& world = m_world;
    if (!hero.bag)
        hero.bag = std::make_unique<ItemList>();
    hero.seenMask = 0;
    ReviveHero(player, hero);
    PlaceArrivingHero(player);
    player.state = kPlaying;
    if (Player* self = world.Players().FindByName(kMapSideName); self && m_ai) {
        for (int k = kFirstCopiedId; k <= kLastCopiedId; ++k) {
            m_ai->SetRelation(k, player.id, m_ai->Relation(k, self->id));
            m_ai->SetRelation(player.id, k, m_ai->Relation(self->id, k));
        }
        m_ai->SetRelation(self->id, player.id, kRelationAllied);
        m_ai->SetRelation(player.id, self->id, kRelationAllied);
        m_notifier.SendDiplomacy(player);
    }
    m_notifier.SendUnitUpdate(hero, nullptr, kAllUpdateFlags);
}

void CGameServer::RespawnWaitingHeroes() {
    if (m_world.roundCounter % kRespawnEvery != 0)
        return;
    Player* first = nullptr;
    PlayerListIter it;
    for (Player* p = it.First(m_world.Players()); p && !first; p = it.Next())
        if (!p->IsComputer())
            first = p;
    if (!first)
        return;
    if (Unit* unit = first->units.Head()) {
        if (options.waitingCompanion && first->units.Count() < 2)
            unit->defence.absorption = 0;
        return;
    }
    if (!options.waitingCompanion)
        return;
    if (m_respawnCountdown-- == 0) {
        m_respawnCountdown = kRespawnWait;
        PlaceArrivingHero(*first);
        m_notifier.SendWorldToPlayer(*first);
    } else {
        m_notifier.SendText(kWaitingText, nullptr);
    }
}
