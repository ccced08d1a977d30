// Hero files and the hero list: the file's bytes (round trips, damaged files refused, names
// and numbers from outside), and the list on the main window as the program builds it (the real
// battle view and quick-item bar, the sample game's rule tables and "npc.reg"), in a scratch
// hero folder: listing, reading, writing, renaming, deleting, purging, the display unit rebuilt
// from the record, the host's hero data saved, the wait for the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/quickitembar.h"
#include "foundation/core/gameglobals.h"
#include "frontend/herofile.h"
#include "frontend/herolist.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/quietworld.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using namespace mainwindow_test;

namespace {

// A full record with every field set, two items (one of them with a cast) and host data.
CHeroFile FullHero() {
    CHeroFile h;
    h.stamp = 0x0102030405060708ull;
    SetFieldText(h.name, "Brenna of the Fens");
    SetFieldText(h.text, "kept as it is");
    h.recordFlags = HeroRecordCompleted;
    h.heroFlags = HeroFlagsFemale;
    h.body = 31;
    h.reaction = 29;
    h.mind = 22;
    h.spirit = 27;
    h.skill = 3;
    h.face = 4;
    h.serverId = 28;
    for (size_t i = 0; i < h.reserved.size(); ++i)
        h.reserved[i] = static_cast<BYTE>(0xA0 + i);
    h.hostValues = {1500, 12, 3, 1};
    h.spareValue = 0xDEADBEEF;
    h.quickKeys = 0x07FF0300;
    for (size_t i = 0; i < h.unit.bytes.size(); ++i)
        h.unit.bytes[i] = static_cast<BYTE>(i * 7 + 1);
    h.unitKind = 1;
    h.unitFace = 4;
    CClientItem sword;
    sword.SetType(0x1123, 32);
    sword.AddProperty(ItemPropertyDamageMin, 4);
    sword.AddProperty(ItemPropertyDamageSpan, 6);
    h.items[0] = sword;
    CClientItem helmet;
    helmet.SetType(0x2301, 2);
    helmet.AddProperty(15, 3);
    h.items[5] = helmet;
    h.hostData = {0x05DC, 0, 12, 0, 3, 0, 1, 0, 0xBEEF, 0x1234, 7};
    return h;
}

CHeroFile ShortHero(DWORD server, const char* name) {
    CHeroFile h;
    h.stamp = 77;
    SetFieldText(h.name, name);
    h.recordFlags = HeroRecordShort;
    h.body = h.reaction = h.mind = h.spirit = 25;
    h.skill = 1;
    h.face = 2;
    h.serverId = server;
    return h;
}

DWORD U32At(const std::vector<BYTE>& b, size_t at) {
    return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 |
           static_cast<DWORD>(b[at + 2]) << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}
void PutU32(std::vector<BYTE>& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

// The bytes lie where the layout puts them, and a file read and written again is the same file,
// short or full.
TEST(HeroFileBytes, ShortAndFullRecordsRoundTripByteForByte) {
    const CHeroFile full = FullHero();
    const std::vector<BYTE> bytes = HeroFileBytes(full);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TvCh");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[HeroNameOffset])),
              "Brenna of the Fens");
    EXPECT_EQ(U32At(bytes, HeroRecordFlagsOffset), HeroRecordCompleted);
    EXPECT_EQ(U32At(bytes, HeroServerIdOffset), 28u);
    // The header's values again at 140 (after the host values, the spare value, the quick
    // keys), the unit's name group at 244, the quick keys at 316, the markers at 320.
    EXPECT_EQ(U32At(bytes, 140), 1500u);
    EXPECT_EQ(U32At(bytes, 156), 0xDEADBEEFu);
    EXPECT_EQ(U32At(bytes, 164), 31u);
    EXPECT_EQ(bytes[HeroUnitNameOffset], full.unit.bytes[0]);
    EXPECT_EQ(U32At(bytes, 276), 1u);
    EXPECT_EQ(U32At(bytes, 316), 0x07FF0300u);
    EXPECT_EQ(U32At(bytes, 320), 1u);
    EXPECT_EQ(U32At(bytes, 324), 0u);
    EXPECT_EQ(U32At(bytes, 340), 1u);
    // Two item records (5 + 32 and 5 + 2 bytes), the count, the words.
    const size_t hostAt = HeroItemsOffset + 37 + 7;
    EXPECT_EQ(U32At(bytes, hostAt), 11u);
    EXPECT_EQ(bytes.size(), hostAt + 4 + 22);

    const std::vector<BYTE> shortBytes = HeroFileBytes(ShortHero(5, "New"));
    EXPECT_EQ(shortBytes.size(), HeroShortSize);

    for (const std::vector<BYTE>* b : {&bytes, &shortBytes}) {
        CHeroFile read;
        std::string why;
        ASSERT_TRUE(ParseHeroFile(*b, &read, &why)) << why;
        EXPECT_EQ(HeroFileBytes(read), *b);
    }
    CHeroFile read;
    std::string why;
    ASSERT_TRUE(ParseHeroFile(bytes, &read, &why));
    EXPECT_EQ(read.hostData, full.hostData);
    ASSERT_TRUE(read.items[0] && read.items[5]);
    EXPECT_EQ(read.items[0]->GetProperty(ItemPropertyDamageSpan), 6);
    EXPECT_FALSE(read.items[1]);
}

// A damaged file is refused with its reason: cut anywhere, not marked, counting more than it
// holds; none is read past its end (the sanitizers watch).
TEST(HeroFileBytes, DamagedFilesAreRefused) {
    const std::vector<BYTE> good = HeroFileBytes(FullHero());
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<long>(n));
        CHeroFile h;
        std::string why;
        EXPECT_FALSE(ParseHeroFile(cut, &h, &why)) << "cut to " << n;
        EXPECT_FALSE(why.empty());
    }
    const size_t hostAt = HeroItemsOffset + 37 + 7;
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another mark", [](std::vector<BYTE>& b) { b[3] = 'x'; }, "it is not a hero file"},
        {"host data counted past the end", [&](std::vector<BYTE>& b) { PutU32(b, hostAt, 12); },
         "it ends inside the host's data"},
        {"host data counted in the billions",
         [&](std::vector<BYTE>& b) { PutU32(b, hostAt, 0xFFFFFFF0u); },
         "it holds more host data than the game uses"},
        {"property bytes counted past the end",
         [](std::vector<BYTE>& b) {
             b.resize(hostAt);
             b[HeroItemsOffset + 37 + 4] = 200;
         },
         "it ends inside the hero's equipment"},
        {"a slot marked with no record",
         [](std::vector<BYTE>& b) {
             b.resize(hostAt);
             PutU32(b, 320 + 4 * 11, 0x5A5A5A5A);
         },
         "it ends inside the hero's equipment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> b = good;
        c.damage(b);
        CHeroFile h;
        std::string why;
        EXPECT_FALSE(ParseHeroFile(b, &h, &why));
        EXPECT_EQ(why, c.reason);
    }
}

