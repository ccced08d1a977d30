// Whole worlds saved and loaded: a loaded world runs on exactly as the one it was saved from,
// and a damaged file is an archive error, never a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/shards.h"
#include "tests/world/savefixture.h"

using namespace world_test;

namespace {

// The fuzz target's seeds: saves of the worlds below.
std::filesystem::path SeedPath(const char* name) {
    return std::filesystem::path(testing_support::SourceDir()) / "fuzz" / "corpus" / "worldsave" /
           name;
}

std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads into a fresh world; the cause of the archive error, or none.
int LoadFailure(const std::vector<BYTE>& bytes, bool withMap = true) {
    SaveWorld g(withMap);
    try {
        g.Load(bytes);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

} // namespace

TEST(SavedWorlds, ALoadedWorldRunsOnAsTheOriginal) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    a.Populate();
    for (int i = 0; i < 5; ++i)
        a.SubStep();
    const std::vector<BYTE> saved = a.Save();

    SaveWorld b;
    ASSERT_NO_THROW(b.Load(saved));
    b.world.subStepCounter = a.world.subStepCounter;
    b.world.roundCounter = a.world.roundCounter;
    EXPECT_EQ(b.Save(), saved) << "a loaded world saves the same file";

    // What came back, in outline.
    ASSERT_EQ(b.world.Players().Count(), 2);
    Player& red = *b.world.Players().Head();
    EXPECT_EQ(red.name, "Red");
    EXPECT_EQ(red.money, 12345);
    ASSERT_NE(red.hero.Get(), nullptr);
    auto* hero = dynamic_cast<Human*>(red.hero.Get());
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(hero->diary, nullptr);
    EXPECT_NE(hero->equipment[6], nullptr);
    EXPECT_EQ(hero->owner.Get(), &red);
    EXPECT_EQ(hero->location.Map(), b.map);
    EXPECT_EQ(b.world.LiveUnits().Count(), a.world.LiveUnits().Count());
    EXPECT_EQ(b.world.Corpses().Count(), 1);
    EXPECT_EQ(b.world.Buildings().Count(), 4);
    EXPECT_EQ(b.world.SpellEffects().Count(), 2);
    EXPECT_EQ(b.world.Sacks().Count(), 1);
    EXPECT_EQ(b.ai.calls.back(), "RelinkState");
    EXPECT_EQ(b.ai.relation, 3);
    const MapCellEntry* trap = b.map->FindEntry(PackCell(22, 22));
    ASSERT_NE(trap, nullptr);
    EXPECT_TRUE(trap->IsTrap());
    const MapCellEntry* cloud = b.map->FindEntry(PackCell(28, 24));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->effects[static_cast<size_t>(MapLayerOfSpell(kSpellPoisonCloud))].Get(),
              b.world.SpellEffects().Head());
    EXPECT_EQ(b.map->UnitAt(hero->location.Packed()), hero);
    // Steps under way at the save hold their next cells again.
    int stepping = 0;
    TokenListIter live;
    for (Unit* u = live.First(b.world.LiveUnits()); u; u = live.Next()) {
        if (u->moveState.reservedNext == 0)
            continue;
        ++stepping;
        EXPECT_EQ(b.map->ReservedBy(u->moveState.reservedNext, UnitCellBit(u->moveKind)), u);
    }
    EXPECT_GT(stepping, 0);

    // Side by side on one sequence of draws.
    a.world.Rng().Seed(77);
    b.world.Rng().Seed(77);
    for (int i = 0; i < 100; ++i) {
        a.SubStep();
        b.SubStep();
    }
    const std::vector<BYTE> after = a.Save();
    EXPECT_NE(after, saved) << "the world did something";
    // The missile has landed and its point effect has acted; the cloud lies on.
    EXPECT_EQ(b.world.SpellEffects().Count(), 1);
    EXPECT_EQ(b.Save(), after);
}

