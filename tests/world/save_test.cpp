// The encodings of saved records: what a record writes for particular values, and what a
// reader makes of it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/world/savefixture.h"

using namespace world_test;

namespace {

// The record of one object, as a reference in a fresh archive.
std::vector<BYTE> Record(World& world, const CObject& object) {
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, world);
    ar.WriteObject(&object);
    ar.Close();
    return file.Data();
}

template <class T>
std::unique_ptr<T> Read(World& world, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes);
    CWorldArchive ar(&file, CArchive::load, world);
    return ar.ReadOwned<T>();
}

DWORD DwordAt(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

bool Contains(const std::vector<BYTE>& bytes, DWORD value) {
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (DwordAt(bytes, i) == value)
            return true;
    return false;
}

} // namespace

TEST(SavedRecords, PlayerCountersAndScrambledValues) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Player& p = *f.world.Players().Add(std::make_unique<Player>(f.world));
    p.money = 0x01020304;
    p.nonHumanKills = 77;
    p.humanKills = 40000;
    p.heroDeaths = 12;
    const std::vector<BYTE> bytes = Record(f.world, p);
    EXPECT_FALSE(Contains(bytes, 0x01020304)) << "money is stored scrambled";

    SaveWorld g;
    const auto back = Read<Player>(g.world, bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->money, 0x01020304);
    EXPECT_EQ(back->nonHumanKills, 77);
    EXPECT_EQ(back->humanKills, 32767);
    EXPECT_EQ(back->heroDeaths, 12);
    EXPECT_EQ(p.humanKills, 40000) << "saving leaves the live counter";
}

TEST(SavedRecords, AnNpcIndexComesBackAsIndexAndKillCount) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    struct Case {
        const char* text;
        BYTE npcIndex;
        BYTE expected;
    };
    for (const Case& c : {Case{"NPC03_0", 3, 3}, Case{"Militia", 3, 0}}) {
        SCOPED_TRACE(c.text);
        Human npc(f.world, f.At(20, 20), c.text);
        npc.npcIndex = c.npcIndex;
        npc.killCount = 11;
        const std::vector<BYTE> bytes = Record(f.world, npc);
        EXPECT_EQ(npc.killCount, 11) << "saving leaves the live kill count";
        SaveWorld g;
        const auto back = Read<Human>(g.world, bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->npcIndex, c.expected);
        EXPECT_EQ(back->killCount, 3);
        ASSERT_NE(back->staticRow, nullptr);
        EXPECT_EQ(back->staticRow->name, c.text) << "a human keeps its own row";
    }
}

TEST(SavedRecords, AWeaponWithoutASpellEndsWithANullReference) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Weapon plain(f.world, "Iron Axe");
    Weapon casting(f.world, "Wood Staff {castSpell=Fire_Arrow:20}");
    casting.spell = std::make_unique<Spell>(f.world, kSpellFireArrow);
    ASSERT_EQ(plain.spell, nullptr);
    const std::vector<BYTE> bytes = Record(f.world, plain);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);

    SaveWorld g;
    const auto back = Read<Weapon>(g.world, Record(f.world, casting));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->spell, nullptr);
    EXPECT_EQ(back->spell->spellId, casting.spell->spellId);
    EXPECT_EQ(back->damage, casting.damage);
    EXPECT_EQ(back->defence, casting.defence);
    ASSERT_NE(back->staticRow, nullptr);
    EXPECT_EQ(back->staticRow->name, casting.staticRow->name);
    EXPECT_EQ(back->typeId, casting.typeId);
    EXPECT_EQ(back->effects.Count(), casting.effects.Count());
}

TEST(SavedRecords, ASpellbookOfFiveSlotsHoldsFourReferences) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Unit unit(f.world, f.At(20, 20), "Shaman Adept");
    unit.spellbook = std::make_unique<Spellbook>(f.world);
    unit.spellbook->SetSpell(2, std::make_unique<Spell>(f.world, kSpellHeal));
    unit.spellbook->SetSpell(4, std::make_unique<Spell>(f.world, kSpellFireArrow));
    ASSERT_EQ(unit.spellbook->SlotCount(), 5);
    unit.spellbook->SelectSpell(4);

    SaveWorld g;
    const auto back = Read<Unit>(g.world, Record(f.world, unit));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->spellbook, nullptr);
    EXPECT_EQ(back->spellbook->SlotCount(), 5);
    EXPECT_EQ(back->spellbook->Current(), 4);
    EXPECT_EQ(back->spellbook->At(0), nullptr);
    EXPECT_EQ(back->spellbook->At(1), nullptr);
    ASSERT_NE(back->spellbook->At(2), nullptr);
    EXPECT_EQ(back->spellbook->At(2)->spellId, kSpellHeal);
    ASSERT_NE(back->spellbook->At(4), nullptr);
    EXPECT_EQ(back->spellbook->At(4)->spellId, kSpellFireArrow);
    EXPECT_NE(back->spellbook->At(4)->staticRow, nullptr);
}