TEST(HeroFileBytes, NamesAndNumbersFromOutsideStayInTheirFields) {
    // A name without its zero reads as its first 31 characters.
    CHeroFile h = ShortHero(0, "");
    std::fill(h.name.begin(), h.name.end(), 'N');
    CHeroFile read;
    std::string why;
    ASSERT_TRUE(ParseHeroFile(HeroFileBytes(h), &read, &why));
    EXPECT_EQ(FieldText(read.name), std::string(31, 'N'));
    std::array<char, 32> field{};
    SetFieldText(field, std::string(40, 'x'));
    EXPECT_EQ(field[31], '\0');
    EXPECT_EQ(FieldText(field), std::string(31, 'x'));

    struct Case {
        const char* name;
        std::optional<DWORD> number;
    };
    for (const Case& c : std::vector<Case>{{"game0000.chr", 0},
                                           {"game0042.chr", 42},
                                           {"GAME9999.CHR", 9999},
                                           {"game12ab.chr", std::nullopt},
                                           {"game-001.chr", std::nullopt},
                                           {"game 001.chr", std::nullopt},
                                           {"game00001.chr", std::nullopt},
                                           {"game0001.sav", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeroFileNumber(c.name), c.number);
    }
    EXPECT_EQ(HeroFileName(7), "game0007.chr");
    EXPECT_EQ(HeroFileName(12345), "game12345.chr");
}

// The display unit's image keeps every byte it holds.
TEST(HeroFileBytes, TheUnitImageMapsOntoTheDisplayUnitWithoutLoss) {
    CHeroUnitImage image;
    for (size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = static_cast<BYTE>(0x30 + i);
    CUnit unit;
    ApplyUnitImage(image, unit);
    EXPECT_EQ(UnitImageOf(unit), image);
}

namespace {

// The program's main window with the real battle view and quick-item bar, the hero list
// installed, a scratch hero folder, a client's session on server 5.
class HeroFiles : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        char start[1024];
        GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
        m_savedStart = start;
        folder = m_dir.MakeDir("heroes");
        SetStartDirectory(folder.c_str());
        m_savedLog = SetHeroListLog([this](const std::string& line) { said.push_back(line); });
        m_savedWriter = ClientCampaign().writeHeroFile;
        // The game's rule tables, as the main menu loads them.
        AppServices().loadStaticData = [] {
            TheStaticData().LoadOrRebuild(testing_support::GameDir() + "/World/Data/");
        };
        InstallHeroList();
        OpenWithBar();
        SessionMode = SessionClient;
        window->InitialValue = 5;
    }
    void TearDown() override {
        ClientCampaign().writeHeroFile = m_savedWriter;
        AppServices().loadStaticData = nullptr;
        SetHeroListLog(m_savedLog);
        SetStartDirectory(m_savedStart.c_str());
        TheHeroList() = CHeroList();
        HostSession::TearDown();
    }
    void OpenWithBar(const char* commandLine = "") {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f = FakeFactory();
        f.battleView = [](const RECT& r) -> CBattleViewBase* {
            return new TestView(r.left, r.top, r.right, r.bottom);
        };
        f.quickItemBar = [](LONG id, const RECT& r) -> CPanel* { return new CQuickItemBar(id, r); };
        f.messageDialog = nullptr;
        window->SetScreenFactory(f);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
    }
    CQuickItemBar& bar() { return *static_cast<CQuickItemBar*>(window->QuickItemBar); }
    std::string PathOf(DWORD number) const { return folder + "/" + HeroFileName(number); }
    void Put(DWORD number, const std::vector<BYTE>& bytes,
             fs::file_time_type time = fs::file_time_type::clock::now()) {
        testing_support::TempDir::WriteTo(PathOf(number), std::string(bytes.begin(), bytes.end()));
        fs::last_write_time(PathOf(number), time);
    }
    // The host's saved data of a premade fighter, as a host sends it.
    static std::vector<WORD> RealHostData() {
        const std::vector<BYTE> b = testing_support::ReadAll(testing_support::SourceDir() +
                                                             "/fuzz/corpus/herodata/fighter.hero");
        std::vector<WORD> words(b.size() / 2);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<WORD>(b[2 * i] | b[2 * i + 1] << 8);
        return words;
    }
    // A fresh start of the list, as a new run of the game has it.
    void Forget() {
        TheHeroList() = CHeroList();
        testView().ForgetObjects();
        bar().keySlots = {-1, -1, -1, -1};
    }

    std::string folder;
    std::vector<std::string> said;

private:
    std::string m_savedStart;
    HeroListLog m_savedLog;
    std::function<void(const WORD*, int)> m_savedWriter;
};

} // namespace

