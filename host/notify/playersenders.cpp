// Players: the world at mission entry, the player's own objects, the other players, diplomacy,
// knowledge of creatures and hero saves.
#include <algorithm>

#include "host/notify/hostnotifier.h"
#include "host/notify/notifyinternal.h"
#include "net/msgtypes.h"
#include "world/objects/building.h"
#include "world/objects/diary.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/host.h"
#include "world/staticdata/columns.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Corpses from this decay stage on are no longer shown.
constexpr BYTE kLastShownDecay = 5;

// Knowledge: a word per creature type code from 64 up, four bits per level 1..4.
constexpr int kKnowledgeWords = 17;
constexpr int kFirstCreatureType = 64;
constexpr int kFirstCreatureRow = 64;
// A player whose cheat level is above this knows every creature.
constexpr int kKnowAllCheatLevel = 10;
constexpr BYTE kAlliedMark = 8;

} // namespace

void CHostNotifier::SendWorldToPlayer(Player& player) {
    World& world = TheWorld();
    // The player's client starts afresh (its units' commands put by).
    ForgetAllHeldWalks();
    if (Unit* hero = player.hero.Get())
        SendUnitUpdate(*hero, &player, kAllUpdateFlags);
    TokenListIter live;
    for (Unit* u = live.First(world.LiveUnits()); u; u = live.Next())
        SendUnitUpdate(*u, &player, kAllUpdateFlags);
    CorpseListIter dead;
    for (Unit* u = dead.First(world.Corpses()); u; u = dead.Next()) {
        if (u->decayStage < kLastShownDecay)
            SendUnitUpdate(*u, &player, kAllUpdateFlags);
    }
    BuildingList::Iter buildings;
    for (Building* b = buildings.First(world.Buildings()); b; b = buildings.Next())
        SendTokenChange(b, &player, 0);
}

void CHostNotifier::SendPlayerState(Player& player) {
    ForgetAllHeldWalks();
    if (Unit* hero = player.hero.Get())
        SendUnitUpdate(*hero, &player, kAllUpdateFlags);
    TokenListIter it;
    for (Unit* u = it.First(player.units); u; u = it.Next()) {
        u->seenMask = static_cast<WORD>(u->seenMask & ~player.scanBit);
        SendUnitUpdate(*u, &player, kAllUpdateFlags);
    }
    SendTickToPlayer(&player);
}

void CHostNotifier::SendPlayerList(Player& player) {
    CMsgText& m = m_msg->text;
    PlayerListIter it;
    for (Player* q = it.First(TheWorld().Players()); q; q = it.Next()) {
        if (q == &player)
            continue;
        m.type = MsgPlayerInfo;
        m.SetInfo(q->id, static_cast<BYTE>(q->id % 16), q->IsComputer() ? 1 : 0);
        m.SetText(q->name.c_str());
        Send(m, &player);
    }
}

void CHostNotifier::SendTokenList(Player& player) {
    SackList::Iter it;
    for (Sack* sack = it.First(TheWorld().Sacks()); sack; sack = it.Next())
        SendTokenChange(sack, &player, 0);
}

void CHostNotifier::SendDiplomacy(Player& player) {
    World& world = TheWorld();
    const CWorldAi* ai = world.Ai();
    CMsgWordArray& m = m_msg->words;
    m.type = MsgDiplomacy;
    m.count = world.Players().MaxId() + 1;
    std::fill_n(m.words.begin(), m.count, WORD{0});
    PlayerListIter it;
    for (Player* q = it.First(world.Players()); q; q = it.Next()) {
        if (!ai)
            break;
        WORD word = ai->Relation(player.id, q->id);
        if ((ai->Relation(q->id, player.id) & kRelationAllied) != 0)
            word |= kAlliedMark;
        m.words[q->id] = word;
    }
    Send(m, &player);
}

void CHostNotifier::SendKnowledge(Player* player) {
    CMsgWordArray& m = m_msg->words;
    m.type = MsgKnowledge;
    m.count = kKnowledgeWords;
    const bool all = player && player->cheatLevel > kKnowAllCheatLevel;
    std::fill_n(m.words.begin(), kKnowledgeWords, all ? WORD{0xFFFF} : WORD{0});
    if (player && !all && player->diary) {
        const auto& units = TheWorld().Tables().units;
        const auto& kills = player->diary->kills;
        for (size_t i = kFirstCreatureRow; i < kills.size(); ++i) {
            const DWORD level = kills[i];
            const TableLine* row = units.At(static_cast<int>(i));
            if (level == 0 || !row || !row->HasValues())
                continue;
            // Rows that name no creature kind or level are passed over.
            const int k = row->Value(UnitColumn::TypeCode) - kFirstCreatureType;
            const int c = row->Value(UnitColumn::SubCode);
            if (k < 0 || k >= kKnowledgeWords || c < 1 || c > 4)
                continue;
            m.words[static_cast<size_t>(k)] |=
                static_cast<WORD>(std::min<DWORD>(level / 2, 7) << (4 * (c - 1)));
        }
    }
    Send(m, player);
}

void CHostNotifier::SendHeroSaved(Player& player) {
    Unit* hero = player.hero.Get();
    if (player.IsComputer() || !hero)
        return;
    World& world = TheWorld();
    player.saveStamp = static_cast<int>(world.roundCounter);
    CMsgWordArray& m = m_msg->heroData;
    m.type = MsgHeroData;
    m.count = 0;
    // A hero that could not be saved sends nothing: an empty record would take the client's
    // place of the hero it keeps.
    if (world.Host().SaveCharacter(*hero, m) && player.admitted)
        Send(m, &player);
}
