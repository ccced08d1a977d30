// Logins checked on the worker thread: answers in the order they are made, from logins sent by
// several threads at once; failed logins for a name or from an address delay the next ones, a
// delay that doubles up to its most and is forgotten after a quiet while, never longer than the
// most for a login from elsewhere; a full queue answers "busy" at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/passwords/loginchecks.h"
#include "host/passwords/passwordlist.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::TempDir;

std::string Login(const std::string& name, const std::string& password) {
    return name + kLoginSeparator + password;
}

constexpr DWORD kHere = 0x7F000002;
constexpr DWORD kThere = 0x7F000003;

class LoginChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir / "passbase.txt";
        std::string error;
        ASSERT_TRUE(SetPasswordRecord(file, "anna", "pw-a", kMinPasswordCost, &error)) << error;
        ASSERT_TRUE(SetPasswordRecord(file, "bert", "pw-b", kMinPasswordCost, &error)) << error;
        list.Open(file);
        settings.firstDelayMs = 1000;
        settings.mostDelayMs = 4000;
        settings.forgetMs = 60000;
        settings.clock = [this] { return now.load(); };
    }
    // Moves the clock and lets the worker look at it.
    void Pass(CLoginChecks& checks, ULONGLONG ms) {
        now += ms;
        checks.Wake();
    }
    // The verdicts of the answers, by client id.
    static std::vector<std::pair<DWORD, LoginVerdict>> Verdicts(CLoginChecks& checks) {
        std::vector<std::pair<DWORD, LoginVerdict>> out;
        for (const LoginAnswer& a : checks.TakeAnswers())
            out.emplace_back(a.clientId, a.verdict);
        return out;
    }

    TempDir dir;
    std::string file;
    CPasswordList list;
    LoginCheckSettings settings;
    std::atomic<ULONGLONG> now{100000};
};

using V = LoginVerdict;

TEST_F(LoginChecksTest, LoginsFromManyThreadsAreAllAnsweredWithTheirNames) {
    settings.firstDelayMs = 0; // no delay nor bound per address: this is about the threads
    settings.mostDelayMs = 0;
    settings.perAddress = 6;
    CLoginChecks checks(list, settings);
    std::vector<std::thread> senders;
    for (DWORD t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (DWORD i = 0; i < 6; ++i) {
                const DWORD id = t * 100 + i;
                checks.Submit(id, kHere + t, i % 2 ? Login("anna", "pw-a") : Login("bert", "nope"));
            }
        });
    for (std::thread& s : senders)
        s.join();
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    const std::vector<LoginAnswer> answers = checks.TakeAnswers();
    ASSERT_EQ(answers.size(), 24u);
    std::set<DWORD> ids;
    for (const LoginAnswer& a : answers) {
        ids.insert(a.clientId);
        const bool good = a.clientId % 100 % 2 == 1;
        EXPECT_EQ(a.verdict, good ? V::accepted : V::refused) << a.clientId;
        EXPECT_EQ(a.name, good ? "anna" : "bert");
    }
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(checks.Checked(), 24u);
    EXPECT_TRUE(checks.TakeAnswers().empty());
}

TEST_F(LoginChecksTest, FailuresDelayTheirNameAndAddressByADoublingDelayUpToTheMost) {
    CLoginChecks checks(list, settings);
    EXPECT_EQ(checks.DelayFor(kHere, "anna"), 0u);
    // Each failure of anna from here doubles the delay: 1, 2, 4, 4 seconds.
    const DWORD expected[] = {1000, 2000, 4000, 4000};
    DWORD id = 1;
    for (DWORD delay : expected) {
        checks.Submit(id, kHere, Login("anna", "guess"));
        if (id > 1) {
            // The login waits out the delay of the failures before it.
            EXPECT_FALSE(checks.WaitUntilIdle(100));
            Pass(checks, checks.DelayFor(kHere, "anna"));
        }
        ASSERT_TRUE(checks.WaitUntilIdle(20000));
        EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{id, V::refused}}));
        EXPECT_EQ(checks.DelayFor(kHere, "anna"), delay);
        // The name is slowed down from everywhere, the address for every name.
        EXPECT_EQ(checks.DelayFor(kThere, "anna"), delay);
        EXPECT_EQ(checks.DelayFor(kHere, "bert"), delay);
        EXPECT_EQ(checks.DelayFor(kThere, "bert"), 0u);
        ++id;
    }
    // Another name from elsewhere goes at once.
    checks.Submit(9, kThere, Login("bert", "pw-b"));
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{9, V::accepted}}));
    // The delay runs out; the failures are forgotten after the quiet while.
    Pass(checks, 4000);
    EXPECT_EQ(checks.DelayFor(kHere, "anna"), 0u);
    Pass(checks, 60000);
    checks.Submit(10, kHere, Login("anna", "guess"));
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    EXPECT_EQ(checks.DelayFor(kHere, "anna"), 1000u);
}

