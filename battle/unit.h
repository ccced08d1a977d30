// CUnit and CAirUnit: the client's display of a unit (a hero, mercenary, peasant, monster or
// flying creature). The host sends its values and its commands (walk, turn, strike, shoot,
// cast, fall) with a length in ticks; between the host's messages Tick plays the command out
// one tick at a time: the displayed position, the turn, the animation frame, and the launch and
// sound slots at their moments. A CAirUnit flies 16 pixels above the ground in a layer of its
// own.
//
// The sound, voice, launch and composed-figure slots are the unit looks' own; here they do
// nothing.
//
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "battle/gameobject.h"

class CUnitDesc;

// More bits of a unit's flag word (see gameobject.h for 1 and 0x10).
inline constexpr DWORD UnitFlagMage = 0x02;
inline constexpr DWORD UnitFlagFemale = 0x04;
inline constexpr DWORD UnitFlagPortraitStale = 0x08;
inline constexpr DWORD UnitFlagHero = 0x20;
inline constexpr DWORD UnitFlagHidden = 0x80; // taken off the map by the host

// The commands a unit plays out.
enum UnitCommand : signed char {
    CommandNone = 0,
    CommandWalk = 1,
    CommandStrike = 3,
    CommandTurn = 5,
    CommandPlace = 6, // the fall
    CommandShoot = 7,
    CommandCast = 8,
};

// Host kinds: 33 to 63 are humans with equipment, up to 25 other humans, 64 and up monsters.
inline constexpr int FirstHumanKind = 33;
inline constexpr int LastHumanKind = 63;
inline constexpr int FirstMonsterKind = 64;
inline constexpr int LastOtherHumanKind = 25;
constexpr bool IsEquippedHumanKind(int kind) {
    return kind >= FirstHumanKind && kind <= LastHumanKind;
}

// The spell whose cast launches on the first tick.
inline constexpr int SpellLaunchAtOnce = 60;

// Life states: 0 alive, 1 falling (then its last frame), 2 and up remains, 5 gone.
inline constexpr int LifeAlive = 0;
inline constexpr int LifeFalling = 1;
inline constexpr int LifeRemains = 2;
inline constexpr int LifeGone = 5;

class CUnit : public CGameObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // Base construction, the unit fields 0, no worn items, armour class -1.
    CUnit();
    ~CUnit() override;

    GameObjectClass ClassTag() const override { return GameObjectClass::Unit; }
    DWORD UnitFlags() const override { return unitFlags; }
    bool HoldsWeapon() const override { return wornItems[0] != nullptr; }
    int CastingSkill(int school) const override {
        const int skill = school >= 1 && school <= 5 ? skills[size_t(school - 1)] : 0;
        return skill + mind - 30;
    }
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    // The catalogue entry of kind, null when there is none.
    const CUnitDesc* Desc() const;

    // Slots 8 and 9: the entry's tile size (1 without an entry).
    int GetWidthCells() const override;
    int GetHeightCells() const override;
    // Slot 13: the unit's mark on the minimap in its owner's colour, for a unit alive or
    // falling, on the map and in sight: one pixel per 2 x 2 cells (shift < 0) or a square of
    // 1 << shift pixels per cell, from the minimap's corner (cell 8, 8).
    void DrawOnMinimap(int left, int top, int scaleShift) override;
    // Slot 14: layer 4 for remains and units taken off the map, else layer 2; the dirty area
    // of a drawn unit when the animation option is off.
    void RegisterInLayers() override;
    // Slot 15: one tick of the current command; never asks for removal.
    int Tick() override;
    // Slots 17 and 18: as the base while the unit is alive or falling (life state below 3).
    void CheckReveal() override;
    void RevealAround() override;
    // Slot 19: hidden when taken off the map; in sight when its owner shares sight; else by
    // the 2 x 2 tiles at its cell.
    int UpdateFog() override;

    // Slot 21: as the base Init with variant = kind and the owner; the flags cleared, the
    // maximum hit points left alone.
    void InitUnit(WORD objectId, int objectKind, int x, int y, int h, int ownerIndex, int dir,
                  int frameNo, int valueA, int hp);
    // The host kind (in kind) and variant byte as the catalogue kind and flags; a monster takes
    // its prototype's values.
    void ApplyKind(int variantByte);

    // The name sent by the host, ended at its 12 bytes.
    std::string_view Name() const;

    // Slots 22 to 31, and the composed figure's sprite sets: the unit looks fill them in.
    virtual void LaunchMissile() {}
    virtual void LaunchSpell() {}
    virtual void PlayCastSound() {}
    virtual void PlayAttackSound() {}
    // Severity 0 to 3.
    virtual void PlayHitSound(int /*severity*/) {}
    virtual void ChooseSpriteSet() {}

    BYTE body = 0;
    BYTE mind = 0;
    BYTE spirit = 0;
    BYTE reaction = 0;
    WORD mana = 0;
    WORD maxMana = 0;
    WORD spareWord = 0;
    BYTE combatValueB = 0;
    WORD combatValueC = 0;
    WORD combatValueA = 0;
    BYTE damageMin = 0;
    BYTE damageRange = 0;
    BYTE monsterFlag = 0;
    std::array<BYTE, 5> skills{};
    std::array<BYTE, 5> protections{};
    BYTE extraByteA = 0;
    BYTE extraByteB = 0;
    WORD hirePrice = 0;
    BYTE lifeState = 0;
    BYTE npcId = 0;
    // Slot 0 the weapon, 1 the second hand, 7 the armour.
    std::array<std::unique_ptr<CClientItem>, 12> wornItems;
    DWORD unitFlags = 0;
    DWORD lastVoiceTime = 0;
    char spriteFolder[16] = {};
    int armourClass = -1;
};

class CAirUnit : public CUnit {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    static constexpr int FlightHeight = 16;
    CAirUnit() { height = FlightHeight; }
    GameObjectClass ClassTag() const override { return GameObjectClass::AirUnit; }
    // Layer 3, and the dirty area whenever the animation option is off and it is in sight.
    void RegisterInLayers() override;
};

// The unit class as the object pointer's, or null.
CUnit* AsUnit(CGameObject* object);

// How the message handler makes its units: a CAirUnit for flyers, else a CUnit, unless a maker
// is set (tests record the slots that way). Returns the one replaced.
using UnitMaker = std::function<std::unique_ptr<CUnit>(bool air)>;
UnitMaker SetUnitMaker(UnitMaker maker);
std::unique_ptr<CUnit> MakeUnit(bool air);
// A host kind the client can show: a human kind or one in the unit catalogue.
bool IsKnownUnitKind(int kind);
