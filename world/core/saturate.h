// Arithmetic held to a field's range. World values come from tables, effect texts and saved
// games, so a sum or a product computed from them may fall outside the byte or word that
// keeps it: it stops at the nearest end instead of wrapping, and a floating-point value that
// is not a number becomes 0 before it reaches an integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// v held to the range of T.
template <class T>
constexpr T Saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<T>::min();
    constexpr std::int64_t hi = std::numeric_limits<T>::max();
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// field += delta, held to the field's range.
template <class T>
constexpr void AddSaturated(T& field, std::int64_t delta) {
    field = Saturate<T>(static_cast<std::int64_t>(field) + delta);
}

// v truncated toward zero (after adding 0.5 when round is set) and held to the range of T;
// not-a-number gives 0.
template <class T>
T WholeOf(double v, bool round = false) {
    if (std::isnan(v))
        return T{0};
    const double w = round ? v + 0.5 : v;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (w <= lo)
        return std::numeric_limits<T>::min();
    if (w >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(w);
}
