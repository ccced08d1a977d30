// The AI records' saved images: one list of fields and offsets per record that writing and
// reading both walk, then the waypoints; and a unit record's relinking.
#include <span>

#include "world/objects/building.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"
#include "world/services/airecords.h"

namespace {

// The unit record's fields in offset order; the references are their keys. Inlined into
// each image's walk, so that its offsets fold to constants.
template <class Record, class Keys>
[[gnu::always_inline]] inline void WalkUnitImage(ImageIo& io, Record& r, Keys& keys) {
    io.Io(r.homeCell);          // 0x00
    io.Io(r.patrolDestination); // 0x02
    io.Io(r.legUnderWay);       // 0x04
    io.Io(r.task);              // 0x08
    io.Io(r.phase);             // 0x09
    io.Io(r.taskCell);          // 0x0A
    io.Io(keys[0]);             // 0x0C task target
    io.Io(keys[1]);             // 0x10 protected unit
    io.Io(r.taskRange);         // 0x14
    io.Io(r.phaseCount);        // 0x15
    io.Pad(2);
    io.Io(keys[2]); // 0x18 followed unit
    io.Pad(4);
    io.Io(keys[3]);       // 0x20 group target
    io.Io(r.formationDx); // 0x24
    io.Io(r.formationDy); // 0x26
    io.Io(keys[4]);       // 0x28 cast target
    io.Pad(4);
    io.Io(keys[5]); // 0x30 cast spell
    io.Pad(8);
    io.Io(r.castX); // 0x3C
    io.Io(r.castY);
    io.Pad(2);
    io.Io(r.retreatThreshold); // 0x40
    io.Io(r.fleeThreshold);    // 0x44
    io.Pad(4);
    io.Io(r.retreatClass); // 0x4C
    io.Pad(3);
    io.Io(r.orderDone);    // 0x50
    io.Io(r.alerted);      // 0x54
    io.Io(r.attackerCell); // 0x58
    io.Io(r.attackerAge);  // 0x5A
    io.Pad(1);
    io.Io(r.castOnUnit); // 0x5C
    io.Io(r.chosenCast); // 0x60
    io.Pad(4);
    io.Io(keys[6]);          // 0x68 building
    io.Io(r.marchMark);      // 0x6C
    io.Io(r.guardRange);     // 0x70
    io.Io(r.detectionRange); // 0x71
    io.Pad(6);
    for (auto& s : r.spells) // 0x78
        io.Io(s.spellId);
    for (auto& s : r.spells) // 0x84
        io.Io(s.chance);
    io.Pad(4); // 0x90: the waypoint list's place, without meaning in the file
    io.Finish();
}

template <class Record>
[[gnu::always_inline]] inline void WalkGroupImage(ImageIo& io, Record& r) {
    io.Io(r.holdCentre); // 0x00
    io.Io(r.groupIndex); // 0x02
    io.Pad(6);
    io.Io(r.groupTargetCell); // 0x0A
    io.Pad(9);
    io.Io(r.wanderCounter); // 0x15
    io.Pad(10);
    io.Io(r.groupMode); // 0x20
    io.Pad(3);
    io.Io(r.fineCentre);   // 0x24
    io.Io(r.centreCell);   // 0x28
    io.Io(r.spread);       // 0x2A
    io.Io(r.largestLeash); // 0x2B
    io.Io(r.extent);       // 0x2C
    io.Io(r.guardRadius);  // 0x2D
    io.Pad(2);
    io.Io(r.engagedFlag);  // 0x30
    io.Io(r.engagedTurns); // 0x34
    io.Io(r.baseRadius);   // 0x38
    io.Pad(11);
    io.Io(r.speed);         // 0x44
    io.Io(r.activityCount); // 0x45
    io.Pad(2);
    io.Io(r.alwaysActive); // 0x48
    io.Pad(4);             // 0x4C: the waypoint list's place
    io.Finish();
}

template <class Record>
[[gnu::always_inline]] inline void WalkPlayerImage(ImageIo& io, Record& r) {
    io.Pad(31);
    io.Io(r.formationMode); // 0x1F
    io.Finish();
}

} // namespace

UnitAiImage UnitAiState::ToImage(const UnitAiKeys& keys) const {
    UnitAiImage image{};
    ImageIo io(image, true);
    WalkUnitImage(io, *this, keys);
    return image;
}

