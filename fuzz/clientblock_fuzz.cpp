// The client block of a saved game read from any bytes: it is refused or read whole, every
// value read fits its field, the fog runs fit the largest map's grid or are refused there, and
// what was read is written and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/file.h"
#include "shell/battlestate.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, size);
    CBattleState state;
    std::string error;
    const bool read = ReadClientBlock(file, state, &error, [](CFile& f) {
        char camp[4] = {};
        return f.Read(camp, 4) == 4;
    });
    if (!read) {
        Check(!error.empty());
        return 0;
    }
    Check(state.name.size() <= SaveNameLength);
    Check(state.fogFirstState == 0 || state.fogFirstState == FogCellBit);
    for (int r : state.fogRuns)
        Check(r >= 0);
    std::vector<WORD> grid(256 * 256, 0);
    const std::vector<WORD> before = grid;
    if (!ApplyFogRuns(grid.data(), grid.size(), state.fogFirstState, state.fogRuns))
        Check(grid == before);

    CMemFile out;
    AppendClientBlock(out, "again", state, [](CFile& f) { f.Write("CAMP", 4); });
    std::vector<BYTE> bytes(8, 0);
    bytes[4] = 8;
    bytes.insert(bytes.end(), out.Data().begin(), out.Data().end());
    CMemFile again(bytes);
    CBattleState back;
    back.inBattle = state.inBattle;
    Check(ReadClientBlock(again, back, &error));
    // Outside a battle the missiles and the fog are not written.
    if (!state.inBattle) {
        back.freeIndex = state.freeIndex;
        back.projectiles = state.projectiles;
        back.fogFirstState = state.fogFirstState;
        back.fogRuns = state.fogRuns;
    }
    Check(back == state);
    return 0;
}
