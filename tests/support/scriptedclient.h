// A scripted player of the game's host: one TCP/IP connection through the network library's
// client side (its own high-level driver and transport), the joining messages, the orders and
// requests a player gives, and the world as the host sends it, kept as plain records. Waits run
// on the messages that come in, each with a deadline; nothing sleeps on a guess.
//
// Threads: a client is used from one thread. Received messages are read into the message
// classes' shared prototypes, so clients and a host in the same process must all run on that
// one thread (a host in another process or on another machine may run as it likes).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/lldriver.h"
#include "platform/session/udp.h"
#include "platform/wintypes.h"

class CHLDriver;
class CNetMessage;

namespace scripted {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Item places of an item move (message 34): worn, bag, ground, the shop's basket, and the
// customer's shop shelves of pages 1 to 4.
inline constexpr int kPlaceBody = 1;
inline constexpr int kPlaceBag = 2;
inline constexpr int kPlaceGround = 3;
inline constexpr int kPlaceBasket = 4;
inline constexpr int kPlaceFirstShelf = 5;

// Item list kinds the host sends: a unit's worn items, its bag, the shop's basket, the
// customer's shelves of pages 1 to 4.
inline constexpr int kListWorn = 1;
inline constexpr int kListBag = 2;
inline constexpr int kListBasket = 4;
inline constexpr int kListFirstShelf = 5;

// Unit orders (message type 20 + order).
inline constexpr int kOrderMove = 22;
inline constexpr int kOrderAttack = 25;
inline constexpr int kOrderCastOnUnit = 30;
inline constexpr int kOrderCastAtCell = 31;
inline constexpr int kOrderPickUp = 33;
inline constexpr int kOrderEnterBuilding = 36;

// The number a cast order names a spell by (the command panel's), for a spell id (a bit of a
// unit's spell mask); -1 for a spell no order names.
int OrderSpellNumber(int spellId);

// Decay stages of a unit update: 0 alive, 1 falling, 2 to 4 remains, 5 gone.
inline constexpr int kLifeAlive = 0;
inline constexpr int kLifeGone = 5;

struct UnitView {
    WORD id = 0;
    int owner = 0; // player id
    int kind = 0;
    int hitPoints = 0;
    int maxHitPoints = 0;
    int mana = 0;
    int x = 0; // position in 1/256 of a cell
    int y = 0;
    int life = kLifeAlive;
    int facing = 0;
    DWORD spells = 0;    // bit i: the unit knows spell id i
    bool died = false;   // the host told of its death (a fall, or its end)
    bool hidden = false; // the host hid it (off the map)
    int moves = 0;       // walks, turns and strikes the host reported
    int damaged = 0;     // hit point changes the host reported
    std::string name;

    int CellX() const { return x >> 8; }
    int CellY() const { return y >> 8; }
    bool Alive() const { return !died && life == kLifeAlive && hitPoints > 0; }
};

struct ItemEntry {
    WORD typeId = 0; // 0: an empty slot
    WORD count = 0;
    BYTE flags = 0;
};

struct PlayerView {
    WORD id = 0;
    int displayIndex = 0;
    BYTE flags = 0;
    std::string name;
    bool left = false;
};

struct ChatLine {
    int from = 0; // the sender's player id, 0 for the host's own lines
    std::string text;
};

struct SackView {
    WORD id = 0;
    int x = 0; // 1/256 of a cell
    int y = 0;
    int pose = 0;
};

struct BuildingView {
    WORD id = 0;
    int owner = 0;
    int cellX = 0;
    int cellY = 0;
    int width = 0;
    int height = 0;
    int typeCode = 0;
    int hitPoints = 0;
};

// Whose list and which kind.
struct ListKey {
    WORD owner = 0;
    int kind = 0;
    bool operator<(const ListKey& o) const {
        return owner != o.owner ? owner < o.owner : kind < o.kind;
    }
};

class ScriptedClient {
public:
    // What a wait runs while nothing has come: the default waits on the connection's input for
    // a short slice; a host stepped on this thread puts its stepping here.
    using Pump = std::function<void()>;

