// The world host's life: Init, missions starting and ending, the shutdown, refusing clients,
// and the services the world asks of its host.
#include "host/gameserver.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "host/basedir.h"
#include "host/passwords/passwordlist.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/transport.h"
#include "platform/diskpath.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/building.h"
#include "world/objects/multishop.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/tavern.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

namespace {

// The lock a network server holds on the machine while it lives (in place of the event
// "TARVEL Server Avalible" that only ever was looked for).
constexpr const char* kServerLockName = "TARVEL Server Avalible";
// The name of the local player of a single-player or host-and-play game.
constexpr const char* kLocalPlayerName = "Self";

// The decimal value of the text's leading number (blanks and a sign allowed before it), held
// to the range of an int; 0 when it has none.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap below works after each digit, so value * 10 + 9 always fits a long long:
        // "99999999999" ends at 2147483647, and " -12ab" gives -12.
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// Cell coordinates and spell ids are bytes.
bool IsCell(int v) {
    return v >= 0 && v <= 0xFF;
}

WORD SkillWord(int skill) {
    // Clamped before the cast, so nothing wraps: -5 becomes 0, and 70000 becomes 65535 instead of
    // 4464.
    return static_cast<WORD>(std::clamp(skill, 0, 0xFFFF));
}

} // namespace

