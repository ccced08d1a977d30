// The map's magic records and item sets: a special on a cell, a spell in a unit's spellbook, a
// building's caster, enchanted members, items carried, worn and in sacks; records and sets
// that can't be used are left out with their warnings and leave nothing behind.
#include "tests/host/mission/missionfixture.h"
#include "world/lists/itemlist.h"
#include "world/map/cellentry.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/itemmaking.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"

using namespace mission_test;

namespace {

// Put before every body, so owner=1 in a body is the human's side and owner=2 the computer's.
const std::string kSides = "player \"Hero\"\nplayer \"Wolves\" computer\n";

// Each test describes its map as text, may alter the parsed records, and sends the result through
// a real map file and the mission loader, so writing and reading the file are exercised along with
// the placing.
class MagicItems : public MissionTest {
protected:
    void SetUp() override {
        // The order matters: the base fixture first, then the game, then the human who joins it,
        // because a single player map reuses a human who has already joined as its player 1.
        MissionTest::SetUp();
        MakeGame();
        Self();
    }
    // Loads the map of the description after the change, writing it as a file first.
    template <class Change>
    void LoadChanged(const std::string& body, Change change) {
        std::unique_ptr<CMapFile> map = Describe(MapText(40, 1, kSides + body));
        // A failed ASSERT returns from this helper only, which is enough to keep a null map from
        // reaching the change.
        ASSERT_NE(map, nullptr);
        // The change works on the parsed map, before it is written, so a test can put in numbers
        // such as an unusable spell. Its arrays count from 0, while magic=, items= and the
        // warnings count records and sets from 1.
        change(*map);
        WriteMap("test.tvm", *map);
        ASSERT_EQ(Loader().LoadMap("test.tvm"), 0);
    }
    void LoadBody(const std::string& body) {
        LoadChanged(body, [](CMapFile&) {});
    }
    // Null where the cell has no entry, which the tests read as no special having been placed
    // there.
    const MapCellEntry* Entry(int x, int y) { return world().Map()->FindEntry(PackCell(x, y)); }
    Sack* SackAt(int x, int y) { return world().Sacks().SackAt(CLocation(x, y, world().Map())); }
    // The first effect with that modifier, or null if the item has none.
    static const Effect* EffectOf(const Item& item, int modifier) {
        return item.effects.FindIf([modifier](const Effect& e) { return e.modifier == modifier; });
    }
};

} // namespace

