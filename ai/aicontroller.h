// CAiController: the one AI of a running mission. It carries out the players' orders (the
// order entry points, orders.cpp), gives every group and unit its decisions once per round
// (Turn, turn.cpp), executes each unit's task at every sub-step, and answers the world's
// questions (the CWorldAi interface); the host drives it as its CHostAi. It keeps a reference to
// the mission's map and the world's player list and owns neither; it attaches itself to the world
// and the map when it is built and detaches when it goes.
//
// Random choices draw from the world's one generator, scaled to 0..k-1 (CWorldRandom::Below);
// building a controller reseeds it from the calendar. Phase times come from the high-resolution
// counter in microseconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ai/aiparams.h"
#include "ai/phasetimer.h"
#include "ai/relationtable.h"
#include "ai/scripts.h"
#include "ai/ownerblocks.h"
#include "ai/debugswitches.h"
#include "ai/hostai.h"
#include "platform/wintypes.h"
#include "world/core/ref.h"
#include "world/lists/tokenmap.h"
#include "world/map/location.h"
#include "world/services/ai.h"
#include "world/services/airecords.h"

class Building;
class CScanGrid;
class CWorldMap;
class ImageIo;
class PlayerList;
class Spell;
class Token;
class UnitGroup;
class World;

// What the AI turn measured, in microseconds: the last figure and the total of each phase.
// The totals are 64-bit: they never wrap in a mission.
struct CTurnStatistics {
    ULONGLONG lastTurn = 0;
    ULONGLONG totalTurn = 0;
    // The task execution of one unit (the last one measured), and all of them.
    ULONGLONG lastUnitTask = 0;
    ULONGLONG totalUnitTask = 0;
    ULONGLONG lastMapRefresh = 0;
    ULONGLONG totalMapRefresh = 0;
    ULONGLONG lastScript = 0;
    ULONGLONG totalScript = 0;
    ULONGLONG lastUnits = 0;
    ULONGLONG totalUnits = 0;
};

// A unit's leash distance: how far a holding unit may stray from its home cell. No column of
// the rule tables holds it, so every unit has the default.
inline constexpr BYTE kLeashDistance = 5;
inline BYTE LeashDistance(const Unit& /*unit*/) {
    return kLeashDistance;
}

// A spell's range in cells: the byte the spell keeps as its level, which grows with the skill
// (a teleport's reach grows fastest).
BYTE SpellRange(const Spell& spell);

// AttackCost and MeleeCost of a target that can't be attacked.
inline constexpr int kNoAttack = 0xFFFFFF;

// The action of a unit that stands still this sub-step (asleep or petrified).
inline constexpr int kActionStandStill = 26;

// What FilterTargets keeps.
inline constexpr int kKeepHostile = 0;
inline constexpr int kKeepFriendly = 1;

// Units a target search is weighing; valid only during the decision that filled it.
using CandidateList = std::vector<Unit*>;

// How a computer caster picks a spell in combat and at rest: 1 when it gave the caster a
// cast task. Empty functions pick none.
struct CAiSpellChoice {
    std::function<int(Unit& caster, Unit& target)> combat;
    std::function<int(Unit& caster, CandidateList& candidates)> support;
};

class CAiController final : public CHostAi {
public:
    static constexpr int kRandomDivisor = 32768;
    // A group moves in formation only while every unit is at most this far from its centre.
    static constexpr BYTE kFormationLimit = 2;
    // The guard range of a guard order given none.
    static constexpr BYTE kDefaultGuardRange = 3;

    // For the world's map (null before one is loaded) and its player list: reseeds the
    // world's generator from the calendar, reads "World\Data\ai.reg", enters every player of
    // the list into the relation table (players the list gets later are entered as they come)
    // and becomes the world's and the map's AI.
    CAiController(World& world, CWorldMap* map, PlayerList& players);
    // The same with the parameters given instead of read.
    CAiController(World& world, CWorldMap* map, PlayerList& players,
                  const CAiParameters& parameters);
    // The world and the map forget the controller when it is still theirs. Neither is deleted.
    ~CAiController() override;
    CAiController(const CAiController&) = delete;
    CAiController& operator=(const CAiController&) = delete;

