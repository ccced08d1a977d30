/*
 * Pays each request from its kind's token bucket, topped up from the time elapsed when a request
 * comes, so no timer is needed.
 */
#include "host/requestbudget.h"

#include <algorithm>

bool RequestBudget::Take(RequestKind kind, ULONGLONG nowMs) {
    const auto k = static_cast<size_t>(kind);
    const RequestRate& rate = kRequestRates[k];
    Bucket& b = m_buckets[k];
    if (b.tokens < 0) {
        b.tokens = rate.capacity;
    } else if (nowMs > b.at) {
        // At 0.2 a second, 2500 ms bring half a token; fractions add up until one is whole.
        b.tokens = std::min(rate.capacity,
                            b.tokens + static_cast<double>(nowMs - b.at) * rate.perSecond / 1000.0);
    }
    b.at = std::max(b.at, nowMs);
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    ++m_dropped;
    return false;
}

bool RequestBudget::ShouldNotify(ULONGLONG nowMs) {
    if (m_noticed && nowMs < m_lastNotice + kNoticeMs)
        return false;
    m_noticed = true;
    m_lastNotice = nowMs;
    return true;
}