// A hero made from the command line, written short, then written full with the host's data;
// a new run lists it, reads it into the record, the display unit and the quick-item bar, and
// writes the very same bytes again. With TARVEL_WRITE_HERO_FILE_SEEDS set to a folder the
// files are kept there as the fuzz target's seeds.
TEST_F(HeroFiles, AHeroWrittenReadAndWrittenAgainIsTheSameFile) {
    const char* seeds = std::getenv("TARVEL_WRITE_HERO_FILE_SEEDS");
    struct Case {
        const char* seed;
        DWORD flags;
        int skill;
    };
    for (const Case& c :
         {Case{"fighter.chr", 0, 2}, Case{"mage.chr", HeroFlagsMage | HeroFlagsFemale, 4}}) {
        SCOPED_TRACE(c.seed);
        fs::remove_all(folder);
        fs::create_directory(folder);
        Forget();
        CHeroList& list = TheHeroList();
        list.Enumerate();
        list.SetHeroFromCommandLine(c.flags, "Ann", nullptr);
        list.SetStatistics(30, 28, 25, 27, c.skill);
        list.recordFlags |= HeroRecordCompleted;
        ASSERT_TRUE(list.WriteHeroFile(nullptr, 0)) << list.LastError();
        const DWORD number = list.numbers[size_t(list.selected)];
        EXPECT_EQ(testing_support::ReadAll(PathOf(number)).size(), HeroShortSize);
        if (seeds)
            testing_support::TempDir::WriteTo(std::string(seeds) + "/short-" + c.seed, [&] {
                const auto b = testing_support::ReadAll(PathOf(number));
                return std::string(b.begin(), b.end());
            }());

        bar().keySlots = {3, -1, 24, 7};
        const std::vector<WORD> data = RealHostData();
        ASSERT_TRUE(list.WriteHeroFile(data.data(), data.size())) << list.LastError();
        const std::vector<BYTE> written = testing_support::ReadAll(PathOf(number));
        EXPECT_EQ(U32At(written, HeroRecordFlagsOffset), HeroRecordCompleted);
        EXPECT_EQ(U32At(written, 316), 0x0718FF03u);
        const CUnit* before = HeroDisplayUnit();
        ASSERT_NE(before, nullptr);
        const CHeroUnitImage image = UnitImageOf(*before);
        std::vector<WORD> types;
        for (const auto& item : before->wornItems)
            types.push_back(item ? item->type : 0);
        if (seeds)
            testing_support::TempDir::WriteTo(std::string(seeds) + "/" + c.seed,
                                              std::string(written.begin(), written.end()));

        Forget();
        CHeroList& again = TheHeroList();
        again.Enumerate();
        ASSERT_EQ(again.numbers, (std::vector<DWORD>{number}));
        EXPECT_EQ(again.names, (std::vector<std::string>{"Ann", "New hero"}));
        EXPECT_EQ(again.name, "Ann");
        EXPECT_EQ(again.heroFlags, c.flags);
        EXPECT_EQ(again.skill, c.skill);
        EXPECT_EQ(again.hostData, data);
        EXPECT_EQ(again.hostValues[0], static_cast<LONG>(data[0] | data[1] << 16));
        const CUnit* unit = HeroDisplayUnit();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(UnitImageOf(*unit), image);
        for (size_t slot = 0; slot < types.size(); ++slot)
            EXPECT_EQ(unit->wornItems[slot] ? unit->wornItems[slot]->type : 0, types[slot]);
        EXPECT_EQ(unit->unitFlags & (UnitFlagMage | UnitFlagFemale),
                  ((c.flags & HeroFlagsMage) ? UnitFlagMage : 0u) |
                      ((c.flags & HeroFlagsFemale) ? UnitFlagFemale : 0u));
        EXPECT_EQ(bar().keySlots, (std::array<int, 4>{3, -1, 24, 7}));
        EXPECT_EQ(window->Hero.name, "Ann");

        ASSERT_TRUE(again.WriteHeroFile(again.hostData.data(), again.hostData.size()));
        EXPECT_EQ(testing_support::ReadAll(PathOf(number)), written);
    }
}

