// The encodings of saved records: what a record writes for particular values, and what a
// reader makes of it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/world/savefixture.h"

using namespace world_test;

namespace {

// The record of one object, as a reference in a fresh archive.
std::vector<BYTE> Record(World& world, const CObject& object) {
    // Close has to come before Data: the archive gathers its output in a buffer, and until that is
    // flushed the file may lack the end of the record.
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, world);
    ar.WriteObject(&object);
    ar.Close();
    return file.Data();
}

// Reads back one object from bytes made by Record, and the caller owns it. The archive ends with
// the call and no relinking follows, so the tests see what reading alone restores. The result may
// be null, which is why callers assert on it before using it.
template <class T>
std::unique_ptr<T> Read(World& world, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes);
    CWorldArchive ar(&file, CArchive::load, world);
    return ar.ReadOwned<T>();
}

// Reads four bytes with the lowest first, so 1F 1F 07 08 gives 0x08071F1F. The top byte is cast
// before its shift because a BYTE promotes to int, and a value of 0x80 or more shifted by 24 would
// not fit there. The caller must make sure that at + 3 is inside the vector.
DWORD DwordAt(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

// Looks at every byte offset rather than every fourth, since a value in a record can start
// anywhere.
bool Contains(const std::vector<BYTE>& bytes, DWORD value) {
    // The test adds 4 to i instead of taking 4 from the size: the size is unsigned, and for fewer
    // than four bytes the subtraction would wrap to a huge bound.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (DwordAt(bytes, i) == value)
            return true;
    return false;
}

} // namespace

TEST(SavedRecords, PlayerCountersAndScrambledValues) {
    // The tables are read once and shared by every SaveWorld, so asserting on f also answers for
    // the second world g made further down.
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Player& p = *f.world.Players().Add(std::make_unique<Player>(f.world));
    p.money = 0x01020304;
    p.nonHumanKills = 77;
    // More than a signed 16-bit counter can hold. The record has to stop at 32767; plain
    // truncation to 16 bits would bring 40000 back as -25536.
    p.humanKills = 40000;
    p.heroDeaths = 12;
    const std::vector<BYTE> bytes = Record(f.world, p);
    // Searches for the plain value at every offset, so the check does not depend on where the
    // money field lies. The equality after reading then shows that the reader undoes the
    // scrambling.
    EXPECT_FALSE(Contains(bytes, 0x01020304)) << "money is stored scrambled";

    // A second world does the reading, so nothing can be found through the objects of the first.
    SaveWorld g;
    const auto back = Read<Player>(g.world, bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->money, 0x01020304);
    EXPECT_EQ(back->nonHumanKills, 77);
    EXPECT_EQ(back->humanKills, 32767);
    EXPECT_EQ(back->heroDeaths, 12);
    // The limit of 32767 belongs to the written copy. Clamping the field of the object itself
    // would change a running game whenever it is saved.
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
    // Both humans have index 3 and 11 kills when written. The human of row NPC03_0 gets its index
    // back, while the Militia human reads index 0, so the index is not restored for every human
    // whose record carries a number.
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
        // The value 3 is the index, not the 11 kills: for a human with an NPC index the record
        // carries the index in place of the kill count. Both cases therefore read 3 here, also the
        // one whose index comes back as 0.
        EXPECT_EQ(back->killCount, 3);
        // The row is compared by name and must be there first, as the next line dereferences it.
        ASSERT_NE(back->staticRow, nullptr);
        EXPECT_EQ(back->staticRow->name, c.text) << "a human keeps its own row";
    }
}

