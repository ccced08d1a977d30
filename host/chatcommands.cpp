// The cheat commands of a single-player game, typed into the chat line: money and items, an
// invulnerable hero and its spells, summoned units, whole sides killed, every sack collected,
// the map shown or hidden, the mission won. Most of them wait for the player's code word; every
// client hears when a player gives it, and of each command carried out or refused.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "host/gameserver.h"
#include "host/requests.h"
#include "net/msgtypes.h"
#include "platform/diskpath.h"
#include "world/core/saturate.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/map/worldmap.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

namespace {

// A player's cheats work above this level; the code word gives the highest.
constexpr BYTE kCheatThreshold = 50;
constexpr BYTE kCheatsEnabled = 255;

// The system texts of the commands.
constexpr int kTextCheatsEnabled = 5;
constexpr int kTextRefused = 6;
constexpr int kTextDone = 7;

// The cheat notice's values.
constexpr int kNoticeShowMap = 1;
constexpr int kNoticeHideMap = 0;
constexpr int kNoticeVictory = 2;

// The unit-update mask of a hero whose protections or spells changed.
constexpr DWORD kCheatUpdate = 0xBF7FFF7Fu;

// The most units one "#summon" makes, and the largest stack "#create" makes.
constexpr int kMaxSummoned = 50;
constexpr int kMaxStack = 0xFFFF;

// A summoned unit is placed within this many cells of the hero.
constexpr int kSummonSpread = 3;

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text after the first n characters, leading blanks removed.
std::string After(const std::string& text, size_t n) {
    const size_t start = std::min(n, text.size());
    const size_t first = text.find_first_not_of(' ', start);
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The decimal value the text begins with: a sign, then digits up to the first other
// character ("3x" is 3, "-5" is -5), held to the range of an int; 0 without digits.
int LeadingValue(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    if (negative)
        return static_cast<int>(std::max<long long>(-value, INT_MIN));
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

} // namespace

int ParseLeadingCount(std::string& text) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0)
        return 1;
    const int count = LeadingValue(std::string_view(text).substr(0, blank));
    if (count <= 0)
        return 1;
    text = text.substr(blank + 1);
    return count;
}

void CGameServer::ChatCommand(Player& player, const std::string& text) {
    if (m_world.multiplayerMission)
        return;
    const bool cheats = player.cheatLevel > kCheatThreshold;
    const auto answer = [&](int textNumber, WORD id) {
        m_notifier.SendSystemText(textNumber, id, nullptr);
    };
    // A command that waits for the code word; refused with text 6 unless silently.
    const auto allowed = [&](bool silent) {
        if (!cheats && !silent)
            answer(kTextRefused, player.id);
        return cheats;
    };
    const auto notice = [&](int value) {
        m_notifier.SendEvent(MsgCheatNotice, value, 0, &player);
    };

    if (StartsWith(text, "#create ")) {
        if (!allowed(false))
            return;
        if (!campaignShop) {
            answer(kTextRefused, player.id);
            return;
        }
        CreateForHero(player, After(text, 8));
    } else if (StartsWith(text, "#modify ")) {
        if (allowed(false))
            ModifyCommand(player, After(text, 8));
    } else if (StartsWith(text, "#summon ")) {
        if (allowed(false))
            SummonCommand(player, After(text, 8));
    } else if (StartsWith(text, "#killall") || StartsWith(text, "#kill all")) {
        if (allowed(false))
            KillCommand(player, std::string(), true);
    } else if (StartsWith(text, "#kill cheaters")) {
        if (!allowed(false))
            return;
        PlayerListIter it;
        for (Player* p = it.First(m_world.Players()); p; p = it.Next()) {
            if (p != &player && p->cheatLevel > kCheatThreshold) {
                p->cheatLevel = 0;
                p->KillAllUnits();
            }
        }
    } else if (StartsWith(text, "#kill ")) {
        if (allowed(false))
            KillCommand(player, After(text, 6), false);
    } else if (StartsWith(text, "#pickup all")) {
        if (allowed(false))
            PickUpAllCommand(player);
    } else if (StartsWith(text, "#show map")) {
        if (allowed(true)) {
            notice(kNoticeShowMap);
            answer(kTextDone, player.id);
        }
    } else if (StartsWith(text, "#hide map")) {
        if (allowed(true)) {
            notice(kNoticeHideMap);
            answer(kTextDone, player.id);
        }
    } else if (StartsWith(text, "#victory")) {
        if (allowed(true))
            notice(kNoticeVictory);
    } else if (StartsWith(text, "#event ")) {
        m_notifier.SendEvent182(&player, LeadingValue(After(text, 7)), 0);
    } else if (!cheatWord.empty() && StartsWith(text, "#" + cheatWord)) {
        m_console.Post("Player " + player.name + " enable cheating.");
        player.cheatLevel = kCheatsEnabled;
        answer(kTextCheatsEnabled, player.id);
    }
}

void CGameServer::CreateForHero(Player& player, std::string rest) {
    Unit* hero = player.hero.Get();
    if (!hero || hero->decayStage > 0) {
        m_notifier.SendSystemText(kTextRefused, player.id, nullptr);
        return;
    }
    const int count = ParseLeadingCount(rest);
    if (platform::FoldCase(rest) == "gold") {
        AddSaturated(player.money, count);
        m_notifier.SendSystemText(kTextDone, player.id, nullptr);
        return;
    }
    std::unique_ptr<Item> item = FindItem(m_world, rest);
    if (!item || !item->staticRow) {
        m_notifier.SendSystemText(kTextRefused, player.id, nullptr);
        return;
    }
    item->count = static_cast<WORD>(std::min(count, kMaxStack));
    hero->Bag().Add(std::move(item));
    hero->AddCarriedWeight(0);
    m_notifier.SendUnitUpdate(*hero, &player, kAllUpdateFlags);
    m_notifier.SendSystemText(kTextDone, player.id, nullptr);
}

