// The world's part of a saved game, read into a world on the sample game's tables with a plain
// 48 x 48 map (the map the seeds were saved on): whatever the bytes, the load ends in an
// archive error or in a world that saves again and can be torn down.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/quietworld.h"

namespace {

const CStaticData& Tables() {
    return testing_support::SampleTablesOf(TARVEL_GAME_DIR);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testing_support::QuietWorld q(Tables(), 48);
    try {
        testing_support::LoadWorld(q.world, std::vector<BYTE>(data, data + size));
    } catch (const CArchiveException&) {
        return 0;
    }
    testing_support::SaveWorld(q.world);
    return 0;
}
