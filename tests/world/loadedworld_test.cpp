// Saved worlds that must load whole and run on: units saved without a bag, stacks of no items,
// maps that are not square, and cell entries beyond the rows the flag records reach.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/world/savefixture.h"

using namespace world_test;

namespace {

// A world of one side with one group, for the units a test puts in it.
struct OneSide : SaveWorld {
    explicit OneSide(int width = kSaveMapSize, int height = kSaveMapSize)
        : SaveWorld(true, width, height) {
        side = world.Players().Add(std::make_unique<Player>(world));
        group = side->groups.Add(std::make_unique<UnitGroup>());
    }
    template <class U>
    U& Put(std::unique_ptr<U> unit) {
        return Add(std::move(unit), *side, *group);
    }
    Player* side = nullptr;
    UnitGroup* group = nullptr;
};

// The first cell whose cost or flags differ between the maps, as "x,y", or "".
std::string FirstDifference(const CWorldMap& a, const CWorldMap& b) {
    for (int c = 0; c < kGridCells; ++c) {
        const WORD cell = static_cast<WORD>(c);
        if (a.Cost(cell) != b.Cost(cell) || a.StaticFlags(cell) != b.StaticFlags(cell) ||
            a.DynamicFlags(cell) != b.DynamicFlags(cell))
            return std::to_string(c & 0xFF) + "," + std::to_string(c >> 8);
    }
    return {};
}

// Saves a, loads the file into a fresh world of the map's size, checks that the loaded map
// equals a's in every cell and that the loaded world saves the same file, then runs both for
// the sub-steps given and checks that they stay alike.
void ExpectLoadsAndRunsAlike(SaveWorld& a, int width, int height, int subSteps) {
    const std::vector<BYTE> saved = a.Save();
    SaveWorld b(true, width, height);
    ASSERT_NO_THROW(b.Load(saved));
    EXPECT_EQ(FirstDifference(*a.map, *b.map), "");
    EXPECT_EQ(b.Save(), saved) << "a loaded world saves the same file";
    b.world.subStepCounter = a.world.subStepCounter;
    b.world.roundCounter = a.world.roundCounter;
    a.world.Rng().Seed(5);
    b.world.Rng().Seed(5);
    for (int i = 0; i < subSteps; ++i) {
        a.SubStep();
        b.SubStep();
    }
    EXPECT_EQ(FirstDifference(*a.map, *b.map), "");
    EXPECT_EQ(b.Save(), a.Save());
}

} // namespace

// The saved flag records cover the grid's border, which lies off a map that is not square; the
// loader took those records for a damaged file.
TEST(LoadedWorlds, AMapThatIsNotSquareLoads) {
    const struct Size {
        int width, height;
    } sizes[] = {{64, 80}, {80, 64}, {256, 200}, {96, 64}, {200, 256}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        OneSide a(s.width, s.height);
        ASSERT_TRUE(a.loaded);
        Unit& wolf = a.Put(std::make_unique<Unit>(a.world, a.At(20, 20), "Wolf", a.side));
        wolf.ai->taskCell = PackCell(30, 40);
        a.map->SetMark(12, 14);
        for (int i = 0; i < 3; ++i)
            a.SubStep();
        ExpectLoadsAndRunsAlike(a, s.width, s.height, 20);
    }
}

// Flag records stop at row 237 while every cell entry is saved: a loaded entry's cell is
// written from the entry, as placing it does (and its cost with it, which no record holds).
TEST(LoadedWorlds, EveryCellOfALoadedMapIsAsItWasSaved) {
    OneSide a(256, 256);
    ASSERT_TRUE(a.loaded);
    Unit& low = a.Put(std::make_unique<Unit>(a.world, a.At(30, 240), "Wolf", a.side));
    low.ai->taskCell = PackCell(36, 244);
    a.Put(std::make_unique<Unit>(a.world, a.At(60, 246), "Bear", a.side));
    a.world.Buildings().AddWithNewId(std::make_unique<Building>(a.world, 1, a.At(40, 241), 0, 0));
    auto cloud = std::make_unique<AreaEffect>(a.world, a.At(50, 243), 1);
    cloud->kind = kSpellPoisonCloud;
    cloud->changed = kAreaLasting;
    cloud->placed = 1;
    cloud->lifetime = 300;
    cloud->effect = std::make_unique<Effect>(a.world, "health=-1");
    a.map->AddEffect(*cloud, cloud->location.Packed());
    a.world.SpellEffects().Add(std::move(cloud));
    ASSERT_NE(a.map->Cost(PackCell(50, 243)), a.map->Cost(PackCell(51, 243)))
        << "the effect makes its cell dearer";
    for (int i = 0; i < 3; ++i)
        a.SubStep();
    ExpectLoadsAndRunsAlike(a, 256, 256, 20);
}

