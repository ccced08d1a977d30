// The tune map: every line of the tunes table becomes one entry, "name=value" or a value
// under the empty name.
#include <cstdint>
#include <string>

#include "foundation/text/texttable.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTextTable& tunes = GameText(TextTunes);
    tunes.LoadBytes("tunes.txt", reinterpret_cast<const char*>(data), size);
    const int lines = BuildTuneMap();
    fuzzfiles::Check(lines == tunes.Count() && TuneMap.size() <= size_t(lines));
    for (const auto& [name, value] : TuneMap)
        fuzzfiles::Check(name.size() + value.size() <= size);
    tunes.Free();
    return 0;
}
