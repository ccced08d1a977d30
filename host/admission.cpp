// Joining: logins against the password list, join requests judged and bound to a player, the
// client's leaving, and the handlers of the joining messages.
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/gameserver.h"
#include "host/passwords/passwordlist.h"
#include "host/requests.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/diskpath.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"

namespace {

// Names no client may take, compared without regard to case; the first is the local player's.
constexpr std::array<std::string_view, 2> kReservedNames{"Self", "Computer"};
constexpr std::string_view kLocalPlayerName = kReservedNames[0];

// Refusal codes of a join request.
constexpr int kRefusedLogin = 0;
constexpr int kRefusedEmptyName = 1;
constexpr int kRefusedReservedName = 2;
constexpr int kRefusedNameInUse = 3;
constexpr int kRefusedSecondCharacter = 12;
// No mission to join (the client shows "The scenario could not be loaded.").
constexpr int kRefusedNoMission = 4;
// No place for another player (the client shows "Could not join."); also a login that found
// too many waiting for their check.
constexpr int kRefusedFull = 6;

// The system texts of an admission: a new player, one who returns.
constexpr int kSystemTextNewPlayer = 3;
constexpr int kSystemTextReturning = 4;

// MsgPlayerInfo's flags.
constexpr BYTE kInfoComputer = 1;
constexpr BYTE kInfoNew = 2;

// A new player's money when it has none.
constexpr int kNewPlayerMoney = 100;

// The rounds a player whose TCP/IP client dropped keeps its place (its hero, units and money)
// for its client to come back.
constexpr int kReturnRounds = 300;

bool IsReserved(const std::string& name) {
    const std::string folded = platform::FoldCase(name);
    for (std::string_view reserved : kReservedNames)
        if (folded == platform::FoldCase(reserved))
            return true;
    return false;
}

// Whether a client's player of a multiplayer game can still have an id below 32: only those
// are told apart by the visibility masks and taken by the clients' player tables.
bool ClientIdFree(PlayerList& players) {
    DWORD used = 0;
    PlayerListIter it;
    for (const Player* p = it.First(players); p; p = it.Next())
        if (p->id >= 1 && p->id < kPlayerIdLimit)
            used |= DWORD{1} << (p->id - 1);
    for (int id = kFirstClientId; id < kPlayerIdLimit; ++id)
        if ((used >> (id - 1) & 1) == 0)
            return true;
    return false;
}

} // namespace

void CGameServer::InstallJoinHandlers() {
    SetMessageHandler(MsgLogin, [this](CNetMessage& m) { OnLogin(m); });
    SetMessageHandler(MsgJoinRequest, [this](CNetMessage& m) { OnJoinRequest(m); });
    SetMessageHandler(MsgClientEvent4, [this](CNetMessage& m) { OnEnterRequest(m); });
    SetMessageHandler(MsgChooseHero, [this](CNetMessage& m) { OnChooseHero(m); });
    m_driver.SetLeaveHook([this](CBufferManager& connection) { OnClientLeft(connection); });
    // A TCP/IP client logs in only where a password list was opened (an internet server).
    m_driver.SetLoginRequired([this] { return m_passwords.Required(); });
    // Logins are read as they arrive and checked on the worker; the list reports from there
    // too, so its lines reach the console with the answers.
    m_driver.SetLoginReader([checks = m_logins](DWORD clientId, DWORD peerIp, std::string text) {
        checks->Submit(clientId, peerIp, std::move(text));
    });
    m_passwords.SetReport(
        [checks = m_logins](const std::string& line) { checks->Report(line); });
}

bool CGameServer::FinishLoginChecks(DWORD ms) {
    const bool idle = m_logins->WaitUntilIdle(ms);
    ApplyLoginAnswers();
    return idle;
}

bool CGameServer::LoginInUse(const std::string& login, const CBufferManager& except) const {
    for (const CBufferManager* c : m_driver.Connections())
        if (c != &except && c->GetLoginState() == LoginState::named &&
            c->GetLoginName() == login && !m_driver.LinkGone(*c))
            return true;
    return false;
}