    World& GetWorld() const { return m_world; }
    // The map, or null once it has gone.
    CWorldMap* Map() const override { return m_map.Get(); }

    // --- The turn (turn.cpp), once per round.
    // The map's activity counts (unless in safe mode), the scripts, every group of every
    // player in list order that is awake (every group in safe mode), the invisible casters;
    // then empty groups are deleted. Each phase is timed; with turn tracing on, every player
    // gets "Stats: last turn - %d, average: %d.\n".
    void Turn(PlayerList& players) override;
    // One group's decisions: an empty group's mode becomes 255; then by the group's mode; then
    // the flee and retreat pass over its units.
    void GroupTurn(UnitGroup& group);

    // --- Orders (orders.cpp). An order stops what the units were doing, writes the new AI
    // state and its parameters and sets the group's mode; the units act on it from the next
    // turn and sub-steps. Cells off the map are refused (the order does nothing); movement
    // targets are held to the playable rectangle.
    //
    // AI state 1 to (x, y), or to each unit's place in the group's formation; group mode 4.
    void OrderMove(UnitGroup& group, int x, int y) override;
    // As OrderMove with group mode 5.
    void OrderSwarm(UnitGroup& group, int x, int y) override;
    void SwarmGroupTo(UnitGroup& group, int x, int y);
    // AI state 3 against the target (a unit or a building); units that can't attack it, and
    // the target itself, stand. Group mode 0.
    void OrderAttack(UnitGroup& group, Token& target) override;
    // AI state 11 at each unit's cell; group mode 1 and a hold radius of at least the range
    // (0: the minimal guard range).
    void OrderHold(UnitGroup& group, int range) override;
    // Every unit stands (AI state 12); group mode 3.
    void OrderStop(UnitGroup& group) override;
    void RegisterGroup(UnitGroup& group) override;
    // AI state 22; group mode 0.
    void OrderRetreat(UnitGroup& group) override;
    // AI state 8 (guard) or 17 (escort) of the protected unit within the range (0: 3); the
    // protected unit itself stands. Group mode 0.
    void OrderGuard(UnitGroup& group, Unit& protectedUnit, int range) override;
    void OrderEscort(UnitGroup& group, Unit& protectedUnit, int range);
    // AI state 10 between each unit's cell and (x, y); group mode 0.
    void OrderPatrol(UnitGroup& group, int x, int y) override;
    // AI state 10 along the group's waypoints and back to each unit's cell; group mode 0.
    void AssignPatrolPath(UnitGroup& group) override;
    // AI state 13 (14) with each unit's selected spell at the target (the cell); units without
    // a selected spell stand. Every selected spell is cleared. Group mode 0.
    void OrderCastOnUnit(UnitGroup& group, Unit& target) override;
    void OrderCastAtPlace(UnitGroup& group, int x, int y) override;
    // Every unit stops; AI states and tasks stay. Group mode 0.
    void ClearGroupTasks(UnitGroup& group);

    // One unit.
    // AI state 15 toward the building: the cell and range to reach by its width.
    void OrderEnterBuilding(Unit& unit, Building& building) override;
    // AI state 2 at (x, y).
    void OrderPickUp(Unit& unit, int x, int y) override;
    // AI state 3 against the target; the target itself stands.
    void AttackWithUnit(Unit& unit, Token& target);
    void GuardWithUnit(Unit& unit, Unit& protectedUnit, int range);
    // GuardWithUnit with the default guard range: how an arriving extra human goes along with
    // its player's hero.
    void OrderAccompany(Unit& unit, Unit& protectedUnit) override;
    // AI state 10 between the unit's cell and (x, y).
    void PatrolWithUnit(Unit& unit, int x, int y);
    // AI state 12 at the unit's cell.
    void StandUnit(Unit& unit);
    void SetIdleAtPosition(Unit& unit) override;

