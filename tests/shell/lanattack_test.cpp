// A game hosted from the menus over "TCP/IP on the local network" under attack, and what a real
// player saw: Bob hosts from his join dialog (the lobby waits for players) in this process's
// game; hostile machines written from the session service's datagrams (tests/support/sessionpeer)
// attack his session from threads of this process, each from loopback addresses of its own
// (127.0.0.x stands for a machine; the real players' machines are 127.0.0.1); for each attack a
// real player, a process of the game in its own window played with its X server's mouse, goes
// from the main menu to the join dialog, searches, joins Bob's game and says what it saw: the
// games listed, how long the search took and how long the window went without looking at its
// input, and whether it reached the lobby. Every attack must leave the player in the lobby.
//
// tools/lansoak.sh runs this and prints each attack with what the real player saw.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/lldriver.h"
#include "tests/shell/networkgamefixture.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace netgame_support;
using sessionpeer::SessionPeer;
using Clock = std::chrono::steady_clock;

// Where the hostile machine stands that hears the real players' searches (for them it is the
// local network: their searches go to its address), and where Bob's host stands for them then.
constexpr const char* kEavesdropper = "127.0.0.9";
constexpr const char* kBobsStandIn = "127.0.0.8";

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// What the attackers did, counted as they do it (their threads count, the test reads).
struct Tally {
    std::atomic<long> joins{0};
    std::atomic<long> putOut{0};
    std::atomic<long> refused{0};
    std::atomic<long> sent{0};
    std::atomic<long> bytesSent{0};
    std::atomic<long> bytesBack{0};
};

// One attack: what it does, and its body, which runs until it is told to stop.
struct Attack {
    std::string name;
    std::string what;
    std::function<void(const std::atomic<bool>& stop, Tally& tally)> run;
    // The address the real player's searches go to (empty: the host's).
    std::string searchAt;
    // What the attack's tally says, once it has stopped.
    std::function<std::string(const Tally&)> said;
};