TEST(SavedWorlds, AWorldWithoutAMissionKeepsItsPlayersAndForgetsTheirTargets) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    a.Populate();
    a.world.Buildings().Clear();
    a.world.SetMap(nullptr);
    const std::vector<BYTE> saved = a.Save();
    SaveWorld b(false);
    ASSERT_NO_THROW(b.Load(saved));
    EXPECT_EQ(b.world.Players().Count(), 2);
    EXPECT_TRUE(b.world.LiveUnits().IsEmpty());
    int units = 0;
    PlayerListIter players;
    for (Player* p = players.First(b.world.Players()); p; p = players.Next()) {
        TokenListIter it;
        for (Unit* u = it.First(p->units); u; u = it.Next(), ++units) {
            EXPECT_EQ(u->lastAttacker.Get(), nullptr);
            EXPECT_EQ(u->TargetUnit(), nullptr);
            EXPECT_EQ(u->location.Map(), nullptr);
        }
    }
    EXPECT_EQ(units, 6);
    // A file of a mission needs the mission's map.
    SaveWorld c;
    c.Populate();
    EXPECT_EQ(LoadFailure(c.Save(), false), CArchiveException::generic);
}

// A spell's level (its range) is what its last cast left, not what the caster's skills give:
// a loaded spell keeps it.
TEST(SavedWorlds, ASpellKeepsTheLevelItWasSavedWith) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    a.Populate();
    Unit* mage = a.world.LiveUnits().FindIf([](const Unit& u) { return u.spellbook != nullptr; });
    ASSERT_NE(mage, nullptr);
    int slot = 1;
    while (slot < mage->spellbook->SlotCount() && !mage->spellbook->At(slot))
        ++slot;
    ASSERT_LT(slot, mage->spellbook->SlotCount());
    mage->spellbook->At(slot)->level = 77;
    const std::vector<BYTE> saved = a.Save();
    SaveWorld b;
    ASSERT_NO_THROW(b.Load(saved));
    const WORD id = mage->Id();
    Unit* loaded = b.world.LiveUnits().FindIf([id](const Unit& u) { return u.Id() == id; });
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->spellbook, nullptr);
    ASSERT_NE(loaded->spellbook->At(slot), nullptr);
    EXPECT_EQ(loaded->spellbook->At(slot)->level, 77);
    EXPECT_EQ(b.Save(), saved);
}

TEST(SavedWorlds, ACastWhoseScrollSpellWasNotSavedEndsOnLoad) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    Player& red = *a.world.Players().Add(std::make_unique<Player>(a.world));
    UnitGroup& group = *red.groups.Add(std::make_unique<UnitGroup>());
    Unit& reader = a.Add(std::make_unique<Unit>(a.world, a.At(20, 20), "Wolf", &red), red, group);
    auto scroll = std::make_unique<Item>(a.world, "Scroll Fire");
    ASSERT_EQ(
        reader.UseScroll(std::move(scroll), std::make_unique<Spell>(a.world, kSpellFireArrow)),
        nullptr);
    reader.actionCode = kActionCastAtCell;
    reader.actionPhase = kPhasePreparing;
    reader.ready = 0;
    const int bagged = reader.bag->Count();

    SaveWorld b;
    ASSERT_NO_THROW(b.Load(a.Save()));
    Unit& back = *b.world.LiveUnits().Head();
    EXPECT_EQ(back.actionPhase, kPhaseIdle);
    EXPECT_EQ(back.actionCode, kActionIdle);
    EXPECT_EQ(back.ready, 1);
    EXPECT_EQ(back.ScrollInUse(), nullptr);
    EXPECT_EQ(back.itemInUse.Get(), nullptr);
    EXPECT_EQ(back.bag->Count(), bagged + 1) << "the scroll is back in the bag";
}

// The two sweeps below load thousands of files, each into a fresh world: they run in pieces
// (tests/support/shards.h), over one saved mission made once per process.
struct SweptMission {
    bool loaded = false;
    std::vector<BYTE> saved;
    // Where the mission's byte lies: the same world without its map saves only what comes
    // before it. A file cut before it needs no map to fail on.
    size_t missionAt = 0;
};

