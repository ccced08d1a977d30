// The world host's senders: what its clients hear of the world. Each sender fills one message
// from world objects and hands it to the host's network driver, for one player or for every
// player concerned; the host's tick at the end of the sub-step sends what they queued.
//
// Who hears what: a token's full description goes to a player once, before anything else
// about it (a unit's first update, a sack or building record; the token is then marked seen
// by the player). Unit updates are cut down to what a player may know of another player's
// unit. Messages about a token go to every player in the mission; a sender given no player
// addresses every player in the mission or owning the token, or every admitted client.
//
// The world calls these through CWorldNotifier; the host calls the rest (mission entry,
// player lists, diplomacy, ticks). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/hldriver.h"
#include "platform/wintypes.h"
#include "world/services/notifier.h"

class CBufferManager;
class CNetMessage;
class World;

class CHostNotifier final : public CWorldNotifier {
public:
    explicit CHostNotifier(CHLDriver& driver);
    ~CHostNotifier();
    CHostNotifier(const CHostNotifier&) = delete;
    CHostNotifier& operator=(const CHostNotifier&) = delete;

    // The world whose objects the senders read (it is made after its notifier); bound before
    // the first send.
    void BindWorld(World& world) {
        m_world = &world;
        ForgetAllHeldWalks();
    }
    CHLDriver& Driver() const { return m_driver; }

    // The world host's set-up value, sent once per login.
    LONG initValue = 0;

    // A walk of no sub-steps (a unit with a move under way that stays on its cell, held there
    // by a crowd, is told it at every sub-step) that repeats the last message about the unit,
    // for the same players, all told of the unit, changes nothing on a client: it is not sent
    // again (decision 1575). Off: every one is sent.
    bool skipRepeatedHeldWalks = true;
    // The messages routed to the mission so far (each counted once, however many players).
    std::uint64_t RoutedMessages() const { return m_routed; }

    // --- Routing
    // A message with a destination goes there unchanged; otherwise to every player in the
    // mission, each first told of the token when it has not been (SendTokenIfUnseen).
    void SendToMissionPlayers(CNetMessage& message, Token& token);
    // The same without telling anyone of the token.
    void SendToMissionPlayersNoRefresh(CNetMessage& message);
    // For a player in the mission who has not been told of the token: a unit's full update,
    // any other token's record (SendTokenChange).
    void SendTokenIfUnseen(Token& token, Player& player);
    void SendTokenToAll(Token& token) override;

    // --- Units
    // The fields the flags name, as far as the player may know them (FilterUpdateFlags), with
    // the unit's equipment and bag in messages of their own. A player who had not been told
    // of the unit also hears its effects' names and whether it is off the map.
    void SendUnitUpdate(Unit& unit, Player* player, DWORD flags) override;
    // A humanoid's worn items: the full records to its owner and for the human kinds, the
    // item type ids of a creature's to another player who has not seen it yet.
    void SendUnitEquipment(Unit& unit, Player* player) override;
    // The bag of a unit of a human kind, to the player (its owner when none is given).
    void SendItemList(Unit& unit, Player* player) override;
    void SendUnitCommand(Unit& unit, int a, int b, int type) override;
    void SendUnitAttack(Unit& unit, Token* target) override;
    void SendRangedAttack(Unit& unit) override;
    void SendDamage(Token& token) override;
    void SendUnitDeath(Token& token) override;

    // --- Tokens and spells
    // A unit's damage (type 115), a sack's or a building's record (type 0); nothing else.
    void SendTokenChange(Token* token, Player* player, int type) override;
    void SendObjectName(Effect& effect, Token& token, int type) override;
    void SendObjectName2(Effect& effect, Token& token) override;
    void SendSpellAnim(Token& effect, int value) override;
    void SendSpellArea(AreaEffect& effect, bool on) override;
    void SendProjectile(Unit* caster, const Spell& spell, Unit* target, int value) override;
    void SendProjectileAtPoint(Unit* caster, const Spell& spell, const CLocation& target,
                               int value) override;
    void SendProjectileHits(Unit* caster, const Spell& spell, const TokenMap& hits) override;

    // --- Players and texts
    // Mission entry and rejoin: the hero, every live unit, every corpse still to be seen and
    // every building.
    void SendWorldToPlayer(Player& player);
    // The player's own units again, in full, then its tick.
    void SendPlayerState(Player& player);
    // One record per other player: id, colour, computer flag, name.
    void SendPlayerList(Player& player);
    // Every sack.
    void SendTokenList(Player& player);
    // A word per player id: the AI's relation from the player, 8 added where the other side
    // holds the player allied.
    void SendDiplomacy(Player& player) override;
    void SendKnowledge(Player* player) override;
    void SendHeroSaved(Player& player) override;
    void SendText(const std::string& text, Player* player) override;
    void SendSystemText(int a, int b, Player* player) override;
    void SendSignal(int type, Player* player) override;
    void SendEvent(int type, int a, int b, Player* player) override;
    void SendEvent182(Player* player, int a, int b) override;

