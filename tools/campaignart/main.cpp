// campaignart: draws the sample campaign's art.
//   campaignart <data folder> <staged archives folder>
// Reads the global map and the campaign from the data folder's scenario sources and the site
// names from main\text\sites.txt; letters with the sample fonts that fontgen staged. Writes, in
// lower case as the archives hold them: main\graphics\global.map\gmap.bmp and <picture>.256,
// graphics\global.map\pathmap.bmp, the map's marks and scroll pieces below graphics\global.map
// and graphics\interface\docs\<n>.bmp. The same sources always give the same files.
#include <cstdio>

#include "tools/artgen/canvas.h"
#include "tools/campaignart/campaignart.h"

namespace {

using campaignart::Canvas24;
using campaignart::Rgb;

// The colours of the site pictures: a 6 x 6 x 6 cube and a ramp of 40 greys.
spritec::Palette SitePalette() {
    spritec::Palette p{};
    for (int i = 0; i < 216; ++i)
        p[size_t(i)] = {BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51)};
    for (int i = 0; i < 40; ++i) {
        const BYTE v = BYTE(i * 255 / 39);
        p[size_t(216 + i)] = {v, v, v};
    }
    return p;
}

int Nearest(const spritec::Palette& p, Rgb c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = long(p[size_t(i)].r) - c.r, dg = long(p[size_t(i)].g) - c.g,
                   db = long(p[size_t(i)].b) - c.b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// A full-screen frame holding the pixels where the picture differs from the map.
spritec::Frame SiteFrame(const Canvas24& map, const Canvas24& with, const spritec::Palette& p) {
    spritec::Frame f(with.w, with.h);
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x)
            if (!(with.At(x, y) == map.At(x, y)))
                f.Set(x, y, BYTE(Nearest(p, with.At(x, y))));
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: campaignart <data folder> <staged archives folder>\n");
        return 2;
    }
    const std::string data = argv[1];
    const std::string stage = argv[2];
    const screenart::Fonts fonts{
        screenart::Lettering(stage + "/graphics/font4/font4", true),
        screenart::Lettering(stage + "/graphics/font1/font1", false),
        screenart::ReadLines(data + "/main/text/main.txt"),
    };
    const campaignart::Campaign campaign = campaignart::ReadCampaign(data);

    spritec::Palette grey{};
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {BYTE(i * 80), BYTE(i * 60), BYTE(i * 40)};
    artgen::WriteBmp8(stage + "/graphics", "global.map/pathmap.bmp", campaignart::kMapW,
                      campaignart::kMapH, campaignart::PathMap(campaign), grey);

    campaignart::WriteMapMarks(stage + "/graphics");

    const campaignart::Canvas24 map = campaignart::GlobalMap(campaign, fonts);
    screenart::WritePicture(stage + "/main", "graphics/global.map/gmap.bmp", map);

    const spritec::Palette palette = SitePalette();
    for (size_t k = 0; k < campaign.objects.size(); ++k) {
        const std::string& name = campaign.objects[k].picture;
        if (name.rfind("none", 0) == 0 || name.rfind("nothing", 0) == 0)
            continue;
        const campaignart::Canvas24 with = campaignart::WithSitePicture(map, campaign, k, fonts);
        artgen::WriteSet(stage + "/main", "graphics/global.map/" + name + ".256",
                         spritec::SetKind::Sprite256, {SiteFrame(map, with, palette)}, &palette);
    }
    for (const auto& [number, k] : campaign.pictureDocuments)
        screenart::WritePicture(stage + "/graphics",
                                "interface/docs/" + std::to_string(number) + ".bmp",
                                campaignart::SketchDocument(map, campaign, size_t(k), fonts));
    return 0;
}