// Flag records outside the saved range are never written.
TEST(LoadedWorlds, FlagRecordsOutsideTheSavedRangeAreRefused) {
    const struct Case {
        DWORD cell;
        int cause;
    } cases[] = {
        {0x0806, CArchiveException::badIndex},
        {0xEDEE, CArchiveException::badIndex},
        {0x0807, CArchiveException::none},
        {PackCell(250, 30), CArchiveException::none}, // off the map, on the grid's border
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        SaveWorld w(true, 96, 64);
        ASSERT_TRUE(w.loaded);
        CMemFile file;
        {
            CWorldArchive out(&file, CArchive::store, w.world);
            out.WriteCount(1);
            out << (c.cell << 16 | DWORD{kBorderFlags} << 8 | kBorderFlags);
            out.WriteCount(0);
            out << DWORD{1};
            out.Close();
        }
        CMemFile in(file.Data());
        CWorldArchive ar(&in, CArchive::load, w.world);
        int cause = CArchiveException::none;
        try {
            w.map->Serialize(ar);
        } catch (const CArchiveException& e) {
            cause = e.m_cause;
        }
        EXPECT_EQ(cause, c.cause);
    }
}

// A unit whose record says it has no bag keeps the one it was made with, and no rule takes a
// bag for granted: picking up a sack, putting on, taking off, returning a scroll and dying
// each crashed on a unit without one.
TEST(LoadedWorlds, AUnitSavedWithoutABagKeepsTheOneItWasMadeWith) {
    OneSide a;
    ASSERT_TRUE(a.loaded);
    Human& hero = a.Put(std::make_unique<Human>(a.world, a.At(20, 20), "Man_Fighter",
                                                HumanMaking{.hero = true}, a.side));
    hero.bag.reset();
    SaveWorld b;
    ASSERT_NO_THROW(b.Load(a.Save()));
    Unit* back = b.world.LiveUnits().Head();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->bag, nullptr);
    EXPECT_TRUE(back->bag->IsEmpty());

    struct Rule {
        const char* name;
        void (*act)(OneSide& w, Human& h);
        int bagged; // items in the bag afterwards
    } rules[] = {
        {"picking up a sack",
         [](OneSide& w, Human& h) {
             auto items = std::make_unique<ItemList>();
             items->Add(std::make_unique<Item>(w.world, "Potion Small Healing"));
             h.PickUpSack(std::make_unique<Sack>(w.world, h.location, std::move(items)));
         },
         1},
        {"putting on over a worn piece",
         [](OneSide& w, Human& h) {
             h.PutOnToBag(std::make_unique<Armor>(w.world, "Iron Helmet"));
             h.PutOnToBag(std::make_unique<Armor>(w.world, "Iron Helmet"));
         },
         1},
        {"taking everything off",
         [](OneSide& w, Human& h) {
             h.PutOn(std::make_unique<Armor>(w.world, "Iron Helmet"));
             h.bag.reset();
             h.TakeOffAll();
         },
         1},
        {"returning a scroll",
         [](OneSide& w, Human& h) {
             EXPECT_EQ(h.UseScroll(std::make_unique<Item>(w.world, "Scroll Fire"),
                                   std::make_unique<Spell>(w.world, kSpellFireArrow)),
                       nullptr);
             h.CancelCast();
         },
         1},
        {"rolling loot", [](OneSide&, Human& h) { h.RollLoot(); }, -1},
        {"dying", [](OneSide&, Human& h) { h.HandleDeath(); }, 0},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.name);
        OneSide w;
        Human& h = w.Put(std::make_unique<Human>(w.world, w.At(20, 20), "Man_Fighter",
                                                 HumanMaking{.hero = true}, w.side));
        h.bag.reset();
        r.act(w, h);
        ASSERT_NE(h.bag, nullptr);
        if (r.bagged >= 0) {
            EXPECT_EQ(h.bag->Count(), r.bagged);
        }
    }
}