    // The steps the orders share.
    // Ends the unit's turn and its move toward a reserved cell; task range = reach, no chosen
    // cast, no chased unit, action 0.
    void StopUnit(Unit& unit);
    // Stops the unit, order done 0, AI state 12, home cell = its cell, task 0.
    void StandAtCell(Unit& unit);
    // Stops the unit, order done 0, AI state 1 to (x, y) held to the playable rectangle,
    // task 1.
    void SetMoveTarget(Unit& unit, int x, int y);
    // Every unit stopped with order done 0; group mode 0.
    void ClearGroup(UnitGroup& group);
    // The group's fine centre (x low, y high 16 bits), and in its record the centre cell,
    // spread, largest leash and extent; 0, nothing changed, for an empty group.
    DWORD ComputeGroupCentre(UnitGroup& group);

    // --- Targets, attack and spells (targets.cpp, spells.cpp). Each leaves the unit a task
    // for the executor: hunt (5), engage (6), cast on a unit (8) or at a cell (9), or watch
    // (11).
    //
    // What attacking the target costs the unit: distance in cells x 256 + turning, weighed by
    // the attack table; kNoAttack when it can't (a walker against a flyer). Lower is better.
    int AttackCost(const Unit& attacker, const Token& target) const;
    // What AttackCost reads of a target, read once for all the units that weigh it.
    struct AttackTarget {
        CentredFootprint at;
        int kind = 0; // the move kind the attack table reads
        bool stone = false;
    };
    static AttackTarget AttackTargetOf(const Token& target);
    // AttackCost of the attacker standing on `from` (its footprint) against the target read.
    int AttackCost(const Unit& attacker, const CentredFootprint& from,
                   const AttackTarget& target) const;
    // The group behaviours' order of threats: only targets within a step count; the table's
    // rule doubles, halves or keeps the cost.
    int MeleeCost(const Unit& attacker, const Token& target) const;
    // The attack table's rule for an attacker's and a target's move kinds (0..3): 0 can't
    // attack, 1 disfavoured, 2 plain, 4 favoured; 0 for other kinds.
    BYTE AttackRule(int attackerKind, int targetKind) const;
    // Keeps, in order, the listed units that the unit's side regards as enemies (mode
    // kKeepHostile) or as no enemies (kKeepFriendly); an invisible one stays only while a unit
    // of the unit's group has it within its detection range.
    void FilterTargets(const Unit& unit, CandidateList& list, int mode) const;
    // The first unit UnitsAround would list, or null when it would list none. While the
    // owner blocks are kept, a search for an enemy looks only at the cells of the walkers'
    // blocks that hold a walker of an enemy side, ring by ring in the walk's order.
    Unit* FirstUnitAround(const Unit& unit, WORD cell, int radius, int mode);
    // Keeps the owner blocks (ownerblocks.h), of the walkers and of the live units, from the
    // next search for an enemy on, each made again when what it was made from has changed
    // since (a walker put into a slot, a location's cell, the live list's slots); or stops.
    // The group pass of the turn keeps them: in it units are given tasks, none changes owner.
    void KeepOwnerBlocks(bool keep);
    const COwnerBlocks& WalkerBlocks() const { return m_walkerBlocks; }
    const COwnerBlocks& UnitBlocks() const { return m_unitBlocks; }
    // Drops the flyers when the unit's reach is at most 1.
    void RemoveUnreachableFlyers(const Unit& unit, CandidateList& list) const;
    // The enemies an idle unit can see, in the live units' order: the live candidates, or the
    // fallen ones when it sees no standing enemy. A computer's unit also looks at the cell its
    // last attacker stood on, for 20 turns.
    void GatherTargets(Unit& unit);
    // What of GatherTargets the idle unit's choice reads: the candidates within its reach
    // (every one of them, in the same order, the same list each is on), looked up on the cells
    // of its sight near enough to hold them; on all of them when its fallen candidates within
    // reach would be the live list or not depending on what stands farther off. With
    // withinReachOnly, the lists hold those within reach alone (and, when only fallen ones are
    // seen within reach, the standing ones seen farther off, which keep them off the live
    // list): what the choice reads, with no sight read for a candidate that can't be chosen.
    void GatherTargetsInReach(Unit& unit, bool withinReachOnly = false);
    // The candidates the last search left (GatherTargets, RetargetAfterBlock).
    const CandidateList& LiveCandidates() const { return m_liveCandidates; }
    const CandidateList& DeadCandidates() const { return m_deadCandidates; }
    // The units of the map's walker slots round the cell within the radius, nearest ring
    // first (each as often as it has cells there), filtered by the mode.
    CandidateList UnitsAround(const Unit& unit, WORD cell, int radius, int mode);
    // Engages the enemy within reach that needs the least turning; otherwise a computer's
    // unit watches (and a caster may cast), a client's unit heals. Never walks.
    void IdleBehaviour(Unit& unit);
    // Hunts the target (a unit or a building), or casts one of the unit's spells at it; with
    // no target, the first enemy within the unit's scan range.
    void Attack(Unit& unit, Token* target);
    // The task of casting the unit's spell of that id at or toward the target; nothing when
    // the spellbook has no such spell.
    void CastSpellById(Unit& unit, Unit* target, int spellId);
    // Task 8 with the spell at the target, or at the first unit round the unit the spell is
    // for; idles when there is none.
    void CastOnUnit(Unit& unit, Unit* target, Spell& spell);
    // A client's idle healer heals itself or the hurt friend round it worst off.
    void HealNearby(Unit& unit);
    // A computer's idle caster heals as HealNearby does, or picks a spell to support a friend.
    void ComputerCasterChoice(Unit& unit);
    // The guard attacks the enemy of the protected unit nearest to it, flyers first.
    void DefendUnit(Unit& guard, Unit& protectedUnit);
    // --- Invisible casters and spell choice (casters.cpp).
    // A computer caster's spell in combat: now and then a clever one attacks instead (0);
    // else a random harmful spell of its book it can pay for, cast at the target (1); 0 when
    // it has none.
    int ChooseCombatSpell(Unit& caster, Unit& target);
    // At rest: heals itself when hurt, else looks at one random candidate of its own side and
    // heals it or, with full mana, gives it a random helpful spell it lacks (1); else 0.
    int ChooseSupportSpell(Unit& caster, CandidateList& candidates);
    // Replaces the spell choice (for tests; an empty function: the choice above).
    void SetSpellChoice(CAiSpellChoice choice) { m_spellChoice = std::move(choice); }
    // A random unit within range (Chebyshev) of the cell that is not invisible and that the
    // owner regards as an enemy (friendly false) or as no enemy (friendly true); null when
    // none.
    Unit* PickSpellTarget(WORD cell, int range, const Player* owner, bool friendly);
    // The units a spell of several targets hits: the victim first, then up to k - 1 more of
    // the attacker's group's targets by distance and turning (k held to 1..kMostChainPicks;
    // the candidates to kMostChainCandidates, standing ones first). The victim notices the
    // attack.
    void ChainTargets(Unit* attacker, Unit& victim, TokenMap& list, int k);
    static constexpr int kMostChainCandidates = 100;
    static constexpr int kMostChainPicks = 10;
    // Once a turn: each building caster casts its spell at a unit its cell's range holds.
    void RunVirtualCasters();

