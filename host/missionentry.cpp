// A client enters the running mission: the scenario, its hero's arrival, and the whole world
// as the player may see it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/spelleffectlist.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"

namespace {

// The side of the map a multiplayer newcomer takes its relations from, and the player ids
// whose relations it copies.
constexpr const char* kMapSideName = "Self";
constexpr int kFirstCopiedId = 2;
constexpr int kLastCopiedId = 15;

} // namespace

// A message of another class, an unknown sender or a computer player is ignored without an answer.
// A value1 of 0 means the player is arriving; any other value enters without copying relations or
// placing the hero.
void CGameServer::OnEnterRequest(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgEvent*>(&message);
    Player* player = request ? PlayerOf(message) : nullptr;
    if (player && !player->IsComputer())
        EnterMission(*player, request->value1 == 0);
}

void CGameServer::EnterMission(Player& player, bool arriving) {
    World& world = m_world;
    CWorldMap* map = world.Map();
    if (!missionRunning || !map) {
        m_console.Post("Client " + player.name + " tries to enter mission before it started. " +
                       "Rejected.");
        return;
    }
    savedGameCounter = 0;

    m_text.type = MsgLoadScenario;
    m_text.value = missionNumber;
    m_text.SetText(mapName.c_str());
    // This message bypasses the notifier, so its destination is set by hand; 0 would address every
    // client.
    m_text.destination = player.id;
    m_driver.SendMessage(m_text);

    Unit* hero = player.hero.Get();
    if (!hero) {
        m_console.Post("Client " + player.name + " tries to enter mission without Hero. Rejected.");
        m_notifier.SendText("You can't enter mission without Hero", &player);
        return;
    }
    player.state = 0;

    PlayerList& players = world.Players();
    // The newcomer takes over the map side's relations in both directions: if id 3 holds some
    // relation to that side, 3 gets the same one to the newcomer, and the newcomer gets the side's
    // relation to 3. Without a player of that name nothing is changed.
    if (world.multiplayerMission && arriving && m_ai) {
        if (const Player* side = players.FindByName(kMapSideName)) {
            const int newcomer = player.id;
            for (int i = kFirstCopiedId; i <= kLastCopiedId; ++i) {
                m_ai->SetRelation(i, newcomer, RelationBetween(m_ai.get(), i, side->id));
                m_ai->SetRelation(newcomer, i, RelationBetween(m_ai.get(), side->id, i));
            }
            // Set after the loop so that it stands even when the side's own id lies within 2 to 15
            // and the loop has just written this pair.
            m_ai->SetRelation(side->id, newcomer, kRelationAllied);
            PlayerListIter it;
            for (Player* q = it.First(players); q; q = it.Next()) {
                if (q == &player || q->IsComputer())
                    continue;
                // Between human players the relation is 0 both ways, replacing whatever the loop
                // copied for an id in its range.
                m_ai->SetRelation(q->id, newcomer, 0);
                m_ai->SetRelation(newcomer, q->id, 0);
            }
        }
    }

    // This check and the next read entered as it was before this entry, so both must run before it
    // is set below. A player who comes back is not placed a second time.
    if (arriving && !player.entered)
        PlaceArrivingHero(player);
    // Only the first entry of a mission counts as one.
    if (!player.entered && m_ai)
        m_ai->PlayerEntered(player);
    player.entered = 1;
    player.inMission = 1;

    // Everything is sent again: the player has seen nothing yet.
    world.LiveUnits().ClearSeenBy(player);
    // The notifier sends a token's full record only while the player's seen mark is clear, so the
    // marks have to go before the sends below; one left set could keep that object from the
    // client.
    world.Sacks().ClearSeenBy(player);
    world.Corpses().ClearSeenBy(player);
    PlayerListIter owners;
    // Each owner's list is walked as well, which reaches units that are not among the live ones.
    for (Player* p = owners.First(players); p; p = owners.Next())
        p->units.ClearSeenBy(player);

    // The player list goes out ahead of the world because building records name their owner only
    // by player id.
    m_notifier.SendPlayerList(player);
    m_notifier.SendDiplomacy(player);
    if (hero) {
        m_notifier.SendEvent(MsgSrvEvent171, hero->location.X(), hero->location.Y(), &player);
        m_notifier.SendUnitUpdate(*hero, &player, kAllUpdateFlags);
    }
    m_notifier.SendWorldToPlayer(player);
    m_notifier.SendTokenList(player);
    m_notifier.SendKnowledge(&player);

    SpellEffectList::Iter effects;
    for (SpellEffect* e = effects.First(world.SpellEffects()); e; e = effects.Next()) {
        // Only area effects that are placed are announced; other kinds of effect are skipped.
        auto* area = dynamic_cast<AreaEffect*>(e);
        if (area && area->placed)
            m_notifier.SendSpellArea(*area, true);
    }

    auto marks = std::make_unique<CMsgWordArray>();
    std::vector<WORD> runs;
    map->EncodeMarks(runs);
    marks->type = MsgSrvWords155;
    // The count is capped at the room in the message, which keeps the copy within the words array;
    // runs beyond that are not sent.
    marks->count = static_cast<LONG>(std::min<size_t>(runs.size(), CMsgWordArray::kRoom));
    std::copy_n(runs.begin(), marks->count, marks->words.begin());
    marks->destination = player.id;
    m_driver.SendMessage(*marks);

    player.AddMoney(0, 0);
    m_notifier.SendSignal(MsgSrvSignal3, &player);
    WriteServerState();
}
