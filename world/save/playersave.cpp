// The saved records of players, their groups and the player list.
#include <algorithm>

#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/save/worldarchive.h"
#include "world/world.h"

namespace {

// Money and kills are stored XOR this value. It is part of the file format; it hides the
// numbers from a casual look and protects nothing.
constexpr DWORD kScramble = 0x5A3C96E1u;

void IoScrambled(CWorldArchive& ar, int& v) {
    DWORD stored = static_cast<DWORD>(v) ^ kScramble;
    ar.Io(stored);
    if (ar.IsLoading())
        v = static_cast<int>(stored ^ kScramble);
}

// An i16 counter: at most 32767 when written.
void IoCounter(CWorldArchive& ar, int& v) {
    short stored = static_cast<short>(std::clamp(v, -32768, 32767));
    ar.Io(stored);
    if (ar.IsLoading())
        v = stored;
}

} // namespace

void UnitGroup::Serialize(CWorldArchive& ar) {
    ar.IoArray<WORD>(values);
    if (!ai)
        ai = std::make_unique<GroupAiState>();
    ai->Serialize(ar);
    if (ar.IsStoring()) {
        LONG n = m_units.Count();
        ar.Io(n);
        // Storing changes no list: the slots are walked as they lie, asking for the units
        // ahead (Unit::PrefetchForSave).
        constexpr int kDepths = Unit::kSavePrefetchDepths;
        for (std::size_t i = 0; i < m_units.SlotCount(); ++i) {
            for (int d = 0; d < kDepths; ++d) {
                if (const Unit* ahead = m_units.SlotAt(i + static_cast<std::size_t>(kDepths - d)))
                    ahead->PrefetchForSave(d);
            }
            if (Unit* u = m_units.SlotAt(i))
                ar.WriteObject(u);
        }
    } else {
        LONG n = 0;
        ar.Io(n);
        if (n < 0 || static_cast<DWORD>(n) > kMaxSavedCount)
            ar.Fail(CArchiveException::badIndex);
        for (LONG i = 0; i < n; ++i)
            AddUnit(ar.ReadOwned<Unit>());
    }
    ar.Io(tag);
    const DWORD linkKey = ar.IoKey(link.Get());
    const DWORD ownerKey = ar.IoKey(owner.Get());
    if (ar.IsLoading()) {
        link = ar.Find<WorldObject>(linkKey, "a group's link");
        owner = ar.Find<Player>(ownerKey, "a group's owner");
    }
}

void Player::Serialize(CArchive& archive) {
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(name);
    ar.IoAs<short>(id);
    ar.Io(mapPlayerNumber);
    for (int& v : savedValues)
        ar.Io(v);
    ar.Io(savedByte);
    ar.Io(computerFlag);
    ar.IoAs<WORD>(scanBit);
    IoScrambled(ar, money);
    ar.Io(state);
    ar.Io(entered);
    IoScrambled(ar, nonHumanKills);
    ar.Io(leaveStamp);
    IoCounter(ar, heroDeaths);
    IoCounter(ar, humanKills);
    ar.Io(manaReservePercent);
    const DWORD heroKey = ar.IoKey(hero.Get());
    ar.IoOwnKey(*this);

    if (ar.IsStoring()) {
        LONG n = groups.Count();
        ar.Io(n);
        GroupListIter it;
        for (UnitGroup* g = it.First(groups); g; g = it.Next())
            g->Serialize(ar);
    } else {
        LONG n = 0;
        ar.Io(n);
        if (n < 0 || static_cast<DWORD>(n) > kMaxSavedCount)
            ar.Fail(CArchiveException::badIndex);
        for (LONG i = 0; i < n; ++i) {
            auto group = std::make_unique<UnitGroup>();
            group->Serialize(ar);
            // The player's units are its groups' units in order, taken while they are at hand.
            UnitGroupIter unitIt;
            for (Unit* u = unitIt.First(group->Units()); u; u = unitIt.Next()) {
                units.Add(*u);
                u->owner = this;
            }
            groups.Add(std::move(group));
        }
    }
    if (!ai)
        ai = std::make_unique<PlayerAiState>();
    ai->Serialize(ar);
    if (!diary) {
        diary = std::make_unique<Diary>();
        diary->BindWorld(GetWorld());
    }
    diary->Serialize(ar);

    if (ar.IsLoading()) {
        unclaimed = computerFlag == 0;
        hero = ar.Find<Unit>(heroKey, "a player's hero");
    }
}

void PlayerList::Serialize(CWorldArchive& ar) {
    LONG next = nextId;
    ar.Io(next);
    if (ar.IsLoading())
        nextId = next;
    ar.IoList(static_cast<OwnerList<Player>&>(*this));
}
