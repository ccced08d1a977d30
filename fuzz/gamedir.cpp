// The one source of the fuzz targets that names the build's game folder and the repository's
// folder: the objects of the others are the same in any build folder, so the compiler cache
// serves them to another clone.
#include "fuzz/fuzzfiles.h"

namespace fuzzfiles {

const char* GameDir() {
    return TARVEL_GAME_DIR;
}

const char* SourceDir() {
    return TARVEL_SOURCE_DIR;
}

} // namespace fuzzfiles