// The seeds of the hero-file fuzz target are hero files the game wrote; they still read and
// write back unchanged.
TEST(HeroFileBytes, TheFuzzSeedsAreHeroFilesThatRoundTrip) {
    const std::string seeds = testing_support::SourceDir() + "/fuzz/corpus/herofile/";
    int n = 0;
    for (const auto& entry : fs::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().string());
        const std::vector<BYTE> bytes = testing_support::ReadAll(entry.path().string());
        CHeroFile h;
        std::string why;
        ASSERT_TRUE(ParseHeroFile(bytes, &h, &why)) << why;
        EXPECT_EQ(HeroFileBytes(h), bytes);
        ++n;
    }
    EXPECT_GE(n, 4);
}

TEST_F(HeroFiles, TheListHoldsThisServersHeroesNewestFirstAndKeepsTheOthersNumbers) {
    const auto now = fs::file_time_type::clock::now();
    using std::chrono::hours;
    Put(0, HeroFileBytes(ShortHero(5, "Oldest")), now - hours(3));
    Put(3, HeroFileBytes(ShortHero(5, "Newest")), now);
    Put(2, HeroFileBytes(ShortHero(5, "Same time, found first")), now - hours(1));
    Put(4, HeroFileBytes(ShortHero(5, "Same time, found next")), now - hours(1));
    Put(1, HeroFileBytes(ShortHero(9, "Another server's")), now);
    // Not hero files: another mark, and a name whose number is not digits (left out); a hero
    // file cut short (left out, its number kept).
    std::vector<BYTE> marked = HeroFileBytes(ShortHero(5, "Marked"));
    marked[0] = 'X';
    Put(5, marked);
    testing_support::TempDir::WriteTo(folder + "/game00x7.chr", "TvCh");
    std::vector<BYTE> cut = HeroFileBytes(FullHero());
    cut.resize(300);
    Put(6, cut);

    CHeroList& list = TheHeroList();
    list.Enumerate();
    EXPECT_EQ(list.numbers, (std::vector<DWORD>{3, 2, 4, 0}));
    EXPECT_EQ(list.names,
              (std::vector<std::string>{"Newest", "Same time, found first", "Same time, found next",
                                        "Oldest", "New hero"}));
    std::vector<DWORD> others = list.otherNumbers;
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<DWORD>{1, 6}));
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.name, "Newest");
    ASSERT_EQ(list.Problems().size(), 3u);
    EXPECT_EQ(list.Problems()[0], "game0005.chr is left out: it is not a hero file.");
    EXPECT_EQ(list.Problems()[1], "game0006.chr is left out: it ends inside the hero's figure.");
    EXPECT_EQ(list.Problems()[2], "game00x7.chr is left out: its number is not four digits.");
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 3), list.Problems());
    // The lowest number no listed file, no other server's and no damaged hero has; the file
    // with another mark is no hero.
    EXPECT_EQ(list.NewFileNumber(), 5u);

    // With 0 and 2, a new hero gets 1; with 0, 1 and 2, it gets 3.
    for (const auto& [present, expected] :
         std::vector<std::pair<std::vector<DWORD>, DWORD>>{{{0, 2}, 1}, {{0, 1, 2}, 3}}) {
        CHeroList fresh;
        fresh.numbers = present;
        EXPECT_EQ(fresh.NewFileNumber(), expected);
    }
}

