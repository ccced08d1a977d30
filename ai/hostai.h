// The AI controller as the world host drives it: the world's view of the AI (CWorldAi: the
// per-unit step, the blocked-cell answer, the attacked-unit notice, groups, relations, saved
// state) and what the host itself calls: the round's turn, the clients' orders, and what the
// mission loader sets up (script records, relations, patrols). One controller per running mission, made for the
// mission's map and players while the map loads (CGameServer::CreateAi), owned by the host and
// deleted when the mission ends or the host goes; the world and the map reach it meanwhile.
#pragma once

#include <memory>

#include "world/services/ai.h"

class Building;
class CWorldMap;
class Player;
class PlayerList;
class Token;
class Unit;
class UnitGroup;
struct ScriptRules;

class CHostAi : public CWorldAi {
public:
    virtual ~CHostAi() = default;

    // The AI turn, once per round at sub-step 6 of the host's round: the map's activity, the
    // mission script's checks and triggers, every group of every player in list order, the
    // building casters.
    virtual void Turn(PlayerList& players) = 0;
    // Sets the relation bits from the first player id to the second (ids outside the table
    // are passed over).
    virtual void SetRelation(int firstId, int secondId, BYTE bits) = 0;
    // A player's hero entered the mission for the first time in it.
    virtual void PlayerEntered(Player& player) = 0;
    // The unit goes along with the protected unit, guarding it.
    virtual void OrderAccompany(Unit& unit, Unit& protectedUnit) = 0;
    // The unit picks up the sack lying on the cell (x, y) when it next acts.
    virtual void OrderPickUp(Unit& unit, int x, int y) = 0;

    // A player's settings (null: every human player's units). The retreat thresholds of the
    // units of retreat class 0, 1 and 2 become a0, a1, a2 percent of their maximum hit
    // points; a unit of another class is put back to class 0 and keeps its thresholds.
    virtual void SetWimpyThresholds(int a0, int a1, int a2, Player* player) = 0;
    // The same for the flee thresholds.
    virtual void SetSecondThresholds(int a0, int a1, int a2, Player* player) = 0;
    // How the player's group moves keep their formation: 0 never, 2 while the group is
    // compact, any other value always.
    virtual void SetFormation(Player& player, BYTE mode) = 0;
    // A debug key code from the player (ignored unless the player may cheat).
    virtual void DebugKey(Player& player, int code) = 0;

    // Whether the mission's scripts have declared it won, or lost (the end of round tells the
    // players).
    virtual bool MissionComplete() const = 0;
    virtual bool MissionFailed() const = 0;

    // --- The clients' orders (the host's order handlers check them first). An order stops
    // what the units were doing and gives them the new AI state; cells off the map do nothing.
    // The map the controller was made for, or null once it has gone.
    virtual CWorldMap* Map() const = 0;
    // Group moves to (x, y): in formation (OrderMove), or swarming (OrderSwarm).
    virtual void OrderMove(UnitGroup& group, int x, int y) = 0;
    virtual void OrderSwarm(UnitGroup& group, int x, int y) = 0;
    // Against a unit or a building.
    virtual void OrderAttack(UnitGroup& group, Token& target) = 0;
    virtual void OrderStop(UnitGroup& group) = 0;
    virtual void OrderRetreat(UnitGroup& group) = 0;
    // Guards the protected unit within the range (0: the default range).
    virtual void OrderGuard(UnitGroup& group, Unit& protectedUnit, int range) = 0;
    // Between each unit's cell and (x, y).
    virtual void OrderPatrol(UnitGroup& group, int x, int y) = 0;
    // Each unit's selected spell at the unit, or at the cell.
    virtual void OrderCastOnUnit(UnitGroup& group, Unit& target) = 0;
    virtual void OrderCastAtPlace(UnitGroup& group, int x, int y) = 0;
    virtual void OrderEnterBuilding(Unit& unit, Building& building) = 0;

    // --- What the mission loader sets up.
    // The mission's script records, which the loader fills from the map.
    virtual ScriptRules& Rules() = 0;
    // Script variable n (ignored unless n is 0..99).
    virtual void SetScriptVariable(int n, int value) = 0;
    // The group patrols along its waypoints and back to each unit's cell.
    virtual void AssignPatrolPath(UnitGroup& group) = 0;
};

// The AI side of a game that the host is made with and does not link itself: it makes each
// mission's controller and keeps what works on the controller while it lives (the clients'
// orders). Made once with the host (HostSetup::aiParts), after the host's world, and owned by
// the host for its life.
class CHostAiParts {
public:
    virtual ~CHostAiParts() = default;

    // A new controller for the world's map and players (null for none).
    virtual std::unique_ptr<CHostAi> MakeAi() = 0;
    // The controller MakeAi made last is about to be deleted: nothing may use it afterwards.
    virtual void ReleaseAi(CHostAi& ai) = 0;
};
