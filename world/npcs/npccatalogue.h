// The NPC catalogue: the campaign's non-player characters (heroes who join the party, the inn's
// people, speakers), numbered 0 to 255, read once from "scenario\npc.reg" with their names from
// "main\text\npcnames.txt" (line n - 1 names NPC n). NPCs 21 to 24 are the four looks of the
// companion whose look follows the player's hero (names on lines 20 to 23).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// A record's kind row that marks the companion whose look follows the hero.
inline constexpr int kNpcCompanionRow = 26;
// The first of the companions' NPC numbers, and the name line of their first look.
inline constexpr int kFirstCompanionNpc = 21;
inline constexpr int kCompanionNameLine = 20;

// The class faces, by look: male fighter, female fighter, male mage, female mage.
enum NpcLook : int {
    kLookMaleFighter = 0,
    kLookFemaleFighter = 1,
    kLookMaleMage = 2,
    kLookFemaleMage = 3,
};

class CNpcRecord {
public:
    // A condition word ("Mage", "Female", "MySex", "MyClass", "Face", "Hero", "Human" and the
    // "!" forms) holds when the record's words contain it and do not contain "!" followed by
    // it: a "!" form cancels the plain word too.
    bool HasCondition(std::string_view word) const;
    bool IsHero() const { return HasCondition("Hero"); }

    // The humans kind of a unit that a map places as this NPC: the record's kind row, or for
    // the companion the row of the look its words give beside the hero (heroKind - 26 read as
    // 1 female, 2 mage), moved up a block of four every 40 mission numbers. With name, the
    // NPC's name (the companion's by its look; empty where the name list has no such line).
    int ChooseName(int heroKind, int missionNumber, std::string* name) const;

    int number = 0;
    // The condition words (key Flags).
    std::string conditions;
    int face = 0;
    int picture = 0;
    // The humans kind of the NPC (key DataBinID); kNpcCompanionRow for the companion.
    int kindRow = 0;
    int priceA = 0;
    int priceB = 0;
    // Left, top, right, bottom.
    std::array<int, 4> portrait{-1, -1, -1, -1};

private:
    friend class CNpcCatalogue;
    // The catalogue's name lines (not owned).
    const std::vector<std::string>* m_names = nullptr;
};

class CNpcCatalogue {
public:
    static constexpr int kSize = 256;

    CNpcCatalogue() = default;
    CNpcCatalogue(const CNpcCatalogue&) = delete;
    CNpcCatalogue& operator=(const CNpcCatalogue&) = delete;

    // Reads "scenario\npc.reg" and "main\text\npcnames.txt" through the file layer, unless
    // the catalogue holds entries already. A registry file that can't be read leaves the
    // catalogue empty: false, with the reason; a missing name list leaves the names empty.
    bool Load(std::string* error = nullptr);
    bool IsEmpty() const;
    void Clear();

    // The record of NPC n, or null (no such NPC, or n outside 0..255).
    const CNpcRecord* At(int n) const;
    // Sets the record of its number (0..255; others are ignored): for a catalogue made by hand.
    void Set(CNpcRecord record);
    // The name lines, line 0 first.
    void SetNames(std::vector<std::string> names);
    const std::vector<std::string>& Names() const { return m_names; }

    // Whether a unit is party NPC k beside the hero: k = 0 the hero's own look and face; for
    // k above 0 the words of NPC k + 21 tested on the unit, then its face against the
    // record's face ("Face") or the class face of the unit's own look. False when the
    // catalogue has no NPC k + 21.
    bool MatchesPartyNpc(bool heroFemale, bool heroMage, int heroFace, bool unitFemale,
                         bool unitMage, int unitFace, int k) const;

    // The class faces by look (NpcLook), 1 unless the file gives others.
    std::array<int, 4> classFaces{1, 1, 1, 1};

private:
    std::array<std::unique_ptr<CNpcRecord>, kSize> m_records;
    std::vector<std::string> m_names;
};

// The program's catalogue; LoadNpcTable loads it unless it holds entries.
CNpcCatalogue& TheNpcCatalogue();
bool LoadNpcTable(std::string* error = nullptr);