// No item is ever a stack of none, so a saved one is a damaged file; and putting a list on
// takes whole stacks, whatever their counts say (a stack of 0 looped for ever).
TEST(LoadedWorlds, AStackOfNoItemsIsRefusedAndPutOnLoopsNoMore) {
    OneSide a;
    ASSERT_TRUE(a.loaded);
    Human& hero = a.Put(std::make_unique<Human>(a.world, a.At(20, 20), "Man_Fighter",
                                                HumanMaking{.hero = true}, a.side));
    hero.bag->Add(std::make_unique<Item>(a.world, "Potion Small Healing"))->count = 0;
    SaveWorld b;
    try {
        b.Load(a.Save());
        ADD_FAILURE() << "a stack of no items loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }

    ItemList list;
    list.Add(std::make_unique<Armor>(a.world, "Iron Helmet"))->count = 0;
    list.Add(std::make_unique<Item>(a.world, "Potion Small Healing"));
    hero.bag->Clear();
    hero.PutOnAllFrom(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_NE(hero.equipment[6], nullptr);
}

// What a held mage's weapon gave to the attack is not saved: a loaded one takes the first skill
// as it gave, and gives that back when it comes off.
TEST(LoadedWorlds, ALoadedMagesWeaponGivesBackTheFirstSkill) {
    OneSide a;
    ASSERT_TRUE(a.loaded);
    Unit& wolf = a.Put(std::make_unique<Unit>(a.world, a.At(20, 20), "Wolf", a.side));
    wolf.damage.skills[0] = 9;
    const short before = wolf.modifiers.damage.attack;
    wolf.PutOn(std::make_unique<Weapon>(a.world, "Wood Wand"));
    ASSERT_NE(wolf.weapon, nullptr);
    SaveWorld b;
    ASSERT_NO_THROW(b.Load(a.Save()));
    Unit* back = b.world.LiveUnits().Head();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->weapon, nullptr);
    EXPECT_EQ(back->modifiers.damage.attack, before + 9);
    EXPECT_NE(back->TakeOff(back->weapon.get()), nullptr);
    EXPECT_EQ(back->modifiers.damage.attack, before);
}

// The live units' ids, and for each the id of the unit holding its next cell (0 none): what the
// load puts back after the units are relinked. (A load lists the live units in their players'
// order, which need not be the order they were made in.)
std::map<WORD, WORD> LiveUnitsAndNextCells(SaveWorld& w) {
    std::map<WORD, WORD> out;
    TokenListIter it;
    for (Unit* u = it.First(w.world.LiveUnits()); u; u = it.Next()) {
        const WORD next = u->moveState.reservedNext;
        const Unit* holder = next ? w.map->ReservedBy(next, UnitCellBit(u->moveKind)) : nullptr;
        out[u->Id()] = holder ? holder->Id() : 0;
    }
    return out;
}

// Worlds of two sides whose units hunt, guard and remember one another at random, some off the
// map, some fallen on the way: a load gives back every reference, the live units in their order
// and the reservations of steps under way, and the loaded world runs on as the saved one.
TEST(LoadedWorlds, RandomWorldsComeBackWithTheirLinksAndRunOnAlike) {
    int stepping = 0;
    int offMap = 0;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto draw = [&rng](int n) {
            return static_cast<int>(rng() % static_cast<unsigned>(n));
        };
        SaveWorld a;
        ASSERT_TRUE(a.loaded);
        Player* sides[2] = {a.world.Players().Add(std::make_unique<Player>(a.world)),
                            a.world.Players().Add(std::make_unique<Player>(a.world))};
        std::vector<Unit*> units;
        std::set<WORD> taken;
        for (int i = 0; i < 24; ++i) {
            Player& side = *sides[i % 2];
            if (side.groups.IsEmpty() || draw(4) == 0)
                side.groups.Add(std::make_unique<UnitGroup>());
            UnitGroup& group = *side.groups.At(side.groups.Count() - 1);
            int x = 0;
            int y = 0;
            do {
                x = 4 + 2 * draw(20);
                y = 4 + 2 * draw(20);
            } while (!taken.insert(PackCell(x, y)).second);
            const char* kind = draw(2) ? "Wolf" : "Goblin";
            Unit& u = a.Add(std::make_unique<Unit>(a.world, a.At(x, y), kind, &side), side, group,
                            draw(6) != 0);
            const int taskX = 4 + draw(40);
            u.ai->taskCell = PackCell(taskX, 4 + draw(40));
            units.push_back(&u);
        }
        for (Unit* u : units) {
            const auto any = [&] {
                return units[static_cast<size_t>(draw(static_cast<int>(units.size())))];
            };
            if (draw(2))
                u->target = any();
            if (draw(3) == 0)
                u->lastAttacker = any();
            if (draw(3) == 0)
                u->ai->protectedUnit = any();
        }
        const int steps = 3 + draw(30);
        for (int i = 0; i < steps; ++i)
            a.SubStep();

        SaveWorld b;
        ASSERT_NO_THROW(b.Load(a.Save()));
        const std::map<WORD, WORD> live = LiveUnitsAndNextCells(a);
        EXPECT_EQ(LiveUnitsAndNextCells(b), live);
        offMap += static_cast<int>(units.size() - live.size()) - b.world.Corpses().Count();
        for (const auto& [id, holder] : live)
            stepping += holder != 0;
        TokenListIter it;
        for (Unit* u = it.First(b.world.LiveUnits()); u; u = it.Next()) {
            const Unit* original = a.world.LiveUnits().FindById(u->Id());
            ASSERT_NE(original, nullptr);
            const auto idOf = [](const Token* t) { return t ? t->Id() : 0; };
            EXPECT_EQ(idOf(u->target.Get()), idOf(original->target.Get()));
            EXPECT_EQ(idOf(u->lastAttacker.Get()), idOf(original->lastAttacker.Get()));
            EXPECT_EQ(idOf(u->ai->protectedUnit.Get()), idOf(original->ai->protectedUnit.Get()));
        }
        ExpectLoadsAndRunsAlike(a, kSaveMapSize, kSaveMapSize, 60);
    }
    EXPECT_GT(stepping, 0) << "steps under way at the saves";
    EXPECT_GT(offMap, 0) << "units off the map";
}
