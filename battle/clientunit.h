// CUnit and CAirUnit: the client's display of a unit (a hero, mercenary, peasant, monster or
// flying creature). The host sends its values and its commands (walk, turn, strike, shoot,
// cast, fall) with a length in ticks; between the host's messages Tick plays the command out
// one tick at a time: the displayed position, the turn, the animation frame, and the launch and
// sound slots at their moments. A CAirUnit flies 16 pixels above the ground in a layer of its
// own.
//
// Drawing (unitdraw.cpp), the composed figures of heroes and their portraits (unitfigure.cpp),
// the information page (unitinfo.cpp) and the sounds, voices, launches and effect points
// (unitsounds.cpp) are the unit looks, each in a file of its own.
//
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "battle/gameobject.h"

class CBmp256;
class CBmp64k;
class CGamePalette;
class CSprite256;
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
    // Slot 5: a unit the information window shows gives back an item being dragged before it
    // is deselected.
    void SetSelected(int on) override;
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

    // --- Drawing (unitdraw.cpp)
    // What the unit shows now: the catalogue entry whose frame layout (and palettes) it is
    // drawn from, the frame, the mirror and the grey of effect 48. entry is null when the kind
    // has no catalogue entry.
    struct Look {
        const CUnitDesc* entry = nullptr;
        int frame = 0;
        bool mirror = false;
        bool grey = false;
    };
    Look ChooseLook() const;
    // Slots 10 to 12: the body between its effect points, the sun's shadow, and the selection
    // marks with the health and mana bars and the group number. The cell arguments are not
    // used.
    void DrawBody(int cellX, int cellY, int light) override;
    void DrawShadow(int cellX, int cellY, int light) override;
    void DrawOverlay(int cellX, int cellY, int shade) override;
    // The palette the look is drawn through (null: the set's own).
    const CGamePalette* LookPalette(const Look& look) const;

    // --- Sounds, voices, launches and effect points (unitsounds.cpp)
    // Slots 22 to 31.
    virtual void LaunchMissile();
    virtual void LaunchSpell();
    virtual void PlayCastSound();
    virtual void PlayAttackSound();
    // Severity 0 to 3: 0 a hit without kind, 1 easy, 2 hard, 3 the death.
    virtual void PlayHitSound(int severity);
    virtual void PlayCommandVoice();
    virtual void PlayDefendVoice();
    virtual void PlayRetreatVoice();
    void PlaySelectVoice() override;
    virtual void PlayIdleVoice();
    // The answers of the order senders: 1 command, 2 defend, 3 retreat, 4 idle.
    void PlayAcknowledgement(int answer) override;
    // Slot 20: the effect points rebuilt from the effects, which count down.
    void UpdateEffects() override;

    // --- The composed figure and its portrait (unitfigure.cpp)
    // Brings the composed figure's battle sprite sets up to date with its weapon, second hand
    // and armour; nothing for other units.
    virtual void ChooseSpriteSet();
    // The weapon folder the figure's sets come from now ("unarmed", "swordsman_", "mage", ..).
    std::string WeaponFolder() const;
    // Slot 32: the portrait of the worn items into a picture (the callers' are 160 x 240; drawn
    // as a target, top row first) and, when given, the slot under each pixel into a mask of the
    // same size. A strike, shot or cast under way is cut short.
    void RenderPortrait(CBmp64k& target, CBmp256* mask);
    // 1 when the item's use flags let this unit use it.
    int CanUseItem(const CClientItem& item) const;

    // --- The information page (unitinfo.cpp)
    // How well the own player knows the unit: 0 (the header only) to 7 (everything).
    int KnowledgeLevel() const;
    // Draws the page into the rectangle (its left, top and right edges are used).
    void FormatDamageText(const RECT& area) const;
    // The explanation of the value at (x, y) of the page; empty when there is none.
    std::string FormatStatsText(int x, int y) const;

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
    // The composed figure's own battle sprite sets, and what they were built from.
    std::unique_ptr<CSprite256> bodySprites;
    std::unique_ptr<CSprite256> overlaySprites;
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