TEST_F(HeroFiles, AnEmptyFolderOrASinglePlayerGameListsOnlyTheNewHeroRow) {
    CHeroList& list = TheHeroList();
    list.Enumerate();
    EXPECT_EQ(list.names, (std::vector<std::string>{"New hero"}));
    EXPECT_TRUE(list.numbers.empty());
    // Reading row 0 made the display unit and read nothing.
    const CUnit* unit = HeroDisplayUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->id, 1);
    EXPECT_EQ(list.name, "Self");

    Put(3, HeroFileBytes(ShortHero(5, "Kept")));
    SessionMode = SessionSinglePlayer;
    list.Enumerate();
    EXPECT_EQ(list.names, (std::vector<std::string>{"New hero"}));
    EXPECT_TRUE(list.numbers.empty());
    // Nor is a hero file written in single player.
    list.SetHeroFromCommandLine(0, "Solo", nullptr);
    EXPECT_TRUE(list.WriteHeroFile(nullptr, 0));
    EXPECT_EQ(list.numbers, (std::vector<DWORD>{0}));
    EXPECT_FALSE(fs::exists(PathOf(0)));
}

// A short record: the display unit is what the host would make of the hero: the world's Human of
// the premade template, with the starting weapon of its skill at level 10 and its statistics.
TEST_F(HeroFiles, TheDisplayUnitIsRebuiltFromTheRecordWithTheWorldsRules) {
    window.reset();
    OpenWithBar("-nameAnnabel -female -mage");
    CHeroList& list = TheHeroList();
    list.SetHeroFromCommandLine(0, nullptr, nullptr);
    EXPECT_EQ(list.name, "Annabel");
    EXPECT_EQ(list.heroFlags, HeroFlagsFemale | HeroFlagsMage);
    list.SetStatistics(24, 26, 35, 31, 2);

    const CUnit* unit = HeroDisplayUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(TheStaticData().IsLoaded());
    testing_support::QuietWorld scratch(TheStaticData(), 0);
    Human human(scratch.world, CLocation(0, 0, nullptr), PremadeHeroTemplate(true, true),
                HumanMaking{true, false});
    human.GiveStartingEquipment(2, 10);
    human.SetOwnStatistics(24, 26, 35, 31);
    human.Recalc();
    EXPECT_EQ(unit->body, human.body);
    EXPECT_EQ(unit->reaction, human.reaction);
    EXPECT_EQ(unit->mind, human.mind);
    EXPECT_EQ(unit->spirit, human.spirit);
    EXPECT_EQ(unit->hitPoints, human.maxHitPoints);
    EXPECT_EQ(unit->maxHitPoints, human.maxHitPoints);
    EXPECT_EQ(unit->mana, human.maxMana);
    EXPECT_GT(unit->maxMana, 0);
    EXPECT_EQ(unit->infoValueC, 0);
    EXPECT_EQ(unit->Name(), "Annabel");
    ASSERT_NE(human.weapon, nullptr);
    ASSERT_NE(unit->wornItems[0], nullptr);
    EXPECT_EQ(unit->wornItems[0]->type, human.weapon->typeId);
    EXPECT_EQ(unit->wornItems[0]->propertyBytes, 32);
    EXPECT_EQ(unit->wornItems[1], nullptr);
    for (int part = 3; part <= 12; ++part) {
        const Item* piece = human.equipment[size_t(part)].get();
        const CClientItem* worn = unit->wornItems[size_t(part - 1)].get();
        EXPECT_EQ(worn ? worn->type : 0, piece ? piece->typeId : 0) << "part " << part;
    }

    // Written short and read back, the record rebuilds the same unit.
    ASSERT_TRUE(list.WriteHeroFile(nullptr, 0));
    const CHeroUnitImage image = UnitImageOf(*unit);
    Forget();
    TheHeroList().Enumerate();
    ASSERT_NE(HeroDisplayUnit(), nullptr);
    EXPECT_EQ(UnitImageOf(*HeroDisplayUnit()), image);
    EXPECT_EQ(HeroDisplayUnit()->unitFlags & 0xFF, UnitFlagComposedHuman | UnitFlagMage |
                                                       UnitFlagFemale | UnitFlagPortraitStale |
                                                       UnitFlagHero);
}

