// The point cost of a hero's statistic, shared by the host's hero creation and the hero
// creation screen: a hero's four base statistics cost at most kHeroStatisticPoints together.
#pragma once

#include <cmath>

inline constexpr int kHeroStatisticPoints = 140;

// trunc(0.349 x 1.15^(n - 1) + 0.5).
inline int LevelScale(int n) {
    return static_cast<int>(0.349 * std::pow(1.15, n - 1) + 0.5);
}
