// The global map's files from any bytes: its sites ("Scenario\GlobalMap.reg") read by the screen
// and its roads (the path map) built into routes, then the hero's walks between the first map
// points. Every site has its point and rectangle (one left out for lacking values an empty
// rectangle, and home's point for a walk); no more map points than the limit are taken;
// a walk runs from its start to its end one pixel step at a time (the map point where two
// routes meet stands twice).
//
// The input is two parts (fuzzfiles::Split): the registry file, then the path map picture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "campaign/globalmap/globalmap.h"
#include "campaign/state/routes.h"
#include "frontend/screenfiles.h"
#include "fuzz/fuzzfiles.h"

namespace {

constexpr size_t kWalkedPoints = 6;

void CheckWalk(const CPointArray& walk, CMapPoint from, CMapPoint to) {
    if (walk.empty())
        return;
    fuzzfiles::Check(walk.front() == from && walk.back() == to);
    for (size_t i = 1; i < walk.size(); ++i)
        fuzzfiles::Check(std::abs(walk[i].x - walk[i - 1].x) <= 1 &&
                         std::abs(walk[i].y - walk[i - 1].y) <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready =
        (fuzzfiles::UseGameFiles(), SetScreenLog([](const std::string&) {}), true);
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 2);
    fuzzfiles::Put("Scenario\\GlobalMap.reg", parts[0]);
    fuzzfiles::Put(kPathMapFile, parts[1]);

    CGlobalMapScreen screen(1050, RECT{0, 0, 640, 480});
    screen.LoadGlobalMap();
    fuzzfiles::Check(screen.MapRects().size() == screen.MapPoints().size());
    for (size_t k = 0; k < screen.MapPoints().size(); ++k)
        if (screen.SiteLeftOut(int(k)))
            fuzzfiles::Check(screen.SitePoint(int(k)) == screen.MapPoints().front() &&
                             CRect(screen.MapRects()[k]).IsRectEmpty());

    std::vector<BYTE> pixels;
    std::string error;
    if (!CRouteBuilder::LoadPathMap(kPathMapFile, &pixels, &error)) {
        fuzzfiles::Check(!error.empty());
        return 0;
    }
    fuzzfiles::Check(pixels.size() == size_t(kPathMapWidth) * kPathMapHeight);
    CRouteBuilder builder(pixels);
    CPointArray points;
    const CRouteTable routes = builder.TakeRoutes(points);
    fuzzfiles::Check(points.size() <= size_t(kMaxPathMapPoints));
    fuzzfiles::Check(points.empty() == (routes.Count() == 0));
    const size_t walked = std::min(points.size(), kWalkedPoints);
    for (size_t a = 0; a < walked; ++a)
        for (size_t b = 0; b < walked; ++b)
            CheckWalk(FindWalkRoute(routes, points, points[a], points[b]), points[a], points[b]);
    // The sites' points too, which need not lie on the path map.
    const CPointArray& sites = screen.MapPoints();
    for (size_t a = 0; a < std::min(sites.size(), kWalkedPoints); ++a)
        CheckWalk(FindWalkRoute(routes, points, sites[a], points.empty() ? sites[a] : points[0]),
                  sites[a], points.empty() ? sites[a] : points[0]);
    return 0;
}
