/*
 * Checks what the objects placed in a world have in common: their centre, who has seen them,
 * copying, their links to owner and map, and their runtime classes. The tests set fields directly
 * on objects in a bare world fixture, so no static tables are involved. The class test goes both
 * ways, from an object to its class record and from a class name back to a new object. The last
 * test covers a caster that carries its spell with it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/outpost.h"
#include "world/objects/spelleffect.h"
#include "world/objects/tavern.h"

using world_test::MapSource;
using world_test::WorldFixture;

TEST(Token, FootprintCentreGrowsWithSize) {
    WorldFixture f;
    struct Case {
        int size;
        BYTE subX;
        // A cell is 256 fine units wide, and each size step above 1 moves the centre by half a
        // cell. Size 2 gives 10 x 256 + 128 + 128 = 2816, and size 3 starting at the cell's edge
        // gives 2560 + 256, the same value.
        WORD centre;
    } cases[] = {{1, 128, 10 * 256 + 128}, {2, 128, 2816}, {3, 0, 10 * 256 + 256}};
    for (const Case& c : cases) {
        Unit unit(f.world);
        unit.size = static_cast<BYTE>(c.size);
        unit.location.SetFine(10 * 256 + c.subX, 4 * 256 + 128);
        EXPECT_EQ(unit.CentreFineX(), c.centre) << c.size;
        EXPECT_EQ(unit.CentreFineY(), 4 * 256 + 128 + (c.size - 1) * 128) << c.size;
    }
}

TEST(Token, VisibilityFollowsScanBits) {
    WorldFixture f;
    Player one(f.world);
    one.scanBit = 0x0002;
    Player seventeen(f.world);
    seventeen.scanBit = 0x0002; // ids 1 and 17 share a bit
    Player computer(f.world);   // no bit
    Token t(f.world);
    EXPECT_TRUE(t.IsUnseenBy(one));
    t.MarkSeenBy(one);
    EXPECT_TRUE(t.IsSeenBy(one));
    EXPECT_TRUE(t.IsSeenBy(seventeen));
    // Marking for a player without a bit changes nothing, and such a player never counts as having
    // seen the token.
    t.MarkSeenBy(computer);
    EXPECT_FALSE(t.IsSeenBy(computer));
    EXPECT_EQ(t.seenMask, 0x0002);
}

TEST(Token, ACopyKeepsTheDescriptionButNotTheIdOrEffects) {
    WorldFixture f;
    const auto map = MapSource(32, 32).Build();
    Player owner(f.world);
    Token original(f.world, CLocation(12, 13, map.get()), &owner);
    original.id = 400;
    original.kind = 3;
    original.typeCode = 40;
    original.changed = 1;
    original.seenMask = 0x0006;
    original.value = 90;
    original.effects.Add(std::make_unique<Effect>(f.world));
    const Token copy(original);
    // An id stands for one object, so the copy starts with 0, and the effects stay with the
    // original.
    EXPECT_EQ(copy.id, 0u);
    EXPECT_TRUE(copy.effects.IsEmpty());
    EXPECT_EQ(copy.kind, 3);
    EXPECT_EQ(copy.typeCode, 40);
    EXPECT_EQ(copy.changed, 1);
    EXPECT_EQ(copy.seenMask, 0x0006);
    EXPECT_EQ(copy.value, 90);
    EXPECT_EQ(copy.Owner(), &owner);
    EXPECT_EQ(copy.location.Packed(), PackCell(12, 13));
    EXPECT_EQ(copy.location.Map(), map.get());
    EXPECT_EQ(&copy.GetWorld(), &f.world);
}

TEST(Token, NewTokensStandOnTheWorldsMapAndForgetADeletedOwner) {
    WorldFixture f;
    f.world.SetMap(MapSource(32, 32).Build());
    auto owner = std::make_unique<Player>(f.world);
    const Token t(f.world, CLocation(), owner.get());
    // Without a location the token takes the world's current map and cell 0.
    const Token onMap(f.world);
    EXPECT_EQ(onMap.location.Map(), f.world.Map());
    EXPECT_EQ(onMap.location.Packed(), 0);
    EXPECT_EQ(t.Owner(), owner.get());
    // The token outlives its owner here. Owner() must turn null instead of returning a pointer to
    // the deleted player.
    owner.reset();
    EXPECT_EQ(t.Owner(), nullptr);
    // Deleting the map leaves the token on no map.
    f.world.SetMap(nullptr);
    EXPECT_EQ(onMap.location.Map(), nullptr);
}

TEST(Token, ClassTestsAndRuntimeClasses) {
    WorldFixture f;
    // The token is held by its base class, so the checks below go through virtual calls and the
    // runtime class record.
    struct Case {
        std::unique_ptr<Token> token;
        const char* name;
        bool unit, building;
    };
    Case cases[] = {
        {std::make_unique<Token>(f.world), "Token", false, false},
        {std::make_unique<VirtualCaster>(), "VirtualCaster", false, false},
        {std::make_unique<Unit>(f.world), "Unit", true, false},
        {std::make_unique<Building>(), "Building", false, true},
        {std::make_unique<Outpost>(), "Outpost", false, true},
        {std::make_unique<Tavern>(), "Tavern", false, true},
        {std::make_unique<Shop>(), "Shop", false, true},
        {std::make_unique<Effect>(), "Effect", false, false},
        {std::make_unique<Effect_DirectDamage>(), "Effect_DirectDamage", false, false},
        {std::make_unique<SpellEffect>(), "SpellEffect", false, false},
        {std::make_unique<AreaEffect>(), "AreaEffect", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.token->GetRuntimeClass().className), c.name);
        EXPECT_EQ(c.token->IsUnit(), c.unit) << c.name;
        EXPECT_EQ(c.token->IsBuilding(), c.building) << c.name;
        // The cast to Building is valid only for the cases marked as buildings.
        if (c.building) {
            EXPECT_EQ(static_cast<Building&>(*c.token).IsOutpost(),
                      c.name == std::string("Outpost"));
        }
        EXPECT_FALSE(c.token->IsItem()) << c.name;
        EXPECT_FALSE(c.token->IsHumanoid()) << c.name;
        EXPECT_TRUE(c.token->IsKindOf(Token::Class)) << c.name;
        EXPECT_TRUE(c.token->IsKindOf(CObject::Class)) << c.name;
        EXPECT_EQ(c.token->GetRuntimeClass().schema, 1) << c.name;
        // The class table makes an object of the same class by name.
        const CRuntimeClass* byName = World::Classes().Find(c.name);
        ASSERT_NE(byName, nullptr) << c.name;
        // Compares addresses: there is one record for each class, and the table refers to that
        // same record.
        EXPECT_EQ(byName, &c.token->GetRuntimeClass());
        const std::unique_ptr<CObject> made = byName->CreateObject();
        ASSERT_NE(made, nullptr) << c.name;
        // The new object must be of the named class itself and not of a base.
        EXPECT_EQ(&made->GetRuntimeClass(), byName) << c.name;
    }
    EXPECT_FALSE(Unit(f.world).IsKindOf(Building::Class));
    EXPECT_FALSE(Token(f.world).IsKindOf(Unit::Class));
    EXPECT_TRUE(Player(f.world).IsKindOf(WorldObject::Class));
    EXPECT_EQ(World::Classes().Find("token"), nullptr); // names are exact
    EXPECT_EQ(World::Classes().Find("WorldObject"), nullptr);
    // WorldObject serves as a base in IsKindOf, but it can't be created and is not listed by name.
    EXPECT_EQ(WorldObject::Class.CreateObject(), nullptr);
    // Listing a class twice is refused when the table is built.
    EXPECT_THROW(CRuntimeClassTable({&Token::Class, &Unit::Class, &Token::Class}),
                 std::logic_error);
}

TEST(Token, AVirtualCasterKeepsItsSpellRecord) {
    WorldFixture f;
    Player owner(f.world);
    // After the owner come the radius, spell id, skill and the target cell. The target (22, 23) is
    // kept apart from the caster's own cell (20, 21).
    const VirtualCaster caster(f.world, CLocation(20, 21, nullptr), &owner, 4, 13, 50, 22, 23);
    EXPECT_EQ(caster.radius, 4);
    EXPECT_EQ(caster.SpellId(), 13);
    EXPECT_EQ(caster.Skill(), 50);
    EXPECT_EQ(caster.CellX(), 22);
    EXPECT_EQ(caster.CellY(), 23);
    EXPECT_EQ(caster.params[4], 0);
    EXPECT_EQ(caster.Owner(), &owner);
    EXPECT_EQ(caster.location.Packed(), PackCell(20, 21));
}