TEST_F(HeroFiles, ANewHeroFromTheCommandLineIsAFemaleMageOfTwentyFives) {
    window.reset();
    OpenWithBar("-female -mage -nameZora");
    window->InitialValue = 5;
    CHeroList& list = TheHeroList();
    list.SetHeroFromCommandLine(0, nullptr, nullptr);
    EXPECT_EQ(list.name, "Zora");
    EXPECT_EQ(list.heroFlags, 0xC0u);
    EXPECT_EQ(std::vector<int>({list.body, list.reaction, list.mind, list.spirit, list.skill}),
              std::vector<int>({25, 25, 25, 25, 1}));
    EXPECT_EQ(list.recordFlags, HeroRecordShort);
    EXPECT_EQ(list.serverId, 5u);
    // Without "-name" the hero is "Unnamed".
    window.reset();
    OpenWithBar("-mage");
    list.SetHeroFromCommandLine(0, nullptr, nullptr);
    EXPECT_EQ(list.name, "Unnamed");
    EXPECT_EQ(list.heroFlags, 0x40u);
}

// The class defaults of the sample "npc.reg"; the display unit takes the class's figure.
TEST_F(HeroFiles, AHeroOfTheSelectionTakesItsClassDefaults) {
    CHeroList& list = TheHeroList();
    list.SetHeroFromCommandLine(0, "Aldo", nullptr);
    list.CreateNpcHero();
    EXPECT_EQ(
        std::vector<int>({list.face, list.body, list.reaction, list.mind, list.spirit, list.skill}),
        std::vector<int>({1, 40, 34, 22, 29, 1}));
    const CUnit* unit = HeroDisplayUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->body, 40);
    EXPECT_EQ(unit->variant, 1);
    EXPECT_EQ(unit->unitFlags, UnitFlagComposedHuman | UnitFlagPortraitStale);
    EXPECT_TRUE(list.Problems().empty());

    list.heroFlags = HeroFlagsMage;
    list.CreateNpcHero();
    EXPECT_EQ(HeroDisplayUnit()->unitFlags & UnitFlagMage, UnitFlagMage);
}

