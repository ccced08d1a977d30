// A long run of a mission-sized world on the sample game's data: 300 units of four sides cast
// every spell at each other. Under the sanitizers it shows that no spell effect, unit, corpse
// or sack reaches freed memory, that each object id has exactly one holder and is given back
// once, and that every area leaves the map as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/sacklist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelldelivery.h"
#include "world/objects/spelleffect.h"
#include "world/staticdata/staticdata.h"

namespace {

using world_test::FakeHost;
using world_test::MapSource;

constexpr int kUnits = 300;
constexpr int kSubSteps = 5000;
constexpr int kSides = 4;
constexpr int kMapSize = 96;
// Cells between the units as they stand at the start.
constexpr int kSpacing = 4;
constexpr short kHitPoints = 1500;

// Takes every notification and reads what it is given, as the host's senders do.
class ReadingNotifier final : public CWorldNotifier {
public:
    void SendTokenToAll(Token& t) override { Read(t); }
    void SendTokenChange(Token* t, Player*, int) override {
        if (t)
            Read(*t);
    }
    void SendUnitUpdate(Unit& u, Player*, DWORD) override { Read(u); }
    void SendUnitEquipment(Unit& u, Player*) override { Read(u); }
    void SendItemList(Unit& u, Player*) override { Read(u); }
    void SendUnitCommand(Unit& u, int, int, int) override { Read(u); }
    void SendUnitAttack(Unit& u, Token* target) override {
        Read(u);
        if (target)
            Read(*target);
    }
    void SendRangedAttack(Unit& u) override { Read(u); }
    void SendDamage(Token& t) override { Read(t); }
    void SendUnitDeath(Token& t) override { Read(t); }
    void SendObjectName(Effect& e, Token& t, int) override {
        Read(e);
        Read(t);
    }
    void SendObjectName2(Effect& e, Token& t) override {
        Read(e);
        Read(t);
    }
    void SendSpellAnim(Token& t, int) override { Read(t); }
    // The cells of the square that hold the area, as the area message lists them.
    void SendSpellArea(AreaEffect& a, bool) override {
        Read(a);
        const CWorldMap* map = a.location.Map();
        for (int dy = -a.radius; dy <= a.radius && map; ++dy)
            for (int dx = -a.radius; dx <= a.radius; ++dx)
                sum += map->EffectAtXY(a, a.location.X() + dx, a.location.Y() + dy) == &a;
    }
    void SendProjectile(Unit* caster, const Spell& s, Unit* target, int) override {
        sum += s.spellId;
        if (caster)
            Read(*caster);
        if (target)
            Read(*target);
    }
    void SendProjectileAtPoint(Unit* caster, const Spell& s, const CLocation&, int) override {
        sum += s.spellId;
        if (caster)
            Read(*caster);
    }
    void SendProjectileHits(Unit* caster, const Spell&, const TokenMap& hits) override {
        if (caster)
            Read(*caster);
        for (const Unit* u = hits.Head(); u; u = hits.NextAfter(u))
            Read(*u);
    }
    void SendEvent(int, int, int, Player*) override {}
    void SendEvent182(Player*, int, int) override {}
    void SendSignal(int, Player*) override {}
    void SendText(const std::string&, Player*) override {}
    void SendSystemText(int, int, Player*) override {}
    void SendHeroSaved(Player&) override {}
    void SendKnowledge(Player*) override {}
    void SendShopTable(Token&, ItemList&, Player*, int) override {}
    void SendShopContents(Token&, const CShopShelfView&, Player*, int) override {}
    void SendShopStock(const CShopStockView&, Player*, int) override {}

    long long sum = 0;

private:
    void Read(const Token& t) { sum += t.Id() + t.typeCode + t.location.Packed(); }
};

// Keeps the first line the world's rules report.
class QuietConsole final : public CWorldConsole {
public:
    void Post(const std::string& line) override {
        if (lines++ == 0)
            first = line;
    }
    int lines = 0;
    std::string first;
};

// Every unit with a spellbook casts as soon as it is free: each its own round of all the
// spells, at a unit of another side drawn by the test's generator (control_spirit at a corpse
// that can rise, ground spells at the target's cell).
class CastingAi final : public CWorldAi {
public:
    CastingAi(World& world, unsigned seed) : m_world(world), m_draw(seed) {}

    bool casting = true;

