// Token: every object of the simulated world (units, effects, buildings, items, sacks)
// derives from it. A token has a 16-bit object id (0 until it enters a world list), a
// location, an owner, a mask of the players told about it and its attached effects.
#pragma once

#include <array>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/map/location.h"
#include "world/objects/worldobject.h"

class CWorldArchive;
class Effect;
class Player;

class Token : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    // After a load: the pointers the record held as keys become objects again.
    virtual void Relink(CWorldArchive& ar);

    // For a class's factory: no world, cell 0 on no map.
    Token();
    // Cell 0 on the world's map.
    explicit Token(World& world);
    Token(World& world, const CLocation& location, Player* owner = nullptr);
    // Copies the kind, type code, owner, changed flag, visibility mask, value and location;
    // the id is 0 and the effect list empty (subclasses copy effects themselves).
    Token(const Token& other);
    Token& operator=(const Token&) = delete;
    // Deletes the effects; never the owner.
    ~Token() override;

    // Once per round.
    virtual void Tick() {}
    // Once per sub-step.
    virtual void Act() {}
    // The side of the square footprint in cells.
    virtual int GetSize() const { return 1; }
    // 0 none, 1 walks and pays terrain cost, 2 walks without it, 3 flies.
    virtual int GetMoveKind() const { return 0; }
    virtual bool IsItem() const { return false; }
    virtual bool IsUnit() const { return false; }
    virtual bool IsHumanoid() const { return false; }
    virtual bool IsBuilding() const { return false; }

    WORD Id() const { return static_cast<WORD>(id); }
    Player* Owner() const { return owner.Get(); }

    // The centre of the footprint in 256ths of a cell.
    WORD CentreFineX() const;
    WORD CentreFineY() const;

    // Whether the player has been told about this token (its scan bit is in the mask). A
    // player without a scan bit never has.
    bool IsSeenBy(const Player& player) const;
    bool IsUnseenBy(const Player& player) const { return !IsSeenBy(player); }
    void MarkSeenBy(const Player& player);

    DWORD id = 0;    // 0..65535; 0: no id yet
    int changed = 0; // items: the "new" marker of the network item record
    BYTE kind = 0;   // the subclass's: a unit's or item's row, an effect's spell id
    WORD typeCode = 0;
    CLocation location;
    Ref<Player> owner;
    WORD seenMask = 0; // one bit per player scan bit
    int value = 0;     // a unit's worth, an item's price
    // The unit's or building's number in its mission's map, by which the map's logic, magic and
    // item records name it (set by the mission loader; 0 otherwise). Not saved yet.
    int number = 0;
    OwnerList<Effect> effects;
    // Where the archive that read this token last keeps its links until they are relinked
    // (0: none); the archive checks that the place is this token's.
    DWORD loadSlot = 0;
};

// The spell source of a building that casts by itself: once per round the AI looks for a unit
// within the radius around (x, y); the world then casts the spell from that cell.
class VirtualCaster : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    VirtualCaster() = default;
    VirtualCaster(World& world, const CLocation& location, Player* owner, BYTE radius, BYTE spellId,
                  BYTE skill, BYTE x, BYTE y);

    BYTE SpellId() const { return params[0]; }
    BYTE Skill() const { return params[1]; }
    BYTE CellX() const { return params[2]; }
    BYTE CellY() const { return params[3]; }

    BYTE radius = 0;
    // Spell id, skill, cell x, cell y and two spare bytes.
    std::array<BYTE, 6> params{};
};