TEST_F(HeroFiles, RenameCutsTheNameToItsFieldAndRenamesTheFileAndTheUnit) {
    CHeroList& list = TheHeroList();
    list.Enumerate();
    list.SetHeroFromCommandLine(0, "Ann", nullptr);
    const std::vector<WORD> data = RealHostData();
    ASSERT_TRUE(list.WriteHeroFile(data.data(), data.size()));
    const DWORD number = list.numbers[0];

    const std::string longName = "Annabel Lee of the Kingdom by the Sea";
    ASSERT_TRUE(list.RenameHero(longName.c_str())) << list.LastError();
    const std::string cut = longName.substr(0, 31);
    EXPECT_EQ(list.name, cut);
    EXPECT_EQ(list.names[0], cut);
    EXPECT_EQ(HeroDisplayUnit()->Name(), "Annabel Lee ");
    EXPECT_EQ(window->Hero.name, cut);
    // The file holds both names; read again it is the renamed hero.
    Forget();
    TheHeroList().Enumerate();
    EXPECT_EQ(TheHeroList().name, cut);
    EXPECT_EQ(HeroDisplayUnit()->Name(), "Annabel Lee ");
    EXPECT_EQ(TheHeroList().hostData, data);
    const std::vector<BYTE> bytes = testing_support::ReadAll(PathOf(number));
    EXPECT_EQ(bytes[HeroNameOffset + 31], 0);
    EXPECT_EQ(bytes[HeroUnitNameOffset + 12], 0);

    // A file that became damaged is not renamed, and nothing else is.
    std::vector<BYTE> damaged = bytes;
    damaged.resize(200);
    Put(number, damaged);
    EXPECT_FALSE(TheHeroList().RenameHero("Bob"));
    EXPECT_EQ(TheHeroList().name, cut);
    EXPECT_EQ(testing_support::ReadAll(PathOf(number)), damaged);
}

// A write that can't be finished leaves the hero's file as it was, and says why.
TEST_F(HeroFiles, AFailedWriteKeepsTheOldFileWhole) {
    CHeroList& list = TheHeroList();
    list.Enumerate();
    list.SetHeroFromCommandLine(0, "Ann", nullptr);
    ASSERT_TRUE(list.WriteHeroFile(nullptr, 0));
    const DWORD number = list.numbers[0];
    const std::vector<BYTE> before = testing_support::ReadAll(PathOf(number));
    // Where the new file would be written first, a folder stands.
    fs::create_directory(PathOf(number) + ".new" + std::to_string(::getpid()));
    const std::vector<WORD> data = RealHostData();
    EXPECT_FALSE(list.WriteHeroFile(data.data(), data.size()));
    EXPECT_NE(list.LastError().find("The hero can't be saved in game0000.chr"), std::string::npos)
        << list.LastError();
    EXPECT_EQ(testing_support::ReadAll(PathOf(number)), before);
    EXPECT_EQ(said.back(), list.LastError());
}

TEST_F(HeroFiles, DeletingAHeroReadsTheOneBeforeIt) {
    const auto now = fs::file_time_type::clock::now();
    Put(0, HeroFileBytes(ShortHero(5, "First")), now);
    Put(1, HeroFileBytes(ShortHero(5, "Second")), now - std::chrono::hours(1));
    CHeroList& list = TheHeroList();
    list.Enumerate();
    ASSERT_EQ(list.names, (std::vector<std::string>{"First", "Second", "New hero"}));
    list.ReadHero(1);
    EXPECT_EQ(list.name, "Second");
    ASSERT_TRUE(list.DeleteHero());
    EXPECT_FALSE(fs::exists(PathOf(1)));
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.name, "First");
    // The only one left: the new-hero row stays and nothing is read.
    ASSERT_TRUE(list.DeleteHero());
    EXPECT_FALSE(fs::exists(PathOf(0)));
    EXPECT_EQ(list.names, (std::vector<std::string>{"New hero"}));
    EXPECT_TRUE(list.numbers.empty());
    EXPECT_EQ(list.name, "First");
    EXPECT_FALSE(list.DeleteHero());
}