    // --- Group behaviours (groups.cpp).
    // The enemies the group sees (every unit's sight, and for a computer's unit the cell of
    // its last attacker for 20 turns) into the live list; the fallen ones go to the dead
    // list, and are the live list when no standing one is left.
    void CollectGroupTargets(UnitGroup& group);
    // Each unit's group target: the live candidate of least AttackCost (MeleeCost), the
    // first of equal costs; none when it can attack none, or the group or the list is empty.
    void AssignTargets(UnitGroup& group);
    void AssignThreats(UnitGroup& group);
    // The centre of the units' cells (fine centre: x + y x 65536 in cells), with the spread,
    // largest leash and extent; nothing for an empty group.
    void ComputeGroupCellCentre(UnitGroup& group);
    // Mode 1: the group's targets near the centre, attacked; the others go home.
    void GroupKeepTogether(UnitGroup& group);
    // Mode 2: targets attacked, the others go to the cell.
    void GroupAdvance(UnitGroup& group, WORD cell);
    // Mode 4: each unit walks to its task cell and stands there with its order done.
    void GroupMarch(UnitGroup& group, WORD cell);
    // Mode 5: as mode 2 while there are targets, else the march.
    void GroupMarchAndEngage(UnitGroup& group, WORD cell);
    // Mode 17: marches and engages toward cells 20 apart drawn at random.
    void GroupWander(UnitGroup& group);
    // The most draws of a wander step before the last one is held to the playable rectangle.
    static constexpr int kWanderDraws = 16;