TEST_F(LoginChecksTest, AnOwnerFromElsewhereWaitsNoLongerThanTheMostWhileOthersGuess) {
    CLoginChecks checks(list, settings);
    for (DWORD id = 1; id <= 3; ++id) {
        checks.Submit(id, kHere, Login("anna", "guess"));
        Pass(checks, 4000);
        ASSERT_TRUE(checks.WaitUntilIdle(20000));
    }
    checks.TakeAnswers();
    // Anna comes from elsewhere, and the guesses go on while she waits.
    checks.Submit(50, kThere, Login("anna", "pw-a"));
    for (DWORD id = 4; id <= 6; ++id) {
        Pass(checks, 1000);
        checks.Submit(id, kHere, Login("anna", "guess"));
    }
    Pass(checks, 1000);
    // Four seconds after she came, her answer comes, with no more time passing.
    bool answered = false, in = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < end) {
        for (const LoginAnswer& a : checks.TakeAnswers())
            if (a.clientId == 50) {
                answered = true;
                in = a.verdict == V::accepted;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(in);
}

// A full queue answers busy at once, unless the newcomer would be checked before the login that
// would be checked last: that one makes way.
TEST_F(LoginChecksTest, AFullQueueAnswersBusyAtOnceOrMakesWayForALoginCheckedSooner) {
    settings.queueLimit = 2;
    CLoginChecks checks(list, settings);
    checks.Submit(1, kHere, Login("anna", "guess"));
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    checks.TakeAnswers();
    // The next two from here wait out the delay and fill the queue; anna from elsewhere would
    // wait as long (her name's delay): no room for her.
    checks.Submit(2, kHere, Login("anna", "pw-a"));
    checks.Submit(3, kHere, Login("bert", "pw-b"));
    checks.Submit(4, kThere, Login("anna", "pw-a"));
    EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{4, V::busy}}));
    EXPECT_EQ(checks.Waiting(), 2u);
    // Bert from elsewhere would be checked at once: the last of those from here makes way.
    checks.Submit(5, kThere, Login("bert", "pw-b"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (checks.Checked() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(checks.Checked(), 2u);
    EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{3, V::busy}, {5, V::accepted}}));
    Pass(checks, 1000);
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{2, V::accepted}}));
}

// The logins of connections that have gone leave the queue, so that they never fill it; one
// address may hold only its share.
TEST_F(LoginChecksTest, GoneConnectionsLeaveTheQueueAndOneAddressHoldsItsShare) {
    settings.queueLimit = 4;
    settings.perAddress = 2;
    CLoginChecks checks(list, settings);
    checks.Submit(1, kHere, Login("anna", "guess"));
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    checks.TakeAnswers();
    // Delayed from here; a third from here finds its share taken.
    checks.Submit(2, kHere, Login("bert", "guess"));
    checks.Submit(3, kHere, Login("bert", "guess"));
    checks.Submit(4, kHere, Login("bert", "guess"));
    EXPECT_EQ(Verdicts(checks), (std::vector<std::pair<DWORD, V>>{{4, V::busy}}));
    // Connections 2 and 3 go; their places are free again, and nothing is answered for them.
    checks.Cancel(2);
    checks.Cancel(3);
    EXPECT_EQ(checks.Waiting(), 0u);
    checks.Submit(5, kHere, Login("bert", "guess"));
    checks.Submit(6, kHere, Login("bert", "guess"));
    EXPECT_EQ(checks.Waiting(), 2u);
    Pass(checks, 1000);
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    EXPECT_EQ(Verdicts(checks),
              (std::vector<std::pair<DWORD, V>>{{5, V::refused}, {6, V::refused}}));
    EXPECT_EQ(checks.Checked(), 3u);
}

// Of the logins whose time has come, the one from the address checked longest ago goes first:
// one from elsewhere does not wait behind all of those of an address that keeps sending them.
TEST_F(LoginChecksTest, AnAddressCheckedLongestAgoGoesFirst) {
    CLoginChecks checks(list, settings);
    // Anna fails from here: her name and this address wait a second.
    checks.Submit(1, kHere, Login("anna", "guess"));
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    checks.TakeAnswers();
    // Three from here, then anna from elsewhere: all four are ready at the same time.
    checks.Submit(2, kHere, Login("bert", "pw-b"));
    checks.Submit(3, kHere, Login("bert", "pw-b"));
    checks.Submit(4, kHere, Login("bert", "pw-b"));
    checks.Submit(5, kThere, Login("anna", "pw-a"));
    Pass(checks, 1000);
    ASSERT_TRUE(checks.WaitUntilIdle(20000));
    EXPECT_EQ(Verdicts(checks),
              (std::vector<std::pair<DWORD, V>>{
                  {5, V::accepted}, {2, V::accepted}, {3, V::accepted}, {4, V::accepted}}));
}

} // namespace
