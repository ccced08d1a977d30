// The internet server's logins under attack: the game's host started as the dedicated server
// starts it, with a password list, over loopback, where distinct 127.x.y.z addresses stand for
// distinct machines (one machine may hold them all). In each scenario the attack runs on
// threads of its own while a real player logs in from 127.0.0.1, on a new connection each time
// (12 tries, each with a limit of 20 s); it prints how many of the logins got in and how long
// they took, the attack's connections and login checks a second, the sub-step times against
// their 31 ms and the longest round stall meanwhile.
//
//   quiet          no attack
//   few            4 addresses x 4 connections that never log in, reconnecting when dropped
//   many           20 addresses x 1 connection that never logs in, closed and opened again
//                  as fast as they go
//   account        4 addresses x 4 connections logging in as one account and never joining,
//                  reconnecting when dropped
//   guess-name     wrong passwords for the real player's name, 1 address x 4 connections
//   guess-unknown  wrong passwords for unknown names (one for each address), 32 x 4
//   worst          all of the above at once from 100 addresses (32 of them guessing the real
//                  player's password)
//
//   host_logins --game <game folder> [--tries 12] [scenario...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/gameserver.h"
#include "host/passwords/passwordlist.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/packet.h"
#include "platform/endian.h"
#include "tests/support/scriptedclient.h"
#include "tools/hostload/loadhost.h"

