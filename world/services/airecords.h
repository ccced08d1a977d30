// The AI's records that world objects own: a unit's, a group's and a player's, made with their
// object and deleted with it. The world reads and writes a few of their fields (movement sets
// a unit's task, the awareness grid counts a group's active units); the AI controller keeps
// the rest. Each record is saved as a fixed image (148, 80 and 32 bytes) walked by one field
// list in both directions; a reference in it is a Ref, written as the object's save key and
// put right by Relink, so a record never reaches an object that has gone: a missing unit reads
// as dead, a missing spell or building as none.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class Building;
class CWorldArchive;
class Spell;
class Token;
class Unit;

// A unit's AI state (Unit::orderCode): the order or standing behaviour it follows. Any other
// value is treated as stand.
enum AiState : int {
    kAiNone = 0,
    kAiMove = 1,
    kAiPickUp = 2,
    kAiAttack = 3,
    kAiGuard = 8,
    kAiPatrol = 10,
    kAiHold = 11, // every new unit
    kAiStand = 12,
    kAiCastOnUnit = 13,
    kAiCastAtCell = 14,
    kAiEnterBuilding = 15,
    kAiDead = 16,
    kAiEscort = 17,
    kAiRetreat = 22,
};

// What a unit does now (UnitAiState::task), carried out at every sub-step. Other values are
// no task.
enum AiTask : BYTE {
    kTaskNone = 0,
    kTaskGoToCell = 1,
    kTaskStrike = 2,
    kTaskFollow = 4,
    kTaskHunt = 5,
    kTaskEngage = 6,
    kTaskPickUpHere = 7,
    kTaskCastOnUnit = 8,
    kTaskCastAtCell = 9,
    kTaskTurn = 10, // set by movement when the unit turned toward a blocked cell
    kTaskWatch = 11,
    kTaskFetch = 12,
    kTaskEnterBuilding = 15,
};

// The step of a task in progress (UnitAiState::phase); other values go back to 0.
enum AiPhase : BYTE {
    kAiPhaseChoose = 0,
    kAiPhaseStriking = 1,
    kAiPhaseCasting = 2,
    kAiPhaseFinishingStep = 3,
    kAiPhasePetrified = 4,
};

// How a group acts (GroupAiState::groupMode): 0 each unit alone, else together.
enum GroupMode : BYTE {
    kGroupEachAlone = 0,
    kGroupKeepTogether = 1,
    kGroupAdvance = 2,
    kGroupHoldAndFight = 3,
    kGroupMarch = 4,
    kGroupMarchAndEngage = 5,
    kGroupWander = 17,
    kGroupEmpty = 255,
};

inline constexpr std::size_t kUnitAiImageSize = 148;
inline constexpr std::size_t kGroupAiImageSize = 80;
inline constexpr std::size_t kPlayerAiImageSize = 32;
using UnitAiImage = std::array<BYTE, kUnitAiImageSize>;
using GroupAiImage = std::array<BYTE, kGroupAiImageSize>;
using PlayerAiImage = std::array<BYTE, kPlayerAiImageSize>;

// The save keys of a unit record's references, in image order: task target, protected unit,
// followed unit, group target, cast target, cast spell, building.
using UnitAiKeys = std::array<DWORD, 7>;

// A unit's record.
struct UnitAiState {
    // A spell of the unit's kind and the chance the AI casts it when it attacks, in 32768ths
    // (percent x 327, compared with one draw of the generator).
    struct SpellChance {
        int spellId = 0;
        int chance = 0;
    };

    // Saved games: the image, then the waypoints (a count, then the packed cells).
    void Serialize(CWorldArchive& ar);
    // After a load, with the unit: each reference becomes the object its key stands for.
    // True when a key named no object of its kind (that reference is null).
    bool Relink(CWorldArchive& ar);
    // After a reference was lost: no task, and a unit whose AI state needed the reference
    // stands at its cell.
    void DropLostReferences(Unit& unit);
    // The image with the references written as the given keys, and back; FromImage keeps the
    // keys read for Relink and leaves the references and the waypoints alone.
    UnitAiImage ToImage(const UnitAiKeys& keys) const;
    void FromImage(const UnitAiImage& image);