    void StepUnit(Unit& u) override {
        if (u.actionPhase != kPhaseIdle || u.hitPoints < 1)
            return;
        u.actionCode = kActionIdle;
        if (!casting || !u.spellbook)
            return;
        Unit* target = PickTarget(u);
        if (!target)
            return;
        const int spellId = 1 + static_cast<int>((u.Id() + m_casts++) % (kSpellCount - 1));
        Spell* spell = u.spellbook->At(spellId);
        if (!spell)
            return;
        u.spellInUse = spell;
        u.target = target;
        u.targetX = target->location.X();
        u.targetY = target->location.Y();
        u.actionCode = spell->IsTargetKind1() ? kActionCastAtUnit : kActionCastAtCell;
        if (spellId == kSpellControlSpirit) {
            u.actionCode = kActionCastAtCell;
            if (const Unit* corpse = RisingCorpse()) {
                u.targetX = corpse->location.X();
                u.targetY = corpse->location.Y();
            }
        }
    }
    void SetUpHumanoid(Unit&) override {}
    void FollowUnit(Unit&, Unit&) override {}
    void OrderHold(UnitGroup&, int) override {}
    void RegisterGroup(UnitGroup&) override {}
    void SetIdleAtPosition(Unit&) override {}
    BYTE BlockedCellAnswer(Unit&, WORD) override { return 0; }
    // Up to n units round the first target.
    void PrismaticTargets(Unit*, Unit& first, TokenMap& list, int n) override {
        TokenMap near;
        m_world.Map()->CollectUnitsNear(first.location.Packed(), 3, near);
        for (Unit* u = near.Head(); u && list.Count() < n; u = near.NextAfter(u))
            list.Add(*u);
    }
    void ExecuteInstant(int) override {}
    void AddPlayer(Player&) override {}
    void RemovePlayer(Player&) override {}
    BYTE Relation(int a, int b) const override { return a == b ? kRelationAllied : kRelationEnemy; }
    // Its relations follow from the ids alone: a saved game holds nothing of it.
    void SerializeState(CWorldArchive&) override {}
    void RelinkState(CWorldArchive&) override {}

private:
    Unit* PickTarget(const Unit& caster) {
        TokenMap& live = m_world.LiveUnits();
        const int count = live.Count();
        for (int tries = 0; tries < 4 && count > 0; ++tries) {
            Unit* u = live.At(static_cast<int>(m_draw() % static_cast<unsigned>(count)));
            if (u && u != &caster && u->Owner() != caster.Owner() && u->hitPoints > 0)
                return u;
        }
        return nullptr;
    }
    const Unit* RisingCorpse() {
        return m_world.Corpses().FindIf([](const Unit& c) { return c.decayStage == 2; });
    }

    World& m_world;
    std::minstd_rand m_draw;
    unsigned m_casts = 0;
};

// The world's own delivery, noting the spells it is handed.
class NotingDelivery final : public CSpellDelivery {
public:
    explicit NotingDelivery(World& world) : m_own(world) {}
    void Deliver(SpellShot shot) override {
        spells.insert(shot.spellId);
        m_own.Deliver(std::move(shot));
    }
    std::set<int> spells;

private:
    SpellEffectDelivery m_own;
};

struct SoakWorld {
    SoakWorld() {
        tables.SetConsole([](const std::string&) {});
        loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
        world.SetTables(tables);
        world.Rng().Seed(29);
        world.SetMap(CWorldMap::Create(source.Data(), {}, &world.LiveUnits()));
        world.Map()->SetAiController(&ai);
        world.SetAi(&ai);
        world.SetSpellDelivery(&delivery);
    }
    ~SoakWorld() {
        world.SetAi(nullptr);
        world.SetSpellDelivery(nullptr);
    }

    // Sides 1..4, computer players all, with a group each.
    void MakeSides() {
        for (int s = 1; s <= kSides; ++s) {
            auto player = std::make_unique<Player>(world);
            player->id = static_cast<WORD>(s);
            player->computerFlag = 1;
            player->groups.Add(std::make_unique<UnitGroup>());
            sides.push_back(std::move(player));
        }
    }

    // 300 units of several kinds, sizes and move kinds on a grid, each with a book of every
    // spell and mana to cast them.
    void MakeUnits() {
        static constexpr std::array kinds{"Shaman", "Wolf",   "Orc Warrior", "Troll",
                                          "Bat",    "Dragon", "Skeleton",    "Giant Spider"};
        const CWorldMap& map = *world.Map();
        int made = 0;
        for (int y = map.MinY() + 1; y + 3 <= map.MaxY() && made < kUnits; y += kSpacing) {
            for (int x = map.MinX() + 1; x + 3 <= map.MaxX() && made < kUnits; x += kSpacing) {
                Player& side = *sides[static_cast<size_t>(made % kSides)];
                auto unit =
                    std::make_unique<Unit>(world, CLocation(x, y, world.Map()),
                                           kinds[static_cast<size_t>(made) % kinds.size()], &side);
                unit->maxHitPoints = kHitPoints;
                unit->hitPoints = kHitPoints;
                unit->AddSpellbook();
                for (int id = 1; id < kSpellCount; ++id)
                    unit->spellbook->SetSpell(id, std::make_unique<Spell>(world, id));
                unit->flags |= kUnitManaCaster;
                unit->maxMana = 30000;
                unit->mana = 30000;
                Unit* u = side.groups.Head()->AddUnit(std::move(unit));
                side.units.Add(*u);
                world.LiveUnits().AddWithNewId(*u);
                EXPECT_TRUE(world.Map()->AddUnit(*u)) << u->templateName;
                ++made;
            }
        }
        EXPECT_EQ(made, kUnits);
    }

