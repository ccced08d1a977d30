/*
 * Holds the plain state shared by the world's objects: how a token is built and copied, where its
 * footprint has its centre, and which players have seen it.
 */
#include "world/objects/token.h"

#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/world.h"

const CRuntimeClass Token::Class = RuntimeClassOf<Token, WorldObject>("Token");
const CRuntimeClass VirtualCaster::Class = RuntimeClassOf<VirtualCaster, Token>("VirtualCaster");

Token::Token() = default;

Token::Token(World& world) : WorldObject(world) {
    location.SetMap(world.Map());
}

Token::Token(World& world, const CLocation& at, Player* tokenOwner)
    : WorldObject(world), location(at), owner(tokenOwner) {}

// The id, number, effects and load slot are left out and start at their defaults, so a copy needs
// an id of its own.
Token::Token(const Token& other)
    : WorldObject(other), changed(other.changed), kind(other.kind), typeCode(other.typeCode),
      location(other.location), owner(other.owner), seenMask(other.seenMask), value(other.value) {}

Token::~Token() {
    DropReferences();
}

WORD Token::CentreFineX() const {
    // Each cell of side beyond the first moves the centre by half a cell, 128: size 2 adds 128,
    // size 3 adds 256.
    return static_cast<WORD>(location.FineX() + (GetSize() - 1) * 128);
}

WORD Token::CentreFineY() const {
    return static_cast<WORD>(location.FineY() + (GetSize() - 1) * 128);
}

bool Token::IsSeenBy(const Player& player) const {
    return (seenMask & player.scanBit) != 0;
}

void Token::MarkSeenBy(const Player& player) {
    // A scan bit of 0 changes nothing here.
    seenMask |= player.scanBit;
}

VirtualCaster::VirtualCaster(World& world, const CLocation& at, Player* casterOwner,
                             BYTE casterRadius, BYTE spellId, BYTE skill, BYTE x, BYTE y)
    : Token(world, at, casterOwner), radius(casterRadius), params{spellId, skill, x, y, 0, 0} {}
