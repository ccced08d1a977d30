/*
 * Plays a game client without a screen: it connects to a host, sends login, join, orders and chat,
 * and builds its own view of the world from the replies. Requests fill a message and pass it to
 * Send; replies are taken in by Poll, which hands them to Apply, and the waits repeat Poll until a
 * condition holds or the time is up. The view therefore stands still between those calls. Join
 * comes before Enter, because the hero is recognised by the player id that the join brings.
 */
#include "tests/support/scriptedclient.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/session/medium.h"
#include "platform/session/session.h"

namespace scripted {

namespace {

// Longest sleep of a wait without a pump between two looks at the connection.
constexpr DWORD kWaitSlice = 5;
// Stands between login and password, which travel as one text.
constexpr char kLoginSeparator = '\x01';
// A private line's addressee travels in the value; an allied line starts with this.
constexpr char kAlliedMark = ':';

// Null when a message's class isn't the one its type number suggests; Apply then leaves the view
// as it is.
template <class T>
const T* As(const CNetMessage& m) {
    return dynamic_cast<const T*>(&m);
}

// Stops at the first zero byte or at the message's length, whichever comes first, so a text
// without a terminator isn't read past its end.
std::string TextOf(const CMsgText& m) {
    return std::string(m.Text(), strnlen(m.Text(), m.length));
}

// Reads two bytes, low one first, at a byte offset inside the field: 34 12 (hex) gives 0x1234. A
// field the update doesn't carry reads as 0.
WORD FieldWord(const CMsgUnitUpdate& m, DWORD flag, int at) {
    const BYTE* p = m.Field(flag);
    return p ? static_cast<WORD>(p[at] | p[at + 1] << 8) : 0;
}

// The spell ids of the order numbers 0 to 24.
constexpr int kOrderSpellIds[25] = {0, 1, 2, 3, 4,  5,  23, 24, 16, 15, 14, 13, 12,
                                    6, 7, 8, 9, 10, 25, 26, 22, 21, 20, 19, 18};

// A walk's step by direction (16 directions, 0 north, clockwise), in cells; odd directions do
// not step.
constexpr int kStepX[16] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, -1, 0, -1, 0, -1, 0};
constexpr int kStepY[16] = {-1, 0, -1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, -1, 0};
// Unit positions count 256 to a cell: the middle of cell 10 is 10 * 256 + 128 = 2688.
constexpr int kCell = 256;

} // namespace

// The place of the id in the table is its order number: spell 23 is number 6. The search starts at
// 1, so id 0 gives -1, as do ids missing from the table, such as 11 and 17.
int OrderSpellNumber(int spellId) {
    for (int n = 1; n < static_cast<int>(std::size(kOrderSpellIds)); ++n)
        if (kOrderSpellIds[n] == spellId)
            return n;
    return -1;
}

ScriptedClient::ScriptedClient(std::string name)
    : m_name(std::move(name)), m_driver(std::make_unique<CHLDriver>(0)),
      m_transport(std::make_unique<CLlDriver>(m_driver.get())) {
    // Driver and transport now point at each other, which is why the destructor parts them in a
    // set order.
    m_driver->SetLlDriver(m_transport.get());
}

ScriptedClient::~ScriptedClient() {
    // Disconnecting uses both objects, so it comes first; then the driver lets go of the transport
    // before that is destroyed.
    Vanish();
    m_driver->SetLlDriver(nullptr);
    // The transport goes before its driver.
    m_transport.reset();
    m_driver.reset();
}

// Used at the next Connect, which puts its own port in place of the gamePort given here.
void ScriptedClient::SetTcpSettings(const CTcpSettings& settings) {
    m_settings = settings;
}

bool ScriptedClient::Connect(const std::string& address, WORD port) {
    CTcpSettings settings = m_settings;
    settings.gamePort = port;
    m_transport->SetTcpSettings(settings);
    if (!m_transport->SetConnectionKind(ConnKindTcp))
        return false;
    const CTargetRecord local = MakeTargetRecord("", m_localAddress.c_str());
    if (!m_transport->PrepareForConnect(address.c_str(), &local))
        return false;
    // m_ticks runs on over reconnects, so its value is noted before connecting to count the new
    // connection's ticks from there.
    m_ticksAtConnect = m_ticks;
    if (!m_transport->Connect(m_name.c_str(), nullptr))
        return false;
    // The driver's answer decides the result, so it is updated before it is asked.
    m_driver->Update();
    return m_driver->IsConnected();
}

