// Hero data (type 190) both ways, and the character files a server keeps in its folder "chr"
// with their locks, on the game's host.
#include <filesystem>
#include <fstream>

#include "host/herodata.h"
#include "host/passwords/passwordfile.h"
#include "host/passwords/passwordlist.h"
#include "tests/host/requestfixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"

using namespace host_test;
namespace fs = std::filesystem;

namespace {

std::vector<BYTE> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<BYTE>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> AsBytes(std::span<const WORD> words) {
    std::vector<BYTE> bytes;
    for (WORD w : words) {
        bytes.push_back(static_cast<BYTE>(w & 0xFF));
        bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    return bytes;
}

} // namespace

TEST(HeroData, WordsHoldTheValuesThenThePackedBytesPaddedToAWord) {
    const HeroValues values{1234, -7, 0x12345678, 3};
    for (std::size_t c : {0u, 1u, 2u, 5u, 8u}) {
        std::vector<BYTE> packed(c);
        for (std::size_t i = 0; i < c; ++i)
            packed[i] = static_cast<BYTE>(0xA0 + i);
        const std::vector<WORD> words = HeroDataWords(values, packed);
        ASSERT_EQ(words.size(), 8 + (c + 1) / 2) << c;
        EXPECT_EQ(words[0], 1234);
        EXPECT_EQ(words[2], 0xFFF9);
        EXPECT_EQ(words[3], 0xFFFF);
        EXPECT_EQ(words[4], 0x5678);
        EXPECT_EQ(words[5], 0x1234);
        if (c % 2 == 1) {
            EXPECT_EQ(words.back() >> 8, 0) << "the pad byte of " << c;
        }
        const std::optional<HeroData> back = ParseHeroData(words);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->values, values);
        EXPECT_EQ(back->packed.size(), 2 * ((c + 1) / 2));
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), back->packed.begin()));
    }
    EXPECT_FALSE(ParseHeroData(std::vector<WORD>(7)));
}

class HeroDataTest : public RequestTest {
protected:
    // The hero data the player's client gets when the host saves its hero.
    // (Its client: the connection of the player's id unless given.)
    std::unique_ptr<CMsgWordArray> SaveHero(Player& p, WORD connection = 0) {
        host->Notifier().SendHeroSaved(p);
        std::vector<std::unique_ptr<CMsgWordArray>> got =
            OfType<CMsgWordArray>(Received(connection ? connection : p.id), MsgHeroData);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? nullptr : std::move(got[0]);
    }
    void SendHeroData(WORD from, std::span<const WORD> words) {
        CMsgWordArray m;
        m.type = MsgHeroData;
        m.count = static_cast<LONG>(words.size());
        std::copy(words.begin(), words.end(), m.words.begin());
        Send(Client(from), m);
    }
    // A premade mage for a new client, with values, experience and a bag of its own.
    Player& MakeCara() {
        Player& cara = AddClient(18, "Cara");
        Unit* made = host->CreatePremadeHero(cara, 40, 30, 35, 20, 7, 0x40 | 0x80 | 2);
        auto& h = dynamic_cast<Humanoid&>(*made);
        h.skillExperience[2] = 5000;
        h.SyncExperience();
        h.Bag().Add(std::make_unique<Item>(world(), "Quest Documents"));
        h.Recalc();
        cara.money = 4321;
        cara.nonHumanKills = 17;
        cara.humanKills = 2;
        cara.heroDeaths = 5;
        Received(18);
        return cara;
    }
};

