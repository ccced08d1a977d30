// A map's logic from outside: the sample campaign map "Scenario\3.tvm" with its instant, check
// and pattern records replaced by records read from the input, started by the game's host in a
// single-player game whose player has its hero, then stepped for three rounds so that the
// scripts run what the records say (cells, variables, relations, units by number and hero
// references, orders, casters, owner changes).
//
// The input is a run of records, each a head byte whose value modulo 3 picks the list:
// - 0 an instant, 1 a check: a type byte (below 40 the type itself; from 40 the special records
//   65538 for odd values and 65539 for even ones), a record number byte, an enabled byte, and
//   ten arguments of three bytes: the kind (plain, group, player, unit, item or building, by
//   the byte modulo 6) and a signed 16-bit value, little-endian;
// - 2 a pattern: fourteen bytes, words 32 to 45 (conditions, instants, operators, self-destruct).
// Whatever the bytes, the mission loads, every trigger names instants of the table, every unit
// is in a group of its own player and among that player's units, and the mission ends cleanly.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ai/aicontroller.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "host/mapfile/mapfile.h"
#include "net/hldriver.h"
#include "platform/file.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "tools/mapwriter/mapwriter.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

using fuzzfiles::Check;

constexpr const char* kSample = "Scenario\\3.tvm";
constexpr const char* kMap = "fuzz.tvm";
constexpr int kMaxRecords = 24;
constexpr size_t kLogicBytes = 3 + MapLogicRecord::ArgumentCount * 3;
constexpr size_t kPatternBytes = MapPattern::WordCount - MapPattern::FirstCondition;
constexpr uint8_t kFirstSpecialByte = 40;
constexpr int kDropOrInitialiser = 65538;
constexpr int kOutpostFromGroup = 65539;
constexpr std::array<DWORD, 6> kKinds{0, 2, 3, 4, 8, 9};
constexpr int kRounds = 3;

class NullConsole final : public CWorldConsole {
public:
    void Post(const std::string&) override {}
};

MapLogicRecord ReadLogic(const uint8_t* b, int index) {
    MapLogicRecord r;
    r.name = "R" + std::to_string(index);
    r.type = b[0] < kFirstSpecialByte ? b[0]
                                      : ((b[0] & 1) != 0 ? kDropOrInitialiser : kOutpostFromGroup);
    r.number = b[1];
    r.extra = b[2];
    for (size_t i = 0; i < MapLogicRecord::ArgumentCount; ++i) {
        const uint8_t* a = b + 3 + 3 * i;
        r.kinds[i] = kKinds[a[0] % kKinds.size()];
        r.values[i] = static_cast<DWORD>(static_cast<int16_t>(a[1] | a[2] << 8));
    }
    return r;
}

// Every unit of a player's groups is the player's and among its units.
void CheckWorld(World& world) {
    PlayerListIter pit;
    for (Player* p = pit.First(world.Players()); p; p = pit.Next()) {
        GroupListIter git;
        for (UnitGroup* g = git.First(p->groups); g; g = git.Next()) {
            UnitGroupIter uit;
            for (Unit* u = uit.First(g->Units()); u; u = uit.Next())
                Check(u->Owner() == p && u->Group() == g && p->units.Contains(u));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::UseGameAsServerRoot();
    static const std::string sample = fuzzfiles::Original(kSample);
    Check(!sample.empty());

    CMemFile file(reinterpret_cast<const BYTE*>(sample.data()), sample.size());
    std::unique_ptr<CMapFile> map = ParseMapFile(file);
    Check(map && map->IsValid());
    map->instants.clear();
    map->checks.clear();
    map->patterns.clear();
    size_t at = 0;
    for (int n = 0; n < kMaxRecords && at < size; ++n) {
        const int list = data[at++] % 3;
        if (list == 2) {
            if (at + kPatternBytes > size)
                break;
            MapPattern p;
            for (size_t i = 0; i < kPatternBytes; ++i)
                p.words[MapPattern::FirstCondition + i] = data[at + i];
            map->patterns.push_back(p);
            at += kPatternBytes;
            continue;
        }
        if (at + kLogicBytes > size)
            break;
        (list == 0 ? map->instants : map->checks).push_back(ReadLogic(data + at, n));
        at += kLogicBytes;
    }
    const std::vector<BYTE> bytes = WriteMapBytes(*map);
    Check(fuzzfiles::Put(kMap, std::string(bytes.begin(), bytes.end())));

    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    driver.SetLlDriver(&transport);
    NullConsole console;
    CStaticData tables;
    HostSetup setup;
    setup.driver = &driver;
    setup.console = &console;
    setup.tables = &tables;
    auto host = std::make_unique<CGameServer>(GameHostSetup(setup));
    Check(host->Init(kServerSinglePlayer) == kHostOk);
    World& world = host->GetWorld();
    auto made = std::make_unique<Player>(world);
    made->name = "Self";
    Player* self = world.Players().Add(std::move(made));
    Check(host->CreatePremadeHero(*self, 25, 25, 25, 25, 1, 1) != nullptr);
    Check(host->StartMission(kMap) == kHostOk);
    world.Rng().Seed(1);
    host->EnterMission(*self, true);

    auto* ai = dynamic_cast<CAiController*>(host->Ai());
    Check(ai != nullptr);
    const ScriptRules& rules = ai->Rules();
    for (const ScriptTrigger& t : rules.triggers)
        for (int i : t.instants)
            Check(i >= 0 && static_cast<size_t>(i) < rules.instants.size());
    for (int i = 0; i < 16 * kRounds; ++i)
        host->Tick();
    CheckWorld(world);
    host->EndMission();
    return 0;
}