bool ScriptedClient::ConnectToSession(const CUdpSettings& settings, const std::string& address,
                                      Millis limit) {
    auto providers = std::make_shared<CSessionProviders>();
    providers->Add(DPSPGUID_TCPIP, "TCP/IP on the local network",
                   std::make_shared<CUdpProvider>(settings));
    m_transport->SetSessionProviders(providers);
    if (!m_transport->SetConnectionKind(ConnKindDpTcp) ||
        !m_transport->PrepareForConnect(address.c_str(), nullptr))
        return false;
    const Clock::time_point end = Clock::now() + limit;
    const CSessionRecord* sessions = nullptr;
    int count = 0;
    // Searches again until a session turns up or the limit has passed. The callback runs the pump
    // during a search and ends it at the same deadline.
    while (count == 0 && Clock::now() < end) {
        const auto keepGoing = [&] {
            if (m_pump)
                m_pump();
            return Clock::now() < end;
        };
        m_transport->GetActiveServers(sessions, count, keepGoing, 1500);
    }
    if (count == 0)
        return false;
    m_ticksAtConnect = m_ticks;
    // The first session found is taken, however many there are.
    if (!m_transport->Connect(m_name.c_str(), &sessions[0]))
        return false;
    m_driver->Update();
    return m_driver->IsConnected();
}

void ScriptedClient::Vanish() {
    if (!m_transport)
        return;
    m_transport->Disconnect();
    m_driver->Update();
    // What is still queued is thrown away without Apply, so the old connection's messages can't
    // change the view after a reconnect. Units, chat and counts seen so far stay readable.
    while (m_driver->ReceiveMessage()) {
    }
    m_playerId = 0;
}

bool ScriptedClient::Connected() const {
    return m_transport->IsActive();
}

bool ScriptedClient::PeerClosed() const {
    return m_transport->HasEnded(kClientIdBase);
}

// --- Joining

bool ScriptedClient::Login(const std::string& login, const std::string& password, Millis limit) {
    SendLogin(login, password);
    // False means either no answer within the limit or a refusal; m_serverError is below 0 as long
    // as no error has come.
    return WaitFor([&] { return LoginAnswered(); }, limit) && m_serverError < 0;
}

void ScriptedClient::SendLogin(const std::string& login, const std::string& password) {
    CMsgText m;
    m.type = MsgLogin;
    m.SetText((login + kLoginSeparator + password).c_str());
    m_ticksAtLogin = m_ticks;
    Send(m);
}

bool ScriptedClient::Join(DWORD id1, DWORD id2, Millis limit) {
    CMsgJoin m;
    m.type = MsgJoinRequest;
    m.value1 = static_cast<LONG>(id1);
    m.value2 = static_cast<LONG>(id2);
    m.SetName(m_name.c_str());
    // Both ids are cleared before the request goes out: Apply takes the first player record as the
    // own one while m_playerId is 0, and the wait below takes a nonzero id as the answer.
    m_playerId = 0;
    m_heroId = 0;
    m_wantHero = true;
    ForgetWorld();
    m_players.clear();
    Send(m);
    // An error ends the wait early, but the result rests on the player id alone.
    return WaitFor([&] { return m_playerId != 0 || m_serverError >= 0; }, limit) && m_playerId != 0;
}

void ScriptedClient::ChooseHero(BYTE body, BYTE reaction, BYTE mind, BYTE spirit, BYTE skill,
                                BYTE flags) {
    CMsgEvent m;
    m.type = MsgChooseHero;
    // One byte each, body lowest: 0x10, 0x20, 0x30 and 0x40 make 0x40302010. Widening to DWORD
    // before the shift keeps a spirit of 128 or more out of the sign bit of an int.
    m.value1 = static_cast<LONG>(DWORD(body) | DWORD(reaction) << 8 | DWORD(mind) << 16 |
                                 DWORD(spirit) << 24);
    m.value2 = static_cast<LONG>(DWORD(skill) | DWORD(flags) << 8);
    Send(m);
}

