// A world host on the host's driver over a recording transport, the sample game's static data
// (its folder as the server's BaseDir), a captured console, and fakes for the two parts that
// come later: a mission loader that builds a small world by hand and an AI controller that
// records its turns. Each test has its own settings store and runtime folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/basedir.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/regstore.h"
#include "tests/host/notify/notifyfixture.h"
#include "tests/net/nettest.h"
#include "tests/support/quiethostai.h"
#include "tests/support/quietworld.h"
#include "tests/support/tempdir.h"
#include "tests/world/worldfakes.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace host_test {

using nettest::Bytes;

// Points the settings store and the runtime folder at the folder, and sets the server's
// BaseDir there (none for an empty text).
inline void UseFolders(const testing_support::TempDir& dir) {
    ::setenv("TARVEL_CONFIG_DIR", (dir / "config").c_str(), 1);
    ::setenv("TARVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
}

inline void SetBaseDir(const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key), ERROR_SUCCESS);
    if (value.empty()) {
        RegDeleteValue(key, kBaseDirValue);
    } else {
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
    }
    RegCloseKey(key);
}

// What the fake AI saw.
struct AiLog {
    // The sub-step counter at each turn.
    std::vector<DWORD> turns;
    int groupsRegistered = 0;
    int deleted = 0;
    // Runs at each turn when set.
    std::function<void()> onTurn;
    // The relations set, and the players counted as entering.
    std::map<std::pair<int, int>, BYTE> relations;
    std::vector<WORD> entered;
    // The units told to go along with another (unit id, protected unit id), and to idle.
    std::vector<std::pair<WORD, WORD>> accompanying;
    int idled = 0;
    // The scripts' verdicts the controller gives.
    bool complete = false;
    bool failed = false;
};

class FakeHostAi final : public testing_support::QuietHostAi {
public:
    FakeHostAi(World& world, AiLog& log) : m_world(world), m_log(log) {}
    ~FakeHostAi() override { ++m_log.deleted; }

    void Turn(PlayerList&) override {
        m_log.turns.push_back(m_world.subStepCounter);
        if (m_log.onTurn)
            m_log.onTurn();
    }
    void RegisterGroup(UnitGroup&) override { ++m_log.groupsRegistered; }
    void SetRelation(int a, int b, BYTE bits) override { m_log.relations[{a, b}] = bits; }
    BYTE Relation(int a, int b) const override {
        const auto it = m_log.relations.find({a, b});
        return it == m_log.relations.end() ? BYTE{kRelationEnemy} : it->second;
    }
    void PlayerEntered(Player& player) override { m_log.entered.push_back(player.id); }
    void OrderAccompany(Unit& unit, Unit& protectedUnit) override {
        m_log.accompanying.emplace_back(unit.Id(), protectedUnit.Id());
    }
    void SetIdleAtPosition(Unit&) override { ++m_log.idled; }
    bool MissionComplete() const override { return m_log.complete; }
    bool MissionFailed() const override { return m_log.failed; }

private:
    World& m_world;
    AiLog& m_log;
};

// What the fake loader was asked, one line per call, and what its map does.
struct LoaderLog {
    std::vector<std::string> calls;
    bool mapFails = false;
    // Fills the world once the map and the AI are made.
    std::function<void(CGameServer&)> build;
    // What arriving heroes find: the drop cells, the table "Humans" (none when unset), and
    // the hero bags asked for (the unit's name and the bag number).
    std::vector<WORD> dropCells;
    std::optional<std::vector<ArrivingHumansRow>> humans;
    std::vector<std::pair<std::string, int>> heroBags;
};

// Builds a plain 64 x 64 map, the AI controller, and whatever the test adds.
class FakeLoader final : public CHostMissionLoader {
public:
    FakeLoader(CGameServer& host, LoaderLog& log) : m_host(host), m_log(log) {}

    void LoadDescription(const std::string& path) override {
        m_log.calls.push_back("description " + path);
    }
    void SetMissionNumber(int number) override {
        m_log.calls.push_back("number " + std::to_string(number));
    }
    int LoadMap(const std::string& name) override {
        m_log.calls.push_back("map " + name);
        if (m_log.mapFails) {
            m_host.Console().Post("Map error :File not found, in " + name);
            return 1;
        }
        World& world = m_host.GetWorld();
        const testing_support::PlainMapData data(64, 64);
        world.SetMap(CWorldMap::Create(data.Data(), {}, &world.LiveUnits()));
        m_host.CreateAi();
        if (m_log.build)
            m_log.build(m_host);
        return 0;
    }
    // A saved game's mission: the same plain map.
    int ReloadMap(const std::string& name) override {
        m_log.calls.push_back("reload " + name);
        World& world = m_host.GetWorld();
        const testing_support::PlainMapData data(64, 64);
        world.SetMap(CWorldMap::Create(data.Data(), {}, &world.LiveUnits()));
        return 0;
    }
    void PlaceMissionOutposts() override { m_log.calls.push_back("outposts"); }
    void PlaceMissionPlayers() override { m_log.calls.push_back("players"); }
    void PlaceMissionItemsAlt() override { m_log.calls.push_back("items alt"); }
    void PlaceMissionItems(int count) override {
        m_log.calls.push_back("items " + std::to_string(count));
    }
    void EndMission() override { m_log.calls.push_back("end"); }
    const std::vector<WORD>& DropLocations() const override { return m_log.dropCells; }
    bool ReadArrivingHumans(std::vector<ArrivingHumansRow>& rows) const override {
        if (!m_log.humans)
            return false;
        rows = *m_log.humans;
        return true;
    }
    void LoadHeroBag(Unit& hero, int n) override {
        m_log.heroBags.emplace_back(hero.templateName, n);
    }

private:
    CGameServer& m_host;
    LoaderLog& m_log;
};

