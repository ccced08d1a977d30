// The world's part of a saved game, read into a world on the sample game's tables with a plain
// 48 x 48 map (the map the seeds were saved on): whatever the bytes, the load ends in an
// archive error or in a world that saves again, runs on for a few sub-steps (a round's tick
// among them), saves once more and can be torn down.
//
// Most changes to a save's length break its structure, and the loader refuses the file at
// once. So an input whose first byte is kEdits is a list of edits to the saved mission seed
// (mission.sav) instead: 3 bytes each, a 16-bit offset (little-endian, taken modulo the
// seed's size) and the byte put there. Such a file keeps its structure and mostly loads, with
// values no game wrote, and the world then has to run on them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "tests/support/quietworld.h"

namespace {

const CStaticData& Tables() {
    return testing_support::SampleTablesOf(fuzzfiles::GameDir());
}

constexpr uint8_t kEdits = 0xED;

const std::vector<BYTE>& MissionSeed() {
    static const std::vector<BYTE> seed = [] {
        std::ifstream in(std::string(fuzzfiles::SourceDir()) + "/fuzz/corpus/worldsave/mission.sav",
                         std::ios::binary);
        std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (bytes.empty())
            std::abort(); // the seed is part of the sources
        return bytes;
    }();
    return seed;
}

std::vector<BYTE> SaveOf(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] != kEdits)
        return std::vector<BYTE>(data, data + size);
    std::vector<BYTE> bytes = MissionSeed();
    for (size_t i = 1; i + 3 <= size; i += 3)
        bytes[(data[i] | data[i + 1] << 8) % bytes.size()] = data[i + 2];
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testing_support::QuietWorld q(Tables(), 48);
    try {
        testing_support::LoadWorld(q.world, SaveOf(data, size));
    } catch (const CArchiveException&) {
        return 0;
    }
    testing_support::SaveWorld(q.world);
    // A loaded world must run, not only load: four sub-steps from 10, so that sub-step 12's
    // round tick is one of them.
    q.world.subStepCounter = 10;
    for (int i = 0; i < 4; ++i)
        testing_support::RunSubStep(q.world);
    testing_support::SaveWorld(q.world);
    return 0;
}
