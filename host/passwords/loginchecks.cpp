/*
 * Queues login texts, has one worker thread check them, and collects the verdicts for the caller
 * to fetch. Submit fixes the time a login may be checked from earlier failures of its name and
 * address, Run picks among those that are due, and a refusal feeds the counts that delay the next
 * ones. m_lock guards the state they share; Run lets go of it while it sleeps and during the
 * password check. The worker starts with the first queued login and ends once the destructor sets
 * m_stop.
 */
#include "host/passwords/loginchecks.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/passwords/passwordfile.h"
#include "host/passwords/passwordlist.h"

namespace {

// clear() alone would leave the password's bytes in the buffer, and a plain memset before it could
// be optimised away.
void Wipe(std::string& s) {
    explicit_bzero(s.data(), s.size());
    s.clear();
}

} // namespace

CLoginChecks::CLoginChecks(CPasswordList& list, LoginCheckSettings settings)
    : m_list(list), m_settings(std::move(settings)) {}

// m_stop is set under the lock so that the worker cannot test it, miss the notify and then sleep
// for good. After the join no worker is left, so the remaining texts are wiped without the lock.
CLoginChecks::~CLoginChecks() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    for (Request& r : m_queue)
        Wipe(r.text);
}

ULONGLONG CLoginChecks::Now() const {
    if (m_settings.clock)
        return m_settings.clock();
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

// With the default settings a count of 1, 2 or 3 delays by 1000, 2000 or 4000 ms from the last
// failure, and 4 or more by 8000. The loop ends on reaching the most, so a large count cannot
// overflow the delay. 0 means no delay; a returned time may already have passed.
ULONGLONG CLoginChecks::DelayedUntil(const Failures* f, ULONGLONG now) const {
    if (!f || f->count == 0 || now - f->last >= m_settings.forgetMs)
        return 0;
    ULONGLONG delay = m_settings.firstDelayMs;
    for (int i = 1; i < f->count && delay < m_settings.mostDelayMs; ++i)
        delay *= 2;
    return f->last + std::min<ULONGLONG>(delay, m_settings.mostDelayMs);
}

template <class Key>
const CLoginChecks::Failures* CLoginChecks::Find(const FailureMap<Key>& map, const Key& key) const {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// A full map makes room only for a key it lacks: entries that delay nothing now are dropped with
// their counts, and if that is not enough, the one that failed longest ago goes.
template <class Key>
void CLoginChecks::CountFailure(FailureMap<Key>& map, const Key& key, ULONGLONG now) {
    if (map.size() >= m_settings.remembered && !map.contains(key)) {
        std::erase_if(map, [&](const auto& e) { return DelayedUntil(&e.second, now) <= now; });
        if (map.size() >= m_settings.remembered && !map.empty()) {
            auto oldest = map.begin();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (it->second.last < oldest->second.last)
                    oldest = it;
            map.erase(oldest);
        }
    }
    Failures& f = map[key];
    if (now - f.last >= m_settings.forgetMs)
        f.count = 0;
    ++f.count;
    f.last = now;
}

void CLoginChecks::Submit(DWORD clientId, DWORD address, std::string text) {
    const size_t split = text.find(kLoginSeparator);
    std::string name = text.substr(0, split);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop)
            return Wipe(text);
        const auto fromAddress = static_cast<size_t>(
            std::count_if(m_queue.begin(), m_queue.end(),
                          [&](const Request& r) { return r.address == address; }));
        if (fromAddress >= m_settings.perAddress) {
            m_answers.push_back({clientId, LoginVerdict::busy, std::move(name)});
            return Wipe(text);
        }
        const ULONGLONG now = Now();
        // The later delay wins: with now at 10000, the address held until 12000 and the name until
        // 11000, the login is ready at 12000.
        const ULONGLONG ready = std::max({now, DelayedUntil(Find(m_addresses, address), now),
                                          DelayedUntil(Find(m_names, name), now)});
        if (m_queue.size() + m_running >= m_settings.queueLimit) {
            // Full: the login that would be checked last makes way for one that would be
            // checked before it (the one from the address holding the most among equals), and
            // is answered busy; else the newcomer is.
            const auto holds = [&](DWORD a) {
                return std::count_if(m_queue.begin(), m_queue.end(),
                                     [&](const Request& r) { return r.address == a; });
            };
            auto last = m_queue.end();
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
                if (last == m_queue.end() || it->readyAt > last->readyAt ||
                    (it->readyAt == last->readyAt &&
                     (holds(it->address) > holds(last->address) ||
                      (holds(it->address) == holds(last->address) && it->order > last->order))))
                    last = it;
            // On equal times the login already waiting stays. The queue can be empty here when the
            // login being checked fills the limit alone.
            if (last == m_queue.end() || last->readyAt <= ready) {
                m_answers.push_back({clientId, LoginVerdict::busy, std::move(name)});
                return Wipe(text);
            }
            m_answers.push_back({last->clientId, LoginVerdict::busy, std::move(last->name)});
            Wipe(last->text);
            m_queue.erase(last);
        }
        m_queue.push_back({clientId, address, std::move(name), std::move(text), ready, ++m_order});
        if (!m_worker.joinable())
            m_worker = std::thread(&CLoginChecks::Run, this);
    }
    m_wake.notify_all();
}