void CGameServer::ApplyLoginAnswers() {
    for (const std::string& line : m_logins->TakeReports())
        m_console.Post(line);
    std::vector<LoginAnswer> answers;
    answers.swap(m_earlyAnswers);
    for (LoginAnswer& answer : m_logins->TakeAnswers())
        answers.push_back(std::move(answer));
    for (LoginAnswer& answer : answers) {
        CBufferManager* connection = nullptr;
        for (CBufferManager* c : m_driver.Connections())
            if (c->GetClientId() == answer.clientId && !c->IsDropped() && !c->IsFaulty())
                connection = c;
        // The login was read and checked before the main loop took the connection in (at the
        // end of its pass): the answer waits for it.
        if (!connection && m_driver.IsComing(answer.clientId)) {
            m_earlyAnswers.push_back(std::move(answer));
            continue;
        }
        // The connection may have gone while its login was checked.
        if (!connection || connection->GetLoginState() != LoginState::checking)
            continue;
        // A server without a map answers every login with why (the check was made for nothing).
        if (RefusesForNoMission(*connection))
            continue;
        switch (answer.verdict) {
        case LoginVerdict::refused:
            RejectClient(*connection, kRefusedLogin, "Incorrect password");
            break;
        case LoginVerdict::busy:
            RejectClient(*connection, kRefusedFull, "Too many logins at once. Try again later.");
            break;
        case LoginVerdict::accepted:
            // One connection per login in the game: a second one replaces nothing.
            if (LoginInUse(answer.name, *connection)) {
                m_console.Post("Login " + answer.name + " is already in the game. Client rejected.");
                RejectClient(*connection, kRefusedNameInUse, "This login is already in the game.");
                break;
            }
            connection->SetLoginName(answer.name);
            m_notifier.SendInitialTicks(*connection);
            break;
        }
    }
}

CBufferManager* CGameServer::SourceOf(const CNetMessage& message) const {
    CBufferManager* c = m_driver.MessageSource();
    if (!c || c->IsDropped() || c->Owner() != &m_driver)
        return nullptr;
    const WORD sender = c->GetPlayerId() ? c->GetPlayerId() : c->GetSerial();
    return sender == message.sender ? c : nullptr;
}

bool CGameServer::PlaysAPlayer(const CNetMessage& message) const {
    const CBufferManager* c = SourceOf(message);
    return c && c->GetPlayerId() != 0 && c->GetPlayerId() != kRefusedPlayerId;
}

Player* CGameServer::PlayerOf(const CNetMessage& message) {
    return PlaysAPlayer(message) ? m_world.Players().FindById(message.sender) : nullptr;
}

void CGameServer::OnLogin(CNetMessage& message) {
    CBufferManager* connection = SourceOf(message);
    auto* login = dynamic_cast<CMsgText*>(&message);
    if (!connection || !login)
        return;
    // Logging in once is enough; a client that already plays has nothing to log in to. The
    // driver's login reader takes logins as they arrive; one that comes this way (a driver that
    // reads none) is checked the same way.
    if (connection->GetLoginState() != LoginState::none || connection->GetPlayerId() != 0)
        return;
    if (RefusesForNoMission(*connection))
        return;
    connection->SetLoginChecking();
    m_logins->Submit(connection->GetClientId(), connection->PeerAddress(),
                     std::string(login->text, login->length));
}

void CGameServer::OnJoinRequest(CNetMessage& message) {
    CBufferManager* connection = SourceOf(message);
    auto* join = dynamic_cast<CMsgJoin*>(&message);
    // A TCP/IP client that has not logged in gets no answer; a client that plays already
    // has joined.
    if (!connection || !join || connection->GetLoginState() == LoginState::none ||
        connection->GetPlayerId() != 0)
        return;
    if (RefusesForNoMission(*connection))
        return;
    AdmitClient(static_cast<DWORD>(join->value1), static_cast<DWORD>(join->value2),
                std::string(join->name, strnlen(join->name, sizeof join->name)), *connection);
}

bool CGameServer::RefusesForNoMission(CBufferManager& connection) {
    if (missionRunning || m_loginRefusal.empty())
        return false;
    RejectClient(connection, kRefusedNoMission, m_loginRefusal);
    return true;
}