    // --- Each unit's task at every sub-step, and the world's questions (taskexec.cpp).
    void StepUnit(Unit& unit) override;
    // The executor: carries the phase or the task on by one sub-step and leaves the unit the
    // action Unit::Act performs; ends completed orders and answers a missing path.
    void RunUnitTask(Unit& unit);
    // Whether a client's unit waits for the cell (1 or 2) rather than planning round it (0).
    BYTE ShouldWaitForCell(Unit& unit, WORD packedCell);
    BYTE BlockedCellAnswer(Unit& unit, WORD packedCell) override;
    // The victim is alerted and remembers the attacker's cell; neutral sides become enemies.
    void NotifyAttacked(Unit& attacker, Unit& victim);
    void FollowUnit(Unit& attacker, Unit& victim) override;
    // The executor's steps.
    void MoveUnitToCell(Unit& unit, WORD cell, BYTE stopRange);
    void MoveUnitToUnit(Unit& unit, Token& target);
    void StrikeTarget(Unit& unit);
    void StartCastAtCell(Unit& unit);
    void TurnUnitToward(Unit& unit, BYTE direction);
    // A watching unit now and then looks round, at once when alerted.
    void WatchTurn(Unit& unit);
    // Stops the unit three times and stands it with its order done.
    void EndOrder(Unit& unit);
    // After a blocked way: engages the enemy within reach that needs the least turning.
    void RetargetAfterBlock(Unit& unit);

    // --- Unit behaviours (behaviours.cpp), once per round for a unit of a group in mode 0.
    // Ends completed orders, then chooses the task by the unit's AI state.
    void UnitTurn(Unit& unit);
    void HoldBehaviour(Unit& unit);
    void GuardBehaviour(Unit& unit, Unit& protectedUnit);
    void GuardWithSpells(Unit& unit, Unit& protectedUnit);
    void EscortBehaviour(Unit& unit, Unit& protectedUnit);
    void PatrolBehaviour(Unit& unit);
    // The escape pass: a badly hurt unit with enemies near walks 3 cells away from them.
    bool ShouldFlee(Unit& unit);
    void Flee(Unit& unit);
    bool ShouldRetreat(Unit& unit);
    void Retreat(Unit& unit);
    // Stands the unit at its cell with its order done.
    void StandDone(Unit& unit);