TEST(SavedRecords, AWeaponWithoutASpellEndsWithANullReference) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Weapon plain(f.world, "Iron Axe");
    Weapon casting(f.world, "Wood Staff {castSpell=Fire_Arrow:20}");
    // The spell is put in by hand, so the second half of the test does not rely on the weapon's
    // constructor to make one from the castSpell text.
    casting.spell = std::make_unique<Spell>(f.world, kSpellFireArrow);
    ASSERT_EQ(plain.spell, nullptr);
    const std::vector<BYTE> bytes = Record(f.world, plain);
    // Keeps the two index expressions below inside the vector; with a shorter record, size() - 2
    // would wrap.
    ASSERT_GE(bytes.size(), 2u);
    // A null reference is a two-byte zero, as in MFC archives. The spell reference is the last
    // thing in a weapon's record, so for a weapon without a spell the final two bytes are zero.
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);

    SaveWorld g;
    const auto back = Read<Weapon>(g.world, Record(f.world, casting));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->spell, nullptr);
    EXPECT_EQ(back->spell->spellId, casting.spell->spellId);
    // The remaining values are compared with the weapon that was written rather than with fixed
    // numbers, so changes to the sample tables do not break the test.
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
    // The slots are filled with gaps on purpose. The highest slot set is 4, so the book counts
    // slots 0 to 4, and the reader has to put the spells back at 2 and 4 rather than close them
    // up.
    unit.spellbook->SetSpell(2, std::make_unique<Spell>(f.world, kSpellHeal));
    unit.spellbook->SetSpell(4, std::make_unique<Spell>(f.world, kSpellFireArrow));
    ASSERT_EQ(unit.spellbook->SlotCount(), 5);
    // The selection is saved as well; it is read back through Current below.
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
    // The spell must have found its table row during the read itself, as no later step runs in
    // this test.
    EXPECT_NE(back->spellbook->At(4)->staticRow, nullptr);
}

TEST(SavedRecords, TheItemInUseIsABackReferenceToTheWeapon) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Unit unit(f.world, f.At(20, 20), "Wolf");
    unit.weapon = std::make_unique<Weapon>(f.world, "Wood Staff {castSpell=Fire_Arrow:20}");
    // The unit owns the weapon through weapon, while itemInUse just refers to it. Both lead to the
    // same object, which is what the record has to preserve.
    unit.itemInUse = unit.weapon.get();
    SaveWorld g;
    const auto back = Read<Unit>(g.world, Record(f.world, unit));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->weapon, nullptr);
    // Compares addresses, not contents. If the item in use were written as a second full object,
    // the reader would make an equal weapon at another address and this would fail.
    EXPECT_EQ(back->itemInUse.Get(), back->weapon.get());
    EXPECT_EQ(back->ScrollInUse(), nullptr);
}

TEST(SavedRecords, AnEmptyMapSavesItsBorderNoEntriesAndItsKey) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    // With nothing added to a 64 x 64 map, the flag records come from its border alone. The count
    // is 4096 cells, less the 519 before cell 0x0807, less the 48 x 48 cells inside the border:
    // 4096 - 519 - 2304 = 1273.
    testing_support::PlainMapData data(64, 64);
    const auto map = CWorldMap::Create(data.Data(), {}, nullptr);
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, f.world);
    map->Serialize(ar);
    ar.Close();
    const std::vector<BYTE>& b = file.Data();
    // The layout is a two-byte count, 1273 records of four bytes, a two-byte count of entries and
    // a four-byte key, 5100 bytes in all. The offsets below depend on it, so the test stops here
    // if the size differs.
    ASSERT_EQ(b.size(), 2 + 1273 * 4 + 2 + 4u);
    EXPECT_EQ(b[0] | b[1] << 8, 1273);
    // A record is the cell in the upper 16 bits, then the dynamic flags, then the static flags.
    // Cell 0x0807 is y = 8 and x = 7, and both flag bytes are 0x1F.
    EXPECT_EQ(DwordAt(b, 2), 0x08071F1Fu) << "the first record: (7, 8), border";
    EXPECT_EQ(b[2 + 1273 * 4], 0);
    EXPECT_EQ(b[3 + 1273 * 4], 0);
    // The key may differ from run to run, so it is just required to be nonzero.
    EXPECT_NE(DwordAt(b, b.size() - 4), 0u);
}

TEST(SavedRecords, AWalkerAndAMarkSurviveTheMapSection) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    Unit walker(f.world, f.At(20, 30), "Wolf");
    // Puts the unit on cell (20, 30), packed as y << 8 | x = 0x1E14, which gives that cell the
    // dynamic flags 0x60 expected in the record.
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
    // This archive stays open after the map has been read, because RelinkCells below looks the
    // keys up in it.
    CWorldArchive ar(&in, CArchive::load, g.world);
    g.map->Serialize(ar);
    EXPECT_TRUE(g.map->IsMarked(33, 34));
    EXPECT_EQ(g.map->DynamicFlags(PackCell(20, 30)), 0x60);
    ASSERT_NE(g.map->FindEntry(PackCell(20, 30)), nullptr);
    // The walker's key names no unit of this archive: null, and said on the console.
    g.map->RelinkCells(ar);
    EXPECT_EQ(g.map->FindEntry(PackCell(20, 30))->walker.Get(), nullptr);
    EXPECT_FALSE(g.console.lines.empty());
    // The walker is declared after f and is destroyed before it. Taking it off first keeps it from
    // being destroyed while still on the map.
    f.map->RemoveUnit(walker);
}