void CGameServer::OnClientLeft(CBufferManager& connection) {
    // A login still waiting for its check is checked for nobody.
    if (connection.GetLoginState() == LoginState::checking)
        m_logins->Cancel(connection.GetClientId());
    const WORD id = connection.GetPlayerId();
    if (id == 0 || id == kRefusedPlayerId)
        return;
    ++m_clientListChanges;
    Player* player = m_world.Players().FindById(id);
    if (!player || player->IsComputer() || IsConnected(*player, &connection))
        return;
    player->MarkLeft();
    // A link that broke may come back: over TCP/IP the player is kept for a while before the
    // round's upkeep purges it.
    if (OverTcpIp())
        player->leaveStamp = static_cast<int>(m_world.roundCounter) + kReturnRounds;
}

bool CGameServer::IsConnected(const Player& player, const CBufferManager* except) const {
    for (CBufferManager* c : m_driver.Connections())
        if (c != except && !c->IsDropped() && c->GetPlayerId() == player.id)
            return true;
    return false;
}

void CGameServer::AdmitClient(DWORD id1, DWORD id2, std::string name,
                              CBufferManager& connection) {
    World& world = m_world;
    PlayerList& players = world.Players();
    const bool multiplayer = world.multiplayerMission;

    if (name.empty()) {
        m_console.Post("Illegal player " + name + " ID:" + std::to_string(id1) +
                       ". Client rejected.");
        RejectClient(connection, kRefusedEmptyName,
                     "Your name too short. At least 1 letter required.");
        return;
    }
    // Every client shows the name, and the console too: control bytes and blanks alone are
    // no name.
    if (!IsShowableName(name)) {
        m_console.Post("Illegal player " + PrintableText(name) + " ID:" + std::to_string(id1) +
                       ". Client rejected.");
        RejectClient(connection, kRefusedEmptyName,
                     "Your name may hold printable characters only, and not blanks alone.");
        return;
    }
    // The local player of a single-player game takes the map's first side over (before a map
    // gave any it joins as itself). That side may be called "Self" itself, as the local player
    // who joined before the map still is, so the reserved names are not asked of it.
    const bool localPlayerJoins = !multiplayer && name == kLocalPlayerName;
    if (localPlayerJoins) {
        if (Player* first = players.Head())
            name = first->name;
    }
    if (!localPlayerJoins && IsReserved(name)) {
        m_console.Post("Prohibited player name " + name + ". Client rejected.");
        RejectClient(connection, kRefusedReservedName, "Restricted name. Try different.");
        return;
    }

    const bool hasLogin = connection.GetLoginState() == LoginState::named;
    const std::string& login = connection.GetLoginName();
    // Where players log in, a player's name is its login name: nobody plays under another's.
    if (hasLogin && name != login) {
        m_console.Post("Player " + login + " asked to join as " + name + ". Client rejected.");
        RejectClient(connection, kRefusedReservedName,
                     "On this server you play under your login name, " + login + ".");
        return;
    }
    Player* found = nullptr;
    PlayerListIter it;
    for (Player* p = it.First(players); p; p = it.Next()) {
        if (p->name == name) {
            // The same character, not played from another connection, under the same login
            // (none for both when nobody logs in).
            const bool sameCharacter =
                !multiplayer || (p->characterId[0] == id1 && p->characterId[1] == id2);
            const bool sameLogin = p->characterName == (hasLogin ? login : std::string());
            // A player of a loaded game with no recorded owner is bound to the first client
            // that claims it.
            // The same character under the same login from a new connection, while an old
            // one still plays it: the old link broke without the host seeing it yet. The login
            // proves the newcomer, which takes the player over.
            const bool takesOver =
                hasLogin && sameCharacter && sameLogin && IsConnected(*p, &connection);
            if (takesOver) {
                m_console.Post("Player " + p->name + " comes back on a new connection.");
                std::vector<CBufferManager*> old;
                for (CBufferManager* c : m_driver.Connections())
                    if (c != &connection && !c->IsDropped() && c->GetPlayerId() == p->id)
                        old.push_back(c);
                for (CBufferManager* c : old)
                    m_driver.DropConnection(c);
            }
            if ((p->unclaimed || (sameCharacter && sameLogin)) && !IsConnected(*p, &connection)) {
                found = p;
                if (p->unclaimed) {
                    p->unclaimed = false;
                    p->characterId = {id1, id2};
                }
                break;
            }
            m_console.Post("Warning - other player with same name joined");
            RejectClient(connection, kRefusedNameInUse, "This name already used. Try different.");
            return;
        }
        if (hasLogin && p->characterName == login) {
            RejectClient(connection, kRefusedSecondCharacter, "Only one character allowed.");
            return;
        }
    }

    const bool isNew = found == nullptr;
    Player* player = found;
    if (found) {
        m_console.Post("Player " + found->name + " returns to game.");
        found->leaveStamp = 0;
    } else {
        if (multiplayer && !ClientIdFree(players) && !MakeRoomForPlayer()) {
            m_console.Post("No room for player " + name + ". Client rejected.");
            RejectClient(connection, kRefusedFull, "Server full. Try later.");
            return;
        }
        player = CreatePlayer(name);
        player->characterId = {id1, id2};
    }
    AnnounceAdmission(*player, isNew, connection);
}

