// What a player's repeatable requests may cost the host: a token bucket per kind of request.
// Each request takes a token; tokens come back at the kind's rate up to its capacity, so a
// player who asks as a person does is never held up, while one who floods gets the capacity
// at once and then the rate, and the rest is dropped.
#pragma once

#include <array>

#include "platform/wintypes.h"

enum class RequestKind : int {
    // Entering the mission again (message 4): the whole world re-sent.
    entry = 0,
    // A chat line: it goes to every client.
    chat = 1,
    // Every other request of a player (item moves, shops, hero data, diplomacy, ...).
    other = 2,
};
inline constexpr int kRequestKinds = 3;

struct RequestRate {
    double capacity = 0;
    double perSecond = 0;
};

// The rates of the host's players.
inline constexpr std::array<RequestRate, kRequestKinds> kRequestRates{{
    {4, 0.2}, // a few entries, then one every five seconds
    {8, 2},   // a burst of eight lines, then two a second
    {64, 32}, // a sub-step's worth of anything else
}};

class RequestBudget {
public:
    // Takes a token of the kind at the time (milliseconds of a clock that never goes back);
    // false when none is left.
    bool Take(RequestKind kind, ULONGLONG nowMs);
    // Whether a player whose request was just dropped is to be told: once, and then not
    // again before kNoticeMs have passed.
    bool ShouldNotify(ULONGLONG nowMs);
    // Requests dropped so far.
    unsigned long Dropped() const { return m_dropped; }

    static constexpr ULONGLONG kNoticeMs = 5000;

private:
    struct Bucket {
        double tokens = -1; // full until first used
        ULONGLONG at = 0;
    };
    std::array<Bucket, kRequestKinds> m_buckets{};
    ULONGLONG m_lastNotice = 0;
    bool m_noticed = false;
    unsigned long m_dropped = 0;
};