    // --- Ticks
    // The sub-step counter to the player, or to every admitted client; no flush.
    void SendTickToPlayer(Player* player);
    // The answer to an accepted login: the set-up value and a tick written straight into the
    // connection (it is not admitted yet), then every connection flushed. Refused (false,
    // nothing written) for a connection of another driver, one that is dropped or faulty, or
    // one that has not logged in.
    bool SendInitialTicks(CBufferManager& connection);

    // --- Shops
    void SendShopTable(Token& shop, ItemList& items, Player* player, int kind) override;
    void SendShopContents(Token& shop, const CShopShelfView& slots, Player* player,
                          int kind) override;
    void SendShopStock(const CShopStockView& stock, Player* player, int n) override;

private:
    struct Messages;

    World& TheWorld() const { return *m_world; }
    DWORD SubSteps() const;
    // To the player, or to every connection with destination 0 for none; a player without an
    // id yet hears nothing.
    void Send(CNetMessage& message, const Player* player);
    // To every player in the mission, each first told of the token when one is given.
    void RouteToMission(CNetMessage& message, Token* token);
    // The players a message to the mission goes to (their ids in m_routedTo) and whether each
    // has been told of the token; a change of those players since the last message forgets
    // every held walk.
    struct Route {
        std::size_t count = 0;
        bool allTold = false;
    };
    Route GatherRoute(const Token* token);
    void SendRouted(CNetMessage& message, Token* token, const Route& route);
    // The last message about the object of the id is no longer a held walk.
    void ForgetHeldWalk(WORD id) {
        if (id < m_heldWalks.size())
            m_heldWalks[id].stamp = 0;
    }
    void ForgetAllHeldWalks() { ++m_heldStamp; }
    void UpdateOne(Unit& unit, Player& player, DWORD flags);
    // Hands the update's bytes to the players gathered in m_filledTo.
    void SendFilledUpdate();
    void EquipmentOne(Unit& unit, Player& player);
    void TokenChangeOne(Token& token, Player& player, int type);
    void SendCast(Unit* caster, const Spell& spell, WORD target, int value);
    // Calls fn for every player in the mission or owning the token.
    template <class Fn>
    void ForConcerned(const Token& token, Fn fn);

    // The update message as last filled, while SendUnitUpdate goes round the players, and
    // the last cut of the flags for the unit's owner [1] and for any other player [0].
    struct FilledUpdate {
        const Unit* unit = nullptr;
        DWORD flags = 0;
        bool valid = false;
        bool cut[2] = {false, false};
        DWORD cutFrom[2] = {0, 0};
        DWORD cutTo[2] = {0, 0};
    };

    CHLDriver& m_driver;
    World* m_world = nullptr;
    FilledUpdate m_filled;
    // Its bytes, while m_filled is valid.
    CEncodedMessage m_filledBytes;
    // The ids of the players that take those bytes next, in the order of the round.
    std::vector<WORD> m_filledTo;
    // The ids of the players a message to the mission goes to, in its first entries (as many
    // entries as the player list has slots).
    std::vector<WORD> m_routedTo;
    // The players the last message to the mission went to.
    std::vector<WORD> m_lastRoute;
    // The list and the roster's count at which they were gathered, and what was gathered with
    // them: the union of their scan bits, and whether one of them is without a scan bit.
    struct RouteKey {
        const void* list = nullptr;
        std::size_t slots = 0;
        std::uint32_t shifts = 0;
        std::uint32_t rosterChanges = 0;
        bool operator==(const RouteKey&) const = default;
    };
    RouteKey m_routeKey;
    unsigned m_routeBits = 0;
    bool m_routeBitless = false;
    // By unit id: the direction of the held walk that was the last message about the unit,
    // valid while its stamp is m_heldStamp (every player of m_lastRoute had been told of the
    // unit and heard it).
    struct HeldWalk {
        DWORD stamp = 0;
        BYTE direction = 0;
    };
    std::vector<HeldWalk> m_heldWalks;
    DWORD m_heldStamp = 1;
    std::uint64_t m_routed = 0;
    std::unique_ptr<Messages> m_msg;
};
