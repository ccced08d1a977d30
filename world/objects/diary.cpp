#include "world/objects/diary.h"

#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Diary::Class = RuntimeClassOf<Diary, WorldObject>("Diary");

namespace {

// Kinds from here on are no humans a diary knows.
constexpr int kFirstUnrecordedHuman = 64;
// A counter stops growing once it is above this.
constexpr DWORD kKillsKnown = 16;

} // namespace

Diary::Diary(World& world, Player* diaryOwner)
    : WorldObject(world), kills(world.Tables().units.size(), 0),
      seconds(world.Tables().units.size(), 1024), owner(diaryOwner) {}

void Diary::RecordKill(const Unit& victim) {
    if (victim.IsHumanoid() && victim.kind >= kFirstUnrecordedHuman)
        return;
    // A human's kind is its humans row, which may lie beyond the units table's rows.
    const size_t k = victim.kind;
    if (k >= kills.size() || k >= seconds.size())
        return;
    if (seconds[k] > 0)
        --seconds[k];
    if (kills[k] > kKillsKnown)
        return;
    const DWORD before = kills[k] / 2;
    ++kills[k];
    if (owner && kills[k] / 2 != before)
        GetWorld().Notifier().SendKnowledge(owner);
}