const SweptMission& MissionToSweep() {
    static const SweptMission mission = [] {
        SweptMission m;
        SaveWorld a;
        m.loaded = a.loaded;
        if (!m.loaded)
            return m;
        a.Populate();
        m.saved = a.Save();
        SaveWorld bare;
        bare.Populate();
        bare.world.Buildings().Clear();
        bare.world.SetMap(nullptr);
        m.missionAt = bare.Save().size() - 1;
        return m;
    }();
    return mission;
}

class SavedWorldSweep : public testing_support::Pieces {};

TEST_P(SavedWorldSweep, EveryTruncationIsAnArchiveError) {
    const SweptMission& m = MissionToSweep();
    ASSERT_TRUE(m.loaded);
    const std::vector<BYTE>& saved = m.saved;
    const size_t missionAt = m.missionAt;
    ASSERT_EQ(saved[missionAt], 1);
    for (size_t n = 0; n < saved.size(); ++n) {
        if (!Mine(n))
            continue;
        const int cause =
            LoadFailure({saved.begin(), saved.begin() + static_cast<long>(n)}, n > missionAt);
        if (cause != CArchiveException::endOfFile) {
            ADD_FAILURE() << "cut at " << n << " of " << saved.size() << ": cause " << cause;
            break;
        }
    }
}

TEST_P(SavedWorldSweep, DamagedBytesLoadOrFailCleanly) {
    const SweptMission& m = MissionToSweep();
    ASSERT_TRUE(m.loaded);
    const std::vector<BYTE>& saved = m.saved;
    // Every piece draws the whole sequence (each flip's bit, then its byte), so that each file
    // is the same whichever piece loads it.
    std::mt19937 rng(20261215);
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        const bool mine = Mine(static_cast<size_t>(i));
        std::vector<BYTE> bytes = mine ? saved : std::vector<BYTE>{};
        const int flips = 1 + i % 3;
        for (int k = 0; k < flips; ++k) {
            const auto bit = static_cast<BYTE>(1u << (rng() % 8));
            const size_t at = rng() % saved.size();
            if (mine)
                bytes[at] ^= bit;
        }
        if (mine)
            failed += LoadFailure(bytes) != CArchiveException::none;
    }
    // Most flips land in values any world may hold; those in tags, counts and keys fail.
    EXPECT_GT(failed, 0);
}

TARVEL_PIECES(SavedWorldSweep, 16);

TEST(SavedWorlds, TheFuzzSeedsAreSavesOfTheseWorlds) {
    // The fuzz target's world has no AI controller, so neither have these.
    SaveWorld full;
    ASSERT_TRUE(full.loaded);
    full.Populate();
    full.world.SetAi(nullptr);
    SaveWorld bare;
    bare.Populate();
    bare.world.Buildings().Clear();
    bare.world.SetMap(nullptr);
    bare.world.SetAi(nullptr);
    struct Seed {
        const char* name;
        std::vector<BYTE> bytes;
    };
    const Seed seeds[] = {{"mission.sav", full.Save()}, {"nomission.sav", bare.Save()}};
    const char* update = std::getenv("TARVEL_UPDATE_GOLDEN");
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.name);
        if (update && std::strcmp(update, "1") == 0) {
            std::filesystem::create_directories(SeedPath(s.name).parent_path());
            std::ofstream(SeedPath(s.name), std::ios::binary)
                .write(reinterpret_cast<const char*>(s.bytes.data()),
                       static_cast<std::streamsize>(s.bytes.size()));
        }
        EXPECT_EQ(ReadFile(SeedPath(s.name)), s.bytes)
            << "the seeds are rewritten with TARVEL_UPDATE_GOLDEN=1";
        // The target's world reads them whole.
        SaveWorld reader;
        reader.world.SetAi(nullptr);
        EXPECT_NO_THROW(reader.Load(s.bytes));
    }
}
