// The AI records' saved images: every field at its offset, little-endian, padding zero; and a
// unit record's references through a saved world, which read null once their object is gone.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/world/savefixture.h"
#include "world/services/airecords.h"

using namespace world_test;

namespace {

// The bytes of an image: each value little-endian in its width at its offset, the rest zero.
struct Field {
    // Byte position from the start of the image. Golden writes through at(), so an offset past the
    // end throws and fails the test instead of writing beyond the array.
    std::size_t offset;
    // Number of bytes written; the tables use 1, 2 and 4. Four is the limit, since a larger width
    // would shift the 32-bit value by 32 or more.
    int width;
    // Only the low width bytes are used. A signed field is given as its two's complement bits, so
    // -2 in two bytes is 0xFFFE.
    DWORD value;
};

// Builds the expected image independently of ToImage, from a list of offsets. For {0x24, 2,
// 0xFFFE} it puts 0xFE at 0x24 and 0xFF at 0x25. Entries that overlap are not detected: the later
// one overwrites.
template <std::size_t N>
std::array<BYTE, N> Golden(std::initializer_list<Field> fields) {
    // The empty braces zero the array, so bytes that no entry covers are expected to be zero and
    // stray data in the padding fails the comparison.
    std::array<BYTE, N> image{};
    for (const Field& f : fields) {
        for (int i = 0; i < f.width; ++i)
            image.at(f.offset + static_cast<std::size_t>(i)) =
                static_cast<BYTE>(f.value >> (8 * i));
    }
    return image;
}

} // namespace

