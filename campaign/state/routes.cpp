#include "campaign/state/routes.h"

#include <algorithm>
#include <climits>
#include <string>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"

// --- The table

CRouteTable::CRouteTable(int count)
    : m_count(std::max(count, 0)),
      m_routes(static_cast<size_t>(m_count) * static_cast<size_t>(m_count)) {}

const CPointArray* CRouteTable::Route(int a, int b) const {
    if (a < 0 || b < 0 || a >= m_count || b >= m_count)
        return nullptr;
    const CPointArray& route = m_routes[static_cast<size_t>(a) * m_count + b];
    return route.empty() ? nullptr : &route;
}

void CRouteTable::Set(int a, int b, CPointArray route) {
    if (a >= 0 && b >= 0 && a < m_count && b < m_count)
        m_routes[static_cast<size_t>(a) * m_count + b] = std::move(route);
}

// --- Building

CRouteBuilder::CRouteBuilder(std::span<const BYTE> pixels)
    : m_pixels(pixels), m_marks(static_cast<size_t>(kPathMapWidth) * kPathMapHeight, 0) {
    for (int x = 0; x < kPathMapWidth; ++x)
        for (int y = 0; y < kPathMapHeight; ++y)
            if (Pixel(x, y) == kPathMapPoint)
                m_points.push_back({x, y});
    if (m_points.size() > static_cast<size_t>(kMaxPathMapPoints)) {
        m_error = "the path map has " + std::to_string(m_points.size()) +
                  " map points, more than " + std::to_string(kMaxPathMapPoints);
        m_points.clear();
    }
    m_routes = CRouteTable(static_cast<int>(m_points.size()));
    BuildRoutes();
}

bool CRouteBuilder::LoadPathMap(const char* fileName, std::vector<BYTE>* pixels,
                                std::string* error) {
    std::unique_ptr<CBmp256> picture;
    try {
        CResFile file;
        if (!file.Open(fileName, CFile::modeRead)) {
            *error = std::string(fileName) + " can't be opened";
            return false;
        }
        picture = CBmp256::Read(file, error);
    } catch (const CFileException& e) {
        *error = std::string(fileName) + " can't be read: " + e.what();
        return false;
    }
    if (!picture)
        return false;
    pixels->assign(static_cast<size_t>(kPathMapWidth) * kPathMapHeight, 0);
    const LONG width = picture->GetWidth(0);
    const LONG height = picture->GetHeight(0);
    const LONG columns = std::min<LONG>(width, kPathMapWidth);
    for (LONG y = 0; y < std::min<LONG>(height, kPathMapHeight); ++y)
        std::copy_n(picture->Pixels() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    columns, pixels->begin() + static_cast<std::ptrdiff_t>(y) * kPathMapWidth);
    return true;
}

BYTE CRouteBuilder::Pixel(int x, int y) const {
    const size_t at = static_cast<size_t>(x) + static_cast<size_t>(kPathMapWidth) * y;
    return at < m_pixels.size() ? m_pixels[at] : 0;
}

int CRouteBuilder::PointIndex(const CMapPoint& p) const {
    const auto it = std::find(m_points.begin(), m_points.end(), p);
    return it == m_points.end() ? -1 : static_cast<int>(it - m_points.begin());
}

void CRouteBuilder::Walk(CPointArray& chain) {
    // Each step goes on from the pixel just taken and never back, so the walk is a loop as
    // long as its road, with the marks as its only memory.
    CMapPoint at = chain.back();
    for (;;) {
        bool stepped = false;
        for (int dx = -1; dx <= 1 && !stepped; ++dx)
            for (int dy = -1; dy <= 1 && !stepped; ++dy) {
                const int x = at.x + dx, y = at.y + dy;
                if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= kPathMapWidth ||
                    y >= kPathMapHeight)
                    continue;
                const BYTE value = Pixel(x, y);
                BYTE& mark = m_marks[static_cast<size_t>(x) * kPathMapHeight + y];
                if (value == kPathRoad && mark == 0) {
                    mark = 1;
                    at = {x, y};
                    chain.push_back(at);
                    stepped = true;
                } else if (value == kPathMapPoint && !(CMapPoint{x, y} == m_start)) {
                    chain.push_back({x, y});
                    return;
                }
            }
        if (!stepped)
            return;
    }
}

void CRouteBuilder::BuildRoutes() {
    for (int a = 0; a < static_cast<int>(m_points.size()); ++a) {
        m_start = m_points[static_cast<size_t>(a)];
        m_marks[static_cast<size_t>(m_start.x) * kPathMapHeight + m_start.y] = 1;
        for (;;) {
            CPointArray chain{m_start};
            Walk(chain);
            if (chain.size() == 1)
                break; // no way left from a
            const bool roadTaken = chain.size() > 2 || Pixel(chain[1].x, chain[1].y) == kPathRoad;
            const CMapPoint& last = chain.back();
            const int c = Pixel(last.x, last.y) == kPathMapPoint ? PointIndex(last) : -1;
            if (c >= 0 && !m_routes.Route(a, c)) {
                CPointArray back(chain.rbegin(), chain.rend());
                m_routes.Set(a, c, std::move(chain));
                m_routes.Set(c, a, std::move(back));
                continue;
            }
            // A dead end, or a second road to a point already joined: the walk is dropped, its
            // road stays walked. A walk that took no road at all would only find the same
            // point again.
            if (!roadTaken)
                break;
        }
    }
}

