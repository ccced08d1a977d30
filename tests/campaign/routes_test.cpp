// The global map's routes on path maps painted by the tests: one road, a fork at a map point,
// a fork on the way with its dead end, two map points side by side, a chain over three points,
// a road that ends nowhere, and a road as long as the picture allows; then the hero's walks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "campaign/state/routes.h"

namespace {

class PathMap {
public:
    PathMap() : pixels(static_cast<size_t>(kPathMapWidth) * kPathMapHeight, 0) {}
    void Set(int x, int y, BYTE value) { pixels[static_cast<size_t>(x + kPathMapWidth * y)] = value; }
    void Point(int x, int y) { Set(x, y, kPathMapPoint); }
    // A straight or diagonal road from (x0, y0) to (x1, y1), both included.
    void Road(int x0, int y0, int x1, int y1) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int k = 0; k <= n; ++k)
            Set(x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0), kPathRoad);
    }
    std::vector<BYTE> pixels;
};

struct Built {
    CPointArray points;
    CRouteTable routes;
};

Built Build(const PathMap& map) {
    CRouteBuilder builder(map.pixels);
    Built b;
    b.routes = builder.TakeRoutes(b.points);
    return b;
}

CPointArray Line(int x0, int y0, int x1, int y1) {
    CPointArray line;
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k)
        line.push_back({x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0)});
    return line;
}

CPointArray Reversed(CPointArray p) {
    return CPointArray(p.rbegin(), p.rend());
}

CPointArray Joined(CPointArray a, const CPointArray& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Routes, OneRoadJoinsTwoPointsBothWays) {
    PathMap map;
    map.Point(10, 10);
    map.Road(11, 10, 20, 10);
    map.Point(21, 10);
    const Built b = Build(map);
    ASSERT_EQ(b.points, (CPointArray{{10, 10}, {21, 10}}));
    ASSERT_NE(b.routes.Route(0, 1), nullptr);
    ASSERT_NE(b.routes.Route(1, 0), nullptr);
    EXPECT_EQ(*b.routes.Route(0, 1), Line(10, 10, 21, 10));
    EXPECT_EQ(*b.routes.Route(1, 0), Reversed(Line(10, 10, 21, 10)));
    EXPECT_EQ(b.routes.Route(0, 0), nullptr);
    EXPECT_EQ(FindWalkRoute(b.routes, b.points, {21, 10}, {10, 10}),
              Reversed(Line(10, 10, 21, 10)));
}

// Two roads leave the point: the first walk takes the first neighbour in the walk's order
// (column x - 1 before x before x + 1, upper rows first), the next one the other road.
TEST(Routes, AForkAtAPointIsWalkedRoadByRoad) {
    PathMap map;
    map.Point(30, 30);
    map.Road(31, 29, 39, 21); // up and right
    map.Point(40, 20);
    map.Road(31, 31, 39, 31);
    map.Point(40, 31); // right, lower
    const Built b = Build(map);
    ASSERT_EQ(b.points, (CPointArray{{30, 30}, {40, 20}, {40, 31}}));
    ASSERT_NE(b.routes.Route(0, 1), nullptr);
    ASSERT_NE(b.routes.Route(0, 2), nullptr);
    EXPECT_EQ(*b.routes.Route(0, 1), Line(30, 30, 40, 20));
    EXPECT_EQ(*b.routes.Route(0, 2), Joined({{30, 30}}, Line(31, 31, 40, 31)));
    EXPECT_EQ(b.routes.Route(1, 2), nullptr);
    // From one end of the fork to the other goes over the fork's point.
    EXPECT_EQ(FindWalkRoute(b.routes, b.points, {40, 20}, {40, 31}),
              Joined(*b.routes.Route(1, 0), *b.routes.Route(0, 2)));
}

