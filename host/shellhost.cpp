/*
 * Puts a CGameServer behind the shell's world host interface, passing calls on and turning null
 * names into empty strings. The calls that step, start or load a game end in Sync, which refreshes
 * the shell's copies of the server's counters. The operator's functions find a player by id,
 * through the driver's connections, the world's player list or both, and report on it or change it
 * there. The factory at the end builds such hosts from a setup it keeps.
 */
#include "host/shellhost.h"

#include <cstdio>
#include <string>

#include "host/passwords/passwordlist.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "shell/messagelog.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

void CGameServerHost::ShellConsole::Post(const std::string& line) {
    ConsolePost(line);
}

CGameServerHost::CGameServerHost(HostSetup setup) {
    // The server gets a pointer to a member of this object. m_shellConsole is declared before
    // m_server and so is destroyed after it, which keeps the pointer valid for the server's whole
    // life.
    if (!setup.console)
        setup.console = &m_shellConsole;
    m_server = std::make_unique<CGameServer>(std::move(setup));
}

int CGameServerHost::Init(int mode) {
    const int result = m_server->Init(mode);
    Sync();
    return result;
}

void CGameServerHost::Tick() {
    m_server->Tick();
    Sync();
}

void CGameServerHost::ProcessMessages() {
    m_server->ProcessMessages();
    Sync();
}

void CGameServerHost::ProcessAndFlush() {
    m_server->ProcessAndFlush();
    Sync();
}

void CGameServerHost::PrepareLocalGame() {
    m_server->PrepareLocalGame();
    Sync();
}