bool ScriptedClient::Enter(Millis limit, int loading) {
    CMsgEvent m;
    m.type = MsgClientEvent4;
    m.value1 = loading;
    // A hero already known is kept; otherwise Apply takes the next own unit it hears of.
    m_wantHero = m_heroId == 0;
    // Cleared so that the name of an earlier map can't pass for the answer.
    m_scenario.clear();
    Send(m);
    // The host names the map first; the hero may have come with the choice already.
    const auto entered = [&] { return !m_scenario.empty() && m_heroId != 0; };
    return WaitFor([&] { return entered() || m_serverError >= 0; }, limit) && entered();
}

// --- Orders and requests

void ScriptedClient::Order(BYTE type, const std::vector<WORD>& units, int cellX, int cellY,
                           WORD target, WORD param) {
    // The order methods below differ in the type and in what target carries: a unit for Attack and
    // CastOn, a sack's slot for PickUp, a building for EnterBuilding. Both casts put the spell's
    // order number in param.
    CMsgUnitOrder m;
    m.type = type;
    m.cellX = static_cast<WORD>(cellX);
    m.cellY = static_cast<WORD>(cellY);
    m.target = target;
    m.param = param;
    for (WORD id : units)
        m.AddUnit(id);
    Send(m);
}

void ScriptedClient::Move(const std::vector<WORD>& units, int cellX, int cellY) {
    Order(kOrderMove, units, cellX, cellY);
}

void ScriptedClient::Attack(const std::vector<WORD>& units, WORD target) {
    Order(kOrderAttack, units, 0, 0, target);
}

void ScriptedClient::PickUp(const std::vector<WORD>& units, int cellX, int cellY, WORD slot) {
    Order(kOrderPickUp, units, cellX, cellY, slot);
}

void ScriptedClient::CastOn(const std::vector<WORD>& units, WORD target, int spellId) {
    // An id without an order number goes out as 255, which is -1 cut to a byte.
    Order(kOrderCastOnUnit, units, 0, 0, target, static_cast<BYTE>(OrderSpellNumber(spellId)));
}

void ScriptedClient::CastAt(const std::vector<WORD>& units, int cellX, int cellY, int spellId) {
    Order(kOrderCastAtCell, units, cellX, cellY, 0, static_cast<BYTE>(OrderSpellNumber(spellId)));
}

void ScriptedClient::EnterBuilding(WORD unit, WORD building) {
    Order(kOrderEnterBuilding, {unit}, 0, 0, building);
}

void ScriptedClient::MoveItem(WORD unit, int from, int fromIndex, int to, int toIndex, int count) {
    CMsgFixed10 m;
    m.type = MsgClientBlock34;
    m.unitId = unit;
    m.source = static_cast<BYTE>(from);
    m.dest = static_cast<BYTE>(to);
    m.param1 = static_cast<WORD>(fromIndex);
    m.param2 = static_cast<WORD>(toIndex);
    // The count travels in one byte, so a single message can move 255 at most.
    m.param3 = static_cast<BYTE>(count);
    Send(m);
}

void ScriptedClient::ShopRequest(BYTE type, WORD unit) {
    CMsgWordParam m;
    m.type = type;
    m.value = unit;
    Send(m);
}

void ScriptedClient::Say(const std::string& text) {
    CMsgText m;
    m.type = MsgChat;
    // Whisper puts the addressee's id here; 0 names no player.
    m.value = 0;
    m.SetText(text.c_str());
    Send(m);
}

void ScriptedClient::Whisper(WORD playerId, const std::string& text) {
    CMsgText m;
    m.type = MsgChat;
    m.value = playerId;
    m.SetText(text.c_str());
    Send(m);
}

void ScriptedClient::SayToAllies(const std::string& text) {
    Say(kAlliedMark + text);
}