    // --- The rest of the world's questions.
    // SetRetreatClass (settings.cpp).
    void SetUpHumanoid(Unit& unit) override;
    // ChainTargets (casters.cpp).
    void PrismaticTargets(Unit* caster, Unit& firstTarget, TokenMap& list, int n) override;
    // Runs instant n of the script's table (scriptinstants.cpp); nothing for a number outside it.
    void ExecuteInstant(int n) override;

    // --- The relation table.
    void AddPlayer(Player& player) override;
    void RemovePlayer(Player& player) override;
    BYTE Relation(int firstId, int secondId) const override;
    void SetRelation(int firstId, int secondId, BYTE bits) override;
    RelationTable& Relations() { return m_relations; }

    // --- Players who entered the mission: counted, read by nothing else (not saved).
    void PlayerEntered(Player& player) override;
    void CountEnteredPlayer() { ++m_enteredPlayers; }
    int EnteredPlayers() const { return m_enteredPlayers; }

    // --- Saved games (aisave.cpp). The controller's block of a saved game, 4374 bytes: the
    // script variables, the fired flags, the turn timer, the spare block, the relation table,
    // the two saved bytes, the turn count and the three tallies.
    static constexpr size_t kSavedStateSize = 4374;
    void SerializeState(CWorldArchive& ar) override;
    // Nothing in the block refers to another object.
    void RelinkState(CWorldArchive& ar) override;

    // --- Settings and figures.
    // The host's debug switches (not owned; null: the controller's own, all off at first).
    void SetDebugSwitches(DebugSwitchBlock* switches);
    const DebugSwitchBlock& DebugSwitches() const { return *m_debug; }
    // A debug key of a player whose cheat level is above 50 (debugkeys.cpp): the letter's
    // place in the alphabet (a = 0): d turn tracing, h help, i turn statistics, q safe mode,
    // t script tracing, u experience statistics; other codes and players do nothing. Every
    // text goes to every player.
    void DebugKey(Player& player, int code) override;
    void PrintTurnStatistics();
    // The units the player regards as enemies, by kind, with their worth.
    void PrintExperienceStatistics(const Player& player);
    // While set, the turn skips the map's refresh and runs every group, awake or not.
    bool safeMode = false;
    int MinimalGuardRange() const { return m_minimalGuardRange; }
    const CTurnStatistics& Statistics() const { return m_stats; }
    DWORD TurnCount() const { return m_turnCount; }
    // Script variable n (0..99); 0 for any other n.
    int ScriptVariable(int n) const;