// The values count upwards byte by byte, 0x11, 0x12, 0x13 and so on, so a swapped, shifted or
// wrongly sized field changes the image. A new field in the record needs a value here and an entry
// in the table below.
TEST(AiRecordImages, AUnitRecordPutsEachFieldAtItsOffset) {
    UnitAiState r;
    r.homeCell = 0x1211;
    r.patrolDestination = 0x1413;
    r.legUnderWay = 0x18171615;
    r.task = 0x19;
    r.phase = 0x1A;
    r.taskCell = 0x1C1B;
    r.taskRange = 0x1D;
    r.phaseCount = 0x1E;
    // A negative value shows that the sign survives being stored in two bytes.
    r.formationDx = -2;
    r.formationDy = 0x2221;
    r.castX = 0x23;
    r.castY = 0x24;
    r.retreatThreshold = 0x28272625;
    r.fleeThreshold = 0x2C2B2A29;
    r.retreatClass = 0x2D;
    r.orderDone = 0x31302F2E;
    r.alerted = 0x35343332;
    r.attackerCell = 0x3736;
    r.attackerAge = 0x38;
    r.castOnUnit = 0x3C3B3A39;
    r.chosenCast = 0x403F3E3D;
    r.marchMark = 0x44434241;
    r.guardRange = 0x45;
    r.detectionRange = 0x46;
    // The image does not keep these pairs together: the three first numbers lie at 0x78, 0x7C and
    // 0x80, the three second ones at 0x84, 0x88 and 0x8C. The pair {0x47, 0x48} is therefore split
    // between 0x78 and 0x84.
    r.spells = {{{0x47, 0x48}, {0x49, 0x4A}, {0x4B, 0x4C}}};
    r.waypoints = {1, 2, 3}; // not in the image
    // References are written as 32-bit keys that the caller supplies, as a pointer would mean
    // nothing in a file. These seven land in order at 0x0C, 0x10, 0x18, 0x20, 0x28, 0x30 and 0x68.
    const UnitAiKeys keys{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

    const UnitAiImage want = Golden<kUnitAiImageSize>({
        {0x00, 2, 0x1211},     {0x02, 2, 0x1413},     {0x04, 4, 0x18171615}, {0x08, 1, 0x19},
        {0x09, 1, 0x1A},       {0x0A, 2, 0x1C1B},     {0x0C, 4, 0xA1},       {0x10, 4, 0xA2},
        {0x14, 1, 0x1D},       {0x15, 1, 0x1E},       {0x18, 4, 0xA3},       {0x20, 4, 0xA4},
        {0x24, 2, 0xFFFE},     {0x26, 2, 0x2221},     {0x28, 4, 0xA5},       {0x30, 4, 0xA6},
        {0x3C, 1, 0x23},       {0x3D, 1, 0x24},       {0x40, 4, 0x28272625}, {0x44, 4, 0x2C2B2A29},
        {0x4C, 1, 0x2D},       {0x50, 4, 0x31302F2E}, {0x54, 4, 0x35343332}, {0x58, 2, 0x3736},
        {0x5A, 1, 0x38},       {0x5C, 4, 0x3C3B3A39}, {0x60, 4, 0x403F3E3D}, {0x68, 4, 0xA7},
        {0x6C, 4, 0x44434241}, {0x70, 1, 0x45},       {0x71, 1, 0x46},       {0x78, 4, 0x47},
        {0x7C, 4, 0x49},       {0x80, 4, 0x4B},       {0x84, 4, 0x48},       {0x88, 4, 0x4A},
        {0x8C, 4, 0x4C},
    });
    EXPECT_EQ(r.ToImage(keys), want);

    // Reading is checked by writing again: a field that FromImage skipped would keep its starting
    // value and differ in the second image. FromImage leaves the keys in savedKeys, as it has no
    // objects to point the references at.
    UnitAiState back;
    back.FromImage(want);
    EXPECT_EQ(back.ToImage(back.savedKeys), want) << "every field read back";
    EXPECT_EQ(back.savedKeys, keys);
    // The image has no room for the waypoints, so the three set in r do not come back this way. A
    // saved world keeps them separately, as a later test shows.
    EXPECT_TRUE(back.waypoints.empty());
}

// Works as the unit record's test does, but ToImage takes no keys here because no entry of this
// image is a reference. The gaps, such as 0x04 to 0x09, must stay zero.
TEST(AiRecordImages, AGroupRecordPutsEachFieldAtItsOffset) {
    GroupAiState g;
    g.holdCentre = 0x0201;
    g.groupIndex = 0x2221;
    g.groupTargetCell = 0x0403;
    g.wanderCounter = 0x05;
    g.groupMode = 0x06;
    g.fineCentre = 0x0A090807;
    g.centreCell = 0x0C0B;
    g.spread = 0x0D;
    g.largestLeash = 0x0E;
    g.extent = 0x0F;
    g.guardRadius = 0x10;
    g.engagedFlag = 0x14131211;
    g.engagedTurns = 0x18171615;
    g.baseRadius = 0x19;
    g.speed = 0x1A;
    g.activityCount = 0x1B;
    g.alwaysActive = 0x1F1E1D1C;
    const GroupAiImage want = Golden<kGroupAiImageSize>({
        {0x00, 2, 0x0201},
        {0x02, 2, 0x2221},
        {0x0A, 2, 0x0403},
        {0x15, 1, 0x05},
        {0x20, 1, 0x06},
        {0x24, 4, 0x0A090807},
        {0x28, 2, 0x0C0B},
        {0x2A, 1, 0x0D},
        {0x2B, 1, 0x0E},
        {0x2C, 1, 0x0F},
        {0x2D, 1, 0x10},
        {0x30, 4, 0x14131211},
        {0x34, 4, 0x18171615},
        {0x38, 1, 0x19},
        {0x44, 1, 0x1A},
        {0x45, 1, 0x1B},
        {0x48, 4, 0x1F1E1D1C},
    });
    EXPECT_EQ(g.ToImage(), want);
    GroupAiState back;
    back.FromImage(want);
    EXPECT_EQ(back.ToImage(), want);
}

TEST(AiRecordImages, APlayerRecordIsItsFormationModeInTheLastByte) {
    PlayerAiState p;
    EXPECT_EQ(p.ToImage(), (Golden<kPlayerAiImageSize>({{0x1F, 1, 2}}))) << "2 when made";
    // Any value but the starting 2 will do; with 2, a FromImage that did nothing would pass.
    p.formationMode = 7;
    PlayerAiState back;
    back.FromImage(p.ToImage());
    EXPECT_EQ(back.formationMode, 7);
}

// Comparing whole images checks all the stored starting values at once: one byte is 1 and the rest
// are zero. A changed default in either record shows up here.
TEST(AiRecordImages, NewRecordsHoldThePartsStartingValues) {
    const UnitAiState u;
    EXPECT_EQ(u.ToImage({}), (Golden<kUnitAiImageSize>({{0x71, 1, 1}}))) << "detection range 1";
    const GroupAiState g;
    EXPECT_EQ(g.ToImage(), (Golden<kGroupAiImageSize>({{0x45, 1, 1}}))) << "activity count 1";
}

// A unit keeps its record inside itself; the holder reads as the pointer it replaces.
TEST(AiRecordImages, AUnitsRecordLiesInsideTheUnitAndReadsAsAPointer) {
    WorldFixture f;
    Unit unit(f.world);
    // Addresses are compared as byte pointers so that the record's start and end can be measured
    // against the unit's own extent.
    const auto* first = reinterpret_cast<const BYTE*>(&unit);
    const auto* record = reinterpret_cast<const BYTE*>(unit.ai.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record >= first && record + sizeof(UnitAiState) <= first + sizeof(Unit));
    EXPECT_EQ(&*unit.ai, unit.ai.get());
    EXPECT_EQ(unit.ai->task, kTaskNone);

    // A record made apart puts its fields in; the record stays where it was.
    auto made = std::make_unique<UnitAiState>();
    // Assigning from a unique_ptr looks like taking over a pointer, yet the contents move into the
    // unit's own storage. The address therefore stays the same, and the waypoints must move along
    // with the plain fields.
    made->task = kTaskHunt;
    made->waypoints = {5, 6, 7};
    unit.ai = std::move(made);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(unit.ai.get()), record);
    EXPECT_EQ(unit.ai->task, kTaskHunt);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(unit.ai->waypoints, (std::vector<WORD>{5, 6, 7}));

    // Reset reads null, as an emptied pointer; a fresh record is the new one's values.
    unit.ai.reset();
    EXPECT_FALSE(unit.ai);
    EXPECT_EQ(unit.ai, nullptr);
    EXPECT_EQ(unit.ai.get(), nullptr);
    // After a reset there is no record to write to, so MakeFresh must come before the next use of
    // the holder. Nothing of the earlier hunt or its waypoints may show through.
    unit.ai.MakeFresh();
    ASSERT_TRUE(unit.ai);
    EXPECT_EQ(unit.ai->task, kTaskNone);
    EXPECT_TRUE(unit.ai->waypoints.empty());
    unit.ai->task = kTaskWatch;
    // This time the holder is full when assigned to, and the old task must give way to the new
    // record's.
    unit.ai = std::make_unique<UnitAiState>();
    EXPECT_EQ(unit.ai->task, kTaskNone);
}