// A fork on the way: the first walk takes the upper branch; the lower one is reached only from
// its own end, whose walk runs into the walked road and ends there. That dead end is no route:
// nothing jumps between the branches.
TEST(Routes, AForkOnTheWayLeavesADeadEndAndNoFalseRoute) {
    PathMap map;
    map.Point(10, 50);
    map.Road(11, 50, 15, 50);
    map.Road(16, 49, 18, 47);
    map.Point(19, 46);
    map.Road(16, 51, 18, 53);
    map.Point(19, 54);
    const Built b = Build(map);
    ASSERT_EQ(b.points, (CPointArray{{10, 50}, {19, 46}, {19, 54}}));
    ASSERT_NE(b.routes.Route(0, 1), nullptr);
    EXPECT_EQ(b.routes.Route(0, 2), nullptr);
    EXPECT_EQ(b.routes.Route(2, 0), nullptr);
    EXPECT_EQ(b.routes.Route(1, 2), nullptr);
    EXPECT_EQ(b.routes.Route(2, 1), nullptr);
    EXPECT_TRUE(FindWalkRoute(b.routes, b.points, {10, 50}, {19, 54}).empty());
}

TEST(Routes, PointsSideBySideAreARouteOfTwo) {
    PathMap map;
    map.Point(5, 5);
    map.Point(6, 5);
    const Built b = Build(map);
    ASSERT_NE(b.routes.Route(0, 1), nullptr);
    EXPECT_EQ(*b.routes.Route(0, 1), (CPointArray{{5, 5}, {6, 5}}));
    EXPECT_EQ(*b.routes.Route(1, 0), (CPointArray{{6, 5}, {5, 5}}));
}

// A chain a - b - c: the walk from a to c is route a -> b then route b -> c, with b twice; a
// shortcut a - c that is longer than the chain is not taken.
TEST(Routes, AChainOverThreePointsStandsTwiceOnTheMiddleOne) {
    PathMap map;
    map.Point(10, 100);
    map.Road(11, 100, 19, 100);
    map.Point(20, 100);
    map.Road(21, 100, 29, 100);
    map.Point(30, 100);
    // The long way round from a to c, which the first walk from a takes: up, over and down,
    // into c from its right.
    map.Road(10, 99, 10, 60);
    map.Road(11, 60, 40, 60);
    map.Road(40, 61, 40, 99);
    map.Road(39, 100, 31, 100);
    const Built b = Build(map);
    ASSERT_EQ(b.points, (CPointArray{{10, 100}, {20, 100}, {30, 100}}));
    ASSERT_NE(b.routes.Route(0, 2), nullptr) << "the long way round";
    const CPointArray walk = FindWalkRoute(b.routes, b.points, {10, 100}, {30, 100});
    EXPECT_EQ(walk, Joined(Line(10, 100, 20, 100), Line(20, 100, 30, 100)));
    EXPECT_EQ(FindWalkRoute(b.routes, b.points, {30, 100}, {10, 100}),
              Joined(Line(30, 100, 20, 100), Line(20, 100, 10, 100)));
}

// A road that ends nowhere gives no route; a walk to or from a pixel that is not a map point,
// or from a point to itself other than home, is empty; home to home is two equal points.
TEST(Routes, DeadEndsAndPointsOffTheMapGiveNoWalk) {
    PathMap map;
    map.Point(50, 50);
    map.Road(51, 50, 60, 50); // ends nowhere
    map.Point(80, 80);
    map.Road(81, 80, 89, 80);
    map.Point(90, 80);
    const Built b = Build(map);
    ASSERT_EQ(b.points, (CPointArray{{50, 50}, {80, 80}, {90, 80}}));
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(b.routes.Route(0, k), nullptr);
        EXPECT_EQ(b.routes.Route(k, 0), nullptr);
    }
    const struct {
        CMapPoint from, to;
        size_t length;
    } cases[] = {
        {{50, 50}, {50, 50}, 2},   // home to home
        {{50, 50}, {90, 80}, 0},   // no chain
        {{80, 80}, {80, 80}, 0},   // the same point, not home
        {{80, 80}, {85, 80}, 0},   // a road pixel
        {{700, 80}, {90, 80}, 0},  // off the picture
        {{80, 80}, {90, 80}, 11},
    };
    for (const auto& k : cases)
        EXPECT_EQ(FindWalkRoute(b.routes, b.points, k.from, k.to).size(), k.length)
            << k.from.x << "," << k.from.y << " -> " << k.to.x << "," << k.to.y;
    EXPECT_TRUE(FindWalkRoute(CRouteTable(), CPointArray(), {0, 0}, {0, 0}).empty());
}

