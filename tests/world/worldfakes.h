// Recording stand-ins for the world's neighbours, and a world built on them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/netmsg.h"
#include "world/lists/unitgroup.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace world_test {

// The calls a fake was given, each as a line: its name and the numbers it was given.
struct CallLog {
    std::vector<std::string> calls;

    template <class... Values>
    void Log(const char* name, Values... values) {
        std::string line = name;
        ((line += " " + std::to_string(values)), ...);
        calls.push_back(line);
    }
};

// Each call as a line of text: the sender's name and the ids it was given.
class RecordingNotifier : public CWorldNotifier, public CallLog {
public:
    void SendTokenToAll(Token& t) override { Log("SendTokenToAll", t.Id()); }
    void SendTokenChange(Token* t, Player*, int type) override {
        Log("SendTokenChange", t ? t->Id() : 0, type);
    }
    void SendUnitUpdate(Unit& u, Player*, DWORD flags) override {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
        calls.push_back("SendUnitUpdate " + std::to_string(u.Id()) + " " + hex);
    }
    void SendUnitEquipment(Unit& u, Player*) override { Log("SendUnitEquipment", u.Id()); }
    void SendItemList(Unit& u, Player*) override { Log("SendItemList", u.Id()); }
    void SendUnitCommand(Unit& u, int, int, int type) override {
        Log("SendUnitCommand", u.Id(), type);
    }
    void SendUnitAttack(Unit& u, Token*) override { Log("SendUnitAttack", u.Id()); }
    void SendRangedAttack(Unit& u) override { Log("SendRangedAttack", u.Id()); }
    void SendDamage(Token& t) override { Log("SendDamage", t.Id()); }
    void SendUnitDeath(Token& t) override { Log("SendUnitDeath", t.Id()); }
    void SendObjectName(Effect&, Token& t, int type) override {
        Log("SendObjectName", t.Id(), type);
    }
    void SendObjectName2(Effect&, Token& t) override { Log("SendObjectName2", t.Id()); }
    // The animation's cell; the area's spell.
    void SendSpellAnim(Token& t, int value) override {
        Log("SendSpellAnim", t.location.X(), t.location.Y(), value);
    }
    void SendSpellArea(AreaEffect& a, bool on) override { Log("SendSpellArea", a.kind, on); }
    void SendProjectile(Unit*, const Spell&, Unit*, int value) override {
        Log("SendProjectile", value);
    }
    void SendProjectileAtPoint(Unit*, const Spell&, const CLocation&, int value) override {
        Log("SendProjectileAtPoint", value);
    }
    void SendProjectileHits(Unit*, const Spell&, const TokenMap&) override {
        Log("SendProjectileHits");
    }
    void SendEvent(int type, int a, int b, Player*) override { Log("SendEvent", type, a, b); }
    void SendEvent182(Player*, int a, int b) override { Log("SendEvent182", a, b); }
    void SendSignal(int type, Player*) override { Log("SendSignal", type); }
    void SendText(const std::string& text, Player*) override {
        calls.push_back("SendText " + text);
    }
    void SendSystemText(int a, int b, Player*) override { Log("SendSystemText", a, b); }
    void SendHeroSaved(Player& p) override { Log("SendHeroSaved", p.id); }
    void SendKnowledge(Player*) override { Log("SendKnowledge"); }
    void SendDiplomacy(Player& p) override { Log("SendDiplomacy", p.id); }
    void SendShopTable(Token& shop, ItemList&, Player*, int kind) override {
        Log("SendShopTable", shop.Id(), kind);
    }
    void SendShopContents(Token& shop, const CShopShelfView&, Player*, int kind) override {
        Log("SendShopContents", shop.Id(), kind);
    }
    void SendShopStock(const CShopStockView& stock, Player*, int n) override {
        Log("SendShopStock", stock.Shop().Id(), n);
    }
};

class RecordingConsole : public CWorldConsole {
public:
    std::vector<std::string> lines;
    void Post(const std::string& line) override { lines.push_back(line); }
};

// Records the casting units it is asked for.
class FakeHost : public CWorldHostServices, public CallLog {
public:
    Building* shop = nullptr;
    int serverStateWrites = 0;
    std::filesystem::path characterFolder;

    Building* FindShopAt(const CLocation&) override { return shop; }
    void WriteServerState() override { ++serverStateWrites; }
    // Answers dropsConnections, recording the player's id.
    bool DropPlayerConnection(const Player& p) override {
        Log("DropPlayerConnection", p.id);
        return dropsConnections;
    }
    bool dropsConnections = false;
    std::filesystem::path CharacterFolder() const override { return characterFolder; }
    void PlaceMissionItems(int count) override { itemsPlaced += count; }
    void CreateOrderEffect13(int x, int y, Unit& target, int spellId, int skill) override {
        Log("CreateOrderEffect13", x, y, target.Id(), spellId, skill);
    }
    void ChangeTokenOwner(Unit& unit, Player& newOwner) override {
        Log("ChangeTokenOwner", unit.Id(), newOwner.id);
    }
    int itemsPlaced = 0;
    bool OverTcpIp() const override { return overTcpIp; }
    bool overTcpIp = false;
    // The record is the hero's id and hit points, as two words.
    bool SaveCharacter(Unit& hero, CMsgWordArray& heroData) override {
        savedHeroes.push_back(hero.Id());
        heroData.type = 190;
        heroData.count = 2;
        heroData.words[0] = hero.Id();
        heroData.words[1] = static_cast<WORD>(hero.hitPoints);
        return true;
    }
    std::vector<WORD> savedHeroes;
    NpcPrices NpcPricesOf(int npcIndex) const override {
        return npcIndex > 0 && npcIndex <= static_cast<int>(npcPrices.size())
                   ? npcPrices[static_cast<size_t>(npcIndex - 1)]
                   : NpcPrices{};
    }
    std::string NpcNameOf(int npcIndex) const override {
        return npcIndex > 0 && npcIndex <= static_cast<int>(npcNames.size())
                   ? npcNames[static_cast<size_t>(npcIndex - 1)]
                   : std::string();
    }
    // Entries 1 upward of the NPC catalogue.
    std::vector<NpcPrices> npcPrices;
    std::vector<std::string> npcNames;
};