void ScriptedClient::SetRelations(const std::vector<WORD>& words) {
    auto m = std::make_unique<CMsgWordArray>();
    m->type = MsgClientWords69;
    // Words beyond kRoom are dropped, and the copy uses the count already cut down, so it stays
    // inside the message.
    m->count = static_cast<LONG>(std::min<size_t>(words.size(), CMsgWordArray::kRoom));
    std::copy(words.begin(), words.begin() + m->count, m->words.begin());
    Send(*m);
}

void ScriptedClient::Send(CNetMessage& message) {
    // Callers needn't fill in the sender; before a join is answered it is 0.
    message.sender = m_playerId;
    message.destination = 0;
    m_driver->SendMessage(message);
    // Messages handed over without a connection aren't counted.
    if (Connected())
        ++m_sent;
}

// --- Receiving

int ScriptedClient::Poll() {
    // The update comes first, since the loop then empties what the driver has ready. Returns how
    // many messages were applied, 0 when none had come.
    m_driver->Update();
    int n = 0;
    while (CNetMessage* m = m_driver->ReceiveMessage()) {
        Apply(*m);
        ++n;
    }
    return n;
}

void ScriptedClient::WaitSlice() {
    // With a pump the time goes to what it runs on this thread, and not to sleeping on the
    // connection.
    if (m_pump)
        m_pump();
    else
        m_driver->WaitForInput(kWaitSlice);
}

bool ScriptedClient::WaitFor(const std::function<bool()>& test, Millis limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        // Polling before the test means that messages already there count even with a limit of 0.
        Poll();
        if (test())
            return true;
        if (Clock::now() >= end)
            break;
        WaitSlice();
    }
    // One more look, so that a message arriving right at the deadline still counts.
    Poll();
    return test();
}

bool ScriptedClient::WaitForTicks(unsigned long n, Millis limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        Poll();
        if (TicksOfConnection() >= n)
            return true;
        // A host that has closed sends no more ticks, so this counts as success even with fewer
        // than n; the extra Poll takes in its last messages first.
        if (PeerClosed()) {
            Poll();
            return true;
        }
        if (Clock::now() >= end || !Connected())
            break;
        // Sleeps on the connection even when a pump is set, so the ticks have to come from a host
        // that runs by itself.
        m_driver->WaitForInput(kWaitSlice);
    }
    Poll();
    return TicksOfConnection() >= n;
}

bool ScriptedClient::WaitForType(BYTE type, Millis limit, int n) {
    // Counts from now: with 7 of the type applied so far and n = 2, the wait ends at 9. Messages
    // that have arrived but aren't polled yet count as new.
    const long want = m_counts[type] + n;
    return WaitFor([&] { return m_counts[type] >= want; }, limit);
}