TEST_F(HeroDataTest, ASavedHeroComesBackThroughTheRequestWithEveryValue) {
    Start(kServerNetwork);
    Player& cara = MakeCara();
    auto& original = dynamic_cast<Human&>(*cara.hero.Get());
    const std::unique_ptr<CMsgWordArray> saved = SaveHero(cara);
    ASSERT_TRUE(saved);
    const std::size_t c = PackHero(world(), original).size();
    EXPECT_EQ(static_cast<std::size_t>(saved->count), 8 + (c + 1) / 2);
    EXPECT_EQ(saved->words[0], 4321);
    EXPECT_EQ(cara.saveStamp, static_cast<int>(world().roundCounter));

    // Bert brings Cara's data: he plays her hero, under his name, healed.
    Player& bert = AddClient(17, "Bert");
    original.hitPoints = 3;
    const int freeIds = world().ObjectIds().FreeCount();
    SendHeroData(17, std::span<const WORD>(saved->words.data(), static_cast<size_t>(saved->count)));
    const std::vector<Bytes> got = Received(17);
    ASSERT_NE(bert.hero.Get(), nullptr);
    auto* copy = dynamic_cast<Human*>(bert.hero.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(world().ObjectIds().FreeCount(), freeIds - 1);
    EXPECT_NE(copy->Id(), 0);
    EXPECT_NE(copy->Id(), original.Id());
    EXPECT_EQ(copy->Owner(), &bert);
    EXPECT_TRUE(bert.units.Contains(copy));
    EXPECT_EQ(copy->templateName, "Bert");
    EXPECT_EQ(HeroValuesOf(bert), (HeroValues{4321, 17, 2, 5}));
    EXPECT_EQ(copy->typeCode, original.typeCode);
    EXPECT_EQ(copy->kind, original.kind);
    for (int i = 0; i < kStatisticCount; ++i) {
        EXPECT_EQ(copy->OwnStatistic(i), original.OwnStatistic(i)) << i;
        EXPECT_EQ(copy->Statistic(i), original.Statistic(i)) << i;
    }
    EXPECT_EQ(copy->damage.skills, original.damage.skills);
    EXPECT_EQ(copy->skillExperience, original.skillExperience);
    EXPECT_EQ(copy->experience, original.experience);
    EXPECT_EQ(copy->maxHitPoints, original.maxHitPoints);
    EXPECT_EQ(copy->hitPoints, copy->maxHitPoints);
    EXPECT_EQ(copy->mana, copy->maxMana);
    EXPECT_EQ(copy->maxMana, original.maxMana);
    EXPECT_EQ(copy->Bag().Count(), original.Bag().Count());
    ASSERT_NE(copy->spellbook, nullptr);
    EXPECT_EQ(copy->spellbook->SlotCount(), original.spellbook->SlotCount());
    // Seen by Bert alone, who was just sent it.
    EXPECT_EQ(copy->seenMask, bert.scanBit);
    EXPECT_EQ(copy->flags & kUnitOffMap, 0);
    // The whole unit and a tick go to Bert.
    EXPECT_FALSE(OfType<CMsgWordArray>(got, MsgHeroData).size());
    EXPECT_FALSE(TickValues(got).empty());

    // A player that has a hero keeps it and is sent it again.
    SendHeroData(17, std::span<const WORD>(saved->words.data(), 8));
    EXPECT_EQ(bert.hero.Get(), copy);
    EXPECT_FALSE(TickValues(Received(17)).empty());
}

TEST_F(HeroDataTest, ABrokenImageFromAClientGivesThePremadeHero) {
    Start(kServerNetwork);
    Player& cara = MakeCara();
    const std::unique_ptr<CMsgWordArray> saved = SaveHero(cara);
    ASSERT_TRUE(saved);
    const std::vector<WORD> good(saved->words.begin(), saved->words.begin() + saved->count);

    // Images of heroes this host does not take: packed as a save would be.
    const auto imageOf = [&](Unit& u) {
        return HeroDataWords(HeroValues{99, 0, 0, 0}, PackHero(world(), u));
    };
    auto& caraHero = dynamic_cast<Humanoid&>(*cara.hero.Get());
    std::vector<std::pair<std::string, std::vector<WORD>>> cases;
    cases.emplace_back("no words", std::vector<WORD>{});
    cases.emplace_back("values only", std::vector<WORD>(good.begin(), good.begin() + 8));
    std::vector<WORD> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    cases.emplace_back("cut in half", cut);
    std::vector<WORD> damaged = good;
    for (std::size_t i = 12; i < damaged.size(); i += 7)
        damaged[i] = static_cast<WORD>(damaged[i] ^ 0x5A5A);
    cases.emplace_back("damaged", damaged);
    std::vector<WORD> huge = good;
    huge[8] = 0xFFFF;
    huge[9] = 0x7FFF;
    cases.emplace_back("a count beyond the bound", huge);
    {
        Unit monster(world(), CLocation(0, 0, nullptr), "Goblin");
        monster.typeCode = 70;
        cases.emplace_back("a monster", imageOf(monster));
    }
    {
        Humanoid wrongKind(world(), CLocation(0, 0, nullptr));
        wrongKind.typeCode = 70;
        cases.emplace_back("a humanoid of no human kind", imageOf(wrongKind));
    }
    const auto caraWith = [&](const std::string& what, auto change) {
        std::array<short, kStatisticCount> own{};
        for (int i = 0; i < kStatisticCount; ++i)
            own[static_cast<size_t>(i)] = caraHero.OwnStatistic(i);
        const auto skillExperience = caraHero.skillExperience;
        const DamageRecord damage = caraHero.damage;
        change(caraHero);
        cases.emplace_back(what, imageOf(caraHero));
        caraHero.SetOwnStatistics(own[0], own[1], own[2], own[3]);
        caraHero.skillExperience = skillExperience;
        caraHero.damage = damage;
        caraHero.Recalc();
    };
    caraWith("an own statistic of 0", [](Humanoid& h) { h.SetOwnStatistics(0, 30, 30, 30); });
    caraWith("a statistic above its limit",
             [](Humanoid& h) { h.Statistic(1) = kStatisticMax + 1; });
    caraWith("negative experience", [](Humanoid& h) { h.skillExperience[1] = -5; });
    caraWith("a skill above 100", [](Humanoid& h) { h.damage.skills[3] = 500; });

    WORD id = 20;
    for (const auto& [what, words] : cases) {
        SCOPED_TRACE(what);
        Player& p = AddClient(id, "P" + std::to_string(id));
        console.lines.clear();
        const int freeIds = world().ObjectIds().FreeCount();
        SendHeroData(id, words);
        ASSERT_NE(p.hero.Get(), nullptr);
        EXPECT_TRUE(Posted("Invalid character joined the game."));
        auto* premade = dynamic_cast<Humanoid*>(p.hero.Get());
        ASSERT_NE(premade, nullptr);
        EXPECT_EQ(premade->OwnStatistic(0), 25);
        EXPECT_EQ(premade->templateName, p.name);
        // Only the premade hero took an id.
        EXPECT_EQ(world().ObjectIds().FreeCount(), freeIds - 1);
        // The broken data's values are not taken.
        EXPECT_EQ(p.money, 0);
        EXPECT_FALSE(TickValues(Received(id)).empty());
        ++id;
    }
}

// A hero whose data would not fit the message is neither sent nor written: an empty record
// would take the place of the hero its client and the server keep.
TEST_F(HeroDataTest, AHeroTooLargeToSaveSendsNothing) {
    Start(kServerNetwork);
    Player& cara = MakeCara();
    Humanoid& hero = dynamic_cast<Humanoid&>(*cara.hero.Get());
    const std::unique_ptr<CMsgWordArray> fits = SaveHero(cara);
    ASSERT_TRUE(fits);
    ASSERT_GT(fits->count, 8);
    // Stacks of every count, which the word compression can't fold together, a batch at a
    // time until the hero no longer fits.
    int n = 0;
    while (PackHero(world(), hero).size() <= 2u * CMsgWordArray::kRoom) {
        ASSERT_LT(n, 60000);
        for (const int end = n + 1024; n < end; ++n) {
            auto item = std::make_unique<Item>(world(), "Potion Medium Healing");
            item->count = static_cast<WORD>(n + 1);
            hero.Bag().Add(std::move(item));
        }
    }
    console.lines.clear();
    host->Notifier().SendHeroSaved(cara);
    EXPECT_TRUE(OfType<CMsgWordArray>(Received(cara.id), MsgHeroData).empty());
    EXPECT_TRUE(Posted("Hero of player Cara too large to save."));
}

// A network server that keeps its players' characters in a temporary folder, with a password
// list of "anna" and "bert".
class ServerCharacterTest : public HeroDataTest {
protected:
    void SetUp() override {
        HeroDataTest::SetUp();
        std::string error;
        const fs::path file = dir / "passbase.txt";
        ASSERT_TRUE(SetPasswordRecord(file, "anna", "pw-a", kMinPasswordCost, &error));
        ASSERT_TRUE(SetPasswordRecord(file, "bert", "pw-b", kMinPasswordCost, &error));
        list.Open(file);
        root = dir / "server";
    }
    void MakeServer(bool withPasswords = true) {
        HostSetup setup = GameHostSetup(Parts(tables));
        if (withPasswords)
            setup.passwords = &list;
        setup.serverFolder = root;
        host = std::make_unique<CGameServer>(setup);
        ASSERT_EQ(host->Init(kServerNetwork), kHostOk);
        host->charactersWithClients = 0;
        ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    }
    // A client logged in and joined as the name with the character id; its player.
    Player& LogInAndJoin(WORD n, const std::string& login, const std::string& name, DWORD id1,
                         DWORD id2) {
        CBufferManager& c = Connect(n);
        if (!login.empty())
            Login(c, login, login == "anna" ? "pw-a" : "pw-b");
        Join(c, name, id1, id2);
        Received(n);
        Player* p = world().Players().FindByName(name);
        EXPECT_NE(p, nullptr);
        return *p;
    }
    CBufferManager* ConnectionOf(WORD n) {
        for (CBufferManager* c : driver.Connections())
            if (c->GetClientId() == ClientId(n))
                return c;
        return nullptr;
    }
    void SendOn(WORD n, std::span<const WORD> words) {
        CMsgWordArray m;
        m.type = MsgHeroData;
        m.count = static_cast<LONG>(words.size());
        std::copy(words.begin(), words.end(), m.words.begin());
        CBufferManager* c = ConnectionOf(n);
        ASSERT_NE(c, nullptr);
        Send(*c, m);
    }

    CPasswordList list;
    fs::path root;
};

TEST_F(ServerCharacterTest, TheServerWritesTheCharacterAndGivesItBackUnderALock) {
    MakeServer();
    Player& anna = LogInAndJoin(1, "anna", "anna", 1, 23);
    host->CreatePremadeHero(anna, 30, 30, 30, 30, 2, 1);
    Received(1);
    const std::unique_ptr<CMsgWordArray> saved = SaveHero(anna, 1);
    ASSERT_TRUE(saved);
    const fs::path file = root / "chr" / "anna" / "1_23.chr";
    EXPECT_EQ(host->CharacterFile(anna), file);
    // Exactly the words after the count.
    EXPECT_EQ(FileBytes(file),
              AsBytes(std::span<const WORD>(saved->words.data(), static_cast<size_t>(saved->count))));
    EXPECT_FALSE(fs::exists(root / "chr" / "anna" / "lockflag"));
    // Ids that run together name other files: (12, 3) is not (1, 23).
    anna.characterId = {12, 3};
    EXPECT_EQ(host->CharacterFile(anna).filename(), "12_3.chr");
    anna.characterId = {1, 23};
    EndGame();

    // The next session: the file's hero, whatever the client sends; the lock while it plays.
    MakeServer();
    Player& back = LogInAndJoin(1, "anna", "anna", 1, 23);
    SendOn(1, std::vector<WORD>(3, 7));
    ASSERT_NE(back.hero.Get(), nullptr);
    EXPECT_EQ(dynamic_cast<Humanoid&>(*back.hero.Get()).OwnStatistic(0), 30);
    const fs::path lock = root / "chr" / "anna" / "lockflag";
    EXPECT_TRUE(fs::exists(lock));

    // The player leaves: once it is gone from the game (its place is kept for 300 rounds),
    // so is the lock.
    back.entered = 1;
    for (int i = 0; i < 2 * static_cast<int>(kSubStepsPerRound); ++i)
        host->Tick();
    transport.DropClient(ClientId(1));
    driver.Update();
    for (int i = 0; i < 3 * static_cast<int>(kSubStepsPerRound); ++i)
        host->Tick();
    EXPECT_TRUE(fs::exists(lock));
    world().roundCounter += 300;
    for (int i = 0; i < 3 * static_cast<int>(kSubStepsPerRound) && fs::exists(lock); ++i)
        host->Tick();
    EXPECT_EQ(world().Players().FindByName("anna"), nullptr);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ServerCharacterTest, CharactersFromOutsideInUseOrWithoutALoginAreRefusedWith11) {
    // Anna's character, and a monster's image as Bert's.
    MakeServer();
    Player& anna = LogInAndJoin(1, "anna", "anna", 5, 6);
    host->CreatePremadeHero(anna, 30, 30, 30, 30, 2, 1);
    const std::unique_ptr<CMsgWordArray> saved = SaveHero(anna, 1);
    ASSERT_TRUE(saved);
    const std::vector<WORD> good(saved->words.begin(), saved->words.begin() + saved->count);
    Unit monster(world(), CLocation(0, 0, nullptr), "Goblin");
    monster.typeCode = 70;
    WriteFile(root / "chr" / "bert" / "1_1.chr",
              AsBytes(HeroDataWords(HeroValues{}, PackHero(world(), monster))));
    EndGame();

    struct Case {
        const char* what;
        const char* login;
        const char* name;
        DWORD id1;
        bool locked;
    };
    const Case cases[] = {
        {"in play elsewhere (its lock is there)", "anna", "anna", 5, true},
        {"in play elsewhere, another character id", "anna", "anna", 9, true},
        {"no such character here", "anna", "anna", 9, false},
        {"a crafted image of another class", "bert", "bert", 1, false},
        {"no login, and no character of its id here", "", "Carl", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeServer(*c.login != '\0');
        const fs::path lock = root / "chr" / "anna" / "lockflag";
        if (c.locked)
            WriteFile(lock, {});
        Player& p = LogInAndJoin(1, c.login, c.name, c.id1, c.id1 == 1 ? 1 : 6);
        console.lines.clear();
        const int players = world().Players().CountPlayers();
        EXPECT_EQ(p.characterName, c.login);
        SendOn(1, good);
        EXPECT_EQ(RefusalCode(Received(1)), 11);
        EXPECT_TRUE(Posted("Characters created outside this server are not accepted"));
        EXPECT_TRUE(Dropped(1));
        EXPECT_EQ(world().Players().CountPlayers(), players - 1);
        EXPECT_EQ(world().Players().FindByName(c.name), nullptr);
        // Another game's lock stays.
        EXPECT_EQ(fs::exists(lock), c.locked);
        EndGame();
        fs::remove(lock);
    }

    // A login's folder that is a link leads elsewhere: refused, even to a good character.
    fs::remove_all(root / "chr" / "bert");
    WriteFile(root / "elsewhere" / "1_1.chr", AsBytes(good));
    fs::create_directory_symlink(root / "elsewhere", root / "chr" / "bert");
    MakeServer();
    LogInAndJoin(1, "bert", "bert", 1, 1);
    SendOn(1, good);
    EXPECT_EQ(RefusalCode(Received(1)), 11);
    EXPECT_EQ(world().Players().FindByName("bert"), nullptr);
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "lockflag"));
}