TEST(SavedRecords, TheFlagRecordsAreEveryCellFlaggedAboveFifteenInOrder) {
    // Flags read into a full-size map (the saved range's ends, values either side of 16, runs
    // and lone cells), then saved again: the records are those of a cell-by-cell scan.
    SaveWorld f(true, 256, 256);
    ASSERT_TRUE(f.loaded);
    // The fixed seed makes the same cells on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The two ends of the saved range with cells next to them, where a scan that works in blocks
    // is most likely to miss a cell or take one too many.
    std::vector<DWORD> cells = {0x0807, 0x0808, 0x080E, 0x080F, 0xEDE5, 0xEDE6, 0xEDEC, 0xEDED};
    for (int i = 0; i < 300; ++i)
        cells.push_back(0x0807 + rng() % (0xEDED - 0x0807 + 1));
    // Seventeen neighbouring cells. As the flag values repeat every eight cells, the run holds
    // flags on both sides of the limit.
    for (DWORD run = 0x4000; run < 0x4011; ++run)
        cells.push_back(run);
    const BYTE values[] = {15, 16, 0x0F, 0x10, 0x60, 0xF0, 0xFF, 0x01};
    CMemFile in;
    {
        // The section is built by hand in the map's own layout: the counted flag records, a count
        // of zero entries, and the key.
        CArchive ar(&in, CArchive::store);
        ar.WriteCount(static_cast<DWORD>(cells.size()));
        for (std::size_t i = 0; i < cells.size(); ++i)
            ar << (cells[i] << 16 | DWORD{values[i % std::size(values)]} << 8 | 0x20u);
        ar.WriteCount(0);
        ar << DWORD{1};
        ar.Close();
    }
    // Writing left the file's position at its end, and loading has to start from the first byte.
    in.SeekToBegin();
    {
        CWorldArchive ar(&in, CArchive::load, f.world);
        f.map->Serialize(ar);
    }
    // The expectation is taken from the map after loading, not from the input list. Random cells
    // may repeat and the map has flags of its own, and this scan takes in both.
    std::vector<DWORD> expected;
    for (DWORD cell = 0x0807; cell <= 0xEDED; ++cell) {
        const BYTE d = f.map->DynamicFlags(static_cast<WORD>(cell));
        if (d > 15)
            expected.push_back(cell << 16 | DWORD{d} << 8 | f.map->StaticFlags(static_cast<WORD>(cell)));
    }
    // Keeps the comparison from passing on a nearly empty list.
    ASSERT_GT(expected.size(), 150u);
    CMemFile out;
    {
        CWorldArchive ar(&out, CArchive::store, f.world);
        f.map->Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE>& b = out.Data();
    ASSERT_GE(b.size(), 2 + expected.size() * 4);
    // Two bytes are enough for the count: the range 0x0807 to 0xEDED has 58855 cells, below the
    // 0xFFFF at which an MFC count takes a longer form.
    ASSERT_EQ(b[0] | b[1] << 8, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(DwordAt(b, 2 + 4 * i), expected[i]) << "record " << i;
}

TEST(SavedRecords, EveryClassReadsBackAsItWasWritten) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    // Walks the registered classes themselves, so a class added to the registry is tested without
    // a change here.
    for (const CRuntimeClass* cls : World::Classes().Classes()) {
        SCOPED_TRACE(cls->className);
        std::unique_ptr<CObject> object = cls->CreateObject();
        ASSERT_NE(object, nullptr);
        // A reference cast throws when the object is no WorldObject, which fails the test rather
        // than skipping the class.
        auto& w = dynamic_cast<WorldObject&>(*object);
        w.BindWorld(f.world);
        // The factory makes an object without particular values. These casts give some kinds
        // contents of their own, so that more than defaults makes the round trip.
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
        // The name starts at byte 6. Before it, as MFC writes a class for the first time, come a
        // tag, a schema number and the length of the name, two bytes each.
        EXPECT_EQ(std::string(bytes.begin() + 6,
                              bytes.begin() + 6 + static_cast<long>(std::strlen(cls->className))),
                  cls->className);
        SaveWorld g;
        // Asks for a plain CObject, so the class to create has to come from the record and not
        // from the template argument.
        const auto back = Read<CObject>(g.world, bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(&back->GetRuntimeClass(), cls);
        // Writing the copy again compares every saved field at once, without naming fields class
        // by class.
        EXPECT_EQ(Record(g.world, *back), bytes);
    }
}

// A load makes its units by the class's factory, which skips InitFromTemplate: its unit is the
// unit InitFromTemplate makes of no kind, record for record, also of the fields the record
// leaves alone (a saved unit may have no bag or spellbook).
TEST(SavedRecords, TheFactorysUnitIsAUnitOfNoKind) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    std::unique_ptr<CObject> made = Unit::Class.CreateObject();
    auto& factory = static_cast<Unit&>(*made);
    Unit initialised;
    initialised.InitFromTemplate({});
    // Both units are bound after they are made, in the same world, so the records can differ only
    // by how the units were set up.
    factory.BindWorld(f.world);
    initialised.BindWorld(f.world);
    EXPECT_EQ(Record(f.world, factory), Record(f.world, initialised));
    // Equal records say nothing of fields that are not written, so both units are checked for
    // these directly.
    for (const Unit* u : {&factory, &initialised}) {
        ASSERT_NE(u->ai, nullptr);
        ASSERT_NE(u->bag, nullptr);
        EXPECT_TRUE(u->bag->IsEmpty());
        EXPECT_EQ(u->spellbook, nullptr);
        EXPECT_EQ(u->staticRow, nullptr);
        EXPECT_TRUE(u->templateName.empty());
        EXPECT_EQ(u->ScrollInUse(), nullptr);
    }
}

TEST(SavedRecords, AnImageIsItsFieldsOneByOneInBothDirections) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    std::mt19937 rng(391015);
    struct Fields {
        BYTE b = 0;
        WORD w = 0;
        short s = 0;
        int i = 0;
        DWORD d = 0;
        signed char c = 0;
        bool operator==(const Fields&) const = default;
    };
    // One walk serves both the archive and the image, so the two ways visit the same fields in the
    // same order.
    const auto walk = [](auto& io, Fields& v) {
        io.Io(v.b);
        io.Io(v.w);
        io.Io(v.s);
        io.Io(v.i);
        io.Io(v.d);
        io.Io(v.c);
    };
    constexpr std::size_t kImage = 1 + 2 + 2 + 4 + 4 + 1 + 3; // three bytes of padding
    // Odd trials start the 17-byte image 0 to 18 bytes before the end of the buffer: 1 to 16 bytes
    // left split it, and 0 or 17 meet the edge exactly. Even trials write at most 99 bytes first.
    for (int trial = 0; trial < 200; ++trial) {
        Fields v{static_cast<BYTE>(rng()),  static_cast<WORD>(rng()),
                 static_cast<short>(rng()), static_cast<int>(rng()),
                 static_cast<DWORD>(rng()), static_cast<signed char>(rng())};
        // Half of the images straddle the end of the archive's (first) buffer.
        const std::size_t before =
            trial % 2 ? CWorldArchive::kBufferSize - rng() % (kImage + 2) : rng() % 100;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << before << " bytes before");
        const std::vector<BYTE> head(before + 1, 0xA5); // never null, of which before are written
        const auto store = [&](bool image) {
            CMemFile file;
            CWorldArchive ar(&file, CArchive::store, f.world);
            ar.Write(head.data(), static_cast<UINT>(before));
            // Io takes its argument by reference for both directions, so the walk gets a copy and
            // v stays the value to compare with.
            Fields copy = v;
            if (image) {
                ar.IoImage<kImage>([&](ImageIo& io) {
                    walk(io, copy);
                    io.Pad(3);
                });
            } else {
                walk(ar, copy);
                ar << BYTE{0} << BYTE{0} << BYTE{0};
            }
            // A known value after the image shows whether the image took exactly its 17 bytes; one
            // byte more or less would shift the tail that load reads.
            ar << DWORD{0x600DF00D};
            ar.Close();
            return file.Data();
        };
        const std::vector<BYTE> bytes = store(true);
        ASSERT_EQ(bytes, store(false));

        const auto load = [&](bool image) {
            CMemFile file(bytes);
            CWorldArchive ar(&file, CArchive::load, f.world);
            std::vector<BYTE> skipped(before + 1);
            ar.ReadExact(skipped.data(), static_cast<UINT>(before));
            Fields back;
            if (image) {
                ar.IoImage<kImage>([&](ImageIo& io) {
                    walk(io, back);
                    io.Pad(3);
                });
            } else {
                walk(ar, back);
                BYTE pad[3];
                ar.ReadExact(pad, 3);
            }
            DWORD tail = 0;
            ar >> tail;
            // EXPECT rather than ASSERT, since an ASSERT returns without a value and this lambda
            // has to return the fields.
            EXPECT_EQ(tail, 0x600DF00Du);
            return back;
        };
        EXPECT_EQ(load(true), v);
        EXPECT_EQ(load(false), v);
    }
}

