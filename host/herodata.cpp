/*
 * Turns a hero and four of its player's values into a flat run of words and back. Going out,
 * PackHero makes the compressed image and HeroDataWords puts the values in front of it. Coming in,
 * ParseHeroData splits the words again and UnpackHero rebuilds the unit, which IsAcceptableHero
 * must pass before the caller gets it. The values travel outside the image, so unpacking leaves
 * the player's counters alone until SetHeroValues overwrites them.
 */
#include "host/herodata.h"

#include <algorithm>
#include <exception>

#include "host/savegame/wordpack.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "world/objects/human.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"
#include "world/world.h"

namespace {

// The key the hero's owner has in a hero image: named before anything else.
constexpr DWORD kOwnerKey = 1;

// Low word first, the order GetLong relies on: -2 is 0xFFFFFFFE and goes out as 0xFFFE, 0xFFFF.
void PutLong(std::vector<WORD>& words, LONG v) {
    const auto bits = static_cast<DWORD>(v);
    words.push_back(static_cast<WORD>(bits & 0xFFFF));
    words.push_back(static_cast<WORD>(bits >> 16));
}

// The caller must make sure that at + 1 is within the words; nothing is checked here.
LONG GetLong(std::span<const WORD> words, std::size_t at) {
    return static_cast<LONG>(static_cast<DWORD>(words[at]) |
                             static_cast<DWORD>(words[at + 1]) << 16);
}

// Returns false in every case, so a check can report and leave in one statement; a null failure
// drops the reason.
bool Fails(std::string* failure, const std::string& why) {
    if (failure)
        *failure = why;
    return false;
}

} // namespace

// Filled by position: all four are LONG, so a swapped pair would still compile.
HeroValues HeroValuesOf(const Player& player) {
    return {player.money, player.nonHumanKills, player.humanKills, player.heroDeaths};
}

void SetHeroValues(Player& player, const HeroValues& values) {
    player.money = values.money;
    player.nonHumanKills = values.kills;
    player.humanKills = values.humanKills;
    player.heroDeaths = values.heroDeaths;
}

std::vector<WORD> HeroDataWords(const HeroValues& values, std::span<const BYTE> packed) {
    std::vector<WORD> words;
    words.reserve(kHeroValueWords + (packed.size() + 1) / 2);
    for (LONG v : {values.money, values.kills, values.humanKills, values.heroDeaths})
        PutLong(words, v);
    for (std::size_t i = 0; i < packed.size(); i += 2) {
        // The bytes 11 22 33 (hex) become the words 0x2211 and 0x0033.
        const WORD high = i + 1 < packed.size() ? packed[i + 1] : BYTE{0};
        words.push_back(static_cast<WORD>(packed[i] | high << 8));
    }
    return words;
}

std::optional<HeroData> ParseHeroData(std::span<const WORD> words) {
    // Exactly eight words are enough and give an empty image.
    if (words.size() < kHeroValueWords)
        return std::nullopt;
    HeroData data;
    // The offsets follow the order in which HeroDataWords writes the values, two words each.
    data.values = {GetLong(words, 0), GetLong(words, 2), GetLong(words, 4), GetLong(words, 6)};
    data.packed.reserve(2 * (words.size() - kHeroValueWords));
    // The byte count isn't stored, so an image of 5 bytes comes back as 6, the pad included.
    for (std::size_t i = kHeroValueWords; i < words.size(); ++i) {
        data.packed.push_back(static_cast<BYTE>(words[i] & 0xFF));
        data.packed.push_back(static_cast<BYTE>(words[i] >> 8));
    }
    return data;
}

std::vector<BYTE> PackHero(World& world, const Unit& hero) {
    CMemFile file;
    {
        CWorldArchive ar(&file, CArchive::store, world);
        // Must precede the hero, so that the owner takes the key under which UnpackHero enters its
        // own player.
        ar.KeyOf(hero.owner.Get());
        ar.WriteObject(&hero);
        ar.Close();
    }
    std::vector<BYTE> image = file.Data();
    if (image.size() % 2 != 0)
        image.push_back(0);
    std::vector<WORD> words(image.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<WORD>(image[2 * i] | image[2 * i + 1] << 8);
    return CompressWords(words);
}

std::unique_ptr<Unit> UnpackHero(World& world, Player* owner, std::span<const BYTE> packed,
                                 std::string* failure) {
    std::vector<BYTE> image;
    if (!DecompressWordBytes(packed, kMaxHeroImageWords, image)) {
        Fails(failure, "the hero image does not unpack");
        return nullptr;
    }

    // The ids the image names are another game's: reading must not take them here.
    const CObjectIdMap ids = world.ObjectIds();
    // Outlives the archive and stays null when reading throws, so the checks below are skipped and
    // the reason already given stands.
    std::unique_ptr<Unit> hero;
    try {
        CMemFile file(std::move(image));
        CWorldArchive ar(&file, CArchive::load, world);
        if (owner)
            ar.Enter(kOwnerKey, owner);
        hero = ar.ReadOwned<Unit>();
        if (!hero)
            Fails(failure, "the hero image holds no unit");
    } catch (const CArchiveException& e) {
        Fails(failure, e.what());
    } catch (const CFileException& e) {
        Fails(failure, e.what());
    } catch (const std::exception& e) {
        // Whatever else a damaged image makes the world's readers throw.
        Fails(failure, e.what());
    }
    // Put back on success and failure alike, before the hero is judged.
    world.ObjectIds() = ids;
    if (hero && !IsAcceptableHero(*hero, failure))
        hero.reset();
    // The image's id means nothing in this world; AdoptHero allocates a new one.
    if (hero)
        hero->id = 0;
    return hero;
}

bool IsAcceptableHero(const Unit& unit, std::string* failure) {
    const CRuntimeClass& kind = unit.GetRuntimeClass();
    // Compares the exact class, so one derived from either is refused too. The cast below depends
    // on this test.
    if (&kind != &Human::Class && &kind != &Humanoid::Class)
        return Fails(failure, "the hero is of another class");
    if (!IsHumanKind(unit.typeCode))
        return Fails(failure, "the hero is not of a human kind");
    const auto& humanoid = static_cast<const Humanoid&>(unit);
    for (int i = 0; i < kStatisticCount; ++i) {
        const int own = humanoid.OwnStatistic(i);
        if (own < 1 || own > kOwnStatisticMax)
            return Fails(failure, "a statistic of the hero is out of range");
    }
    // Unlike the hero's own statistics, these may be 0.
    const short* statistics[] = {&unit.body, &unit.reaction, &unit.mind, &unit.spirit};
    for (const short* s : statistics)
        if (*s < 0 || *s > kStatisticMax)
            return Fails(failure, "a statistic of the hero is out of range");
    const auto inRange = [](short v) { return v >= 0 && v <= kStatisticMax; };
    if (!std::all_of(unit.damage.skills.begin(), unit.damage.skills.end(), inRange) ||
        !std::all_of(unit.baseDamage.skills.begin(), unit.baseDamage.skills.end(), inRange))
        return Fails(failure, "a skill of the hero is out of range");
    if (unit.experience < 0 ||
        std::any_of(humanoid.skillExperience.begin(), humanoid.skillExperience.end(),
                    [](int e) { return e < 0; }))
        return Fails(failure, "the hero's experience is negative");
    // Zero mana is accepted, zero hit points are not.
    if (unit.maxHitPoints < 1 || unit.maxMana < 0)
        return Fails(failure, "the hero's hit points or mana are out of range");
    return true;
}
