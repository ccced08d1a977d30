// Unit: the token of every creature of the world. Here: the part of it that the world's lists
// and walks use; the unit's records, creation and rules grow onto it with their own code.
#pragma once

#include "world/objects/token.h"
#include "world/objects/unitmovestate.h"

class UnitGroup;

// Action codes of a unit's current sub-step.
enum UnitAction : int {
    kActionIdle = 0,
    kActionMove = 1,
    kActionPickUp = 2,
    kActionAttack = 3,
    kActionCastAtUnit = 13,
    kActionCastAtCell = 14,
    kActionUseBuilding = 15,
    kActionDead = 16,
};

// Type codes 33..63 are the human kinds: they alone earn experience and count as human kills.
inline constexpr bool IsHumanKind(int typeCode) {
    return typeCode >= 33 && typeCode <= 63;
}

class Unit : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Unit() = default;
    explicit Unit(World& world) : Token(world) {}
    Unit(World& world, const CLocation& location, Player* owner = nullptr)
        : Token(world, location, owner) {}
    ~Unit() override { DropReferences(); }

    int GetSize() const override { return size; }
    int GetMoveKind() const override { return moveKind; }
    bool IsUnit() const override { return true; }

    // The killer's share of a kill: a plain unit gains nothing from either.
    virtual void OnKill(Unit& /*victim*/) {}
    virtual void AwardSpellExperience(Unit& /*victim*/, int /*spell*/) {}

    bool IsDead() const { return hitPoints < 0; }
    // The group that owns the unit, null when none (kept by the group).
    UnitGroup* Group() const { return group; }

    // The unit that last damaged this one.
    Ref<Unit> lastAttacker;
    // The spell of the last effect that hit the unit and blamed its caster.
    BYTE lastHitSpell = 0;
    BYTE size = 1;
    BYTE moveKind = 1;
    int orderCode = 11;
    int actionCode = kActionIdle;
    short hitPoints = 30;
    short maxHitPoints = 30;

    // Movement and paths.
    // The move kind, and the blocking mask that goes with it.
    void SetMoveKind(BYTE kind) {
        moveKind = kind;
        moveState.SetMaskForKind(kind);
    }
    UnitMoveState moveState;
    // The long route, and the next stretch that movement follows cell by cell.
    CellPath staticPath;
    CellPath dynamicPath;

private:
    friend class UnitGroup;
    UnitGroup* group = nullptr;
};