// The console used when the setup supplies none.
void CGameServer::StderrConsole::Post(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Each collaborator comes from the setup or, where that is empty, from the shared default. The
// server holds the driver, console, tables and password list by reference and does not own those,
// so they must outlive it.
CGameServer::CGameServer(HostSetup setup)
    : m_driver(setup.driver ? *setup.driver : HostDriver()),
      m_console(setup.console ? *setup.console : static_cast<CWorldConsole&>(m_ownConsole)),
      m_tables(setup.tables ? *setup.tables : TheStaticData()),
      m_passwords(setup.passwords ? *setup.passwords : ThePasswordList()),
      m_logins(std::make_shared<CLoginChecks>(m_passwords, setup.loginChecks)),
      m_aiMaker(std::move(setup.ai)), m_notifier(m_driver), m_world(m_notifier, m_console, *this) {
    // The world takes the notifier in its constructor, so the notifier can only learn of the world
    // afterwards.
    m_notifier.BindWorld(m_world);
    m_world.SetTables(m_tables);
    m_world.Rng().RandomSeed();
    m_npcs = setup.npcs;
    m_serverFolder = std::move(setup.serverFolder);
    // These factories receive the server itself, so they run once the world has its tables and its
    // random seed.
    if (setup.aiParts)
        m_aiParts = setup.aiParts(*this);
    if (setup.missionLoader)
        m_loader = setup.missionLoader(*this);
    InstallJoinHandlers();
    InstallRequestHandlers();
}

CGameServer::~CGameServer() {
    // The driver and the password list can outlive this object, so their callbacks are taken out
    // before anything here is torn down.
    m_driver.SetLeaveHook({});
    m_driver.SetLoginRequired({});
    m_driver.SetLoginReader({});
    m_passwords.SetReport({});
    DeleteServerState();
    // The farewell, a closing tick and the flush come while the connections and the world still
    // exist; queued later, they might not reach the clients.
    m_notifier.SendSignal(MsgServerShutdown, nullptr);
    m_driver.SendTick(static_cast<LONG>(m_world.subStepCounter + 1));
    m_driver.FlushAll();
    // The mission first, then the players; the world deletes the rest after the members that
    // belong to it.
    DeleteAi();
    m_world.Clear();
    m_world.SetMap(nullptr);
    // This list refers to units that the players' groups own, so it is emptied before the players
    // go.
    m_world.LiveUnits().RemoveAll();
    m_world.Players().Clear();
}

// The kinds are compared by order as well as by equality, so renumbering them changes the result:
// those below kServerSinglePlayer are multiplayer, those above kServerNetwork have a local player.
int CGameServer::Init(int kind) {
    m_world.ObjectIds().Reset();
    if (kind == kServerNetwork || kind == kServerNetworkPlaying) {
        // Taken before any character lock is touched, so a second server gives up here without
        // clearing the locks of the one that runs.
        if (!m_serverLock.TryAcquire(kServerLockName))
            return kHostAnotherServer;
    }
    m_baseDir = ReadServerBaseDir();
    // The one network server of this machine: locks of its characters are left from a run
    // that ended without its players disconnecting.
    if (kind == kServerNetwork || kind == kServerNetworkPlaying)
        ClearStaleCharacterLocks();
    m_world.multiplayerMission = kind < kServerSinglePlayer;
    localPlayer = kind > kServerNetwork ? 1 : 0;
    charactersWithClients = m_world.multiplayerMission ? 1 : 0;

    m_tables.SetConsole([this](const std::string& line) { m_console.Post(line); });
    const int loaded = m_tables.LoadOrRebuild(m_baseDir + "World\\Data\\");
    m_tables.SetConsole({}); // the console may go before the store
    if (loaded != 0) {
        // Given back on failure, so that another attempt can take the machine's lock.
        m_serverLock.Release();
        return kHostNoStaticData;
    }
    // Spell ids start at 1, so slot 0 stays empty; SpellPrototype checks the same range.
    for (int id = 1; id <= kSpellPrototypes; ++id)
        m_spells[static_cast<size_t>(id)] = std::make_unique<Spell>(m_world, id);
    m_campaignShop = std::make_unique<Shop>(m_world, CLocation(0, 0, nullptr));
    m_campaignTavern = std::make_unique<Tavern>(m_world, CLocation(0, 0, nullptr));
    return kHostOk;
}

int CGameServer::InitAndStart(const std::string& name, int kind) {
    const int result = Init(kind);
    return result != kHostOk ? result : StartMission(name);
}

// Finds the description's base name, empties the world, then loads the map and places its
// contents. With missionNumber 0, "12Arena.TVM" gives base "12arena" and mission 12, while
// "Forest.tvm" gives "forest" and leaves the number 0. With missionNumber already 7, the base is
// "7" whatever the name, though the map is still loaded by name.
int CGameServer::StartMission(const std::string& name) {
    mapName = name;
    m_world.Rng().RandomSeed();

    std::string base;
    if (missionNumber == 0) {
        const std::string lower = platform::FoldCase(name);
        // Searched in the folded name, so ".TVM" is found too. Without the extension the start
        // ends here, before the world is cleared.
        const size_t extension = lower.find(".tvm");
        if (extension == std::string::npos)
            return kHostNoMapName;
        base = lower.substr(0, extension);
        if (const int number = LeadingNumber(base); number >= 1)
            missionNumber = number;
    } else {
        base = std::to_string(missionNumber);
    }
    if (m_loader) {
        m_loader->LoadDescription(m_baseDir + "World\\Mission\\" + base + ".ini");
        m_loader->SetMissionNumber(missionNumber);
    }

    // The mission's lists start empty (a mission started over a running one leaves nothing
    // of it behind).
    m_world.Clear();
    // The map's players come: one may be a client's, or take an id a connection holds.
    ++m_clientListChanges;
    if (!m_loader) {
        m_console.Post("Map error : no mission loader, in " + name);
        return kHostMapUnreadable;
    }
    if (m_loader->LoadMap(name) != 0)
        return kHostMapUnreadable;
    if (!options.skipOutposts)
        m_loader->PlaceMissionOutposts();
    if (!options.skipPlayers)
        m_loader->PlaceMissionPlayers();
    // No option governs this step: it runs even when skipItems holds back the one after it.
    m_loader->PlaceMissionItemsAlt();
    if (!options.skipItems)
        m_loader->PlaceMissionItems(0);
    // Both counters are back at zero before missionRunning is set and the clients are signalled.
    m_world.roundCounter = 0;
    m_world.subStepCounter = 0;

    missionRunning = 1;
    m_loginRefusal.clear();
    m_notifier.SendSignal(MsgSrvSignal183, nullptr);
    m_timing = {};
    WriteServerState();
    return kHostOk;
}

void CGameServer::EndMission() {
    // The local player is removed along with the computer players; PrepareLocalGame differs only
    // in keeping it.
    FinishMission(false);
}

void CGameServer::PrepareLocalGame() {
    FinishMission(true);
}

void CGameServer::FinishMission(bool keepLocalPlayer) {
    World& world = m_world;
    PlayerList& players = world.Players();

    // Heroes inside a shop leave it (in a multiplayer mission they are back on the map).
    PlayerListIter it;
    // Done before the world is cleared, because FindShop may have to look among the world's
    // buildings.
    for (Player* p = it.First(players); p; p = it.Next()) {
        Unit* hero = p->IsComputer() ? nullptr : p->hero.Get();
        if (!hero)
            continue;
        if (Shop* shop = FindShop(hero->location); shop && shop->Trade().FindInstance(*hero))
            shop->Leave(*hero);
    }

    world.Clear();
    DeleteAi();
    world.SetMap(nullptr);
    world.LiveUnits().RemoveAll();
    // Compared again at the end: players are only removed in between, so a different count means
    // the client list changed.
    const int before = players.Count();

    // The clients' units: their timed effects end now, their casters forgotten.
    for (Player* p = it.First(players); p; p = it.Next()) {
        if (p->IsComputer())
            continue;
        // A pass of its own, so that the effects on all clients' units have ended before the next
        // loop deletes any unit or player.
        TokenListIter units;
        for (Unit* u = units.First(p->units); u; u = units.Next())
            u->EndTimedEffects();
    }

    for (Player* p = it.First(players); p; p = it.Next()) {
        const bool local = p->name == kLocalPlayerName;
        if (p->IsComputer() || (local && !keepLocalPlayer)) {
            // The iterator moves on after its current player is deleted, so PlayerListIter must
            // allow that; the unit loop below asks the same of TokenListIter.
            players.RemoveAndDelete(p);
            continue;
        }
        // CheckPlayerResult passes over this player until entered is set again.
        p->entered = 0;
        TokenListIter units;
        for (Unit* u = units.First(p->units); u; u = units.Next()) {
            // Only units of human kind stay with a client for the next mission; the others are
            // deleted.
            if (!IsHumanKind(u->typeCode)) {
                p->DeleteUnit(*u);
                continue;
            }
            u->hitPoints = u->maxHitPoints;
            u->mana = u->maxMana;
            // CheckPlayerResult takes a hero with a decayStage above 0 for dead, so a fallen one
            // must start again from 0.
            u->decayStage = 0;
            u->CancelCast();
            // These references may name things of the mission that just ended, so none is carried
            // over.
            u->target.Reset();
            u->spellInUse.Reset();
            u->itemInUse.Reset();
            u->selectedSpell.Reset();
            u->lastAttacker.Reset();
        }
    }
    if (!world.multiplayerMission)
        players.nextId = 2;
    if (players.Count() != before)
        ++m_clientListChanges;

    if (m_loader)
        m_loader->EndMission();
    // Zero lets the next StartMission read the number from the map's name; a number left here
    // would choose the old mission's description.
    missionNumber = 0;
    missionRunning = 0;
    world.roundCounter = 0;
    world.subStepCounter = 0;

    m_notifier.SendSignal(MsgSrvSignal184, nullptr);
    m_driver.SendTick(1);
}

// --- Clients

void CGameServer::WriteInto(CBufferManager& connection, CNetMessage& message) {
    message.destination = connection.GetPlayerId();
    m_driver.WriteTo(connection, message);
}

void CGameServer::RejectClient(CBufferManager& connection, int code, const std::string& text) {
    m_driver.FlushAll();
    // Tested after the flush, so a connection that is another driver's or already dropped by then
    // is left alone.
    if (connection.Owner() != &m_driver || connection.IsDropped())
        return;
    // A player's connection leaves the console's list.
    if (const WORD id = connection.GetPlayerId(); id != 0 && id != kRefusedPlayerId)
        ++m_clientListChanges;
    // Written into the connection itself, not routed by the id: whoever else might hold it
    // hears nothing of the refusal.
    connection.SetPlayerId(kRefusedPlayerId);
    if (!text.empty()) {
        m_text.type = MsgChat;
        m_text.value = 0;
        m_text.SetText(text.c_str());
        WriteInto(connection, m_text);
    }
    m_event.type = MsgServerError;
    m_event.value1 = code;
    m_event.value2 = 0;
    WriteInto(connection, m_event);
    m_tick.type = MsgTick;
    m_tick.value = static_cast<LONG>(m_world.subStepCounter);
    WriteInto(connection, m_tick);
    // The text, the error and the tick must leave the buffer before the connection is dropped.
    connection.Flush();
    m_driver.DropConnection(&connection);
}

// Unlike RejectClient, this sends through the notifier and only marks the player as left; it does
// not drop the connection itself.
void CGameServer::RejectPlayer(Player& player, int code, const std::string& text) {
    if (!text.empty())
        m_notifier.SendText(text, &player);
    m_notifier.SendEvent(MsgServerError, code, 0, &player);
    m_notifier.SendTickToPlayer(&player);
    player.MarkLeft();
}

// --- The AI controller

CHostAi* CGameServer::CreateAi() {
    // The old controller goes first, so the world and the map never keep a pointer to a replaced
    // one.
    DeleteAi();
    // The parts object takes precedence: when there is one, m_aiMaker is not tried, even if MakeAi
    // returns null.
    if (m_aiParts)
        m_ai = m_aiParts->MakeAi();
    else if (m_aiMaker)
        m_ai = m_aiMaker(*this);
    if (!m_ai)
        return nullptr;
    m_world.SetAi(m_ai.get());
    if (CWorldMap* map = m_world.Map())
        map->SetAiController(m_ai.get());
    return m_ai.get();
}

void CGameServer::DeleteAi() {
    if (!m_ai)
        return;
    // The parts let go while the controller still exists; then the world and the map lose their
    // pointers, and only then is it deleted.
    if (m_aiParts)
        m_aiParts->ReleaseAi(*m_ai);
    m_world.SetAi(nullptr);
    if (CWorldMap* map = m_world.Map())
        map->SetAiController(nullptr);
    m_ai.reset();
}

// --- Parts and services

Spell* CGameServer::SpellPrototype(int spellId) const {
    // Null for an id outside 1 to kSpellPrototypes, and for any id before Init has made the
    // prototypes.
    return spellId >= 1 && spellId <= kSpellPrototypes
               ? m_spells[static_cast<size_t>(spellId)].get()
               : nullptr;
}

Shop* CGameServer::FindShop(const CLocation& location) {
    // With campaignShop set, one shop serves every location and the argument is ignored.
    if (campaignShop)
        return m_campaignShop.get();
    Building* building = m_world.Buildings().FindShopAt(location);
    // The building's class is checked before the cast; no building, or one of another class, gives
    // null.
    return building && building->IsKindOf(Shop::Class) ? static_cast<Shop*>(building) : nullptr;
}

Building* CGameServer::FindShopAt(const CLocation& location) {
    return FindShop(location);
}

// True means the transport is TCP, not that a connection was found: a player without one also gets
// true.
bool CGameServer::DropPlayerConnection(const Player& player) {
    if (!OverTcpIp())
        return false;
    if (CBufferManager* connection = m_driver.FindConnection(player.id))
        m_driver.DropConnection(connection);
    m_driver.Update();
    return true;
}

void CGameServer::PlaceMissionItems(int count) {
    if (m_loader)
        m_loader->PlaceMissionItems(count);
}

const CNpcCatalogue& CGameServer::Npcs() const {
    if (!m_npcs) {
        std::string error;
        if (!LoadNpcTable(&error))
            m_console.Post("NPC catalogue not loaded: " + error);
        // Set even when loading failed, so the load is tried and its error posted only once.
        m_npcs = &TheNpcCatalogue();
    }
    return *m_npcs;
}

NpcPrices CGameServer::NpcPricesOf(int npcIndex) const {
    const CNpcRecord* npc = Npcs().At(npcIndex);
    // An index without a record gives default prices.
    return npc ? NpcPrices{npc->priceA, npc->priceB} : NpcPrices{};
}

std::string CGameServer::NpcNameOf(int npcIndex) const {
    std::string name;
    if (const CNpcRecord* npc = Npcs().At(npcIndex))
        npc->ChooseName(0, 0, &name);
    return name;
}

void CGameServer::CreateOrderEffect13(int x, int y, Unit& target, int spellId, int skill) {
    // Out-of-range values are refused, not clamped: cast to a byte, x = 256 would become 0 and the
    // effect would start from another cell. The skill is clamped instead.
    if (!IsCell(x) || !IsCell(y) || !IsCell(spellId))
        return;
    m_world.CreateCasterOnUnit(static_cast<BYTE>(x), static_cast<BYTE>(y), target,
                               static_cast<BYTE>(spellId), SkillWord(skill));
}

void CGameServer::CreateOrderEffect14(int x, int y, int targetX, int targetY, int spellId,
                                      int skill) {
    if (!IsCell(x) || !IsCell(y) || !IsCell(targetX) || !IsCell(targetY) || !IsCell(spellId))
        return;
    m_world.CreateCasterAtPlace(static_cast<BYTE>(x), static_cast<BYTE>(y),
                                static_cast<BYTE>(targetX), static_cast<BYTE>(targetY),
                                static_cast<BYTE>(spellId), SkillWord(skill));
}

bool CGameServer::OverTcpIp() const {
    const CTransport* transport = m_driver.GetLlDriver();
    // No transport at all counts as not TCP.
    return transport && transport->GetConnectionKind() == ConnKindTcp;
}