TEST(SavedRecords, AUnitOfRandomValuesReadsBackAsItWasWritten) {
    SaveWorld f;
    ASSERT_TRUE(f.loaded);
    std::mt19937 rng(391016);
    const auto any = [&rng]<class T>(T& v) { v = static_cast<T>(rng()); };
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        // Off any map: a loaded token's map comes with the relinking, which a lone record has not.
        Unit u(f.world, CLocation(10 + trial, 20, nullptr), "Goblin");
        // Held items have locations of their own, so they too are taken off the map. Either may be
        // missing, hence the null check.
        for (Item* held : {u.weapon.get(), u.shield.get()})
            if (held)
                held->location.SetMap(nullptr);
        // Kept to 16 bits, unlike the fields filled by any, which take as many low bits as their
        // type holds.
        u.id = rng() % 0x10000;
        any(u.typeCode);
        any(u.changed);
        any(u.seenMask);
        any(u.value);
        any(u.size);
        any(u.moveKind);
        any(u.level);
        any(u.flags);
        any(u.orderCode);
        any(u.targetX);
        any(u.targetY);
        any(u.countdown);
        for (short* v : {&u.body, &u.reaction, &u.mind, &u.spirit, &u.speed, &u.equippedWeight,
                         &u.load, &u.capacity, &u.hitPoints, &u.maxHitPoints, &u.hitPointPeriod,
                         &u.mana, &u.maxMana, &u.manaPeriod, &u.manaReserve, &u.vision})
            any(*v);
        any(u.hitPointRemainder);
        any(u.manaRemainder);
        any(u.reach);
        any(u.experience);
        any(u.preparationTime);
        any(u.recoveryTime);
        any(u.ready);
        any(u.actionEndStamp);
        any(u.decayStage);
        any(u.npcIndex);
        any(u.activeEffectKinds);
        any(u.lastHitSpell);
        const std::vector<BYTE> bytes = Record(f.world, u);

        SaveWorld g;
        const auto back = Read<Unit>(g.world, bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->location.Packed(), u.location.Packed());
        EXPECT_EQ(back->location.FineX(), u.location.FineX());
        EXPECT_EQ(back->location.FineY(), u.location.FineY());
        EXPECT_EQ(back->id, u.id);
        EXPECT_EQ(back->kind, u.kind);
        EXPECT_EQ(back->typeCode, u.typeCode);
        EXPECT_EQ(back->changed, u.changed);
        EXPECT_EQ(back->seenMask, u.seenMask);
        EXPECT_EQ(back->value, u.value);
        EXPECT_EQ(back->size, u.size);
        EXPECT_EQ(back->moveKind, u.moveKind);
        EXPECT_EQ(back->level, u.level);
        EXPECT_EQ(back->flags, u.flags);
        EXPECT_EQ(back->orderCode, u.orderCode);
        EXPECT_EQ(back->targetX, u.targetX);
        EXPECT_EQ(back->targetY, u.targetY);
        EXPECT_EQ(back->countdown, u.countdown);
        EXPECT_EQ(back->body, u.body);
        EXPECT_EQ(back->manaPeriod, u.manaPeriod);
        EXPECT_EQ(back->manaReserve, u.manaReserve);
        EXPECT_EQ(back->vision, u.vision);
        EXPECT_EQ(back->experience, u.experience);
        EXPECT_EQ(back->actionEndStamp, u.actionEndStamp);
        EXPECT_EQ(back->decayStage, u.decayStage);
        EXPECT_EQ(back->killCount, u.npcIndex) << "the NPC index travels as the kill count";
        EXPECT_EQ(back->npcIndex, 0) << "only humans keep an NPC index";
        EXPECT_EQ(back->activeEffectKinds, u.activeEffectKinds);
        EXPECT_EQ(back->lastHitSpell, u.lastHitSpell);
        // Reading moved the index into killCount and left npcIndex at 0. Since the record is
        // written from npcIndex, writing the copy as it stands would put 0 where bytes has the
        // index.
        back->npcIndex = u.npcIndex; // put back for the record
        // Also covers the random fields not compared one by one above, such as hitPoints and load.
        EXPECT_EQ(Record(g.world, *back), bytes) << "what was read writes the same record";
    }
}