// The seeds of the hero-data fuzz target are the saved data of premade heroes (a fighter, a
// mage with a spellbook) and load. With TARVEL_WRITE_HERO_SEEDS set to a folder, they are
// written there instead.
TEST_F(HeroDataTest, TheFuzzSeedsAreSavedHeroesAndLoad) {
    Start(kServerNetwork);
    const std::string seeds = testing_support::SourceDir() + "/fuzz/corpus/herodata/";
    const char* writeTo = std::getenv("TARVEL_WRITE_HERO_SEEDS");
    struct Seed {
        const char* file;
        BYTE skill;
        BYTE looks;
    };
    WORD id = 20;
    for (const Seed& s : {Seed{"fighter.hero", 2, 1}, Seed{"mage.hero", 7, 0x40 | 0x80 | 2}}) {
        SCOPED_TRACE(s.file);
        Player& p = AddClient(id++, s.file);
        if (writeTo) {
            host->CreatePremadeHero(p, 30, 30, 30, 30, s.skill, s.looks);
            Received(p.id);
            const std::unique_ptr<CMsgWordArray> saved = SaveHero(p);
            ASSERT_TRUE(saved);
            WriteFile(fs::path(writeTo) / s.file,
                      AsBytes(std::span<const WORD>(saved->words.data(),
                                                    static_cast<size_t>(saved->count))));
            continue;
        }
        const std::vector<BYTE> bytes = FileBytes(seeds + s.file);
        ASSERT_GT(bytes.size(), 16u);
        std::vector<WORD> words(bytes.size() / 2);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<WORD>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        const std::unique_ptr<Unit> hero = host->LoadCharacter(words, p);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero->typeCode >= kHeroManaCasterKind, (s.looks & 0x40) != 0);
    }
}

