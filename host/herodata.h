// Hero data: what a player's hero takes from one game to the next. Four of the player's values
// and the hero written through an archive and packed with the word compression; carried by the
// hero-data message (type 190) both ways and kept in the server's character files.
//
// Words (after the message's word count): money, the two kill counters and the hero deaths as
// four little-endian i32 (8 words), then the packed image, with one 0 byte after it when its
// length is odd. A character file holds exactly these words.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class Player;
class Unit;
class World;

// The player values that travel with the hero.
struct HeroValues {
    LONG money = 0;
    LONG kills = 0;
    LONG humanKills = 0;
    LONG heroDeaths = 0;

    friend bool operator==(const HeroValues&, const HeroValues&) = default;
};

inline constexpr std::size_t kHeroValueWords = 8;
// A hero image unpacks to at most this many words; anything longer is refused.
inline constexpr std::size_t kMaxHeroImageWords = std::size_t{1} << 18;

HeroValues HeroValuesOf(const Player& player);
void SetHeroValues(Player& player, const HeroValues& values);

// The words of hero data: the values, then the packed bytes (a trailing 0 byte when odd):
// kHeroValueWords + (packed.size() + 1) / 2 words.
std::vector<WORD> HeroDataWords(const HeroValues& values, std::span<const BYTE> packed);

struct HeroData {
    HeroValues values;
    // Everything after the values, the pad byte included.
    std::vector<BYTE> packed;
};
// Hero data from its words; none when there are fewer than the values' words.
std::optional<HeroData> ParseHeroData(std::span<const WORD> words);

// The hero as one object through an archive, padded to whole words, then packed.
std::vector<BYTE> PackHero(World& world, const Unit& hero);

// The hero of packed bytes, with id 0 and on no map; the owner the image names reads as the
// player given. None, with the reason, when the bytes don't unpack, the archive breaks off, or
// what it holds is not a hero this host takes (IsAcceptableHero). Reading takes none of the
// world's ids, and every object it made is deleted on a failure.
std::unique_ptr<Unit> UnpackHero(World& world, Player* owner, std::span<const BYTE> packed,
                                 std::string* failure);

// Whether a unit read from a client's hero image may play: a Human or a Humanoid of the human
// kinds, its own statistics within what hero creation gives (1 to kOwnStatisticMax), its
// statistics and skills within their limits, no negative experience, and hit points and mana
// within what a unit can hold.
bool IsAcceptableHero(const Unit& unit, std::string* failure);
