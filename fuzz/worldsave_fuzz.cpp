// The world's part of a saved game, read into a world on the sample game's tables with a plain
// 48 x 48 map (the map the seeds were saved on): whatever the bytes, the load ends in an
// archive error or in a world that saves again and can be torn down.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "tests/support/quietworld.h"

namespace {

const CStaticData& Tables() {
    static const std::unique_ptr<CStaticData> tables = [] {
        auto t = std::make_unique<CStaticData>();
        t->SetConsole([](const std::string&) {});
        if (t->Load(std::string(fuzzfiles::GameDir()) + "/World/Data/") != 0)
            std::abort(); // the build writes the sample tables
        return t;
    }();
    return *tables;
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