TEST(AiRecordImages, ReferencesSurviveASavedWorldAndReadNullOnceTheirObjectIsGone) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    a.Populate();
    Player& red = *a.world.Players().Head();
    Unit& hero = *red.hero.Get();
    Unit* wolf = nullptr;
    TokenListIter it;
    // The walk does not stop at a match, so the last live wolf is the one used.
    for (Unit* u = it.First(a.world.LiveUnits()); u; u = it.Next()) {
        if (u->templateName == "Wolf")
            wolf = u;
    }
    ASSERT_NE(wolf, nullptr);
    Building& house = *a.world.Buildings().Head();
    // Four references share two targets, so the test also shows that two fields naming one object
    // come back as the same object.
    hero.ai->taskTarget = &house;
    hero.ai->castTarget = wolf;
    hero.ai->protectedUnit = wolf;
    hero.ai->building = &house;
    hero.ai->waypoints = {PackCell(10, 11), PackCell(12, 13)};
    // Zero differs from the starting value 2, so the check after loading can't pass by default.
    red.ai->formationMode = 0;
    red.groups.Head()->ai->waypoints = {PackCell(5, 6)};
    red.groups.Head()->ai->groupMode = kGroupHoldAndFight;
    const std::vector<BYTE> saved = a.Save();

    SaveWorld b;
    ASSERT_NO_THROW(b.Load(saved));
    // Saving the loaded world must give the same bytes, which also covers saved state that the
    // checks below do not name.
    EXPECT_EQ(b.Save(), saved);
    Player& red2 = *b.world.Players().Head();
    Unit& hero2 = *red2.hero.Get();
    EXPECT_EQ(hero2.ai->taskTarget.Get(), b.world.Buildings().Head());
    EXPECT_EQ(hero2.ai->building.Get(), b.world.Buildings().Head());
    ASSERT_NE(hero2.ai->castTarget.Get(), nullptr);
    EXPECT_EQ(static_cast<Unit*>(hero2.ai->castTarget.Get())->templateName, "Wolf");
    EXPECT_EQ(hero2.ai->protectedUnit.Get(), hero2.ai->castTarget.Get());
    EXPECT_EQ(hero2.ai->waypoints, (std::vector<WORD>{PackCell(10, 11), PackCell(12, 13)}));
    EXPECT_EQ(red2.ai->formationMode, 0);
    EXPECT_EQ(red2.groups.Head()->ai->waypoints, std::vector<WORD>{PackCell(5, 6)});
    EXPECT_EQ(red2.groups.Head()->ai->groupMode, kGroupHoldAndFight);

    // The wolf and the house go: the record reads them as absent.
    Unit* wolf2 = static_cast<Unit*>(hero2.ai->castTarget.Get());
    // The unit leaves the map first, while it still exists. Its owner's RemoveUnit then destroys
    // it, so wolf2 must not be used after that call.
    ASSERT_TRUE(b.map->RemoveUnit(*wolf2));
    wolf2->owner->RemoveUnit(*wolf2);
    b.world.Buildings().Clear();
    EXPECT_EQ(hero2.ai->castTarget.Get(), nullptr);
    EXPECT_EQ(hero2.ai->protectedUnit.Get(), nullptr);
    EXPECT_EQ(hero2.ai->taskTarget.Get(), nullptr);
    EXPECT_EQ(hero2.ai->building.Get(), nullptr);
}

