/*
 * Plays a set of scripted clients against a LoadHost that runs on the same thread. Join brings the
 * clients in one by one, and each client's pump steps the host and polls the players already
 * listed, so the game goes on while a newcomer waits. After that, Step polls each client and lets
 * GiveOrder choose units and a target from what that client has been shown. The counting methods
 * only read the state the clients have gathered.
 */
#include "tools/hostload/honestplayers.h"

#include <algorithm>
#include <climits>

#include "net/hldriver.h"
#include "tests/support/scriptedclient.h"
#include "tools/hostload/loadhost.h"

namespace hostload {

namespace {

using scripted::ScriptedClient;
using scripted::UnitView;

// A new hero's statistics and main skill; every fourth is a mage.
constexpr BYTE kStatistic = 20;
constexpr BYTE kSkill = 1;
constexpr BYTE kMage = 0x40;
// The own units an order names at most.
constexpr size_t kOrderUnits = 8;
// How far a walk without a target goes, in cells each way.
constexpr int kWalk = 6;
// The player-record flag of a computer side.
constexpr BYTE kComputerFlag = 1;

// The greater of the two cell differences, so a diagonal step counts as one: cells (10,10) and
// (13,8) are 3 apart.
int Distance(const UnitView& a, const UnitView& b) {
    return std::max(std::abs(a.CellX() - b.CellX()), std::abs(a.CellY() - b.CellY()));
}

} // namespace

HonestPlayers::HonestPlayers(LoadHost& host, uint32_t seed) : m_host(host), m_rng(seed) {}

HonestPlayers::~HonestPlayers() = default;

bool HonestPlayers::Join(int n, std::chrono::milliseconds limit, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const std::string name = "player" + std::to_string(i + 1);
        auto c = std::make_unique<ScriptedClient>(name);
        // The host has no thread of its own here, so an answer can only come if the waiting client
        // runs the host itself.
        c->SetPump([this] {
            m_host.Pass();
            Poll();
            m_host.Driver().WaitForInput(1);
        });
        if (!c->Connect("127.0.0.1", m_host.Port()))
            return fail(name + " could not connect");
        ScriptedClient& client = *c;
        // Listed before it joins, so that the pump's Poll covers it too. The reference stays good
        // when the vector grows, because only the pointer moves. A client that fails below stays
        // in the list and in Count.
        m_clients.push_back(std::move(c));
        if (!client.Join(static_cast<DWORD>(1000 + i), static_cast<DWORD>(i), limit))
            return fail(name + " was not admitted (error " +
                        std::to_string(client.ServerError()) + ")");
        client.ChooseHero(kStatistic, kStatistic, kStatistic, kStatistic, kSkill,
                          i % 4 == 3 ? kMage : 0);
        if (!client.Enter(limit))
            return fail(name + " did not enter the mission (error " +
                        std::to_string(client.ServerError()) + ")");
    }
    return true;
}

void HonestPlayers::Poll() {
    for (auto& c : m_clients)
        c->Poll();
}

void HonestPlayers::Step() {
    for (auto& c : m_clients) {
        c->Poll();
        if (c->Connected() && c->PlayerId() != 0)
            GiveOrder(*c);
    }
}

void HonestPlayers::GiveOrder(ScriptedClient& c) {
    std::vector<WORD> own;
    const UnitView* lead = nullptr;
    for (const UnitView* u : c.UnitsOf(c.PlayerId())) {
        if (!u->Alive() || u->hidden)
            continue;
        // The cap limits only the units named in the order. The loop goes on, so the hero is still
        // found when it comes after the eighth unit.
        if (own.size() < kOrderUnits)
            own.push_back(u->id);
        // The first living unit leads until the hero turns up and replaces it; without a visible
        // living hero that first unit keeps the lead.
        if (!lead || u->id == c.HeroId())
            lead = u;
    }
    if (!lead)
        return;
    // The nearest living unit of a computer side the player knows of.
    const UnitView* target = nullptr;
    int best = INT_MAX;
    for (const auto& [id, u] : c.Units()) {
        if (!u.Alive() || u.hidden || u.owner == c.PlayerId())
            continue;
        // An owner without a player record is passed over, not taken for a computer side.
        const auto p = c.Players().find(static_cast<WORD>(u.owner));
        if (p == c.Players().end() || !(p->second.flags & kComputerFlag))
            continue;
        if (const int d = Distance(*lead, u); d < best) {
            best = d;
            target = &u;
        }
    }
    if (target) {
        c.Attack(own, target->id);
    } else {
        // The remainder of 13 runs from 0 to 12, so a step is -6 to 6 cells. A lead at cell 3 with
        // a step of -6 would land on -3 and is clamped to 1.
        const auto step = [&] { return static_cast<int>(m_rng() % (2 * kWalk + 1)) - kWalk; };
        c.Move(own, std::clamp(lead->CellX() + step(), 1, 254),
               std::clamp(lead->CellY() + step(), 1, 254));
    }
    ++m_orders;
}

int HonestPlayers::StillPlaying(DWORD hostSubStep) const {
    int n = 0;
    // With the host at sub-step 100, a player whose last tick is 84 still counts and one at 83
    // does not.
    for (const auto& c : m_clients)
        n += c->Connected() && c->PlayerId() != 0 && c->ServerError() < 0 &&
             c->LastTick() + 16 >= static_cast<LONG>(hostSubStep);
    return n;
}

int HonestPlayers::HeroesMoved() const {
    int n = 0;
    for (const auto& c : m_clients)
        n += c->Hero() && c->Hero()->moves > 0;
    return n;
}

long long HonestPlayers::BytesReceived() const {
    long long sum = 0;
    for (const auto& c : m_clients)
        sum += c->BytesReceived();
    return sum;
}

} // namespace hostload