    explicit ScriptedClient(std::string name);
    // Closes the connection without a word.
    ~ScriptedClient();
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    void SetPump(Pump pump) { m_pump = std::move(pump); }
    // Settings of the client's transport (the server's game port among them).
    void SetTcpSettings(const CTcpSettings& settings);
    // The local address the client connects from (dotted; any by default): distinct loopback
    // addresses (127.0.0.x) stand for distinct machines.
    void SetLocalAddress(std::string address) { m_localAddress = std::move(address); }

    // Connects over TCP/IP to the host at the address (dotted, or a host name) and game port.
    bool Connect(const std::string& address, WORD port);
    // Finds the session hosted at the address (dotted) through the local network's session
    // service of the settings, and joins the first one found, searching again while none is;
    // true when the transport connected in time.
    bool ConnectToSession(const CUdpSettings& settings, const std::string& address, Millis limit);
    // Closes the socket at once, without a word to the host; the kept world stays.
    void Vanish();
    bool Connected() const;

    // --- Joining

    // The login ("name\x01password"); true when the host answered with its ticks in time.
    bool Login(const std::string& login, const std::string& password, Millis limit);
    // Sends the login and waits for nothing.
    void SendLogin(const std::string& login, const std::string& password);
    // Whether the host answered the login: accepted (its ticks came) or refused.
    bool LoginAnswered() const { return m_ticks > m_ticksAtLogin || m_serverError >= 0; }
    // The join request under the client's name and character id; true when the host made the
    // client a player in time (its own player record came).
    bool Join(DWORD id1, DWORD id2, Millis limit);
    // A new hero: body, reaction, mind, spirit, main skill; flags 0x40 mage, 0x80 female.
    void ChooseHero(BYTE body, BYTE reaction, BYTE mind, BYTE spirit, BYTE skill, BYTE flags);
    // Asks to enter the running mission (message 4 with the loading flag); true when the host
    // named the mission's map and the own hero came, in time.
    bool Enter(Millis limit, int loading = 0);

    // --- Orders and requests

    void Order(BYTE type, const std::vector<WORD>& units, int cellX, int cellY, WORD target = 0,
               WORD param = 0);
    void Move(const std::vector<WORD>& units, int cellX, int cellY);
    void Attack(const std::vector<WORD>& units, WORD target);
    // Picks up what lies on the cell; slot is the bag position the items go to.
    void PickUp(const std::vector<WORD>& units, int cellX, int cellY, WORD slot = 0);
    // Casts of a spell id (see OrderSpellNumber).
    void CastOn(const std::vector<WORD>& units, WORD target, int spellId);
    void CastAt(const std::vector<WORD>& units, int cellX, int cellY, int spellId);
    // The unit goes into the building (a shop, a tavern).
    void EnterBuilding(WORD unit, WORD building);
    // An item move (message 34) of the unit: from a place and index to a place and index.
    void MoveItem(WORD unit, int from, int fromIndex, int to, int toIndex, int count = 1);
    // Shop requests of the unit standing in a shop: 50 enter, 51 sell, 52 buy, 53 cancel,
    // 54 leave.
    void ShopRequest(BYTE type, WORD unit);
    // A public line; a private one to a player id; an allied one (sent with a leading ':').
    void Say(const std::string& text);
    void Whisper(WORD playerId, const std::string& text);
    void SayToAllies(const std::string& text);
    // The own player's relation word towards each player id (1 enemy, 2 allied, 4 silenced).
    void SetRelations(const std::vector<WORD>& words);
    // Any message, as the client's driver sends it (a tick and a flush follow).
    void Send(CNetMessage& message);

    // --- Receiving

    // Applies every complete batch that has come; returns the messages applied.
    int Poll();
    // Polls (running the pump between polls) until the test holds or the time is up; the test
    // is looked at once more at the end. True when it held.
    bool WaitFor(const std::function<bool()>& test, Millis limit);
    // Until n more messages of the type came.
    bool WaitForType(BYTE type, Millis limit, int n = 1);
    // Until the connection has brought n ticks since it was made (the host's batches, each
    // ending with its tick), or the host closed it and all it sent before has come; without
    // running the pump. What came is applied.
    bool WaitForTicks(unsigned long n, Millis limit);
    // Whether the host closed the connection (what it sent before has come).
    bool PeerClosed() const;

