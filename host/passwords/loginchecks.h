// CLoginChecks: an internet server's logins checked against its password list on a worker
// thread of their own, so that no password hash runs on the thread that steps the game.
//
// Logins come from any thread (the network's, as they arrive) and wait in a bounded queue, also
// bounded for each address; one past a bound is answered "busy" at once, and the login of a
// connection that has gone is dropped from the queue. Failed logins make the next ones for the
// same name, and from the same address, wait: the delay doubles with each failure up to a most,
// counts from the last failure, and the failures are forgotten after a quiet while. A login's
// delay is fixed when it comes, so no login waits longer than the most: an owner who logs in
// from elsewhere while others guess at its name is slowed down, never locked out. Of the logins
// whose time has come, the one from the address checked longest ago goes first, so that an
// address whose logins come one after the other makes no one else wait behind all of them.
//
// The main thread takes the answers (TakeAnswers) and applies them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"

class CPasswordList;

struct LoginCheckSettings {
    // The most logins that wait for their check at once, and from one address.
    size_t queueLimit = 32;
    size_t perAddress = 4;
    // The delay after the first failure; each further failure doubles it, up to the most.
    DWORD firstDelayMs = 1000;
    DWORD mostDelayMs = 8000;
    // Failures of a name or an address are forgotten this long after the last one.
    DWORD forgetMs = 10 * 60 * 1000;
    // The names and the addresses whose failures are kept, each at most this many (those
    // that no longer delay anything go first, then those that failed longest ago).
    size_t remembered = 4096;
    // The clock in milliseconds; the system's steady clock when empty.
    std::function<ULONGLONG()> clock;
};

enum class LoginVerdict {
    accepted,
    refused, // no such name, or a wrong password
    busy,    // too many logins waited already
};

struct LoginAnswer {
    DWORD clientId = 0;
    LoginVerdict verdict = LoginVerdict::refused;
    // The login name (the text before the separator).
    std::string name;
};

class CLoginChecks {
public:
    explicit CLoginChecks(CPasswordList& list, LoginCheckSettings settings = {});
    // Stops the worker; logins not checked yet get no answer.
    ~CLoginChecks();
    CLoginChecks(const CLoginChecks&) = delete;
    CLoginChecks& operator=(const CLoginChecks&) = delete;

    // Any thread: the login text of a connection (name, separator, password) from the address,
    // queued for its check. The text is wiped.
    void Submit(DWORD clientId, DWORD address, std::string text);
    // The answers made since the last call, in the order they were made.
    std::vector<LoginAnswer> TakeAnswers();
    // The connection has gone: its login is not checked (if it still waits) nor answered.
    void Cancel(DWORD clientId);
    // Logins queued or being checked.
    size_t Waiting() const;
    // Waits until no login waits, or the time has passed; true when none waits.
    bool WaitUntilIdle(DWORD ms);
    // The delay a login for the name from the address would get now, in milliseconds.
    DWORD DelayFor(DWORD address, const std::string& name) const;
    // Makes the worker look at the clock again (a test's clock has moved).
    void Wake();
    // Logins checked so far.
    size_t Checked() const;
    // Lines for the server console from any thread (the password list's reports), and the
    // main thread's taking of them.
    void Report(std::string line);
    std::vector<std::string> TakeReports();

private:
    struct Request {
        DWORD clientId = 0;
        DWORD address = 0;
        std::string name;
        std::string text;
        ULONGLONG readyAt = 0;
        std::uint64_t order = 0;
    };
    struct Failures {
        int count = 0;
        ULONGLONG last = 0;
    };
    template <class Key>
    using FailureMap = std::unordered_map<Key, Failures>;

    ULONGLONG Now() const;
    void Run();
    // Caller holds the lock.
    ULONGLONG DelayedUntil(const Failures* f, ULONGLONG now) const;
    template <class Key>
    void CountFailure(FailureMap<Key>& map, const Key& key, ULONGLONG now);
    template <class Key>
    const Failures* Find(const FailureMap<Key>& map, const Key& key) const;
    // The turn the address's last check had (0: none remembered); whether a goes before b;
    // the address's check starts now.
    std::uint64_t LastTurn(DWORD address) const;
    bool Before(const Request& a, const Request& b) const;
    void NoteTurn(DWORD address);

    CPasswordList& m_list;
    LoginCheckSettings m_settings;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Request> m_queue;
    std::vector<LoginAnswer> m_answers;
    std::vector<std::string> m_reports;
    FailureMap<DWORD> m_addresses;
    FailureMap<std::string> m_names;
    // The turn of each address's last check (at most `remembered`, the oldest forgotten).
    std::unordered_map<DWORD, std::uint64_t> m_turns;
    std::uint64_t m_turn = 0;
    std::uint64_t m_order = 0;
    size_t m_running = 0;
    size_t m_checked = 0;
    bool m_stop = false;
    std::thread m_worker;
};