void CGameServer::ModifyCommand(Player& player, std::string rest) {
    const bool self = StartsWith(rest, "self");
    if (!self && !StartsWith(rest, "army"))
        return;
    rest = After(rest, 4);
    Unit* hero = player.hero.Get();
    if (self && !hero)
        return;
    const auto done = [&](Unit& unit) {
        m_notifier.SendUnitUpdate(unit, unit.Owner(), kCheatUpdate);
        m_notifier.SendSystemText(kTextDone, player.id, nullptr);
    };

    if (StartsWith(rest, "+god")) {
        if (self) {
            hero->ResetResistances();
            m_notifier.SendUnitUpdate(*hero, nullptr, kCheatUpdate);
        } else {
            TokenListIter it;
            for (Unit* u = it.First(player.units); u; u = it.Next()) {
                u->ResetResistances();
                m_notifier.SendUnitUpdate(*u, nullptr, kCheatUpdate);
            }
        }
        m_notifier.SendSystemText(kTextDone, player.id, nullptr);
    } else if (StartsWith(rest, "+spell ")) {
        if (!self || !hero->spellbook)
            return;
        const int n = LeadingValue(After(rest, 7));
        if (n > 0 && n < m_tables.spells.Count())
            hero->spellbook->SetSpell(n, std::make_unique<Spell>(m_world, n));
        done(*hero);
    } else if (StartsWith(rest, "+spells")) {
        if (!self || !hero->spellbook)
            return;
        for (int n = 1; n <= kSpellPrototypes && n < m_tables.spells.Count(); ++n)
            hero->spellbook->SetSpell(n, std::make_unique<Spell>(m_world, n));
        done(*hero);
    } else if (StartsWith(rest, "+knowledge")) {
        m_notifier.SendKnowledge(&player);
    }
}

void CGameServer::SummonCommand(Player& player, std::string rest) {
    Unit* hero = player.hero.Get();
    if (!hero)
        return;
    int count = ParseLeadingCount(rest);
    int heroKind = 0;
    if (StartsWith(rest, "hero")) {
        heroKind = 1;
        count = 1;
        rest = After(rest, 5);
    }
    count = std::min(count, kMaxSummoned);
    // A unit that could not be made or placed means the next would fail as well.
    for (int i = 0; i < count; ++i)
        if (!CreateUnitByName(rest, *hero, heroKind))
            break;
}

void CGameServer::KillCommand(Player& player, const std::string& rest, bool everyEnemy) {
    if (everyEnemy) {
        PlayerListIter it;
        for (Player* p = it.First(m_world.Players()); p; p = it.Next())
            if (RelationBetween(m_ai.get(), p->id, player.id) & kRelationEnemy)
                p->KillAllUnits();
        m_notifier.SendSystemText(kTextDone, player.id, nullptr);
        return;
    }
    Player* victim = m_world.Players().FindByName(rest);
    if (!victim)
        return;
    victim->KillAllUnits();
    m_notifier.SendSystemText(kTextDone, victim->id, nullptr);
}

void CGameServer::PickUpAllCommand(Player& player) {
    Unit* hero = player.hero.Get();
    if (!hero)
        return;
    SackList& sacks = m_world.Sacks();
    while (Sack* sack = sacks.Head()) {
        std::unique_ptr<Sack> taken = sacks.PickUp(sack);
        if (!taken)
            break;
        hero->PickUpSack(std::move(taken));
    }
    m_console.Post("All sacks picked up");
    m_notifier.SendSystemText(kTextDone, player.id, nullptr);
}

Unit* CGameServer::CreateUnitByName(const std::string& name, Unit& near, int heroKind) {
    World& world = m_world;
    Player* owner = near.Owner();
    CWorldMap* map = world.Map();
    if (!owner || name.empty())
        return nullptr;
    const CLocation at = near.location;
    // A kind of the units table, else of the humans table; a name neither has makes none.
    const auto known = [](const Unit& u) { return u.typeCode != 0 && u.staticRow; };
    std::unique_ptr<Unit> unit = std::make_unique<Unit>(world, at, name);
    if (!known(*unit))
        unit = std::make_unique<Human>(world, at, name, HumanMaking{heroKind == 1, false});
    if (!known(*unit))
        return nullptr;

    const bool running = missionRunning && map;
    if (running) {
        if (!unit->PlaceNear(at.X(), at.Y(), kSummonSpread))
            return nullptr;
        if (world.LiveUnits().AddWithNewId(*unit) == 0) {
            map->RemoveUnit(*unit);
            return nullptr;
        }
    } else {
        unit->id = world.ObjectIds().Alloc();
        if (unit->id == 0)
            return nullptr;
    }
    unit->owner = owner;
    auto group = std::make_unique<UnitGroup>();
    Unit* made = group->AddUnit(std::move(unit));
    owner->units.Add(*made);
    UnitGroup& added = *owner->groups.Add(std::move(group));
    if (m_ai) {
        m_ai->SetIdleAtPosition(*made);
        m_ai->RegisterGroup(added);
    }
    m_notifier.SendUnitUpdate(*made, running ? nullptr : owner, kAllUpdateFlags);
    return made;
}