    // The packed cell (y x 256 + x) that hold, stand and guard keep; 0 none.
    WORD homeCell = 0;
    // The waypoint a patrolling unit walks to.
    WORD patrolDestination = 0;
    // 1 while a patrol leg is walked.
    int legUnderWay = 0;
    BYTE task = kTaskNone;
    BYTE phase = kAiPhaseChoose;
    // The cell of tasks 1, 12 and 15.
    WORD taskCell = 0;
    // The unit hunted or struck, and the attack order's target (a unit or a building).
    Ref<Token> taskTarget;
    // The unit guarded or escorted.
    Ref<Unit> protectedUnit;
    // The range in cells to reach before acting.
    BYTE taskRange = 0;
    // Sub-steps spent in the current phase.
    BYTE phaseCount = 0;
    // The unit that the follow task follows.
    Ref<Unit> followedUnit;
    // The target the group behaviours hand the unit.
    Ref<Unit> groupTarget;
    // The unit's cell less the group centre at the last formation move.
    short formationDx = 0;
    short formationDy = 0;
    // The unit and spell of a cast, and the cell of a cast at a cell.
    Ref<Unit> castTarget;
    Ref<Spell> castSpell;
    BYTE castX = 0;
    BYTE castY = 0;
    // Hit points at or below which the unit retreats from near enemies, and flees.
    int retreatThreshold = 0;
    int fleeThreshold = 0;
    // 0 melee or flyer, 1 ranged, 2 spellcaster.
    BYTE retreatClass = 0;
    // 1 once an order or a cast has completed and the unit stands; cleared by every order.
    int orderDone = 0;
    // Set when the unit is hit.
    int alerted = 0;
    // The cell of the last attacker, and the turns since it was noted.
    WORD attackerCell = 0;
    BYTE attackerAge = 0;
    // The cast in progress aims at a unit (1) or at a cell (0).
    int castOnUnit = 0;
    // 1 when the AI itself chose the cast, 0 when an order did.
    int chosenCast = 0;
    // The building of the enter-building order.
    Ref<Building> building;
    // Set by a group's march.
    int marchMark = 0;
    // The largest distance kept from the protected unit.
    BYTE guardRange = 0;
    // The distance within which the unit sees invisible units.
    BYTE detectionRange = 1;
    // Filled from the kind's row when the unit is created.
    std::array<SpellChance, 3> spells{};
    // Packed cells of a patrol.
    std::vector<WORD> waypoints;

    // The keys read from a saved image, until Relink.
    UnitAiKeys savedKeys{};
};

// Where a unit keeps its record: inside the unit, so that the unit and its record are one
// block of memory (a load makes thousands of units). It reads as a pointer to the record, as a
// std::unique_ptr would: null only after reset; assigning a record made apart puts its fields
// in (a fresh record makes it fresh again).
class UnitAiRecord {
public:
    UnitAiRecord() = default;
    UnitAiRecord(const UnitAiRecord&) = delete;
    UnitAiRecord& operator=(const UnitAiRecord&) = delete;
    UnitAiRecord& operator=(std::unique_ptr<UnitAiState> made) {
        m_present = made != nullptr;
        m_record = made ? std::move(*made) : UnitAiState();
        return *this;
    }
    void reset() { *this = nullptr; }
    // A fresh record, made in place.
    void MakeFresh() {
        m_record = UnitAiState();
        m_present = true;
    }

    UnitAiState* get() { return m_present ? &m_record : nullptr; }
    const UnitAiState* get() const { return m_present ? &m_record : nullptr; }
    UnitAiState* operator->() { return get(); }
    const UnitAiState* operator->() const { return get(); }
    UnitAiState& operator*() { return *get(); }
    const UnitAiState& operator*() const { return *get(); }
    explicit operator bool() const { return m_present; }
    friend bool operator==(const UnitAiRecord& r, std::nullptr_t) { return !r.m_present; }

private:
    // First: every sub-step asks whether a unit has a record.
    bool m_present = true;
    UnitAiState m_record;
};

// A group's record.
struct GroupAiState {
    // Saved games: the image, then the waypoints.
    void Serialize(CWorldArchive& ar);
    GroupAiImage ToImage() const;
    void FromImage(const GroupAiImage& image);

    // The packed cell a holding group guards.
    WORD holdCentre = 0;
    // The group's place among its player's groups of the mission description (0: the one
    // group of the player's own section, 1 up: the sections "<player>.Group<i>").
    WORD groupIndex = 0;
    // The destination of a group move.
    WORD groupTargetCell = 0;
    BYTE wanderCounter = 0;
    BYTE groupMode = kGroupEachAlone;
    // The units' average fine position: x in the low, y in the high 16 bits.
    DWORD fineCentre = 0;
    // The packed cell of the fine centre.
    WORD centreCell = 0;
    // The largest distance of a unit from the centre cell, the largest leash distance, and the
    // largest sum of both, over the units.
    BYTE spread = 0;
    BYTE largestLeash = 0;
    BYTE extent = 0;
    // The current hold radius, and the radius before random variation.
    BYTE guardRadius = 0;
    BYTE baseRadius = 0;
    DWORD engagedFlag = 0;
    DWORD engagedTurns = 0;
    // The speed of the slowest unit at the last formation move; 0: each unit moves at its own.
    BYTE speed = 0;
    // Units of the group near a human player's unit, counted by the map's awareness grid;
    // 0: the group sleeps.
    BYTE activityCount = 1;
    // When set, every unit counts as active.
    int alwaysActive = 0;
    // Packed cells of the group's patrol path.
    std::vector<WORD> waypoints;
};

// A player's record.
struct PlayerAiState {
    // Saved games: the image.
    void Serialize(CWorldArchive& ar);
    PlayerAiImage ToImage() const;
    void FromImage(const PlayerAiImage& image);

    // 0 no formation, 2 formation while the group is compact, any other value always.
    BYTE formationMode = 2;
};
