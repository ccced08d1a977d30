// artgen: draws the sample art set of graphics.res.
//   artgen <data/graphics folder> <staged graphics folder>
// It reads the catalogues (units, objects, projectiles, structures: *.reg.txt) and draws every
// sprite set they name, in the layout they declare, with the palettes they ask for; then the
// terrain tile sheets, the burnt-ground overlay, the interface pictures, the portraits'
// equipment pictures and the information window's pictures. Simple shapes in a few colours:
// readable placeholders, small files. The same sources always give the same files.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/catalogues/catalogue.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/canvas.h"

namespace artgen {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("can't read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace artgen

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: artgen <data/graphics folder> <staged graphics folder>\n");
        return 2;
    }
    // A catalogue entry the game would skip is a mistake in the sources.
    SetCatalogueLogHook([](const char* line) { artgen::Fail(line); });
    const std::string data = argv[1], out = argv[2];
    artgen::GenerateUnits(data, out);
    artgen::GenerateObjects(data, out);
    artgen::GenerateProjectiles(data, out);
    artgen::GenerateStructures(data, out);
    artgen::GenerateTerrain(out);
    artgen::GenerateInterface(out);
    artgen::GenerateEquipment(data, out);
    artgen::GenerateInventory(data, out);
    artgen::GenerateInfoPictures(data, out);
    return 0;
}