// A road that fills the picture in rows, 150 000 pixels long: the walk is a loop as long as
// the road, not a call as deep as it.
TEST(Routes, ARoadAsLongAsThePictureIsWalked) {
    PathMap map;
    map.Point(0, 2);
    int rows = 0;
    for (int y = 2; y <= 476; y += 2, ++rows) {
        map.Road(1, y, 638, y);
        const bool right = rows % 2 == 0;
        if (y + 2 <= 476)
            map.Set(right ? 639 : 0, y + 1, kPathRoad);
    }
    map.Point((rows - 1) % 2 == 0 ? 639 : 0, 476);
    const Built b = Build(map);
    ASSERT_EQ(b.points.size(), 2u);
    const CPointArray* route = b.routes.Route(0, 1);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->size(), static_cast<size_t>(rows) * 638 + (rows - 1) + 2);
    EXPECT_EQ(route->front(), (CMapPoint{0, 2}));
    EXPECT_EQ(route->back(), b.points[1]);
    EXPECT_EQ(FindWalkRoute(b.routes, b.points, b.points[1], b.points[0]).size(), route->size());
}

// A path map of more map points than the limit is refused whole, with the reason: no points,
// no routes, no walk (the table of routes would grow with the square of their number; a
// picture of map points alone would ask for tens of gigabytes).
TEST(Routes, APathMapOfTooManyPointsIsRefused) {
    PathMap map;
    int placed = 0;
    for (int y = 0; y < kPathMapHeight && placed <= kMaxPathMapPoints; y += 4)
        for (int x = 0; x < kPathMapWidth && placed <= kMaxPathMapPoints; x += 4, ++placed)
            map.Point(x, y);
    CRouteBuilder builder(map.pixels);
    EXPECT_TRUE(builder.MapPoints().empty());
    EXPECT_NE(builder.Error().find(std::to_string(kMaxPathMapPoints + 1)), std::string::npos)
        << builder.Error();
    CPointArray points;
    const CRouteTable routes = builder.TakeRoutes(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(routes.Count(), 0);
    EXPECT_TRUE(FindWalkRoute(routes, points, {0, 0}, {4, 0}).empty());

    // At the limit the map is taken.
    PathMap full;
    placed = 0;
    for (int y = 0; y < kPathMapHeight && placed < kMaxPathMapPoints; y += 4)
        for (int x = 0; x < kPathMapWidth && placed < kMaxPathMapPoints; x += 4, ++placed)
            full.Point(x, y);
    CRouteBuilder taken(full.pixels);
    EXPECT_EQ(taken.MapPoints().size(), static_cast<size_t>(kMaxPathMapPoints));
    EXPECT_TRUE(taken.Error().empty());
}

// Every point joined to every other by routes of one length, the target last: the walk is the
// direct route, found at once (trying every chain of 24 points would not end), and a shortcut
// over a middle point wins over a longer direct route; of equal chains the first in ascending
// order of the points wins.
TEST(Routes, ADenseNetworkIsSearchedAtOnce) {
    constexpr int kPoints = 24;
    CPointArray points;
    for (int i = 0; i < kPoints; ++i)
        points.push_back({10 * i, 0});
    auto route = [&](int a, int b, size_t length) {
        CPointArray r(length, CMapPoint{-1, -1});
        r.front() = points[static_cast<size_t>(a)];
        r.back() = points[static_cast<size_t>(b)];
        return r;
    };
    CRouteTable routes(kPoints);
    for (int a = 0; a < kPoints; ++a)
        for (int b = 0; b < kPoints; ++b)
            if (a != b)
                routes.Set(a, b, route(a, b, 10));
    const CPointArray direct = FindWalkRoute(routes, points, points[0], points[kPoints - 1]);
    ASSERT_EQ(direct.size(), 10u);
    EXPECT_EQ(direct.front(), points[0]);
    EXPECT_EQ(direct.back(), points[kPoints - 1]);

    // The direct route made long: the chain over the lowest middle point of the shortest
    // chains (1) is taken, its point twice.
    routes.Set(0, kPoints - 1, route(0, kPoints - 1, 30));
    const CPointArray over = FindWalkRoute(routes, points, points[0], points[kPoints - 1]);
    ASSERT_EQ(over.size(), 20u);
    EXPECT_EQ(over[9], points[1]);
    EXPECT_EQ(over[10], points[1]);
}
