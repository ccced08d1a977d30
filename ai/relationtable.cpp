/*
 * Stores how sides regard each other, where a's view of b may differ from b's view of a. Clear
 * resets the defaults, AddPlayer copies them into the pairs a newcomer forms with the sides
 * present, and Set and MakeHostile change single entries afterwards.
 */
#include "ai/relationtable.h"

#include "world/objects/player.h"
#include "world/objects/token.h"

void RelationTable::Clear() {
    computerTowardHuman = 1;
    humanTowardComputer = 1;
    computerTowardComputer = 0;
    humanTowardHuman = 0;
    cells.fill(0);
}

BYTE RelationTable::Get(int a, int b) const {
    if (!InTable(a) || !InTable(b))
        return 0;
    return cells[static_cast<size_t>(a * kSides + b)];
}

void RelationTable::Set(int a, int b, BYTE value) {
    if (InTable(a) && InTable(b))
        Cell(a, b) = value;
}

bool RelationTable::IsHostile(const Token& a, const Token& b) const {
    const Player* pa = a.Owner();
    const Player* pb = b.Owner();
    return pa && pb && (Get(pa->id, pb->id) & kRelationEnemy) != 0;
}

bool RelationTable::MakeHostile(int a, int b) {
    // An allied pair stays as it is. Only a's row changes; b's view of a needs a call of its own.
    if (!InTable(a) || !InTable(b) || (Cell(a, b) & (kRelationEnemy | kRelationAllied)) != 0)
        return false;
    Cell(a, b) |= kRelationEnemy;
    return true;
}

bool RelationTable::IsPresent(int id) const {
    return InTable(id) && cells[static_cast<size_t>(id)] != 0;
}

void RelationTable::AddPlayer(const Player& player) {
    const int p = player.id;
    if (!InTable(p))
        return;
    // A flag of 2 is stored as 0, so that side gets the human defaults below.
    Cell(p, 0) = player.computerFlag == 2 ? BYTE{0} : static_cast<BYTE>(player.computerFlag);
    Cell(0, p) = 1;
    const bool pComputer = Cell(p, 0) != 0;
    for (int i = 1; i < kSides; ++i) {
        if (Cell(0, i) != 1)
            continue;
        const bool iComputer = Cell(i, 0) != 0;
        if (pComputer && iComputer) {
            Cell(p, i) = Cell(i, p) = computerTowardComputer;
        } else if (pComputer) {
            Cell(p, i) = computerTowardHuman;
            Cell(i, p) = humanTowardComputer;
        } else if (iComputer) {
            Cell(p, i) = humanTowardComputer;
            Cell(i, p) = computerTowardHuman;
        } else {
            Cell(p, i) = Cell(i, p) = humanTowardHuman;
        }
    }
    // The loop also visits i == p, already marked present, and writes a default there, so this
    // must follow it.
    Cell(p, p) = 2;
}

void RelationTable::RemovePlayer(const Player& player) {
    if (InTable(player.id))
        Cell(0, player.id) = 0;
}