// A unit of the kind given by type code that records when the host steps it.
class WatchedUnit : public Unit {
public:
    using Unit::Unit;
    // The sub-step counter at each round tick and each act.
    std::vector<DWORD> ticks;
    std::vector<DWORD> acts;
    std::function<void()> onAct;
    void Tick() override { ticks.push_back(GetWorld().subStepCounter); }
    void Act() override {
        acts.push_back(GetWorld().subStepCounter);
        if (onAct)
            onAct();
    }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFolders(dir);
        SetBaseDir(testing_support::GameDir());
        driver.SetLlDriver(&transport);
    }
    void TearDown() override {
        host.reset();
        ::unsetenv("TARVEL_RUNTIME_DIR");
    }

    HostSetup Parts(CStaticData& data) {
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &data;
        setup.missionLoader = [this](CGameServer& h) {
            return std::make_unique<FakeLoader>(h, loader);
        };
        setup.ai = [this](CGameServer& h) {
            return std::make_unique<FakeHostAi>(h.GetWorld(), ai);
        };
        // Failed logins delay nothing here; the delays have tests of their own.
        setup.loginChecks.firstDelayMs = 0;
        setup.loginChecks.mostDelayMs = 0;
        return setup;
    }
    // A host made and initialised with the kind.
    CGameServer& MakeHost(int kind = kServerSinglePlayer) {
        host = std::make_unique<CGameServer>(Parts(tables));
        EXPECT_EQ(host->Init(kind), kHostOk);
        return *host;
    }
    World& world() { return host->GetWorld(); }

    // A client's player with the id, admitted on a connection of its own.
    Player& AddClient(WORD id, const std::string& name = "client") {
        Player& p = AddPlayer(id, 0, name);
        p.admitted = 1;
        p.inMission = 1;
        CBufferManager* c = transport.Accept(ClientId(id));
        driver.Update();
        c->SetPlayerId(id);
        return p;
    }
    Player& AddPlayer(WORD id, int computerFlag, const std::string& name) {
        auto player = std::make_unique<Player>(world());
        player->computerFlag = computerFlag;
        player->name = name;
        Player* p = world().Players().Add(std::move(player));
        p->id = id;
        p->scanBit = computerFlag == 0 ? static_cast<WORD>(1u << (id % 16)) : 0;
        return *p;
    }
    // A unit of the type code in a group of the player, on the map and among the live units.
    template <class U = Unit>
    U& AddUnit(Player& owner, WORD typeCode, BYTE x = 20, BYTE y = 20) {
        auto unit = std::make_unique<U>(world(), CLocation(x, y, world().Map()), &owner);
        unit->typeCode = typeCode;
        U& u = *unit;
        std::unique_ptr<UnitGroup> group = owner.groups.NewGroup();
        group->AddUnit(std::move(unit));
        owner.groups.Add(std::move(group));
        owner.units.Add(u);
        world().LiveUnits().AddWithNewId(u);
        return u;
    }

    static DWORD ClientId(WORD id) { return (kClientIdBase + kClientIdStep * id) | id; }
    // Every message the client of the player id was sent since the last call.
    std::vector<Bytes> Received(WORD id) {
        return notify_test::TakeSent(driver, transport, ClientId(id));
    }
    std::vector<int> Types(WORD id) { return notify_test::TypesOf(Received(id)); }
    // The values of the ticks among the messages.
    static std::vector<LONG> TickValues(const std::vector<Bytes>& messages) {
        std::vector<LONG> values;
        for (const Bytes& m : messages)
            if (m[0] == MsgTick)
                values.push_back(notify_test::Decode<CMsgInt>(m)->value);
        return values;
    }

    testing_support::TempDir dir;
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    world_test::RecordingConsole console;
    CStaticData tables;
    LoaderLog loader;
    AiLog ai;
    std::unique_ptr<CGameServer> host;
};

} // namespace host_test