// Machines that join and ask for players, each put out of the session joining again at once;
// none of them ever joins the game.
void Squat(const std::vector<std::string>& addresses, int perAddress, int players, WORD port,
           const std::atomic<bool>& stop, Tally& tally) {
    std::vector<std::unique_ptr<SessionPeer>> machines;
    GUID session{};
    const auto join = [&](const std::string& address) {
        auto p = std::make_unique<SessionPeer>(address, port);
        if (session == GUID{})
            session = p->Search(kApplicationGuid, 500);
        ++tally.joins;
        if (p->Join(session, 500) != static_cast<int>(kAnswerOk)) {
            ++tally.refused;
            return p;
        }
        for (int i = 0; i < players; ++i)
            if (p->AddPlayer("Squatter" + std::to_string(i), nullptr, 500) !=
                static_cast<int>(kAnswerOk))
                ++tally.refused;
        return p;
    };
    for (const std::string& address : addresses)
        for (int i = 0; i < perAddress; ++i)
            machines.push_back(join(address));
    while (!stop) {
        for (size_t i = 0; i < machines.size() && !stop; ++i) {
            machines[i]->StayAlive();
            if (machines[i]->Left()) {
                ++tally.putOut;
                machines[i] = join(addresses[i / size_t(perAddress)]);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& m : machines)
        m->Leave();
}

// Joins from many senders that never read what the host sends them.
void JoinBlindly(const std::vector<std::string>& addresses, WORD port,
                 const std::atomic<bool>& stop, Tally& tally) {
    std::vector<std::unique_ptr<SessionPeer>> senders;
    for (const std::string& address : addresses)
        senders.push_back(std::make_unique<SessionPeer>(address, port));
    const GUID session = senders.front()->Search(kApplicationGuid, 500);
    while (!stop) {
        for (auto& s : senders) {
            s->JoinBlindly(session);
            ++tally.sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A flood of joins from the real players' own address, never brought back, beside four
// machines of that address that joined and never join the game.
void FloodFromTheirAddress(WORD port, const std::atomic<bool>& stop, Tally& tally) {
    std::thread squat([&] { Squat({"127.0.0.1"}, 4, 1, port, stop, tally); });
    std::vector<std::unique_ptr<SessionPeer>> flood;
    for (int i = 0; i < 32; ++i)
        flood.push_back(std::make_unique<SessionPeer>("127.0.0.1", port));
    const GUID session = flood.front()->Search(kApplicationGuid, 500);
    while (!stop) {
        for (auto& f : flood) {
            f->JoinOnly(session, 0);
            ++tally.sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    squat.join();
}

// A stranger asking for the player list with bare requests, as one would with another's address.
void AskForPlayerLists(WORD port, const std::atomic<bool>& stop, Tally& tally) {
    SessionPeer asker("127.0.0.90", port);
    const GUID session = asker.Search(kApplicationGuid, 500);
    CDatagram ask;
    ask.kind = DatagramKind::listPlayers;
    ask.session = session;
    while (!stop) {
        ++ask.request;
        asker.Send(ask);
        ++tally.sent;
        tally.bytesSent += static_cast<long>(kDatagramHeaderSize + 4);
        CDatagram d;
        std::vector<BYTE> raw;
        while (asker.Take(d, 0, &raw))
            tally.bytesBack += static_cast<long>(raw.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A machine that asks for players under names that break the name rules, again and again.
void BadNames(WORD port, const std::atomic<bool>& stop, Tally& tally) {
    const std::vector<std::string> names = {std::string(255, 'N'), "\x1b[2J\x1b[HBob wins", "    ",
                                            "tab\tname", std::string(40, 'n')};
    while (!stop) {
        SessionPeer p("127.0.0.91", port);
        const GUID session = p.Search(kApplicationGuid, 500);
        if (p.Join(session, 500) == static_cast<int>(kAnswerOk))
            for (const std::string& name : names) {
                ++tally.sent;
                if (p.AddPlayer(name, nullptr, 500) == static_cast<int>(kAnswerRefused))
                    ++tally.refused;
            }
        p.Leave();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The machine that hears the real players' searches (their searches go to its address): it
// answers each with 64 games of its own, whose players it never lists, and passes the search on
// to Bob's host. Bob's host stands, for the players, at an address of its own that passes
// everything on to it and back (from a socket of its own for each player's machine).
void AnnounceSilentGames(WORD port, const std::atomic<bool>& stop, Tally& tally) {
    const auto bound = [](const char* address, WORD p) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const auto sendTo = [](int fd, const sockaddr_in& to, const BYTE* data, size_t n) {
        ::sendto(fd, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(port);
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int eavesdropper = bound(kEavesdropper, port);
    const int bobs = bound(kBobsStandIn, port);
    ASSERT_GE(eavesdropper, 0) << "the eavesdropper's port is taken";
    ASSERT_GE(bobs, 0) << "the port of Bob's stand-in is taken";
    std::vector<GUID> games;
    for (int i = 0; i < 64; ++i)
        games.push_back(NewGuid());
    // The players' machines, by address and port, and the socket that stands for each.
    std::map<std::pair<DWORD, WORD>, std::pair<sockaddr_in, int>> players;
    const auto wayOf = [&](const sockaddr_in& from) {
        const auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
        if (!players.count(key))
            players[key] = {from, bound(kEavesdropper, 0)};
        return players[key].second;
    };
    std::vector<BYTE> buffer(kMaxDatagram + 1);
    while (!stop) {
        std::vector<pollfd> waits{{eavesdropper, POLLIN, 0}, {bobs, POLLIN, 0}};
        for (const auto& [key, way] : players)
            waits.push_back({way.second, POLLIN, 0});
        if (::poll(waits.data(), waits.size(), 10) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t n;
        // What comes to the eavesdropper: searches, and the player lists of its own games.
        while ((n = ::recvfrom(eavesdropper, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &size)) > 0) {
            size = sizeof from;
            CDatagram d;
            if (!ReadDatagram(buffer.data(), static_cast<size_t>(n), d))
                continue;
            if (d.kind == DatagramKind::listPlayers)
                ++tally.sent; // asked of a game that lists none
            if (d.kind != DatagramKind::search)
                continue;
            sendTo(wayOf(from), host, buffer.data(), static_cast<size_t>(n));
            for (size_t i = 0; i < games.size(); ++i) {
                CDatagram a;
                a.kind = DatagramKind::announce;
                a.session = games[i];
                a.application = d.application;
                a.request = d.request;
                a.maxMachines = 16;
                a.name = "Free game " + std::to_string(i + 1);
                const std::vector<BYTE> bytes = WriteDatagram(a);
                sendTo(eavesdropper, from, bytes.data(), bytes.size());
            }
            ++tally.joins; // a search answered
        }
        // What comes to Bob's stand-in goes on to Bob's host, and its answers come back.
        while ((n = ::recvfrom(bobs, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &size)) > 0) {
            size = sizeof from;
            sendTo(wayOf(from), host, buffer.data(), static_cast<size_t>(n));
        }
        for (const auto& [key, way] : players)
            while ((n = ::recv(way.second, buffer.data(), buffer.size(), 0)) > 0)
                sendTo(bobs, way.first, buffer.data(), static_cast<size_t>(n));
    }
    for (const auto& [key, way] : players)
        ::close(way.second);
    ::close(bobs);
    ::close(eavesdropper);
}

std::vector<std::string> Addresses(int first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("127.0.0." + std::to_string(first + i));
    return out;
}

class LanAttacks : public NetworkGameTest {
protected:
    // A real player's part: when told, from the main menu to the join dialog (its searches
    // going where the word says), a search, the join of Bob's game; then it says what it saw.
    void PlayTheRealPlayer(const std::string& name, const std::string& folder) {
        const std::optional<std::string> go = AwaitBeforeTheGame("go", 20 * kStepSeconds);
        ASSERT_TRUE(go) << "the host did not say go";
        if (!go->empty()) {
            // The local network is searched (no address given), and its searches go there.
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, &key), ERROR_SUCCESS);
            SetText(key, "BroadcastAddress", *go);
            RegCloseKey(key);
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
            SetText(key, "lastip", "");
            RegCloseKey(key);
        }
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
        CJoinGameDialog* join = Top<CJoinGameDialog>();
        ASSERT_NE(join, nullptr);

        // A search, watched: how long it takes, and the longest the window goes without looking
        // at its input meanwhile.
        const std::function<void()> pump = Window().InputPump();
        Clock::time_point looked = Clock::now();
        double longest = 0;
        Window().SetInputPump([&] {
            if (pump)
                pump();
            longest = std::max(longest, SecondsSince(looked));
            looked = Clock::now();
        });
        const auto searched = Clock::now();
        ASSERT_TRUE(ClickOn(join->FindChild(CJoinGameDialog::RefreshId)));
        ASSERT_TRUE(PassesUntil([&] { return !join->IsSearching(); }));
        const double searchTook = SecondsSince(searched);
        Window().SetInputPump(pump);
        const std::vector<std::string> rows = join->Sessions()->Rows();
        const auto bob = std::find(rows.begin(), rows.end(), "Bob");
        std::string seen = "the join dialog listed " + std::to_string(rows.size()) +
                           " game(s) after a search of " + Fixed(searchTook) +
                           " s (its window looked at its input at least every " + Fixed(longest) +
                           " s)";
        if (bob == rows.end()) {
            Say("saw " + seen + "; Bob's game was not among them");
            ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
            return;
        }
        const LONG row = static_cast<LONG>(bob - rows.begin());
        const CRect list = join->Sessions()->ScreenRect();
        const LONG line = join->Sessions()->LineHeight();
        ASSERT_TRUE(Click({list.left + 40, list.top + row * line + line / 2}));
        seen += "; Bob's game lists " + Names(join->Players()->Rows());

        // Join; a box the game shows on the way is answered and said.
        std::vector<std::string> boxes;
        bool met = false;
        const auto joined = Clock::now();
        AnswerYes(
            [&] {
                ASSERT_TRUE(ClickOn(join->JoinButton()));
                met = PassesUntil([&] {
                    const std::vector<std::string> names = LobbyPlayers();
                    return std::find(names.begin(), names.end(), name) != names.end() &&
                           std::find(names.begin(), names.end(), "Bob") != names.end();
                });
            },
            &boxes);
        ASSERT_FALSE(HasFatalFailure());
        if (met)
            seen += "; joined, in the lobby with " + Names(LobbyPlayers()) + " after " +
                    Fixed(SecondsSince(joined)) + " s";
        else
            seen += "; did not reach the lobby";
        for (const std::string& box : boxes)
            seen += "; the game said \"" + box + "\"";
        Say("saw " + seen);
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }
};

TEST_F(LanAttacks, ARealPlayerGetsIntoAGameHostedFromTheMenusWhateverTheAttack) {
    m_port = FreeLoopbackUdpPort();
    ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
    const WORD port = static_cast<WORD>(m_port);
    const std::vector<Attack> attacks = {
        {"places held by machines that never join",
         "one address (127.0.0.10), four machines asking for four players each: all 16 places; "
         "each machine put out joins again at once",
         [port](const std::atomic<bool>& stop, Tally& t) {
             Squat({"127.0.0.10"}, 4, 4, port, stop, t);
         },
         "",
         [](const Tally& t) {
             return std::to_string(t.joins) + " joins, " + std::to_string(t.putOut) +
                    " times put out, " + std::to_string(t.refused) + " requests refused";
         }},
        {"four addresses",
         "four addresses (127.0.0.11-14), four machines each with a player: all 16 places; each "
         "machine put out joins again at once",
         [port](const std::atomic<bool>& stop, Tally& t) {
             Squat(Addresses(11, 4), 4, 1, port, stop, t);
         },
         "",
         [](const Tally& t) {
             return std::to_string(t.joins) + " joins, " + std::to_string(t.putOut) +
                    " times put out, " + std::to_string(t.refused) + " requests refused";
         }},
        {"blind joins",
         "64 addresses (127.0.0.20-83) sending joins and, without reading the answers, "
         "keep-alives, "
         "made-up cookies and player requests",
         [port](const std::atomic<bool>& stop, Tally& t) {
             JoinBlindly(Addresses(20, 64), port, stop, t);
         },
         "", [](const Tally& t) { return std::to_string(t.sent) + " blind joins sent"; }},
        {"join flood from the player's own address",
         "32 sockets of 127.0.0.1 sending joins never brought back, beside four machines of "
         "127.0.0.1 that joined and never join the game",
         [port](const std::atomic<bool>& stop, Tally& t) { FloodFromTheirAddress(port, stop, t); },
         "",
         [](const Tally& t) {
             return std::to_string(t.sent) + " joins sent, " + std::to_string(t.putOut) +
                    " times a machine of 127.0.0.1 was put out";
         }},
        {"games that never list their players",
         std::string("a machine (") + kEavesdropper +
             ") that hears the searches answers each with 64 games of its own whose players it "
             "never lists",
         [port](const std::atomic<bool>& stop, Tally& t) { AnnounceSilentGames(port, stop, t); },
         kEavesdropper,
         [](const Tally& t) {
             return std::to_string(t.joins) + " searches answered with 64 games, " +
                    std::to_string(t.sent) + " player lists asked of them";
         }},
        {"player lists for a stranger",
         "a stranger (127.0.0.90) asking for the player list with bare 25-byte requests",
         [port](const std::atomic<bool>& stop, Tally& t) { AskForPlayerLists(port, stop, t); }, "",
         [](const Tally& t) {
             return std::to_string(t.sent) + " requests, " + std::to_string(t.bytesSent) +
                    " bytes sent, " + std::to_string(t.bytesBack) + " bytes back";
         }},
        {"player names",
         "a machine (127.0.0.91) asking for players named with 255 bytes, terminal escapes, "
         "blanks, a tab, 40 letters",
         [port](const std::atomic<bool>& stop, Tally& t) { BadNames(port, stop, t); }, "",
         [](const Tally& t) {
             return std::to_string(t.refused) + " of " + std::to_string(t.sent) + " names refused";
         }},
    };
    // TARVEL_LAN_ATTACK names a part of the name of the attacks to make (all without it).
    const char* only = std::getenv("TARVEL_LAN_ATTACK");
    const char* players[] = {"Ann", "Ben", "Cid", "Dan", "Eve", "Fay", "Gus"};
    ASSERT_EQ(std::size(players), attacks.size());
    std::vector<size_t> chosen;
    std::map<size_t, size_t> links;
    for (size_t i = 0; i < attacks.size(); ++i) {
        if (only && *only && attacks[i].name.find(only) == std::string::npos)
            continue;
        const std::string name = players[i];
        const std::string folder = PlayerFolder(name);
        chosen.push_back(i);
        links[i] = Spawn(name, [this, name, folder] { PlayTheRealPlayer(name, folder); });
    }
    ASSERT_FALSE(chosen.empty()) << "no attack is named like " << only;
    ASSERT_FALSE(HasFailure());

    // Bob hosts from his join dialog: the lobby waits for players.
    ASSERT_NO_FATAL_FAILURE(StartIn(PlayerFolder("Bob")));
    ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Bob"));
    ASSERT_TRUE(ClickOn(Top<CJoinGameDialog>()->FindChild(CJoinGameDialog::HostId)));
    ASSERT_TRUE(PassesUntil([&] { return Lobby() && Lobby()->Maps().size() == 2; }))
        << "the lobby did not open";

    for (const size_t i : chosen) {
        const Attack& attack = attacks[i];
        SCOPED_TRACE(attack.name);
        std::atomic<bool> stop{false};
        Tally tally;
        std::thread attacker([&] { attack.run(stop, tally); });
        // The attack takes hold before the player comes.
        PassesUntil([] { return false; }, 2);
        Say("go " + attack.searchAt, links[i]);
        const std::optional<std::string> seen = Await("saw", links[i], 10 * kStepSeconds);
        const std::string lobby = Names(LobbyPlayers());
        stop = true;
        attacker.join();
        const bool ok = seen && seen->find("in the lobby") != std::string::npos;
        std::printf("attack: %s\n  the attack: %s (%s)\n  what a real player saw: %s\n"
                    "  the host's lobby: %s\n  %s\n",
                    attack.name.c_str(), attack.what.c_str(), attack.said(tally).c_str(),
                    seen ? seen->c_str() : "nothing (the player's game failed)", lobby.c_str(),
                    ok ? "ok: the real player got in" : "FAILED");
        std::fflush(stdout);
        EXPECT_TRUE(ok);
        Say("bye", links[i]);
        EXPECT_TRUE(EndedWell(links[i]));
        // The player's game has closed: its place is free.
        EXPECT_TRUE(PassesUntil([&] { return Window().Transport().ConnectedClients() == 0; }));
    }
    EXPECT_FALSE(m_otherFailed);
}

} // namespace