bool CGameServer::MakeRoomForPlayer() {
    Player* gone = nullptr;
    PlayerListIter it;
    for (Player* p = it.First(m_world.Players()); p; p = it.Next()) {
        if (p->IsComputer() || p->admitted || IsConnected(*p, nullptr) ||
            p->id < kFirstClientId || p->id >= kPlayerIdLimit)
            continue;
        if (!gone || p->leaveStamp < gone->leaveStamp)
            gone = p;
    }
    if (gone)
        m_world.Players().Purge(*gone);
    return gone != nullptr;
}

Player* CGameServer::CreatePlayer(const std::string& name) {
    PlayerList& players = m_world.Players();
    Player* player = m_world.multiplayerMission ? nullptr : players.FindByName(kLocalPlayerName);
    if (!player) {
        auto made = std::make_unique<Player>(m_world);
        made->name = name;
        made->computerFlag = 0;
        player = players.Add(std::move(made));
    }
    player->name = name;
    player->computerFlag = 0;
    if (player->money == 0)
        player->money = kNewPlayerMoney;
    return player;
}

BYTE ShownColour(const Player& player) {
    return player.colour != 0 ? static_cast<BYTE>(player.colour - 1)
                              : static_cast<BYTE>(player.id % 16);
}

void CGameServer::AnnounceAdmission(Player& player, bool isNew, CBufferManager& connection) {
    // A new player under an id starts with a full budget; one who returns keeps its own.
    if (isNew)
        m_budgets.erase(player.id);
    connection.SetPlayerId(player.id);
    player.admitted = 1;
    ++m_clientListChanges;

    const BYTE colour = ShownColour(player);
    const BYTE flags =
        static_cast<BYTE>((isNew ? kInfoNew : 0) | (player.IsComputer() ? kInfoComputer : 0));
    m_text.type = MsgPlayerInfo;
    m_text.SetInfo(player.id, colour, flags);
    m_text.SetText(player.name.c_str());
    m_text.destination = 0;
    m_driver.SendMessage(m_text);

    m_console.Post("Player " + player.name + " joined.");
    m_notifier.SendSystemText(isNew ? kSystemTextNewPlayer : kSystemTextReturning, player.id,
                              nullptr);
    player.AddMoney(0, 0);
    m_notifier.SendPlayerList(player);
    if (missionRunning)
        m_notifier.SendSignal(MsgSrvSignal183, &player);
    m_notifier.SendTickToPlayer(&player);
    if (localPlayer)
        m_driver.FlushAll();
    if (connection.GetLoginState() == LoginState::named)
        player.characterName = connection.GetLoginName();
    WriteServerState();
}

Player* CGameServer::FindPlayer(WORD id) {
    Player* p = m_world.Players().FindById(id);
    if (!p)
        m_console.Post("Order error: no such Player " + std::to_string(id));
    return p;
}