TEST(SavedRecords, TheItemInUseIsABackReferenceToTheWeapon) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Unit unit(f.world, f.At(20, 20), "Wolf");
    unit.weapon = std::make_unique<Weapon>(f.world, "Wood Staff {castSpell=Fire_Arrow:20}");
    unit.itemInUse = unit.weapon.get();
    SaveWorld g;
    const auto back = Read<Unit>(g.world, Record(f.world, unit));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->weapon, nullptr);
    EXPECT_EQ(back->itemInUse.Get(), back->weapon.get());
    EXPECT_EQ(back->ScrollInUse(), nullptr);
}

TEST(SavedRecords, AnEmptyMapSavesItsBorderNoEntriesAndItsKey) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    testing_support::PlainMapData data(64, 64);
    const auto map = CWorldMap::Create(data.Data(), {}, nullptr);
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, f.world);
    map->Serialize(ar);
    ar.Close();
    const std::vector<BYTE>& b = file.Data();
    ASSERT_EQ(b.size(), 2 + 1273 * 4 + 2 + 4u);
    EXPECT_EQ(b[0] | b[1] << 8, 1273);
    EXPECT_EQ(DwordAt(b, 2), 0x08071F1Fu) << "the first record: (7, 8), border";
    EXPECT_EQ(b[2 + 1273 * 4], 0);
    EXPECT_EQ(b[3 + 1273 * 4], 0);
    EXPECT_NE(DwordAt(b, b.size() - 4), 0u);
}

TEST(SavedRecords, AWalkerAndAMarkSurviveTheMapSection) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Unit walker(f.world, f.At(20, 30), "Wolf");
    ASSERT_TRUE(f.map->AddUnit(walker));
    f.map->SetMark(33, 34);
    CMemFile file;
    {
        CWorldArchive ar(&file, CArchive::store, f.world);
        f.map->Serialize(ar);
        ar.Close();
    }
    EXPECT_TRUE(Contains(file.Data(), 0x1E146020u)) << "cell 0x1E14, dynamic 0x60, static 0x20";

    SaveWorld g;
    CMemFile in(file.Data());
    CWorldArchive ar(&in, CArchive::load, g.world);
    g.map->Serialize(ar);
    EXPECT_TRUE(g.map->IsMarked(33, 34));
    EXPECT_EQ(g.map->DynamicFlags(PackCell(20, 30)), 0x60);
    ASSERT_NE(g.map->FindEntry(PackCell(20, 30)), nullptr);
    // The walker's key names no unit of this archive: null, and said on the console.
    g.map->RelinkCells(ar);
    EXPECT_EQ(g.map->FindEntry(PackCell(20, 30))->walker.Get(), nullptr);
    EXPECT_FALSE(g.console.lines.empty());
    f.map->RemoveUnit(walker);
}

TEST(SavedRecords, EveryClassReadsBackAsItWasWritten) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    for (const CRuntimeClass* cls : World::Classes().Classes()) {
        SCOPED_TRACE(cls->className);
        std::unique_ptr<CObject> object = cls->CreateObject();
        ASSERT_NE(object, nullptr);
        auto& w = dynamic_cast<WorldObject&>(*object);
        w.BindWorld(f.world);
        if (auto* spell = dynamic_cast<Spell*>(object.get()))
            spell->spellId = kSpellHeal;
        if (auto* caster = dynamic_cast<VirtualCaster*>(object.get())) {
            caster->radius = 4;
            caster->params = {kSpellFireArrow, 30, 20, 21, 0, 7};
        }
        if (auto* token = dynamic_cast<Token*>(object.get()))
            token->value = 4321;
        const std::vector<BYTE> bytes = Record(f.world, *object);
        // The class record names the class.
        ASSERT_GE(bytes.size(), 6u + std::strlen(cls->className));
        EXPECT_EQ(std::string(bytes.begin() + 6,
                              bytes.begin() + 6 + static_cast<long>(std::strlen(cls->className))),
                  cls->className);
        SaveWorld g;
        const auto back = Read<CObject>(g.world, bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(&back->GetRuntimeClass(), cls);
        EXPECT_EQ(Record(g.world, *back), bytes);
    }
}