void CLoginChecks::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // Of the logins whose time has come, the one from the address checked longest ago (or
        // never) goes first, so that an address whose logins come one after the other has no
        // more turns than another; among equals the one that was ready first, then the first to
        // come.
        const ULONGLONG now = Now();
        auto next = m_queue.end();
        // soonest stays 0 until a login that is not yet due is met. When none is due it is later
        // than now, so the subtraction below cannot wrap.
        ULONGLONG soonest = 0;
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->readyAt > now) {
                soonest = soonest ? std::min(soonest, it->readyAt) : it->readyAt;
                continue;
            }
            if (next == m_queue.end() || Before(*it, *next))
                next = it;
        }
        if (next == m_queue.end()) {
            // A test's clock may move without time passing: look again now and then.
            const ULONGLONG wait = std::min<ULONGLONG>(soonest - now, 50);
            m_wake.wait_for(lock, std::chrono::milliseconds(wait));
            continue;
        }
        // The request is moved out before the lock goes, since Submit and Cancel may then change
        // the queue and invalidate the iterator. m_running keeps it counted in Waiting and against
        // the queue limit.
        Request r = std::move(*next);
        m_queue.erase(next);
        ++m_running;
        NoteTurn(r.address);
        lock.unlock();
        // Other threads can submit and fetch answers during the check; a Report made from inside
        // it would deadlock if the lock were held here.
        const bool accepted = m_list.Check(r.text);
        Wipe(r.text);
        lock.lock();
        --m_running;
        ++m_checked;
        if (!accepted) {
            // The clock is read again, so the delay runs from the end of the check. An accepted
            // login leaves earlier failures counted.
            const ULONGLONG at = Now();
            CountFailure(m_addresses, r.address, at);
            CountFailure(m_names, r.name, at);
        }
        m_answers.push_back({r.clientId, accepted ? LoginVerdict::accepted : LoginVerdict::refused,
                             std::move(r.name)});
        m_idle.notify_all();
    }
}

std::uint64_t CLoginChecks::LastTurn(DWORD address) const {
    const auto it = m_turns.find(address);
    return it == m_turns.end() ? 0 : it->second;
}

// A smaller turn was longer ago: if one address was checked at turn 7 and another never (0), the
// second one's login goes first even when the first one's has been ready longer.
bool CLoginChecks::Before(const Request& a, const Request& b) const {
    const std::uint64_t ta = LastTurn(a.address), tb = LastTurn(b.address);
    if (ta != tb)
        return ta < tb;
    if (a.readyAt != b.readyAt)
        return a.readyAt < b.readyAt;
    return a.order < b.order;
}

// Turns start at 1, which keeps 0 free for addresses not remembered. An address dropped from the
// full map counts as never checked.
void CLoginChecks::NoteTurn(DWORD address) {
    if (m_turns.size() >= m_settings.remembered && !m_turns.contains(address)) {
        auto oldest = m_turns.begin();
        for (auto it = m_turns.begin(); it != m_turns.end(); ++it)
            if (it->second < oldest->second)
                oldest = it;
        m_turns.erase(oldest);
    }
    m_turns[address] = ++m_turn;
}

std::vector<LoginAnswer> CLoginChecks::TakeAnswers() {
    std::vector<LoginAnswer> out;
    std::lock_guard<std::mutex> lock(m_lock);
    out.swap(m_answers);
    return out;
}

size_t CLoginChecks::Waiting() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size() + m_running;
}

// Run notifies after each check and Cancel after removing logins, since either can leave nothing
// waiting; the predicate sorts out early wakes.
bool CLoginChecks::WaitUntilIdle(DWORD ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return m_queue.empty() && m_running == 0; });
}

DWORD CLoginChecks::DelayFor(DWORD address, const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const ULONGLONG now = Now();
    const ULONGLONG until = std::max(DelayedUntil(Find(m_addresses, address), now),
                                     DelayedUntil(Find(m_names, name), now));
    return until > now ? static_cast<DWORD>(until - now) : 0;
}

// No lock is needed: a missed notify costs at most the 50 ms that Run waits while logins are
// pending.
void CLoginChecks::Wake() {
    m_wake.notify_all();
}

size_t CLoginChecks::Checked() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_checked;
}

void CLoginChecks::Report(std::string line) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.push_back(std::move(line));
}

std::vector<std::string> CLoginChecks::TakeReports() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(m_lock);
    out.swap(m_reports);
    return out;
}

void CLoginChecks::Cancel(DWORD clientId) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->clientId == clientId) {
            Wipe(it->text);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_answers, [&](const LoginAnswer& a) { return a.clientId == clientId; });
    m_idle.notify_all();
}