void UnitAiState::FromImage(const UnitAiImage& image) {
    UnitAiImage bytes = image;
    ImageIo io(bytes, false);
    WalkUnitImage(io, *this, savedKeys);
}

void UnitAiState::Serialize(CWorldArchive& ar) {
    // The image is walked in place in the archive's buffer; a loaded one's keys wait in
    // savedKeys for the relinking.
    UnitAiKeys keys{};
    if (ar.IsStoring())
        keys = {ar.KeyOf(taskTarget.Get()),   ar.KeyOf(protectedUnit.Get()),
                ar.KeyOf(followedUnit.Get()), ar.KeyOf(groupTarget.Get()),
                ar.KeyOf(castTarget.Get()),   ar.KeyOf(castSpell.Get()),
                ar.KeyOf(building.Get())};
    ar.IoImage<kUnitAiImageSize>([&](ImageIo& io) { WalkUnitImage(io, *this, keys); });
    if (ar.IsLoading()) {
        savedKeys = keys;
        taskTarget.Reset();
        protectedUnit.Reset();
        followedUnit.Reset();
        groupTarget.Reset();
        castTarget.Reset();
        castSpell.Reset();
        building.Reset();
    }
    ar.IoArray<WORD>(waypoints);
}

bool UnitAiState::Relink(CWorldArchive& ar) {
    ar.Link(taskTarget, savedKeys[0], "an AI record's task target");
    ar.Link(protectedUnit, savedKeys[1], "an AI record's protected unit");
    ar.Link(followedUnit, savedKeys[2], "an AI record's followed unit");
    ar.Link(groupTarget, savedKeys[3], "an AI record's group target");
    ar.Link(castTarget, savedKeys[4], "an AI record's cast target");
    ar.Link(castSpell, savedKeys[5], "an AI record's cast spell");
    ar.Link(building, savedKeys[6], "an AI record's building");
    const bool found[] = {bool(taskTarget),  bool(protectedUnit), bool(followedUnit),
                          bool(groupTarget), bool(castTarget),    bool(castSpell),
                          bool(building)};
    bool lost = false;
    for (size_t i = 0; i < savedKeys.size(); ++i)
        lost = lost || (savedKeys[i] != 0 && !found[i]);
    savedKeys = {};
    return lost;
}

void UnitAiState::DropLostReferences(Unit& unit) {
    task = kTaskNone;
    phase = kAiPhaseChoose;
    bool needed = false;
    switch (unit.orderCode) {
    case kAiAttack:
        needed = !taskTarget;
        break;
    case kAiGuard:
    case kAiEscort:
        needed = !protectedUnit;
        break;
    case kAiCastOnUnit:
        needed = !castTarget || !castSpell;
        break;
    case kAiCastAtCell:
        needed = !castSpell;
        break;
    case kAiEnterBuilding:
        needed = !building;
        break;
    default:
        break;
    }
    if (needed) {
        unit.orderCode = kAiStand;
        homeCell = unit.location.Packed();
        orderDone = 0;
    }
}

GroupAiImage GroupAiState::ToImage() const {
    GroupAiImage image{};
    ImageIo io(image, true);
    WalkGroupImage(io, *this);
    return image;
}

void GroupAiState::FromImage(const GroupAiImage& image) {
    GroupAiImage bytes = image;
    ImageIo io(bytes, false);
    WalkGroupImage(io, *this);
}

void GroupAiState::Serialize(CWorldArchive& ar) {
    ar.IoImage<kGroupAiImageSize>([&](ImageIo& io) { WalkGroupImage(io, *this); });
    ar.IoArray<WORD>(waypoints);
}

PlayerAiImage PlayerAiState::ToImage() const {
    PlayerAiImage image{};
    ImageIo io(image, true);
    WalkPlayerImage(io, *this);
    return image;
}

void PlayerAiState::FromImage(const PlayerAiImage& image) {
    PlayerAiImage bytes = image;
    ImageIo io(bytes, false);
    WalkPlayerImage(io, *this);
}

void PlayerAiState::Serialize(CWorldArchive& ar) {
    ar.IoImage<kPlayerAiImageSize>([&](ImageIo& io) { WalkPlayerImage(io, *this); });
}