    // --- The mission scripts (scriptchecks.cpp, scripttriggers.cpp, scriptinstants.cpp).
    // The check pass: every check, front to back, writes its result to its variable.
    void RunChecks();
    // The trigger pass: every trigger whose comparisons all hold fires its instants.
    void RunTriggers();
    // Increases variable 93, then the check pass and the trigger pass, timed as the turn's
    // script phase.
    void RunScripts();
    ScriptRules& Rules() override { return m_rules; }
    const ScriptRules& Rules() const { return m_rules; }
    MissionTallies& Tallies() { return m_tallies; }
    const MissionTallies& Tallies() const { return m_tallies; }
    bool MissionComplete() const override { return m_tallies.complete != 0; }
    bool MissionFailed() const override { return m_tallies.failed != 0; }
    // Ignored unless n is 0..99.
    void SetScriptVariable(int n, int value) override;
    // The fired flag of trigger number n (0..999); 0 for any other n.
    BYTE FiredFlag(int n) const;
    // Adds the rules of the script file "World\Mission\scr_<name up to its first '.'>.reg"
    // (scriptfile.cpp); what it reads is reported on the standard output. A file that is
    // missing reads nothing and says nothing.
    void LoadScriptFile(const std::string& name);
    // The last script file read; empty when none.
    const std::string& ScriptPath() const { return m_scriptPath; }
    // The text the turn sends under turn tracing.
    std::string TurnStatisticsLine() const;
    // The players' AI settings (settings.cpp), over the world's live units.
    // A humanoid's retreat class and thresholds by its spellbook, reach and move kind; other
    // units keep theirs.
    void SetRetreatClass(Unit& unit);
    void SetWimpyThresholds(int a0, int a1, int a2, Player* player) override;
    void SetSecondThresholds(int a0, int a1, int a2, Player* player) override;
    void SetFormation(Player& player, BYTE mode) override;

private:
    void Attach(CWorldMap* map);
    // The saved block's fields in their order, for both directions.
    void WalkSavedState(ImageIo& io);
    // The group modes 1, 2, 4, 5 and 17, and mode 3's targets (groups.cpp).
    void GroupBehaviour(UnitGroup& group, BYTE mode);
    void CollectGroupThreats(UnitGroup& group);
    // The units' step of modes 1, 2 and 5: the group target attacked, else (modes 1 and 2)
    // the unit's place, else watching or healing.
    template <class Place>
    void CommonUnitStep(UnitGroup& group, bool goesToPlace, Place place);
    // Each unit's group target: the live candidate of least cost.
    template <class Cost>
    void AssignByCost(UnitGroup& group, Cost cost);
    // The spread, largest leash and extent of the units round the record's centre cell.
    void SetGroupSpread(UnitGroup& group);
    // A computer's unit keeps its last attacker's cell in sight for 20 turns.
    static void MarkAttackerCell(CScanGrid& grid, Unit& unit);
    // The spells 1..28 of the caster's book it can pay for, beneficial or not (heal left out
    // when told).
    std::vector<Spell*> AffordableSpells(const Unit& caster, bool beneficial, bool withoutHeal);
    void MakeHostile(Unit& attacker, Unit& victim);
    // The executor's parts: the phase in progress, the task, a cast at a unit, the answer to
    // a missing path, and the phase after a movement decision.
    void RunPhase(Unit& unit);
    void RunTask(Unit& unit);
    void RunCastOnUnit(Unit& unit);
    void HandleNoPath(Unit& unit);
    void AfterMoveDecision(Unit& unit);
    // Guards and escorts: follow a protected unit beyond the guard range (true), and step away
    // from it when on or next to it.
    bool FollowProtected(Unit& unit, Unit& protectedUnit);
    void MakeRoom(Unit& unit, Unit& protectedUnit);
    // Where a teleport toward the target lands: the first cell of the 3 x 3 block round a
    // target more than 2 cells away, rows top down, on which the unit's footprint is free.
    std::optional<WORD> TeleportLanding(const Unit& unit, const Unit& target) const;
    // The cast task in the record: task 9 at the cell with the spell and its range.
    void SetCastAtCell(Unit& unit, int x, int y, Spell& spell);
    // The unit the list holds that is worst off (hit points to maximum), when it is hurt.
    Unit* MostHurt(const CandidateList& list, bool skipNoRegeneration) const;
    // Task 1 to the cell 3 cells beyond the unit, away from the listed units' average place.
    void EscapeFrom(Unit& unit, const CandidateList& threats);
    // Turn's phases.
    void RefreshMap();
    void RunGroups(PlayerList& players);
    void DeleteEmptyGroups(PlayerList& players);
    // OrderMove and SwarmGroupTo.
    void MoveGroup(UnitGroup& group, int x, int y, BYTE mode);
    void GuardGroup(UnitGroup& group, Unit& protectedUnit, int range, int state);
    void CastGroup(UnitGroup& group, Unit* target, int x, int y);
    // The cell held to the playable rectangle (unchanged without a map).
    WORD ClampToMap(int x, int y) const;
    // Whether the cell lies in the playable rectangle (false without a map).
    bool IsOnMap(int x, int y) const;

    World& m_world;
    Ref<CWorldMap> m_map;
    PlayerList* m_players;
    DebugSwitchBlock* m_debug;

