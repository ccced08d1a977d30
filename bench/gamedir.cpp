// The one source of the benchmarks that names the build's game folder and the sources' folder:
// the objects of the others are the same in any build folder, so the compiler cache serves them
// to another clone.
#include "bench/gamedir.h"

const char* BenchGameDir() {
    return TARVEL_GAME_DIR;
}

const char* BenchSourceDir() {
    return TARVEL_SOURCE_DIR;
}
