// The campaign block at the end of a single-player saved game, as bytes: the campaign's state
// between battles without its pictures and texts. Integers are 32-bit little-endian, words
// 16-bit; every list is a 32-bit count followed by its elements.
//
// Saved games are files that players exchange: the reader checks every count, length and name
// against its limit and against the bytes there are, and refuses the whole block with its
// reason; it never reads past the data it is given.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The mercenary kinds are 1 to 15; their tables have one entry a kind.
inline constexpr int kMercenaryKinds = 15;
// A map picture's file name is at most this long (without its NUL).
inline constexpr size_t kMapPictureNameLength = 1023;
// The campaign's levels are 0 to 2.
inline constexpr int kHighestLevel = 2;

// A mission's data as the block holds it: the campaign's own (the current main mission) and
// each side mission on offer.
struct CMissionBlock {
    int number = -1;
    int mapObject = -1;
    int payment = 0;
    int shopMinPrice = 0;
    int shopMaxPrice = 0;
    int taken = 0;
    std::vector<WORD> joiningHeroes;
    std::vector<WORD> enableList;
    // Side missions only.
    int age = 0;
    bool operator==(const CMissionBlock&) const = default;
};

struct CDocumentBlock {
    int number = -1;
    // 1 text, 0 picture.
    int kind = 1;
    bool operator==(const CDocumentBlock&) const = default;
};

struct CMapPictureBlock {
    int mission = -1;
    std::string fileName;
    int xOffset = 0;
    int yOffset = 0;
    bool operator==(const CMapPictureBlock&) const = default;
};

struct CCampaignBlock {
    CMissionBlock main;
    std::vector<CMissionBlock> records;
    // One entry a mercenary kind (kMercenaryKinds each).
    std::vector<WORD> mercenaryCounts;
    std::vector<WORD> mercenaryMaxima;
    std::vector<int> hired;
    std::vector<WORD> innMercenaries;
    std::vector<WORD> enabledMercenaries;
    std::vector<WORD> innNpcs;
    std::vector<WORD> innMissions;
    std::vector<WORD> schoolMissions;
    std::vector<WORD> shopMissions;
    std::vector<CDocumentBlock> documents;
    int activeMission = -1;
    int level = 0;
    int autoNextMission = -1;
    int lastMission = 0;
    int homeFlag = 0;
    int timePlayed = 0;
    int enemiesKilled = 0;
    std::vector<CMapPictureBlock> mapPictures;
    bool operator==(const CCampaignBlock&) const = default;
};

// The block's bytes.
std::vector<BYTE> CampaignBlockBytes(const CCampaignBlock& block);

// Reads a block from the front of the bytes; *used gets the bytes it took (what follows is not
// the block's). False, with the reason, for a block that can't be right: data shorter than its
// counts promise, a negative count, mercenary tables of another size than 15, a hired mark, document kind or home flag other than 0 or 1, a
// level outside 0..2, a map picture name longer than 1023 characters, without its NUL, holding
// one inside, or not a plain relative path. The block is not changed then.
bool ParseCampaignBlock(std::span<const BYTE> bytes, CCampaignBlock* block, size_t* used,
                        std::string* error);