void ScriptedClient::Apply(CNetMessage& message) {
    const BYTE type = message.type;
    // Counted before the switch, so types that are not handled below can be waited for as well.
    ++m_counts[type];
    m_bytes += message.GetSize();
    switch (type) {
    case MsgTick:
        if (const auto* m = As<CMsgInt>(message)) {
            m_lastTick = m->value;
            ++m_ticks;
        }
        break;
    case MsgServerError:
        if (const auto* m = As<CMsgEvent>(message))
            m_serverError = static_cast<int>(m->value1);
        break;
    case MsgLoadScenario:
        if (const auto* m = As<CMsgText>(message))
            m_scenario = TextOf(*m);
        break;
    case MsgPlayerInfo:
        if (const auto* m = As<CMsgText>(message)) {
            PlayerView& p = m_players[m->InfoPlayerId()];
            p.id = m->InfoPlayerId();
            p.displayIndex = m->InfoDisplayIndex();
            p.flags = m->InfoFlags();
            p.name = TextOf(*m);
            // The record may be for an id that left before.
            p.left = false;
            // The join's first record is the own player's.
            if (m_playerId == 0)
                m_playerId = p.id;
        }
        break;
    case MsgPlayerLeft:
        if (const auto* m = As<CMsgEvent>(message)) {
            // The player's record stays, marked as left, while its units are erased; they aren't
            // entered in m_deaths, as they did not die.
            const auto it = m_players.find(static_cast<WORD>(m->value1));
            if (it != m_players.end())
                it->second.left = true;
            for (auto u = m_units.begin(); u != m_units.end();)
                u = u->second.owner == m->value1 ? m_units.erase(u) : std::next(u);
        }
        break;
    case MsgMoney:
        if (const auto* m = As<CMsgEvent>(message))
            m_money = static_cast<int>(m->value1);
        break;
    case MsgUnitUpdate:
    case MsgUnitUpdate1:
    case MsgUnitUpdate2:
    case MsgUnitUpdate3:
        if (const auto* m = As<CMsgUnitUpdate>(message)) {
            if (m->unitId == 0)
                break;
            const bool known = m_units.count(m->unitId) != 0;
            // An unknown unit is taken up only from an update with both type and hit points. A
            // partial update for a unit already erased thus doesn't bring back a half-filled one.
            if (!known && !(m->Has(UnitTypeLevel) && m->Has(UnitHitPoints)))
                break;
            UnitView& u = m_units[m->unitId];
            u.id = m->unitId;
            // Updates carry just some of the fields; those absent keep their last value.
            if (m->Has(UnitOwner))
                u.owner = m->FieldByte(UnitOwner);
            if (m->Has(UnitTypeLevel))
                u.kind = m->Field(UnitTypeLevel)[0];
            // Hit points are signed and can fall below zero: 0xFFFE is -2.
            if (m->Has(UnitHitPoints))
                u.hitPoints = static_cast<short>(m->FieldWord(UnitHitPoints));
            if (m->Has(UnitMana))
                u.mana = m->FieldWord(UnitMana);
            if (m->Has(UnitDecay))
                u.life = m->FieldByte(UnitDecay);
            if (m->Has(UnitFacing))
                u.facing = m->FieldByte(UnitFacing);
            if (m->Has(UnitPosition)) {
                u.x = FieldWord(*m, UnitPosition, 0);
                u.y = FieldWord(*m, UnitPosition, 2);
            }
            if (m->Has(UnitSpells))
                u.spells = m->FieldDword(UnitSpells);
            if (m->Has(UnitMaxima))
                u.maxHitPoints = static_cast<short>(FieldWord(*m, UnitMaxima, 0));
            if (m->Has(UnitName)) {
                // The name takes up to 12 bytes and has no terminator when it fills them all.
                const BYTE* p = m->Field(UnitName);
                u.name.assign(reinterpret_cast<const char*>(p),
                              strnlen(reinterpret_cast<const char*>(p), 12));
            }
            // A unit that falls has died; its remains decay until they are gone.
            if (u.life != kLifeAlive) {
                u.died = true;
                m_deaths.insert(u.id);
            }
            if (u.life >= kLifeGone) {
                // The death was noted above and outlives the entry. u refers to what is erased
                // here, so the case ends at once.
                m_units.erase(m->unitId);
                break;
            }
            // The first own unit heard of while a hero is wanted becomes the hero; later ones
            // don't replace it.
            if (m_wantHero && m_heroId == 0 && m_playerId != 0 && u.owner == m_playerId) {
                m_heroId = u.id;
                m_wantHero = false;
            }
        }
        break;
    case MsgUnitMove:
    case MsgUnitTurn:
    case MsgUnitAttack:
        if (const auto* m = As<CMsgUnitCommand>(message)) {
            const auto it = m_units.find(m->unitId);
            if (it == m_units.end())
                break;
            UnitView& u = it->second;
            // Turns and attacks count here too, not just walks.
            ++u.moves;
            // A walk of n sub-steps is one step to the next cell in its direction (none when
            // n is 0: the unit stands); the host sends no position while a unit walks.
            if (type == MsgUnitMove && m->value1 < std::size(kStepX) && m->value2 > 0) {
                // Direction 4 adds 256 to x and leaves y: 2560 becomes 2816. The table bound was
                // checked above, as the direction comes from the message.
                u.x += kStepX[m->value1] * kCell;
                u.y += kStepY[m->value1] * kCell;
                u.facing = m->value1;
            }
        }
        break;
    case MsgUnitDamage:
        if (const auto* m = As<CMsgDamage>(message)) {
            const auto it = m_units.find(m->unitId);
            if (it != m_units.end()) {
                it->second.hitPoints = static_cast<short>(m->hitPoints);
                ++it->second.damaged;
            }
        }
        break;
    case MsgUnitDie:
        if (const auto* m = As<CMsgObjectPlace>(message)) {
            // A sack that goes is told as a death too.
            m_sacks.erase(m->objectId);
            // The fallen unit stays in the view, marked as dead, until an update tells that its
            // remains are gone.
            const auto it = m_units.find(m->objectId);
            if (it != m_units.end()) {
                m_deaths.insert(m->objectId);
                it->second.died = true;
                it->second.x = m->x;
                it->second.y = m->y;
            }
        }
        break;
    case MsgObjectRemove:
        if (const auto* m = As<CMsgEvent>(message)) {
            const auto id = static_cast<WORD>(m->value1);
            // Only units are hidden this way; a sack goes by its death message, as on the
            // game's own client.
            const auto it = m_units.find(id);
            if (it != m_units.end())
                it->second.hidden = m->value2 != 0;
        }
        break;
    case MsgItemList:
        if (const auto* m = As<CMsgItemList>(message)) {
            std::vector<ItemEntry>& list = m_lists[ListKey{m->owner, m->kind}];
            // A message replaces the whole list of its owner and kind; one without records leaves
            // an empty list.
            list.clear();
            int offset = 0;
            ItemRecordView r;
            while (m->NextRecord(offset, r))
                list.push_back(ItemEntry{r.typeId, r.count, r.flags});
        }
        break;
    case MsgBackpackNew:
        if (const auto* m = As<CMsgObjectPlace>(message))
            m_sacks[m->objectId] = SackView{m->objectId, m->x, m->y, m->pose};
        break;
    case MsgBuilding:
        if (const auto* m = As<CMsgBuilding>(message))
            m_buildings[m->buildingId] =
                BuildingView{m->buildingId, m->owner,  m->cellX,    m->cellY,
                             m->width,      m->height, m->typeCode, m->hitPoints};
        break;
    case MsgChat:
        if (const auto* m = As<CMsgText>(message))
            m_chat.push_back(ChatLine{static_cast<int>(m->value), TextOf(*m)});
        break;
    case MsgRelay:
        if (const auto* m = As<CMsgText>(message))
            m_relays.push_back(TextOf(*m));
        break;
    case MsgSystemText:
        if (const auto* m = As<CMsgEvent>(message))
            m_systemTexts.emplace_back(m->value1, m->value2);
        break;
    case MsgMissionResult:
    case MsgMissionResult + 1:
        // The type number itself is stored, which tells the two results apart.
        m_results.push_back(type);
        break;
    case MsgServerShutdown:
        m_shutdown = true;
        break;
    default:
        break;
    }
}