namespace {

using namespace hostload;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<BYTE>;
using scripted::Millis;
using scripted::ScriptedClient;

constexpr const char* kRealLogin = "real";
constexpr const char* kRealPassword = "pw-real";
constexpr const char* kAccountLogin = "mallory";
constexpr const char* kAccountPassword = "pw-mallory";

class VecOut final : public CNetOut {
public:
    explicit VecOut(Bytes& to) : m_to(to) {}
    void Put(const void* bytes, int n) override {
        const BYTE* p = static_cast<const BYTE*>(bytes);
        m_to.insert(m_to.end(), p, p + n);
    }

private:
    Bytes& m_to;
};

// A login and a tick in one packet, framed as the transport sends it.
Bytes LoginPacket(const std::string& login, const std::string& password) {
    CMsgText m;
    m.type = MsgLogin;
    m.SetText((login + kLoginSeparator + password).c_str());
    Bytes payload;
    VecOut out(payload);
    m.Write(out);
    payload.push_back(MsgTick);
    BYTE v[4] = {1, 0, 0, 0};
    payload.insert(payload.end(), v, v + 4);
    Bytes packet(kPacketHeaderSize, 0);
    PutLE16(packet.data() + kHdrLength, static_cast<WORD>(payload.size()));
    packet[kHdrTicks] = 1;
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

int ConnectFrom(const std::string& from, WORD port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval limit{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ClosedByPeer(int fd) {
    BYTE buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

// Raw connections from addresses, each address on a thread of its own: every one closed by the
// host is opened again at once; with churn each is also closed and opened again on every pass;
// each new one sends its address's packet, if it has one.
class Attack {
public:
    Attack(WORD port, std::vector<std::string> addresses, int perAddress, bool churn,
           std::vector<Bytes> packets = {})
        : m_port(port), m_packets(std::move(packets)) {
        for (size_t i = 0; i < addresses.size(); ++i)
            m_threads.emplace_back([this, a = addresses[i], i, perAddress, churn] {
                Run(a, i < m_packets.size() ? m_packets[i] : Bytes{}, perAddress, churn);
            });
    }
    ~Attack() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    long Connects() const { return m_connects.load(); }

private:
    void Run(const std::string& from, const Bytes& packet, int perAddress, bool churn) {
        std::vector<int> fds(static_cast<size_t>(perAddress), -1);
        while (!m_stop) {
            for (int& fd : fds) {
                if (fd >= 0 && (churn || ClosedByPeer(fd))) {
                    ::close(fd);
                    fd = -1;
                }
                if (fd < 0) {
                    fd = ConnectFrom(from, m_port);
                    if (fd >= 0) {
                        ++m_connects;
                        if (!packet.empty())
                            ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(churn ? 2 : 1));
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    WORD m_port;
    std::vector<Bytes> m_packets;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_connects{0};
    std::vector<std::thread> m_threads;
};

// count addresses from 127.0.<block>.<first>.
std::vector<std::string> Addresses(int block, int first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("127.0." + std::to_string(block) + "." + std::to_string(first + i));
    return out;
}

// The same packet for each of count addresses.
std::vector<Bytes> Same(const Bytes& packet, size_t count) {
    return std::vector<Bytes>(count, packet);
}

struct Run {
    std::string game;
    std::filesystem::path scratch;
    CPasswordList* list = nullptr;
    int tries = 12;

    std::unique_ptr<LoadHost> Start(const std::string& name) const {
        LoadHostOptions o;
        o.gameDir = game;
        o.scratchDir = (scratch / name).string();
        o.passwords = list;
        return std::make_unique<LoadHost>(o);
    }
};

// Steps the host in real time for the time given.
void StepFor(LoadHost& host, Millis time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        host.Pass();
        host.Driver().WaitForInput(1);
    }
}

// What the real player saw, and what the host went through meanwhile.
struct Figures {
    int in = 0;
    int tries = 0;
    // Of the logins that got in: from the start of the connection to its end, and to the
    // answer of the login.
    std::vector<double> connectMs;
    std::vector<double> loginMs;
    // Of those that did not: no connection, refused (the codes), no answer in time.
    int notConnected = 0;
    std::vector<int> refused;
    int unanswered = 0;
    double connectsPerSecond = 0;
    double checksPerSecond = 0;
    double meanShare = 0;
    double maxShare = 0;
    double stallMs = 0;
};

// The real player's logins, each on a new connection from 127.0.0.1 with a limit of 20 s,
// while the attacks run: the host is stepped for a second first, then its times are counted
// from the first login to the last.
Figures RealLogins(LoadHost& host, int tries, const std::function<long()>& connects) {
    StepFor(host, Millis(1000));
    Figures f;
    f.tries = tries;
    host.ClearTimes();
    const size_t checked = host.Server().LoginChecks().Checked();
    const long connected = connects();
    const auto start = Clock::now();
    for (int i = 0; i < tries; ++i) {
        ScriptedClient c("Real");
        c.SetPump([&] {
            host.Pass();
            host.Driver().WaitForInput(1);
        });
        const auto begin = Clock::now();
        if (!c.Connect("127.0.0.1", host.Port())) {
            ++f.notConnected;
            continue;
        }
        const auto connected = Clock::now();
        if (c.Login(kRealLogin, kRealPassword, Millis(20000))) {
            ++f.in;
            f.connectMs.push_back(
                std::chrono::duration<double, std::milli>(connected - begin).count());
            f.loginMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        } else if (c.ServerError() >= 0) {
            f.refused.push_back(c.ServerError());
        } else {
            ++f.unanswered;
        }
        c.Vanish();
        StepFor(host, Millis(150)); // the host lets go of the connection
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.connectsPerSecond = static_cast<double>(connects() - connected) / seconds;
    f.checksPerSecond =
        static_cast<double>(host.Server().LoginChecks().Checked() - checked) / seconds;
    f.meanShare = host.Times().MeanShareOfBudget();
    f.maxShare = host.Times().MaxShareOfBudget();
    f.stallMs = host.LongestRoundStallMs();
    std::sort(f.connectMs.begin(), f.connectMs.end());
    std::sort(f.loginMs.begin(), f.loginMs.end());
    return f;
}

double Median(const std::vector<double>& v) {
    return v.empty() ? 0 : v[v.size() / 2];
}

double Longest(const std::vector<double>& v) {
    return v.empty() ? 0 : v.back();
}

void Print(const char* scenario, const char* what, const Figures& f) {
    std::printf("%s: %s\n  real player: %d of %d logins in, answered after %.0f ms (median), "
                "%.0f ms (slowest); connected after %.0f ms (median), %.0f ms (slowest)\n",
                scenario, what, f.in, f.tries, Median(f.loginMs), Longest(f.loginMs),
                Median(f.connectMs), Longest(f.connectMs));
    if (f.in < f.tries) {
        std::string codes;
        for (int code : f.refused)
            codes += " " + std::to_string(code);
        std::printf("  not in: %d not connected, %zu refused (codes:%s), %d unanswered in 20 s\n",
                    f.notConnected, f.refused.size(), codes.c_str(), f.unanswered);
    }
    std::printf("  attack: %.0f connections/s, %.1f login checks/s; sub-steps %.2f%% of 31 ms "
                "on the mean, %.1f%% the longest; longest round stall %.0f ms\n",
                f.connectsPerSecond, f.checksPerSecond, f.meanShare, f.maxShare, f.stallMs);
}

// Runs the attacks the maker starts against a host of their own and prints the figures.
void Scenario(const Run& run, const char* name, const char* what,
              const std::function<std::vector<std::unique_ptr<Attack>>(WORD)>& make) {
    auto host = run.Start(name);
    std::vector<std::unique_ptr<Attack>> attacks = make(host->Port());
    const Figures f = RealLogins(*host, run.tries, [&] {
        long n = 0;
        for (const auto& a : attacks)
            n += a->Connects();
        return n;
    });
    Print(name, what, f);
}

template <class... A>
std::vector<std::unique_ptr<Attack>> Attacks(std::unique_ptr<A>... a) {
    std::vector<std::unique_ptr<Attack>> out;
    (out.push_back(std::move(a)), ...);
    return out;
}

// Wrong passwords for unknown names, a name of its own for each address.
std::vector<Bytes> UnknownNames(size_t count) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(LoginPacket("nobody" + std::to_string(i), "guess"));
    return out;
}

void RunScenario(const Run& run, const std::string& s) {
    const Bytes guess = LoginPacket(kRealLogin, "guess");
    const Bytes account = LoginPacket(kAccountLogin, kAccountPassword);
    if (s == "quiet") {
        Scenario(run, "quiet", "no attack",
                 [](WORD) { return std::vector<std::unique_ptr<Attack>>(); });
    } else if (s == "few") {
        Scenario(run, "few", "4 addresses x 4 connections that never log in, reconnecting at once",
                 [](WORD port) {
                     return Attacks(std::make_unique<Attack>(port, Addresses(1, 1, 4), 4, false));
                 });
    } else if (s == "many") {
        Scenario(run, "many", "20 addresses x 1 connection that never logs in, churning",
                 [](WORD port) {
                     return Attacks(std::make_unique<Attack>(port, Addresses(1, 1, 20), 1, true));
                 });
    } else if (s == "account") {
        Scenario(run, "account",
                 "16 connections logging in as one account, never joining, reconnecting at once",
                 [&](WORD port) {
                     return Attacks(std::make_unique<Attack>(port, Addresses(1, 1, 4), 4, false,
                                                             Same(account, 4)));
                 });
    } else if (s == "guess-name") {
        Scenario(run, "guess-name",
                 "wrong passwords for the real player's name, 1 address x 4 connections",
                 [&](WORD port) {
                     return Attacks(std::make_unique<Attack>(port, Addresses(1, 1, 1), 4, false,
                                                             Same(guess, 1)));
                 });
    } else if (s == "guess-unknown") {
        Scenario(run, "guess-unknown",
                 "wrong passwords for unknown names, 32 addresses x 4 connections", [&](WORD port) {
                     return Attacks(std::make_unique<Attack>(port, Addresses(1, 1, 32), 4, false,
                                                             UnknownNames(32)));
                 });
    } else if (s == "worst") {
        Scenario(
            run, "worst",
            "all at once from 100 addresses: 32 x 4 guessing the real player's password, "
            "32 x 4 guessing unknown names, 32 x 1 churning without a login, 4 x 4 "
            "logging in as one account",
            [&](WORD port) {
                return Attacks(
                    std::make_unique<Attack>(port, Addresses(1, 1, 32), 4, false, Same(guess, 32)),
                    std::make_unique<Attack>(port, Addresses(2, 1, 32), 4, false, UnknownNames(32)),
                    std::make_unique<Attack>(port, Addresses(3, 1, 32), 1, true),
                    std::make_unique<Attack>(port, Addresses(4, 1, 4), 4, false, Same(account, 4)));
            });
    } else {
        std::fprintf(stderr, "host_logins: no scenario %s\n", s.c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Run run;
    std::vector<std::string> scenarios;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game" && i + 1 < argc)
            run.game = argv[++i];
        else if (a == "--tries" && i + 1 < argc)
            run.tries = std::max(1, std::atoi(argv[++i]));
        else
            scenarios.push_back(a);
    }
    if (run.game.empty()) {
        if (const char* dir = std::getenv("TARVEL_GAME_DIR"))
            run.game = dir;
    }
    if (run.game.empty()) {
        std::fprintf(stderr,
                     "usage: host_logins --game <game folder> [--tries 12] [scenario...]\n");
        return 2;
    }
    if (scenarios.empty())
        scenarios = {"quiet", "few", "many", "account", "guess-name", "guess-unknown", "worst"};
    try {
        char pattern[] = "/tmp/host_logins.XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("no scratch folder");
        run.scratch = pattern;
        const auto file = run.scratch / "passbase.txt";
        std::string error;
        if (!SetPasswordRecord(file, kRealLogin, kRealPassword, kDefaultPasswordCost, &error) ||
            !SetPasswordRecord(file, kAccountLogin, kAccountPassword, kDefaultPasswordCost, &error))
            throw std::runtime_error(error);
        CPasswordList list;
        list.Open(file.string());
        run.list = &list;
        for (const std::string& s : scenarios)
            RunScenario(run, s);
        std::filesystem::remove_all(run.scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_logins: %s\n", e.what());
        return 1;
    }
    return 0;
}
