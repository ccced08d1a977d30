// Tavern: a building where a player hires siege machines and people. Talking to it shows the
// player an offer of 15 kinds; hiring takes units of those kinds into the player's groups,
// paid at the NPC catalogue's prices times the level's factor. Hires stay provisional, and
// are refunded and dismissed when the player talks to the same tavern again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/core/ref.h"
#include "world/objects/building.h"

// The factor of hire prices at a level (by tens: 10 to 10000 from 30 to 159, 0 elsewhere, where
// hires cost nothing).
int LevelFactor(int level);
// The class of the people offered and hired at a level (by tens): 0 to 4.
int LevelClass(int level);
// The humans row name of the people of an NPC index (3..15) at a level: "NPC%02d_%d" of the
// index and the level's class. Offer and hire both use it.
std::string TavernNpcName(int npcIndex, int level);

class Tavern : public Building {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // Slots 1..15 of the offer are used; slot s is NPC index s and hire position s - 1.
    static constexpr int kOfferSlots = 16;
    static constexpr int kHirePositions = kOfferSlots - 1;
    // The most units of one position a single hire may ask for.
    static constexpr int kMaxHireCount = 20;

    Tavern() = default;
    Tavern(World& world, const CLocation& location, Player* owner = nullptr)
        : Building(world, location, owner) {}
    // Deletes the offer; hires stay with their players.
    ~Tavern() override;

    // The player talks to the tavern: what the player paid here is refunded and its
    // provisional hires from here dismissed (others' and earlier taverns' stay); then the
    // offer is made anew for the player and the level, each offered unit described to it.
    void ShowOffer(const CLocation& at, Player& player, int level);
    // request: the level, then a count per position (at most 15). Refused, with nothing
    // changed, unless the player holds this tavern's offer at that level, every count is
    // 0..kMaxHireCount, enough object ids are free and the player can pay. Otherwise the units
    // join new groups of the player, the player pays (nothing at a level whose factor is 0),
    // and the offer is gone. True when hired.
    bool Hire(Player& player, const std::vector<WORD>& request);

    // The offered unit of a slot (1..15), or null.
    Unit* Offered(int slot) const;
    // What the player paid here for hires still provisional.
    int64_t PendingTotal(const Player& player) const;

private:
    struct Provisional {
        Ref<Player> player;
        int64_t pending = 0;
        std::vector<Ref<Unit>> units;
    };

    void ClearOffer();
    Provisional* FindProvisional(const Player& player);
    std::unique_ptr<Unit> MakeNpc(int npcIndex, int level, const CLocation& at, Player& player);

    std::array<std::unique_ptr<Unit>, kOfferSlots> m_offer;
    Ref<Player> m_offerPlayer;
    int m_offerLevel = -1;
    std::vector<Provisional> m_provisional;
};