// --- What the host sent

const UnitView* ScriptedClient::FindUnit(WORD id) const {
    // The pointer is good until the next Poll, wait or Join, any of which may erase the unit.
    const auto it = m_units.find(id);
    return it == m_units.end() ? nullptr : &it->second;
}

std::vector<const UnitView*> ScriptedClient::UnitsOf(int owner) const {
    std::vector<const UnitView*> out;
    for (const auto& [id, u] : m_units)
        if (u.owner == owner)
            out.push_back(&u);
    return out;
}

const PlayerView* ScriptedClient::FindPlayer(const std::string& name) const {
    // Players who have left are found too; their left flag tells.
    for (const auto& [id, p] : m_players)
        if (p.name == name)
            return &p;
    return nullptr;
}

const std::vector<ItemEntry>* ScriptedClient::ItemList(WORD owner, int kind) const {
    const auto it = m_lists.find(ListKey{owner, kind});
    // Null means that no such list has come, which is not the same as a list that came empty.
    return it == m_lists.end() ? nullptr : &it->second;
}

void ScriptedClient::ForgetWorld() {
    // Players, chat and counters are not part of this; Join clears the players itself.
    m_units.clear();
    m_deaths.clear();
    m_lists.clear();
    m_sacks.clear();
    m_buildings.clear();
}

} // namespace scripted