// Records each call as a line of text; answers 0 where it is asked, the relation it is given,
// and blockedAnswer when asked about a blocked cell.
class FakeAi : public CWorldAi, public CallLog {
public:
    BYTE blockedAnswer = 0;
    void StepUnit(Unit& u) override { Log("StepUnit", u.Id()); }
    void SetUpHumanoid(Unit& u) override { Log("SetUpHumanoid", u.Id()); }
    void FollowUnit(Unit& a, Unit& v) override { Log("FollowUnit", a.Id(), v.Id()); }
    void OrderHold(UnitGroup&, int range) override { Log("OrderHold", range); }
    void RegisterGroup(UnitGroup&) override { Log("RegisterGroup"); }
    void SetIdleAtPosition(Unit& u) override { Log("SetIdleAtPosition", u.Id()); }
    BYTE BlockedCellAnswer(Unit& u, WORD cell) override {
        Log("BlockedCellAnswer", u.Id(), cell & 0xFF, cell >> 8);
        return blockedAnswer;
    }
    void PrismaticTargets(Unit*, Unit&, TokenMap&, int n) override { Log("PrismaticTargets", n); }
    void ExecuteInstant(int n) override { Log("ExecuteInstant", n); }
    void AddPlayer(Player& p) override { Log("AddPlayer", p.id); }
    void RemovePlayer(Player& p) override { Log("RemovePlayer", p.id); }
    BYTE Relation(int, int) const override { return relation; }
    BYTE relation = 0;
    // Its section of a saved game is the relation it answers.
    void SerializeState(CWorldArchive& ar) override { ar.Io(relation); }
    void RelinkState(CWorldArchive&) override { Log("RelinkState"); }
};

// A world on recording neighbours. Members in this order so the neighbours outlive it.
struct WorldFixture {
    RecordingNotifier notifier;
    RecordingConsole console;
    FakeHost host;
    World world{notifier, console, host};
};

// A unit whose Act runs what the test gives it; it counts its calls.
class ScriptedUnit : public Unit {
public:
    using Unit::Unit;
    std::function<void(ScriptedUnit&)> onAct;
    int acts = 0;
    int ticks = 0;
    void Act() override {
        ++acts;
        if (onAct)
            onAct(*this);
    }
    void Tick() override { ++ticks; }
};

// A unit that wears armour on body parts 1..12, as a humanoid does.
class WearingUnit : public Unit {
public:
    using Unit::Unit;
    bool IsHumanoid() const override { return true; }
    std::unique_ptr<Item>* WornSlot(int part) override {
        return part >= 1 && part < static_cast<int>(worn.size()) ? &worn[static_cast<size_t>(part)]
                                                                 : nullptr;
    }
    std::array<std::unique_ptr<Item>, 13> worn;
};

// Every draw of the world's generator is the same number.
class FixedDraw : public CRandomSource {
public:
    explicit FixedDraw(int v) : value(v) {}
    int Draw() override { return value; }
    int value;
};

// The generator's draws, written as the results the rules ask for.
class DrawScript : public CRandomSource {
public:
    // Random(n) gives k (no draw for n = 0; one draw that gives 0 for n < 0).
    DrawScript& Pick(int k, int n) {
        if (n < 0)
            m_draws.push_back(0);
        else if (n > 0)
            m_draws.push_back((k * 32768 + n) / (n + 1));
        return *this;
    }
    // Random1(n) gives k.
    DrawScript& Pick1(int k, int n) { return Pick(k - 1, n - 1); }
    // A raw draw (0..32767); RandomUnit() gives draw / 32767.
    DrawScript& Raw(int draw) {
        m_draws.push_back(draw);
        return *this;
    }
    DrawScript& Repeat(int draw, int times) {
        m_draws.insert(m_draws.end(), static_cast<size_t>(times), draw);
        return *this;
    }
    int Draw() override {
        if (m_next >= m_draws.size()) {
            ADD_FAILURE() << "more draws than scripted";
            return 0;
        }
        return m_draws[m_next++];
    }
    size_t Unused() const { return m_draws.size() - m_next; }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
};

// The ids of the list's tokens, in order.
template <class List>
std::vector<WORD> IdsOf(List& list) {
    std::vector<WORD> ids;
    typename List::Iter it;
    for (const Token* u = it.First(list); u; u = it.Next())
        ids.push_back(u->Id());
    return ids;
}

// A player with one group holding units of the given ids (on the live list too).
struct Side {
    std::unique_ptr<Player> player;
    UnitGroup* group = nullptr;
    std::vector<ScriptedUnit*> units;

    Side(World& world, WORD playerId, int computerFlag, std::vector<WORD> ids) {
        player = std::make_unique<Player>(world);
        player->id = playerId;
        player->computerFlag = computerFlag;
        group = player->groups.Add(std::make_unique<UnitGroup>());
        for (WORD id : ids) {
            auto unit = std::make_unique<ScriptedUnit>(world, CLocation(), player.get());
            unit->id = id;
            ScriptedUnit* u = unit.get();
            group->AddUnit(std::move(unit));
            player->units.Add(*u);
            world.LiveUnits().Add(*u);
            units.push_back(u);
        }
    }
};

} // namespace world_test