    // --- What the host sent

    const std::string& Name() const { return m_name; }
    // The own player id (0 before the join was answered).
    WORD PlayerId() const { return m_playerId; }
    // The own hero: the first own unit the host sent after the join (0 before).
    WORD HeroId() const { return m_heroId; }
    const UnitView* Hero() const { return FindUnit(m_heroId); }
    const UnitView* FindUnit(WORD id) const;
    // Whether the host told of the unit's death (the record may be gone since).
    bool Died(WORD id) const { return m_deaths.count(id) != 0; }
    const std::map<WORD, UnitView>& Units() const { return m_units; }
    std::vector<const UnitView*> UnitsOf(int owner) const;
    const std::map<WORD, PlayerView>& Players() const { return m_players; }
    const PlayerView* FindPlayer(const std::string& name) const;
    // The last list of the kind the host sent for the owner, null when none came.
    const std::vector<ItemEntry>* ItemList(WORD owner, int kind) const;
    const std::map<ListKey, std::vector<ItemEntry>>& ItemLists() const { return m_lists; }
    const std::map<WORD, SackView>& Sacks() const { return m_sacks; }
    const std::map<WORD, BuildingView>& Buildings() const { return m_buildings; }
    const std::vector<ChatLine>& Chat() const { return m_chat; }
    // The texts the host relayed (the lobby's choices of map), in the order they came.
    const std::vector<std::string>& Relays() const { return m_relays; }
    // System texts as (text number, value).
    const std::vector<std::pair<LONG, LONG>>& SystemTexts() const { return m_systemTexts; }
    // The map the host loaded for the client (message 6), empty before.
    const std::string& ScenarioName() const { return m_scenario; }
    int Money() const { return m_money; }
    // The last tick value, and the ticks counted.
    LONG LastTick() const { return m_lastTick; }
    long Ticks() const { return m_ticks; }
    // Ticks of the current connection, since it was made.
    unsigned long TicksOfConnection() const {
        return static_cast<unsigned long>(m_ticks - m_ticksAtConnect);
    }
    // Messages sent (each goes as a batch of its own, ending with a tick).
    long Sent() const { return m_sent; }
    // The host's refusal code (message 11), -1 for none.
    int ServerError() const { return m_serverError; }
    // The mission results (180 failed, 181 complete) in the order they came.
    const std::vector<BYTE>& MissionResults() const { return m_results; }
    bool ShutdownSeen() const { return m_shutdown; }
    // Messages of each type received.
    long Count(BYTE type) const { return m_counts[type]; }
    // Bytes of messages received.
    long long BytesReceived() const { return m_bytes; }

    // Forgets the kept world (units, lists, sacks, buildings); the counts stay.
    void ForgetWorld();

    CHLDriver& Driver() { return *m_driver; }
    CLlDriver& Transport() { return *m_transport; }

private:
    void Apply(CNetMessage& message);
    void WaitSlice();

    std::string m_name;
    std::unique_ptr<CHLDriver> m_driver;
    std::unique_ptr<CLlDriver> m_transport;
    CTcpSettings m_settings;
    std::string m_localAddress = "0.0.0.0";
    Pump m_pump;

    WORD m_playerId = 0;
    WORD m_heroId = 0;
    bool m_wantHero = false;
    std::map<WORD, UnitView> m_units;
    std::set<WORD> m_deaths;
    std::map<WORD, PlayerView> m_players;
    std::map<ListKey, std::vector<ItemEntry>> m_lists;
    std::map<WORD, SackView> m_sacks;
    std::map<WORD, BuildingView> m_buildings;
    std::vector<ChatLine> m_chat;
    std::vector<std::string> m_relays;
    std::vector<std::pair<LONG, LONG>> m_systemTexts;
    std::string m_scenario;
    int m_money = 0;
    LONG m_lastTick = 0;
    long m_ticks = 0;
    long m_ticksAtLogin = 0;
    long m_ticksAtConnect = 0;
    long m_sent = 0;
    int m_serverError = -1;
    std::vector<BYTE> m_results;
    bool m_shutdown = false;
    long m_counts[256] = {};
    long long m_bytes = 0;
};

} // namespace scripted
