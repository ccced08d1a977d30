// An AI controller for the world host that does nothing and holds every side the enemy of
// every other; tests and benchmarks override what they watch or drive.
#pragma once

#include "ai/hostai.h"
#include "ai/scriptrules.h"

namespace testing_support {

// Takes the AI's place where a world needs one but the test doesn't look at it: orders and notices
// are dropped, and questions get fixed answers that no earlier call can change. The one piece of
// state is the rules object, which callers fill and read through the reference Rules() gives. A
// derived class overrides the few methods it wants to record or answer differently.
class QuietHostAi : public CHostAi {
public:
    void Turn(PlayerList&) override {}
    void SetRelation(int, int, BYTE) override {}
    void PlayerEntered(Player&) override {}
    void OrderAccompany(Unit&, Unit&) override {}
    void OrderPickUp(Unit&, int, int) override {}
    void SetWimpyThresholds(int, int, int, Player*) override {}
    void SetSecondThresholds(int, int, int, Player*) override {}
    void SetFormation(Player&, BYTE) override {}
    void DebugKey(Player&, int) override {}
    // With both answers false, a mission counts as neither won nor lost however long it runs.
    bool MissionComplete() const override { return false; }
    bool MissionFailed() const override { return false; }
    void StepUnit(Unit&) override {}
    void SetUpHumanoid(Unit&) override {}
    void FollowUnit(Unit&, Unit&) override {}
    void OrderHold(UnitGroup&, int) override {}
    void RegisterGroup(UnitGroup&) override {}
    void SetIdleAtPosition(Unit&) override {}
    BYTE BlockedCellAnswer(Unit&, WORD) override { return 0; }
    void PrismaticTargets(Unit*, Unit&, TokenMap&, int) override {}
    void ExecuteInstant(int) override {}
    void AddPlayer(Player&) override {}
    void RemovePlayer(Player&) override {}
    // The sides aren't looked at, so a side is its own enemy too, and SetRelation doesn't alter
    // the answer.
    BYTE Relation(int, int) const override { return kRelationEnemy; }
    // Nothing is written and nothing read, so saving and loading stay in step in the archive.
    void SerializeState(CWorldArchive&) override {}
    void RelinkState(CWorldArchive&) override {}
    CWorldMap* Map() const override { return nullptr; }
    void OrderMove(UnitGroup&, int, int) override {}
    void OrderSwarm(UnitGroup&, int, int) override {}
    void OrderAttack(UnitGroup&, Token&) override {}
    void OrderStop(UnitGroup&) override {}
    void OrderRetreat(UnitGroup&) override {}
    void OrderGuard(UnitGroup&, Unit&, int) override {}
    void OrderPatrol(UnitGroup&, int, int) override {}
    void OrderCastOnUnit(UnitGroup&, Unit&) override {}
    void OrderCastAtPlace(UnitGroup&, int, int) override {}
    void OrderEnterBuilding(Unit&, Building&) override {}
    ScriptRules& Rules() override { return rules; }
    void SetScriptVariable(int, int) override {}
    void AssignPatrolPath(UnitGroup&) override {}

    // The script records a mission loader fills; nothing runs them.
    ScriptRules rules;
};

} // namespace testing_support