    void SubStep() {
        world.LiveUnits().ActAll(world.Corpses());
        world.SpellEffects().ActAll();
        ++world.subStepCounter;
        if (world.subStepCounter % 16 == 12)
            world.LiveUnits().TickAll(notifier, world.Corpses());
        if (world.subStepCounter % 16 == 0)
            ++world.roundCounter;
    }

    // Every id taken has exactly one holder among the units, corpses and sacks, and every
    // holder's id is taken; no id was given back twice.
    void CheckIds() {
        std::vector<int> holders(65536, 0);
        const auto hold = [&](const Token& t) {
            if (t.Id() != 0)
                ++holders[t.Id()];
        };
        for (const Unit* u = world.LiveUnits().Head(); u; u = world.LiveUnits().NextAfter(u))
            hold(*u);
        for (const Unit* u = world.Corpses().Head(); u; u = world.Corpses().NextAfter(u))
            hold(*u);
        for (const Sack* s = world.Sacks().Head(); s; s = world.Sacks().NextAfter(s))
            hold(*s);
        int wrong = 0;
        for (int id = 1; id < 65536 && wrong < 5; ++id) {
            const int n = holders[static_cast<size_t>(id)];
            if (n > 1 || world.ObjectIds().IsUsed(static_cast<WORD>(id)) != (n == 1)) {
                ADD_FAILURE() << "id " << id << ": " << n << " holders, taken "
                              << world.ObjectIds().IsUsed(static_cast<WORD>(id)) << " at sub-step "
                              << world.subStepCounter;
                ++wrong;
            }
        }
        EXPECT_EQ(world.ObjectIds().StrayFrees(), 0) << "at sub-step " << world.subStepCounter;
    }

    CStaticData tables;
    bool loaded = false;
    MapSource source{kMapSize, kMapSize};
    ReadingNotifier notifier;
    QuietConsole console;
    FakeHost host;
    World world{notifier, console, host};
    CastingAi ai{world, 29};
    NotingDelivery delivery{world};
    std::vector<std::unique_ptr<Player>> sides;
};

} // namespace

TEST(SpellSoak, ThreeHundredUnitsCastEverySpellForFiveThousandSubSteps) {
    SoakWorld f;
    ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin";
    f.MakeSides();
    f.MakeUnits();
    const int idsAtStart = f.world.ObjectIds().FreeCount();

    int mostEffects = 0;
    // The kinds of effect seen in the list: point effects, transports, areas by mode.
    std::set<std::string> seen;
    for (int step = 0; step < kSubSteps; ++step) {
        f.SubStep();
        mostEffects = std::max(mostEffects, f.world.SpellEffects().Count());
        SpellEffectList& list = f.world.SpellEffects();
        for (const SpellEffect* e = list.Head(); e; e = list.NextAfter(e)) {
            std::string name = e->GetRuntimeClass().className;
            if (e->IsKindOf(AreaEffect::Class))
                name += " " + std::to_string(static_cast<const AreaEffect*>(e)->Mode());
            seen.insert(name);
        }
        if (step % 16 == 0)
            f.CheckIds();
        if (testing::Test::HasFailure())
            break;
    }
    f.CheckIds();
    // The run did what it was meant to: effects of every kind came and went, units fell, rose
    // as ghosts and gave their ids back.
    EXPECT_GT(mostEffects, 100);
    EXPECT_EQ(seen, (std::set<std::string>{"AreaEffect 0", "AreaEffect 1", "AreaEffect 2",
                                           "PointEffect", "SpellTransport"}));
    // Every spell but those that act at once (heal, drain life, control_spirit, teleport).
    std::set<int> delivered;
    for (int id = 1; id < kSpellCount; ++id)
        if (id != kSpellHeal && id != kSpellDrainLife && id != kSpellControlSpirit &&
            id != kSpellTeleport)
            delivered.insert(id);
    EXPECT_EQ(f.delivery.spells, delivered);
    EXPECT_LT(f.world.LiveUnits().Count(), kUnits);
    EXPECT_FALSE(f.world.Corpses().IsEmpty());
    EXPECT_NE(f.world.ObjectIds().FreeCount(), idsAtStart);
    EXPECT_EQ(f.console.lines, 0) << f.console.first;

    // The casting stops; once every effect has run its course no cell holds one.
    f.ai.casting = false;
    for (int step = 0; step < 4000 && !f.world.SpellEffects().IsEmpty(); ++step)
        f.SubStep();
    EXPECT_TRUE(f.world.SpellEffects().IsEmpty());
    f.world.Map()->Entries().ForEach([](WORD cell, const MapCellEntry& entry) {
        EXPECT_EQ(entry.CountEffects(), 0) << "cell " << cell;
    });
    f.CheckIds();
}