TEST_F(MagicItems, ARecordOnACellWithASelectorBelow4IsTheCellsSpecial) {
    // The record of (5, 7), selector 0, spell 26 and entries (12, 40), (3, 9); (5, 7) lies in the
    // map's border, where no special can be, so the same record is put on (15, 17) too.
    LoadChanged("magic cell=15,17 spell=26 power=4 entry=12:40 entry=3:9\n"
                "magic cell=5,7 spell=26 power=4 entry=12:40 entry=3:9\n"
                "magic cell=15,17 selector=3 spell=1 power=2\n"  // the cell has its special
                "magic cell=20,17 selector=1 spell=1 power=9\n"  // no entries: zeros
                "magic cell=21,17 spell=heal\n",                 // spell 0: none
                [](CMapFile& map) { map.magic[4].spell = 0; });
    const MapCellEntry* special = Entry(15, 17);
    ASSERT_NE(special, nullptr);
    // Spell and power come first, then the entries as pairs in the order of the record: 12:40 and
    // 3:9 fill two pairs and the unused third stays zero.
    const CellSpecial expected = {26, 4, 12, 40, 3, 9, 0, 0};
    EXPECT_EQ(special->special, expected);
    ASSERT_NE(Entry(20, 17), nullptr);
    EXPECT_EQ(Entry(20, 17)->special, (CellSpecial{1, 9, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Entry(5, 7), nullptr);
    EXPECT_EQ(Entry(21, 17), nullptr);
    // The list is compared whole, so the third record, which finds its cell already taken, must be
    // dropped without a warning. The altered magic[4] is reported as record 5.
    EXPECT_EQ(WarningTexts(1), (std::vector<std::string>{CMissionLoader::MagicCellWarning(2, 5, 7),
                                                  CMissionLoader::MagicSpellWarning(5, 0)}));
}

// A unit and a building share number 17 here: selector 12 looks its value up among the units for
// the spellbook and among the buildings for the caster.
TEST_F(MagicItems, Selector8GivesASpellbookSpellAndSelector12WithACellACasterToo) {
    LoadBody("structure \"Tower\" 30 30 owner=2 number=17\n"
             "unit \"Wolf\" 12 12 owner=2 number=17\n"
             "unit \"Wolf\" 14 12 owner=2 number=18\n"
             "magic selector=8 value=18 spell=heal power=2\n"
             "magic cell=20,22 selector=12 value=17 spell=fire_ball power=3 first=6\n");
    Unit* wolf = UnitNumbered(18);
    ASSERT_NE(wolf, nullptr);
    ASSERT_NE(wolf->spellbook, nullptr);
    EXPECT_NE(wolf->flags & kUnitHasSpellbook, 0);
    const int heal = world().Tables().spells.FindByName("heal");
    ASSERT_NE(wolf->spellbook->At(heal), nullptr);
    EXPECT_EQ(wolf->spellbook->At(heal)->spellId, heal);

    Unit* first = UnitNumbered(17);
    const int fireBall = world().Tables().spells.FindByName("fire_ball");
    ASSERT_NE(first->spellbook, nullptr);
    EXPECT_NE(first->spellbook->At(fireBall), nullptr);
    EXPECT_EQ(Entry(20, 22), nullptr) << "selector 12 is no special";

    ASSERT_EQ(world().Casters().Count(), 1);
    const VirtualCaster& caster = *world().Casters().Head();
    Building* tower = BuildingNumbered(17);
    // The caster stands where the tower stands and belongs to its owner; the record's own cell
    // (20, 22) is the caster's target cell, checked below.
    EXPECT_EQ(caster.location.Packed(), tower->location.Packed());
    EXPECT_EQ(caster.Owner(), tower->Owner());
    // The radius comes from first=6 and the skill from power=3.
    EXPECT_EQ(caster.radius, 6);
    EXPECT_EQ(caster.SpellId(), fireBall);
    EXPECT_EQ(caster.Skill(), 3);
    EXPECT_EQ(caster.CellX(), 20);
    EXPECT_EQ(caster.CellY(), 22);
    EXPECT_TRUE(WarningTexts(1).empty());
}

// Warnings are expected in the order of the records. The first record names neither a unit nor a
// building numbered 99, yet only the unit is reported: the missing unit ends the record before the
// building is looked for.
TEST_F(MagicItems, UnresolvedUnitsBuildingsAndSpellsAreWarnedAbout) {
    LoadChanged("structure \"Tower\" 30 30 owner=2 number=5\n"
                "unit \"Wolf\" 12 12 owner=2 number=5\n"
                "magic cell=20,22 selector=12 value=99 spell=heal\n" // no unit 99: no caster
                "magic cell=20,22 selector=4 value=98 spell=heal\n"
                "magic selector=8 value=5 spell=heal\n"              // spell 300
                "magic cell=20,22 selector=4 value=5 spell=heal\n",  // spell 29
                [](CMapFile& map) {
                    map.magic[2].spell = 300;
                    map.magic[3].spell = 29;
                });
    // Unit 5 exists, so it is the refused spell 300 alone that leaves it without a spellbook.
    EXPECT_EQ(UnitNumbered(5)->spellbook, nullptr);
    EXPECT_EQ(world().Casters().Count(), 0);
    EXPECT_EQ(WarningTexts(1), (std::vector<std::string>{CMissionLoader::SpellbookUnitWarning(99),
                                                  CMissionLoader::CasterBuildingWarning(98),
                                                  CMissionLoader::MagicSpellWarning(3, 300),
                                                  CMissionLoader::MagicSpellWarning(4, 29)}));
}

TEST_F(MagicItems, MembersTakeTheEffectsOfTheirRecords) {
    // magic=N picks the Nth record, so magic[2] is the one both daggers' neighbour magic=3 names;
    // its third entry, body:2, is turned into modifier 300.
    LoadChanged("magic selector=2 damage=3,5\n"
                "magic spell=fire_arrow power=20\n"
                "magic entry=41:7 entry=tohit:4 entry=body:2\n"
                "magic cell=20,20 selector=2 damage=1,1 spell=heal\n"
                "itemset ground 20 30\n"
                "item \"Axe\" material=Iron magic=1\n"
                "item \"Book Fire\" magic=2\n"
                "item \"Potion Small Healing\" magic=2\n"
                "item \"Dagger\" material=Iron magic=3\n"
                "item \"Dagger\" material=Steel magic=4\n", // a record with a cell: left out
                [](CMapFile& map) { map.magic[2].entries[2].modifier = 300; });
    Sack* sack = SackAt(20, 30);
    ASSERT_NE(sack, nullptr);
    ItemList& items = *sack->contents;
    // Five members are listed and four arrive; the later indexes hold because the one left out is
    // the last.
    ASSERT_EQ(items.Count(), 4);

    const Effect* fire = EffectOf(*items.At(0), kModDamageFire + 1);
    ASSERT_NE(fire, nullptr) << "selector 2 + 43 = 45";
    EXPECT_EQ(fire->RangeMin(), 3);
    // The second number of damage=3,5 is the span above the minimum, not the maximum.
    EXPECT_EQ(fire->RangeSpan(), 5);

    const int arrow = world().Tables().spells.FindByName("fire_arrow");
    // The book and the potion share record 2, so the kind of item alone decides between teaching
    // and casting.
    const Effect* teach = EffectOf(*items.At(1), kModTeachSpell);
    ASSERT_NE(teach, nullptr) << "a book teaches";
    EXPECT_EQ(teach->SpellId(), arrow);
    EXPECT_EQ(teach->Power(), 20);
    EXPECT_EQ(EffectOf(*items.At(1), kModCastSpell), nullptr);
    const Effect* cast = EffectOf(*items.At(2), kModCastSpell);
    ASSERT_NE(cast, nullptr) << "anything else casts";
    EXPECT_EQ(cast->SpellId(), arrow);

    const Item& dagger = *items.At(3);
    ASSERT_NE(EffectOf(dagger, kModDamageBonus), nullptr) << "entry 41 becomes 49";
    EXPECT_EQ(EffectOf(dagger, kModDamageBonus)->effectValue, 7);
    ASSERT_NE(EffectOf(dagger, kModToHit), nullptr);
    EXPECT_EQ(EffectOf(dagger, kModToHit)->effectValue, 4);
    // Record 3 has entries but no spell, so no cast effect may appear.
    EXPECT_EQ(EffectOf(dagger, kModCastSpell), nullptr);
    EXPECT_EQ(dagger.effects.Count(), 2) << "modifier 300 is none";
    EXPECT_EQ(dagger.material, 8) << "the steel dagger is left out";
    // The magic is paid for.
    const std::unique_ptr<Item> plain = MakeItemFromCode(world(), dagger.typeId);
    // The plain item is made from the same type code without the effects, so the difference in
    // price is the effects' own.
    EXPECT_GT(dagger.Price(), plain->Price());
    // Only the bad modifier is reported; the member whose record has a cell is left out silently.
    EXPECT_EQ(WarningTexts(1), std::vector<std::string>{CMissionLoader::MagicModifierWarning(3, 300)});
}

// The unit takes set 1 through items=1. The three ground sets lie on two cells, and sets on the
// same cell are merged.
TEST_F(MagicItems, SetsAreCarriedWornOrLyingInOneSackPerCell) {
    LoadChanged("itemset carried\n"
                "item \"Short Sword\" material=Iron worn\n"
                "item \"Potion Small Healing\"\n"
                "itemset ground 20 30 gold=40\n"
                "item \"Potion Small Healing\"\n"
                "itemset ground 20 30 gold=2\n"
                "item \"Dagger\" material=Iron\n"
                "itemset ground 22 30\n"
                "unit \"Clubman\" 12 12 owner=2 number=4 items=1\n",
                [](CMapFile& map) { map.itemSets[3].AppendMember(0xF000); });
    Unit* clubman = UnitNumbered(4);
    ASSERT_NE(clubman, nullptr);
    ASSERT_NE(clubman->weapon, nullptr);
    EXPECT_EQ(clubman->weapon->Row(), 2) << "the short sword is held";
    ASSERT_NE(clubman->bag, nullptr);
    // The potion isn't marked worn, so it goes to the bag.
    EXPECT_NE(clubman->bag->FindIf([](const Item& i) { return i.itemKind == kItemPotion; }),
              nullptr);

    Sack* sack = SackAt(20, 30);
    ASSERT_NE(sack, nullptr);
    EXPECT_EQ(sack->contents->Count(), 2);
    // Gold of both sets adds up: 40 + 2 = 42, as their members do, one potion and one dagger.
    EXPECT_EQ(sack->gold, 42);
    // A set of no item (a code of kind 15) still lies there.
    ASSERT_NE(SackAt(22, 30), nullptr);
    // The kind is in the top four bits of the code: 0xF000 >> 12 = 15. The member is dropped, but
    // the sack is still made.
    EXPECT_EQ(SackAt(22, 30)->contents->Count(), 0);
    EXPECT_EQ(world().Sacks().Count(), 2);
    EXPECT_TRUE(WarningTexts(1).empty());
}

TEST_F(MagicItems, AnUnknownCarrierOrACellOffTheMapPlacesNothing) {
    LoadChanged("magic spell=fire_arrow power=20\n"
                "itemset carried\n"
                "item \"Short Sword\" material=Iron worn magic=1\n"
                "item \"Potion Small Healing\"\n"
                "itemset ground 20 30 gold=40\n"
                "item \"Potion Small Healing\"\n"
                "unit \"Clubman\" 12 12 owner=2 number=4\n",
                [](CMapFile& map) {
                    // No unit has number 99, so the first set has nobody to carry it; the clubman
                    // of number 4 must not get it instead.
                    map.itemSets[0].carrier = 99;
                    // A set's x counts 256 to a cell, so 3 * 256 is cell 3, the number the warning
                    // gives.
                    map.itemSets[1].x = 3 * 256;
                });
    // The refused ground set loses its 40 gold along with its potion.
    EXPECT_EQ(world().Sacks().Count(), 0);
    Unit* clubman = UnitNumbered(4);
    EXPECT_EQ(clubman->bag->Count(), 0);
    // Only the second set is reported; the one with the unknown carrier is dropped without a
    // warning.
    EXPECT_EQ(WarningTexts(1), std::vector<std::string>{CMissionLoader::ItemSetPlaceWarning(2, 3, 30)});
}