    // The turn timer, the map refresh's, the scripts' and the units' and groups'.
    CPhaseTimer m_turnTimer;
    CPhaseTimer m_mapTimer;
    CPhaseTimer m_scriptTimer;
    CPhaseTimer m_unitTimer;
    // The executor reads the clock once a unit: the end of one unit's task is where the next
    // one's starts within the same sub-step (the sub-step whose units are being timed, valid
    // once a unit has been timed).
    LONGLONG m_unitTaskEnd = 0;
    DWORD m_unitTaskSubStep = 0;
    bool m_unitTaskTimed = false;
    CTurnStatistics m_stats;
    // Saved with the AI's state and never changed.
    std::array<BYTE, 2> m_savedBytes{};
    std::array<BYTE, 400> m_spareBlock{};
    DWORD m_turnCount = 0;
    // Indexed by attacker move kind x 4 + target move kind.
    std::array<BYTE, 16> m_attackRules{};
    // Scratch lists of the target searches; nothing in them outlives a decision.
    CandidateList m_liveCandidates;
    // AssignTargets' reading of each live candidate.
    std::vector<AttackTarget> m_attackTargets;
    // The standing enemies beyond an idle unit's reach while its choice is gathered.
    CandidateList m_fartherCandidates;
    CandidateList m_deadCandidates;
    // FirstUnitAround for an enemy by the walkers' blocks (made again first when they no
    // longer hold); and the owner bits of the enemy sides' live units that the blocks of the
    // square hold (0 for none).
    Unit* FirstEnemyInBlocks(const Unit& unit, CWorldMap& map, WORD cell, int radius);
    std::uint64_t EnemyOwnersNear(const Unit& unit, const TokenMap& units, WORD cell, int radius);
    // The same for the cells x0..x1 by y0..y1 (on the grid, x0 <= x1 and y0 <= y1).
    std::uint64_t EnemyOwnersIn(const Unit& unit, const TokenMap& units, int x0, int y0, int x1,
                                int y1);
    // Into m_nearCells, each once: the cells the grid marks that lie in blocks holding a live
    // unit of a side the unit's side regards as an enemy. The traces' marks lie within
    // x0..x1 by y0..y1 (x1 below x0 for none); the cells marked after them (others) are
    // looked at one by one.
    void SeenCellsOfEnemies(const Unit& unit, const TokenMap& units, const CScanGrid& grid,
                            int x0, int y0, int x1, int y1, std::span<const WORD> others);
    // The cells an idle unit or a group looks its enemies up on.
    std::vector<WORD> m_nearCells;
    COwnerBlocks m_walkerBlocks;
    COwnerBlocks m_unitBlocks;
    bool m_keepOwnerBlocks = false;
    // The largest size of a live unit (at least 1), counted over the live list's slots up to
    // m_sizeSlots at its shift count m_sizeShifts: while the count stands, later units take
    // later slots. A unit's size is set when it is made, before it is listed.
    int LargestUnitSize();
    int m_largestSize = 1;
    std::size_t m_sizeSlots = 0;
    std::uint32_t m_sizeShifts = 0;
    bool m_sizeCounted = false;
    CAiSpellChoice m_spellChoice;
    // Set while Attack asks for a combat spell: an Attack from inside the choice hunts.
    bool m_choosingCombatSpell = false;
    int m_minimalGuardRange = 10;
    RelationTable m_relations;
    // The switches used while the host shows none.
    DebugSwitchBlock m_ownSwitches;
    std::array<int, kScriptVariables> m_variables{};
    int m_enteredPlayers = 0;
    std::array<BYTE, kScriptTriggerFlags> m_fired{};
    ScriptRules m_rules;
    MissionTallies m_tallies;
    std::string m_scriptPath;

    // The scripts' parts.
    int EvaluateCheck(const ScriptCheck& check, int current);
    void GroupOrder(const ScriptInstant& instant);
    void HoldInPlace(Unit& unit);
    // Sends the text to every player.
    void Broadcast(const std::string& text);
};