TEST_F(ServerCharacterTest, StaleLocksGoAtTheStartAndAFailedWriteIsSaid) {
    // Locks left by a run that stopped without its players: gone when a server starts.
    WriteFile(root / "chr" / "anna" / "lockflag", {});
    WriteFile(root / "chr" / "anna" / "5_6.chr", {1, 2});
    WriteFile(root / "chr" / "bert" / "lockflag", {});
    MakeServer();
    EXPECT_FALSE(fs::exists(root / "chr" / "anna" / "lockflag"));
    EXPECT_FALSE(fs::exists(root / "chr" / "bert" / "lockflag"));
    EXPECT_TRUE(fs::exists(root / "chr" / "anna" / "5_6.chr"));

    // Bert's folder can't be made: the save says so, and his client still gets the data.
    fs::remove_all(root / "chr" / "bert");
    WriteFile(root / "chr" / "bert", {0});
    Player& bert = LogInAndJoin(1, "bert", "bert", 1, 2);
    host->CreatePremadeHero(bert, 30, 30, 30, 30, 2, 1);
    console.lines.clear();
    EXPECT_TRUE(SaveHero(bert, 1));
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].rfind("Character of player bert not saved: ", 0), 0u)
        << console.lines[0];
}

// A game without a password list (one hosted by a player, a dedicated server) keeps the
// characters of its players, who have no login, by the character id each joins with; no two
// players of the game play one of them at a time.
TEST_F(ServerCharacterTest, WithoutPasswordsCharactersAreKeptByTheirCharacterId) {
    MakeServer(false);
    Player& carl = LogInAndJoin(1, "", "Carl", 5, 6);
    host->CreatePremadeHero(carl, 30, 30, 30, 30, 2, 1);
    Received(1);
    const std::unique_ptr<CMsgWordArray> saved = SaveHero(carl, 1);
    ASSERT_TRUE(saved);
    const fs::path file = root / "chr" / "5_6.chr";
    EXPECT_EQ(host->CharacterFile(carl), file);
    const std::vector<BYTE> carls =
        AsBytes(std::span<const WORD>(saved->words.data(), static_cast<size_t>(saved->count)));
    EXPECT_EQ(FileBytes(file), carls);
    // No lock file: the game itself knows who plays the character.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "chr"))
        EXPECT_NE(e.path().filename(), "lockflag");

    // Another player joining with Carl's character id gets no hero from the file while Carl
    // plays, and a hero of its own doesn't overwrite Carl's file.
    LogInAndJoin(2, "", "Dora", 5, 6);
    console.lines.clear();
    SendOn(2, std::vector<WORD>(saved->words.begin(), saved->words.begin() + saved->count));
    EXPECT_EQ(RefusalCode(Received(2)), 11);
    EXPECT_EQ(world().Players().FindByName("Dora"), nullptr);
    Player& eve = LogInAndJoin(3, "", "Eve", 5, 6);
    host->CreatePremadeHero(eve, 40, 20, 20, 20, 2, 1);
    Received(3);
    console.lines.clear();
    EXPECT_TRUE(SaveHero(eve, 3));
    EXPECT_TRUE(Posted("Character of player Eve not saved: another player plays its character id"));
    EXPECT_EQ(FileBytes(file), carls);
    EndGame();

    // The next session: Carl's hero comes from the file whatever his client sends; a character
    // id the server has no file of is refused.
    MakeServer(false);
    Player& back = LogInAndJoin(1, "", "Carl", 5, 6);
    SendOn(1, std::vector<WORD>(3, 7));
    ASSERT_NE(back.hero.Get(), nullptr);
    EXPECT_EQ(dynamic_cast<Humanoid&>(*back.hero.Get()).OwnStatistic(0), 30);
    EXPECT_FALSE(Dropped(1));
    LogInAndJoin(2, "", "Fred", 7, 8);
    SendOn(2, std::vector<WORD>(saved->words.begin(), saved->words.begin() + saved->count));
    EXPECT_EQ(RefusalCode(Received(2)), 11);
    EXPECT_EQ(world().Players().FindByName("Fred"), nullptr);
}
