// The sample campaign's art generator: the global map (main\graphics\Global.Map\GMap.bmp), its
// path map (graphics\Global.Map\PathMap.bmp), the site pictures that taken missions add
// (main\graphics\Global.Map\<name>.256) and the picture documents
// (graphics\interface\Docs\<n>.bmp), all from the scenario's text sources.
#pragma once

#include <string>
#include <vector>

#include "tools/screenart/style.h"

namespace campaignart {

using screenart::Canvas24;
using screenart::Rgb;

inline constexpr int kMapW = 640;
inline constexpr int kMapH = 480;
// Path map values.
inline constexpr unsigned char kNoWay = 0;
inline constexpr unsigned char kRoad = 1;
inline constexpr unsigned char kMapPoint = 2;

struct Pixel {
    int x = 0, y = 0;
    bool operator==(const Pixel&) const = default;
};

struct MapObject {
    Pixel point;
    std::string picture; // "none..." when the object has no picture
    std::string site;    // its line of main\text\sites.txt
    char letter = 0;     // the letter it bears on the map; 0 for home
};

struct Campaign {
    std::vector<MapObject> objects; // index k - 1 for [MapObject<k>]
    // Each road's pixels from its first map point to its last, both included.
    std::vector<std::vector<Pixel>> roads;
    // Picture document n shows the site of the mission that gives it.
    std::vector<std::pair<int, int>> pictureDocuments; // (document number, object index)
};

// Reads scenario\globalmap.reg.txt, scenario\scenario.reg.txt and main\text\sites.txt of the
// data folder and lays out the roads; stops the generator on data it can't use (a road that
// does not run between two map points, or that touches another road or map point).
Campaign ReadCampaign(const std::string& dataDir);

// The path map: every road pixel 1, every map point 2, the rest 0.
std::vector<unsigned char> PathMap(const Campaign& c);

// The land with its river, woods and hills, the roads, the town and the lettered points.
Canvas24 GlobalMap(const Campaign& c, const screenart::Fonts& fonts);
// The global map with the picture of object k drawn over it (its emblem and its name).
Canvas24 WithSitePicture(const Canvas24& map, const Campaign& c, size_t k,
                         const screenart::Fonts& fonts);
// A sketch of the country round object k on a parchment sheet, with the site's name.
Canvas24 SketchDocument(const Canvas24& map, const Campaign& c, size_t k,
                        const screenart::Fonts& fonts);

// The global map's hero, trail ball, flags, cross and scroll pieces, below the staged graphics
// folder.
void WriteMapMarks(const std::string& graphics);

} // namespace campaignart
