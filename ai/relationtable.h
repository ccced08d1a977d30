// How each side regards each other side: one byte per ordered pair of player ids 1..49, bit 1
// enemy, 2 allied, 4 silenced. Row and column 0 are bookkeeping: [0][p] is 1 while player p is
// in the table, [p][0] holds p's computer flag (0 for a side friendly to the humans). Player
// ids outside 1..49 have no entry: reading one gives 0, writing one changes nothing.
#pragma once

#include <array>

#include "platform/wintypes.h"
#include "world/services/ai.h"

class Player;
class Token;

class RelationTable {
public:
    static constexpr int kSides = kRelationSides;

    // The defaults below and every cell 0.
    void Clear();

    // The relation of player a toward player b; 0 unless both are 1..49.
    BYTE Get(int a, int b) const;
    // Ignored unless both are 1..49.
    void Set(int a, int b, BYTE value);
    // Bit 0 of the relation of a's owner toward b's owner; false when either has none.
    bool IsHostile(const Token& a, const Token& b) const;
    // A hostile act of a's side against b's: a relation that is neither enemy nor allied
    // becomes enemy. True when it changed.
    bool MakeHostile(int a, int b);

    // Enters the player: its computer entry, present, its relations toward every present side
    // and theirs toward it by the defaults, 2 toward itself. Nothing for an id outside 1..49.
    void AddPlayer(const Player& player);
    // The player is no longer present; its row and column stay.
    void RemovePlayer(const Player& player);
    bool IsPresent(int id) const;

    // The defaults of a new pair, by who is played by a computer.
    BYTE computerTowardHuman = 1;
    BYTE humanTowardComputer = 1;
    BYTE computerTowardComputer = 0;
    BYTE humanTowardHuman = 0;
    // Row by row: cells[a * 50 + b] is a's relation toward b.
    std::array<BYTE, kSides * kSides> cells{};

private:
    static bool InTable(int id) { return id >= 1 && id < kSides; }
    BYTE& Cell(int a, int b) { return cells[static_cast<size_t>(a * kSides + b)]; }
};