TEST(SavedRecords, RecordsCopiedInRunsAreTheirFieldsOneByOne) {
    std::mt19937 rng(391017);
    // N is the size of the image and cannot be deduced from the argument, so the calls below spell
    // out operator()<N>. The lambda returns the image written last, for checks on single bytes.
    const auto same = [&rng]<std::size_t N, class R>(R& random) {
        // Writing: a random record gives the same image both ways.
        std::array<BYTE, N> byField{};
        std::array<BYTE, N> byRun{};
        byRun.fill(0xCC); // padding is written, whatever was there
        ImageIo a(byField, true);
        WalkRecord<false>(a, random);
        a.Finish();
        ImageIo b(byRun, true);
        WalkRecord<true>(b, random);
        b.Finish();
        EXPECT_EQ(byRun, byField);
        // Reading: random bytes give the same record both ways.
        std::array<BYTE, N> image{};
        for (BYTE& x : image)
            x = static_cast<BYTE>(rng());
        // The two records are filled from the same random image, one field by field and one in
        // runs. Random padding bytes in the image must not make them differ.
        R fromFields;
        R fromRuns;
        ImageIo c(image, false);
        WalkRecord<false>(c, fromFields);
        ImageIo d(image, false);
        WalkRecord<true>(d, fromRuns);
        EXPECT_EQ(fromRuns, fromFields);
        // And what was read writes the image again, but for the padding.
        std::array<BYTE, N> again{};
        ImageIo e(again, true);
        WalkRecord<true>(e, fromRuns);
        return again;
    };
    const auto any = [&rng]<class T>(T& v) { v = static_cast<T>(rng()); };
    const auto randomDamage = [&](DamageRecord& r) {
        any(r.attack);
        for (short& s : r.skills)
            any(s);
        for (BYTE* b : {&r.physicalMin, &r.physicalSpan, &r.physicalKind, &r.secondMin,
                        &r.secondSpan, &r.magicMin, &r.magicSpan, &r.magicElement})
            any(*b);
    };
    const auto randomDefence = [&](DefenceRecord& r) {
        any(r.defence);
        any(r.absorption);
        for (short& s : r.resistances)
            any(s);
        for (BYTE& p : r.protections)
            any(p);
    };
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        DamageRecord damage;
        randomDamage(damage);
        same.operator()<24>(damage);
        DefenceRecord defence;
        randomDefence(defence);
        same.operator()<22>(defence);
        ModifierRecord modifier;
        for (signed char& s : modifier.statistics)
            any(s);
        for (short* v : {&modifier.speed, &modifier.capacity, &modifier.maxHitPoints,
                         &modifier.hitPointRegeneration, &modifier.maxMana,
                         &modifier.manaRegeneration, &modifier.vision})
            any(*v);
        randomDamage(modifier.damage);
        randomDefence(modifier.defence);
        const std::array<BYTE, 64> image = same.operator()<64>(modifier);
        // Within the 64 bytes, 18 come before the damage record, whose 24 bytes end at 42; the
        // defence record's 22 fill the rest. Bytes 40 and 41 are thus the end of the damage
        // record, and they are written as zero although the image read in had random bytes there.
        EXPECT_EQ(image[40], 0);
        EXPECT_EQ(image[41], 0) << "the damage record's padding";
    }
}