// A record naming an object the file does not hold (here one that belongs to no list): the
// reference reads null, the unit's task is dropped, and a unit whose AI state needed the object
// stands at its cell; a unit whose objects are all found keeps its task.
TEST(AiRecordImages, AReferenceTheFileDoesNotHoldDropsTheTaskAndStandsAUnitThatNeededIt) {
    SaveWorld a;
    ASSERT_TRUE(a.loaded);
    a.Populate();
    Player& red = *a.world.Players().Head();
    Unit& hero = *red.hero.Get();
    Player& blue = *a.world.Players().FindByName("Blue");
    a.Add(std::make_unique<Unit>(a.world, a.At(25, 25), "Wolf", &blue), blue, *blue.groups.Head());
    // The stray is made on the map's coordinates but added to no list, so the save has a key for
    // it and no object. It must live until a.Save(), or the references would already read null
    // before saving.
    auto stray = std::make_unique<Unit>(a.world, a.At(40, 40), "Wolf", nullptr);
    struct Case {
        const char* what;
        int state;
        // Sets the one reference under test. The lambdas capture nothing, which lets them convert
        // to this plain function pointer.
        void (*refer)(UnitAiState&, Unit&);
        int stateAfter;
    };
    // Attacking, guarding and casting can't go on without their object, so those units end up
    // standing. A move can do without the followed unit, so its order stays kAiMove although the
    // task is dropped as well.
    const Case cases[] = {
        {"attack", kAiAttack, [](UnitAiState& r, Unit& u) { r.taskTarget = &u; }, kAiStand},
        {"guard", kAiGuard, [](UnitAiState& r, Unit& u) { r.protectedUnit = &u; }, kAiStand},
        {"cast", kAiCastOnUnit, [](UnitAiState& r, Unit& u) { r.castTarget = &u; }, kAiStand},
        {"move", kAiMove, [](UnitAiState& r, Unit& u) { r.followedUnit = &u; }, kAiMove},
    };
    std::vector<Unit*> units;
    TokenListIter it;
    // Takes five units, one for each of the four cases and one whose target exists. The hero is
    // passed over because it serves as that target.
    for (Unit* u = it.First(a.world.LiveUnits()); u && units.size() < std::size(cases) + 1;
         u = it.Next()) {
        if (u != &hero)
            units.push_back(u);
    }
    ASSERT_EQ(units.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Phase and home cell get values unlike the expected ones, so a reset can be seen. Home
        // (1, 1) changes only for a unit made to stand.
        units[i]->orderCode = cases[i].state;
        units[i]->ai->task = kTaskHunt;
        units[i]->ai->phase = kAiPhaseStriking;
        units[i]->ai->homeCell = PackCell(1, 1);
        cases[i].refer(*units[i]->ai, *stray);
    }
    Unit& kept = *units.back();
    kept.orderCode = kAiAttack;
    kept.ai->task = kTaskHunt;
    kept.ai->taskTarget = &hero;
    // Pointers into the first world are of no use in the second, so units are matched by id, which
    // the save keeps.
    const std::vector<WORD> ids = [&] {
        std::vector<WORD> v;
        for (Unit* u : units)
            v.push_back(u->Id());
        return v;
    }();

    SaveWorld b;
    ASSERT_NO_THROW(b.Load(a.Save()));
    const auto loaded = [&b](WORD id) {
        TokenListIter units2;
        for (Unit* u = units2.First(b.world.LiveUnits()); u; u = units2.Next())
            if (u->Id() == id)
                return u;
        // The cast gives both returns the type Unit*; a bare nullptr would make the lambda's
        // return type ambiguous.
        return static_cast<Unit*>(nullptr);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Unit* u = loaded(ids[i]);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->ai->taskTarget.Get(), nullptr);
        EXPECT_EQ(u->ai->protectedUnit.Get(), nullptr);
        EXPECT_EQ(u->ai->castTarget.Get(), nullptr);
        EXPECT_EQ(u->ai->followedUnit.Get(), nullptr);
        EXPECT_EQ(u->ai->task, kTaskNone);
        EXPECT_EQ(u->ai->phase, kAiPhaseChoose);
        EXPECT_EQ(u->orderCode, cases[i].stateAfter);
        // A unit made to stand takes the cell it is on as its home, while the moving one keeps (1,
        // 1).
        EXPECT_EQ(u->ai->homeCell,
                  cases[i].stateAfter == kAiStand ? u->location.Packed() : PackCell(1, 1));
    }
    Unit* kept2 = loaded(ids.back());
    ASSERT_NE(kept2, nullptr);
    EXPECT_EQ(kept2->orderCode, kAiAttack);
    EXPECT_EQ(kept2->ai->task, kTaskHunt);
    ASSERT_NE(kept2->ai->taskTarget.Get(), nullptr);
    // The hero of the second world is another object, so ids are compared and not addresses.
    EXPECT_EQ(kept2->ai->taskTarget->Id(), hero.Id());
}
