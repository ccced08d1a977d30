// The point cost of a hero's statistic, shared by the host's hero creation and the hero
// creation screen: a hero's four base statistics cost at most kHeroStatisticPoints together.
#pragma once

#include <cmath>

inline constexpr int kHeroStatisticPoints = 140;
// Costs stop here, so that four of them still add up within an int.
inline constexpr int kLevelScaleCap = 100000000;

// trunc(0.349 x 1.15^(n - 1) + 0.5), at most kLevelScaleCap.
inline int LevelScale(int n) {
    const double cost = 0.349 * std::pow(1.15, n - 1) + 0.5;
    return cost >= kLevelScaleCap ? kLevelScaleCap : static_cast<int>(cost);
}
