// The global map's roads. They are painted into an 8-bit picture, the path map, 640 x 480,
// whose pixels are 1 on a road and 2 on a map point (a site the hero can stand on). The
// builder lists the map points column by column and walks from each along the road pixels to
// the next map point, keeping each walk as a route in both directions; the hero's way between
// two map points is then the chain of routes with the fewest pixels.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// A pixel of the path map.
struct CMapPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CMapPoint&) const = default;
};

using CPointArray = std::vector<CMapPoint>;

inline constexpr int kPathMapWidth = 640;
inline constexpr int kPathMapHeight = 480;
inline constexpr BYTE kPathRoad = 1;
inline constexpr BYTE kPathMapPoint = 2;
inline constexpr const char* kPathMapFile = "graphics\\Global.Map\\PathMap.bmp";
// A path map with more map points than this is refused (the table of routes grows with the
// square of their number).
inline constexpr int kMaxPathMapPoints = 1024;

// The routes between the map points, by start and end (indexes into the map points). A route
// runs from its start map point to its end map point, both included; none is empty.
class CRouteTable {
public:
    CRouteTable() = default;
    explicit CRouteTable(int count);

    int Count() const { return m_count; }
    // The route from a to b, null when there is none (or a or b is out of range).
    const CPointArray* Route(int a, int b) const;
    void Set(int a, int b, CPointArray route);

private:
    int m_count = 0;
    std::vector<CPointArray> m_routes;
};

class CRouteBuilder {
public:
    // Builds the routes of a path map given as its 640 x 480 pixels, top row first. A map with
    // more than kMaxPathMapPoints map points gets no map points and no routes, and an error.
    explicit CRouteBuilder(std::span<const BYTE> pixels);

    // Reads the path map through the file layer into 640 x 480 pixels, top row first: a
    // smaller picture leaves the rest no way, a larger one is cut. False, with the reason,
    // when it can't be read.
    static bool LoadPathMap(const char* fileName, std::vector<BYTE>* pixels, std::string* error);

    // Hands over the routes; the map points, in the builder's column order, are put in front
    // of the list's points.
    CRouteTable TakeRoutes(CPointArray& points);
    const CPointArray& MapPoints() const { return m_points; }
    // Why the path map was refused; empty when it was not.
    const std::string& Error() const { return m_error; }

private:
    void BuildRoutes();
    // One walk from the current start along unvisited road pixels, appended to the chain.
    void Walk(CPointArray& chain);
    BYTE Pixel(int x, int y) const;
    int PointIndex(const CMapPoint& p) const;

    std::span<const BYTE> m_pixels;
    CPointArray m_points;
    CRouteTable m_routes;
    // Visited pixels, column by column.
    std::vector<BYTE> m_marks;
    CMapPoint m_start;
    std::string m_error;
};

// The hero's walk from one map point to another: the routes of the chain with the fewest
// pixels, one after another (where two routes meet the map point stands twice); of chains of
// equal length the first in the order of a search that tries the points in ascending order. From
// home to home (map point 0 to itself) two equal points. Empty when either point is not a map
// point, when both are the same point other than home, or when no chain joins them.
CPointArray FindWalkRoute(const CRouteTable& routes, const CPointArray& points, CMapPoint from,
                          CMapPoint to);
