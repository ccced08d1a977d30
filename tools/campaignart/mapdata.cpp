// The campaign's map data: the objects, the sites' names and letters, the documents' sites, and
// the roads laid out pixel by pixel so that a walk along them (which takes the first free
// neighbour of each pixel) can only follow the road.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/files/registry.h"
#include "tools/artgen/canvas.h"
#include "tools/campaignart/campaignart.h"

namespace campaignart {

namespace {

// Binary mode hands over the bytes as they are, with no line-end conversion. A file that can't be
// opened stops the generator.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        artgen::Fail("can't read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns a registry exception into a stop that names the file at fault.
CRegistry Compiled(const std::string& path) {
    CRegistry reg;
    try {
        reg.CompileText(ReadText(path));
    } catch (const CRegException& e) {
        artgen::Fail(path + ": " + e.Message());
    }
    return reg;
}

// Callers take an empty result as an entry that isn't there: it ends the list of roads and means a
// mission gives no document.
std::vector<int> Ints(const CRegistry& reg, const std::string& section, const char* key) {
    std::vector<int> values;
    try {
        reg.GetIntArray(section.c_str(), key, values);
    } catch (const CRegException& e) {
        artgen::Fail("[" + section + "] " + key + ": " + e.Message());
    }
    return values;
}

// True for the eight neighbours of a pixel, diagonals included, but not for the pixel itself.
bool Adjacent(Pixel a, Pixel b) {
    return !(a == b) && std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

// The pixels of a straight line, one a step along the longer axis.
void AppendLine(std::vector<Pixel>& out, Pixel a, Pixel b) {
    const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    // Skips the first pixel when the road already has some, because it is the end of the line
    // before and would stand there twice. A line from (0, 0) to (4, 2) gives (0, 0), (1, 1), (2,
    // 1), (3, 2), (4, 2).
    for (int i = out.empty() ? 0 : 1; i <= n; ++i) {
        const double t = n == 0 ? 0.0 : double(i) / n;
        out.push_back({int(std::lround(a.x + (b.x - a.x) * t)),
                       int(std::lround(a.y + (b.y - a.y) * t))});
    }
}

// Leaves out every pixel whose two neighbours on the road touch each other, so that no pixel
// touches one further along than the next.
void Thin(std::vector<Pixel>& road) {
    // Starts over after each removal, since it gives the pixels around the gap new neighbours. Of
    // (0, 0), (1, 0), (1, 1) the middle one goes, as the outer two touch diagonally. The first and
    // last pixels are never removed, so a road keeps its map points. Contacts between pixels
    // further apart are left for CheckRoads to refuse.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 1; i + 1 < road.size(); ++i)
            if (Adjacent(road[i - 1], road[i + 1])) {
                road.erase(road.begin() + static_cast<std::ptrdiff_t>(i));
                again = true;
                break;
            }
    }
}

std::string Where(Pixel p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// The first pass records the owner of every inner pixel and the second looks up neighbours, which
// needs all roads recorded first. End pixels stay out of the table because several roads may share
// a map point.
void CheckRoads(const Campaign& c) {
    std::map<std::pair<int, int>, size_t> owner; // road pixel -> road
    for (size_t r = 0; r < c.roads.size(); ++r)
        for (size_t i = 1; i + 1 < c.roads[r].size(); ++i) {
            const Pixel p = c.roads[r][i];
            if (p.x < 0 || p.y < 0 || p.x >= kMapW || p.y >= kMapH)
                artgen::Fail("road " + std::to_string(r + 1) + " leaves the map");
            // The insertion fails for a pixel already taken, whether by another road or by an
            // earlier stretch of this one.
            if (!owner.emplace(std::make_pair(p.x, p.y), r).second)
                artgen::Fail("roads cross at " + Where(p));
        }
    for (size_t r = 0; r < c.roads.size(); ++r) {
        const std::vector<Pixel>& road = c.roads[r];
        const std::string name = "road " + std::to_string(r + 1);
        // An inner pixel may touch a map point only if it is the first and the point is the road's
        // start, or the last and the point is its end. In a road of three pixels the single inner
        // one is both.
        for (size_t i = 1; i + 1 < road.size(); ++i) {
            for (const MapObject& o : c.objects)
                if (Adjacent(road[i], o.point) &&
                    !((i == 1 && o.point == road.front()) ||
                      (i + 2 == road.size() && o.point == road.back())))
                    artgen::Fail(name + " touches a map point at " + Where(road[i]));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const auto it = owner.find({road[i].x + dx, road[i].y + dy});
                    if ((dx || dy) && it != owner.end() && it->second != r)
                        artgen::Fail(name + " touches road " + std::to_string(it->second + 1) +
                                     " at " + Where(road[i]));
                }
            // Starts two further on, because the next pixel always touches this one. The road's
            // last pixel is left out, as it is a map point and was covered by the test above.
            for (size_t j = i + 2; j + 1 < road.size(); ++j)
                if (Adjacent(road[i], road[j]))
                    artgen::Fail(name + " touches itself at " + Where(road[i]));
        }
    }
}

} // namespace

// The objects are read first: the roads' ends are checked against them, and the documents refer to
// them by index.
Campaign ReadCampaign(const std::string& dataDir) {
    const CRegistry map = Compiled(dataDir + "/scenario/globalmap.reg.txt");
    const CRegistry scenario = Compiled(dataDir + "/scenario/scenario.reg.txt");
    const std::vector<std::string> sites = screenart::ReadLines(dataDir + "/main/text/sites.txt");

    Campaign c;
    const int count = map.GetInt("General", "ObjectCount", 0);
    char letter = 'A';
    for (int k = 1; k <= count; ++k) {
        const std::string section = "MapObject" + std::to_string(k);
        const std::vector<int> point = Ints(map, section, "MapPoint");
        if (point.size() < 2)
            artgen::Fail("[" + section + "] has no MapPoint");
        // Object k takes entry k - 1 of the site list, so the list must be at least as long as the
        // object count.
        if (static_cast<size_t>(k - 1) >= sites.size())
            artgen::Fail("main\\text\\sites.txt names no site " + std::to_string(k - 1));
        MapObject o;
        o.point = {point[0], point[1]};
        o.picture = map.GetString(section.c_str(), "Picture", "none");
        o.site = sites[static_cast<size_t>(k - 1)];
        // Home, the first object, bears no letter; object 2 gets A, object 3 gets B and so on.
        o.letter = k == 1 ? 0 : letter++;
        c.objects.push_back(o);
    }
    // Roads must be numbered without gaps, since the first empty one ends the reading: with no
    // Road3, Road4 is not looked at.
    for (int r = 1;; ++r) {
        const std::vector<int> xy = Ints(map, "Roads", ("Road" + std::to_string(r)).c_str());
        if (xy.empty())
            break;
        if (xy.size() < 4 || xy.size() % 2 != 0)
            artgen::Fail("road " + std::to_string(r) + " needs pairs of x, y");
        std::vector<Pixel> road;
        // Joins each point to the next, so six numbers, being three points, give two lines.
        for (size_t i = 0; i + 2 < xy.size(); i += 2)
            AppendLine(road, {xy[i], xy[i + 1]}, {xy[i + 2], xy[i + 3]});
        // Thinning comes before the checks, which would refuse the touching pixels at sharp
        // corners.
        Thin(road);
        const auto isPoint = [&](Pixel p) {
            return std::any_of(c.objects.begin(), c.objects.end(),
                               [p](const MapObject& o) { return o.point == p; });
        };
        // Fewer than three pixels means that the ends coincide or lie side by side, with no road
        // between them.
        if (!isPoint(road.front()) || !isPoint(road.back()) || road.size() < 3)
            artgen::Fail("road " + std::to_string(r) + " does not run between two map points");
        c.roads.push_back(std::move(road));
    }
    CheckRoads(c);

    // The picture documents, by the mission sections that give them.
    for (int n = 1; n <= 99; ++n) {
        const std::string section = "Mission" + std::to_string(n);
        for (int document : Ints(scenario, section, "AddPictureDocument")) {
            // The registry counts objects from 1 and the vector from 0. A mission without an entry
            // gets the default 1 and so lies at home, index 0.
            const int object = map.GetInt("MissionObjects", section.c_str(), 1) - 1;
            if (object < 0 || object >= count)
                artgen::Fail(section + " lies on no map object");
            c.pictureDocuments.emplace_back(document, object);
        }
    }
    return c;
}

std::vector<unsigned char> PathMap(const Campaign& c) {
    // Rows follow one another from the top, so pixel (10, 2) is at 2 * 640 + 10 = 1290.
    std::vector<unsigned char> path(size_t(kMapW) * kMapH, kNoWay);
    for (const std::vector<Pixel>& road : c.roads)
        for (const Pixel& p : road)
            path[size_t(p.y) * kMapW + size_t(p.x)] = kRoad;
    // Must follow the roads: their end pixels were just set to kRoad and have to become kMapPoint.
    for (const MapObject& o : c.objects)
        path[size_t(o.point.y) * kMapW + size_t(o.point.x)] = kMapPoint;
    return path;
}

} // namespace campaignart