// A file that went bad after the listing leaves the list when it is read; the one before it is
// read instead.
TEST_F(HeroFiles, AFileThatCanNoLongerBeReadLeavesTheList) {
    const auto now = fs::file_time_type::clock::now();
    Put(0, HeroFileBytes(ShortHero(5, "First")), now);
    Put(1, HeroFileBytes(ShortHero(5, "Second")), now - std::chrono::hours(1));
    CHeroList& list = TheHeroList();
    list.Enumerate();
    Put(1, {'T', 'v', 'C', 'h', 1, 2});
    EXPECT_FALSE(list.ReadHero(1));
    EXPECT_EQ(list.numbers, (std::vector<DWORD>{0}));
    EXPECT_EQ(list.names, (std::vector<std::string>{"First", "New hero"}));
    EXPECT_EQ(list.otherNumbers, (std::vector<DWORD>{1}));
    EXPECT_EQ(list.name, "First");
    EXPECT_EQ(list.LastError(), "game0001.chr can't be read: it ends inside its header.");
}

TEST_F(HeroFiles, PurgeDeletesOnlyHeroesNeverCompleted) {
    Put(0, HeroFileBytes(ShortHero(5, "Never completed")));
    CHeroFile completed = ShortHero(5, "Completed");
    completed.recordFlags |= HeroRecordCompleted;
    Put(1, HeroFileBytes(completed));
    CHeroFile played = FullHero();
    played.serverId = 5;
    Put(2, HeroFileBytes(played));
    Put(3, HeroFileBytes(ShortHero(9, "Another server's, never completed")));
    CHeroList& list = TheHeroList();
    list.Enumerate();
    list.PurgeIncomplete();
    EXPECT_FALSE(fs::exists(PathOf(0)));
    EXPECT_TRUE(fs::exists(PathOf(1)));
    EXPECT_TRUE(fs::exists(PathOf(2)));
    EXPECT_FALSE(fs::exists(PathOf(3)));
    EXPECT_EQ(list.numbers.size(), 2u);
    EXPECT_EQ(list.selected, 0);
}

// The host's hero data (type 190) arriving in a network game writes the selected hero's file;
// host data shorter than the four host values keeps the values it lacks at a new hero's.
TEST_F(HeroFiles, TheHostsHeroDataIsSavedInTheHerosFile) {
    CHeroList& list = TheHeroList();
    list.Enumerate();
    list.SetHeroFromCommandLine(0, "Ann", nullptr);
    ASSERT_TRUE(ClientCampaign().writeHeroFile);
    const WORD words[] = {0x1234, 0x0001, 9};
    ClientCampaign().writeHeroFile(words, 3);
    EXPECT_EQ(list.hostValues, (std::array<LONG, 4>{0x11234, 0, 0, 0}));
    CHeroFile h;
    std::string why;
    ASSERT_TRUE(ParseHeroFile(testing_support::ReadAll(PathOf(list.numbers[0])), &h, &why)) << why;
    EXPECT_FALSE(h.IsShort());
    EXPECT_EQ(h.hostData, (std::vector<WORD>{0x1234, 0x0001, 9}));
    EXPECT_EQ(h.hostValues, (std::array<LONG, 4>{0x11234, 0, 0, 0}));
    // Written again without host data, a hero's host values are a new hero's.
    ASSERT_TRUE(list.WriteHeroFile(nullptr, 0));
    EXPECT_EQ(list.hostValues, CHeroList::NoHostValues);
}

// While the hero list waits for the host, game commands and close requests wait too; what came
// is in the queue again, in order, when the wait is over.
TEST_F(HeroFiles, TheWaitForTheHostHoldsCommandsAndClosing) {
    HostDriver().LinkLocal(&ClientDriver());
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().Update();
    ClientDriver().Update();
    CHeroList& list = TheHeroList();
    list.SetHeroFromCommandLine(0, "Ann", nullptr);
    testView().ForgetObjects();
    int polls = 0;
    const ClientPollWait previous = SetClientPollWait([&](DWORD ms) {
        now += ms;
        if (++polls == 3) {
            ::PostMessage(window->Window(), CommandGameMenu, 0, 0);
            ::PostMessage(window->Window(), WM_CLOSE, 0, 0);
        }
    });
    EXPECT_EQ(list.WaitForServer(), 0);
    SetClientPollWait(previous);
    EXPECT_EQ(ClientErrorCode, 4104);
    EXPECT_NE(window->Window(), nullptr);
    std::vector<UINT> left;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == CommandGameMenu || msg.message == WM_CLOSE)
            left.push_back(msg.message);
    EXPECT_EQ(left, (std::vector<UINT>{CommandGameMenu, static_cast<UINT>(WM_CLOSE)}));
}