void CGameServerHost::StartMission(const char* mapName) {
    // Any other CampaignValue leaves the server's difficulty alone. This and the dedicated flag
    // are set before StartMission so that they already hold while the mission starts.
    if (CampaignValue >= 1 && CampaignValue <= 3)
        m_server->difficulty = CampaignValue;
    m_server->dedicatedServer = DedicatedBattle;
    const std::string name = mapName ? mapName : "";
    const int result = m_server->StartMission(name);
    if (result != kHostOk && DedicatedBattle) {
        // Nobody can play here: the operator hears it on the console and in the log, and
        // every client that comes is told.
        const std::string line =
            "No map loaded" + (name.empty() ? std::string(" (no -map switch)") : ": " + name) +
            ". Every login is refused. Start the server with -map and a map's name, as in "
            "-map fords.tvm.";
        m_server->Console().Post(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        // Without a mission, the server's Tick handles messages only while a refusal text is set;
        // this is what lets a client get its answer.
        m_server->RefuseLogins("This server has no map loaded. Try later.");
    }
    Sync();
}

int CGameServerHost::SaveGame(const char* fileName) {
    return m_server->SaveGame(fileName ? fileName : "");
}

int CGameServerHost::LoadGame(const char* fileName) {
    const int result = m_server->LoadGame(fileName ? fileName : "");
    // Set on success only; a failed load leaves the flag as it was. Sync runs either way, because
    // a load can change the counters before it fails.
    if (result == 0)
        LoadedGame = 1;
    Sync();
    return result;
}

void CGameServerHost::OpenPasswordList(const char* fileName) {
    m_server->Passwords().Open(fileName ? fileName : "");
    // From now on a new TCP/IP connection logs in, also one made before the next pass.
    m_server->Driver().RefreshLoginRequired();
}

void CGameServerHost::SetServerFiles(const char* stateFile, bool keepCharacters) {
    m_server->SetServerStateFile(stateFile ? stateFile : "");
    // Only switches the keeping on: false leaves the present setting. The flag is inverted, 0
    // meaning that the server saves the characters.
    if (keepCharacters)
        m_server->charactersWithClients = 0;
}

namespace {

// The statistics a curse leaves a hero with (body, reaction, mind, spirit).
constexpr int kCursedStatistic = 10;
constexpr int kCursedSpirit = 1;
// Ids of the object map that are never handed out (id 0).
constexpr int kReservedIds = 1;
constexpr int kObjectIds = 65536;

} // namespace

// Joins three lists: a traffic record leads by client id to a connection, and that by player id to
// a player. A record that lacks either gives no row, and count limits the rows, not the records
// looked at.
std::vector<CConsoleClient> CGameServerHost::ConsoleClients(size_t count) const {
    std::vector<CConsoleClient> rows;
    CHLDriver& driver = m_server->Driver();
    World& world = m_server->GetWorld();
    const ULONGLONG now = GetTickCount64();
    for (const auto& [clientId, record] : driver.TrafficRecords()) {
        if (rows.size() >= count)
            break;
        const CBufferManager* connection = nullptr;
        for (const CBufferManager* c : driver.Connections())
            if (c->GetClientId() == clientId && !c->IsDropped())
                connection = c;
        // A client still being admitted has no player yet.
        const Player* player = connection && connection->GetPlayerId() != 0 &&
                                       connection->GetPlayerId() != kRefusedPlayerId
                                   ? world.Players().FindById(connection->GetPlayerId())
                                   : nullptr;
        if (!player)
            continue;
        CConsoleClient row;
        row.playerId = player->id;
        row.name = player->name;
        row.colour = ShownColour(*player);
        // The times are unsigned, so the comparison stops a clash of clock readings from wrapping
        // to a huge number. 12500 ms show as 12 seconds.
        row.connectedSeconds =
            now > connection->ConnectedAt() ? (now - connection->ConnectedAt()) / 1000 : 0;
        row.lastRound = record.last;
        // A client with no finished period yet shows 0 instead of dividing by zero.
        row.averageRound = record.periods > 0 ? record.total / record.periods : 0;
        row.largestRound = record.largest;
        row.kills = player->nonHumanKills;
        row.heroKills = player->humanKills;
        rows.push_back(std::move(row));
    }
    return rows;
}

// On false the caller's status is left untouched.
bool CGameServerHost::ConsoleStatus(CConsoleStatus* status) const {
    if (!status || !m_server->missionRunning)
        return false;
    World& world = m_server->GetWorld();
    status->players = world.Players().CountPlayers();
    status->liveUnits = world.LiveUnits().Count();
    // Objects are the ids in use: with 65000 free, 65536 - 1 - 65000 gives 535.
    status->objects = kObjectIds - kReservedIds - world.ObjectIds().FreeCount();
    status->corpses = world.Corpses().Count();
    status->sacks = world.Sacks().Count();
    status->lastRoundMs = m_server->Timing().lastRound;
    status->averageRoundMs = m_server->Timing().AverageRound();
    return true;
}

bool CGameServerHost::DisconnectPlayer(int playerId) {
    // Checked before the cast to 16 bits, which would turn 65537 into 1 and pick another player.
    if (playerId <= 0 || playerId > 0xFFFF)
        return false;
    const WORD id = static_cast<WORD>(playerId);
    CHLDriver& driver = m_server->Driver();
    CBufferManager* connection = driver.FindConnection(id);
    // The local connection can't be dropped from here, nor one whose player isn't in the world.
    if (!connection || connection->IsLocal() || !m_server->GetWorld().Players().FindById(id))
        return false;
    driver.DropConnection(connection);
    return true;
}

// Returns false, with nothing changed, for an unknown player, one without a hero or a hero that
// isn't a Humanoid.
bool CGameServerHost::CursePlayer(int playerId) {
    if (playerId <= 0 || playerId > 0xFFFF)
        return false;
    Player* player = m_server->GetWorld().Players().FindById(static_cast<WORD>(playerId));
    auto* hero = player ? dynamic_cast<Humanoid*>(player->hero.Get()) : nullptr;
    if (!hero)
        return false;
    hero->skillExperience.fill(0);
    hero->experience = 0;
    hero->SetOwnStatistics(kCursedStatistic, kCursedStatistic, kCursedStatistic, kCursedSpirit);
    // Recalculated after the new statistics are set and before the update is sent, so that clients
    // get the values that follow from them.
    hero->Recalc();
    m_server->Notifier().SendUnitUpdate(*hero, nullptr, kAllUpdateFlags);
    m_server->Notifier().SendHeroSaved(*player);
    // Sends the messages now instead of leaving them for the next pass.
    m_server->Driver().FlushAll();
    return true;
}

void CGameServerHost::OperatorChat(const std::string& text) {
    m_server->SendTextToAll(MsgChat, text);
}

void CGameServerHost::OperatorRelay(const std::string& text) {
    m_server->SendTextToAll(MsgRelay, text);
}

// The copies go one way, from server to shell; a new call that can move these counters has to end
// with this.
void CGameServerHost::Sync() {
    RoundCounter = m_server->GetWorld().roundCounter;
    SubStepCounter = m_server->GetWorld().subStepCounter;
    ClientListChanges = m_server->ClientListChanges();
}

WorldHostFactory GameServerFactory(HostSetup setup) {
    // The setup is captured by value, so the factory can be used after the caller's own is gone,
    // and more than once. A console it points to must outlive the hosts.
    return [setup]() -> std::unique_ptr<CWorldHost> {
        return std::make_unique<CGameServerHost>(setup);
    };
}