CRouteTable CRouteBuilder::TakeRoutes(CPointArray& points) {
    points.insert(points.begin(), m_points.begin(), m_points.end());
    return std::move(m_routes);
}

// --- The hero's walk

namespace {

// The last map point at p; a point equal to the start is never the target.
void FindEnds(const CPointArray& points, CMapPoint from, CMapPoint to, int* e, int* f) {
    *e = *f = -1;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i] == from)
            *e = static_cast<int>(i);
        else if (points[i] == to)
            *f = static_cast<int>(i);
    }
}

} // namespace

CPointArray FindWalkRoute(const CRouteTable& routes, const CPointArray& points, CMapPoint from,
                          CMapPoint to) {
    if (!points.empty() && from == points[0] && to == points[0])
        return {from, to};
    int e = -1, f = -1;
    FindEnds(points, from, to, &e, &f);
    if (e < 0 || f < 0)
        return {};

    // Every chain of routes from e without a point twice, in ascending order of the next
    // point, cut where it can't be shorter than the best found so far; the first of equal
    // length is kept. The chain is the search's stack: each entry holds its point, the length
    // so far and the next point to try from it.
    struct Step {
        int point;
        long long length;
        int next;
    };
    const int count = std::min(routes.Count(), static_cast<int>(points.size()));
    // The fewest pixels from each point to f over the routes: the search then takes only steps
    // that can still end in a chain of the fewest pixels, and finds the first such chain in its
    // order at once instead of trying every chain (their number grows as a factorial).
    constexpr long long kNoWay = LLONG_MAX;
    std::vector<long long> toTarget(static_cast<size_t>(std::max(count, 0)), kNoWay);
    if (f < count) {
        std::vector<BYTE> settled(toTarget.size(), 0);
        toTarget[static_cast<size_t>(f)] = 0;
        for (;;) {
            int u = -1;
            for (int i = 0; i < count; ++i)
                if (!settled[static_cast<size_t>(i)] &&
                    toTarget[static_cast<size_t>(i)] != kNoWay &&
                    (u < 0 || toTarget[static_cast<size_t>(i)] < toTarget[static_cast<size_t>(u)]))
                    u = i;
            if (u < 0)
                break;
            settled[static_cast<size_t>(u)] = 1;
            for (int i = 0; i < count; ++i) {
                const CPointArray* route = routes.Route(i, u);
                if (!route || settled[static_cast<size_t>(i)])
                    continue;
                const long long through =
                    toTarget[static_cast<size_t>(u)] + static_cast<long long>(route->size());
                toTarget[static_cast<size_t>(i)] =
                    std::min(toTarget[static_cast<size_t>(i)], through);
            }
        }
    }
    if (e >= count || toTarget[static_cast<size_t>(e)] == kNoWay)
        return {};
    const long long fewest = toTarget[static_cast<size_t>(e)];
    std::vector<Step> chain{{e, 0, 0}};
    std::vector<BYTE> inChain(static_cast<size_t>(std::max(count, 0)), 0);
    if (e < count)
        inChain[static_cast<size_t>(e)] = 1;
    long long best = LLONG_MAX;
    std::vector<int> bestChain;
    while (!chain.empty()) {
        Step& top = chain.back();
        if (top.point == f) {
            if (top.length < best) {
                best = top.length;
                bestChain.clear();
                for (const Step& s : chain)
                    bestChain.push_back(s.point);
            }
            if (top.point < count)
                inChain[static_cast<size_t>(top.point)] = 0;
            chain.pop_back();
            continue;
        }
        bool deeper = false;
        while (top.next < count) {
            const int i = top.next++;
            if (inChain[static_cast<size_t>(i)])
                continue;
            const CPointArray* route = routes.Route(top.point, i);
            if (!route || static_cast<long long>(route->size()) + top.length >= best ||
                toTarget[static_cast<size_t>(i)] == kNoWay ||
                static_cast<long long>(route->size()) + top.length +
                        toTarget[static_cast<size_t>(i)] >
                    fewest)
                continue;
            inChain[static_cast<size_t>(i)] = 1;
            const long long length = top.length + static_cast<long long>(route->size());
            chain.push_back({i, length, 0});
            deeper = true;
            break;
        }
        if (!deeper) {
            if (top.point < count)
                inChain[static_cast<size_t>(top.point)] = 0;
            chain.pop_back();
        }
    }

    CPointArray walk;
    for (size_t k = 1; k < bestChain.size(); ++k) {
        const CPointArray* route = routes.Route(bestChain[k - 1], bestChain[k]);
        walk.insert(walk.end(), route->begin(), route->end());
    }
    return walk;
}
