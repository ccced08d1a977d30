// The item names: an itemname.bin list of 16-bit ids and the item-name table; every id names
// a line of that table.
#include <cstdint>
#include <cstring>

#include "foundation/text/texttable.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles(), true);
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 2);
    fuzzfiles::Put("main\\text\\itemname.bin", parts[0]);
    CTextTable& names = GameText(TextItemName);
    names.LoadBytes("itemname.txt", parts[1].data(), parts[1].size());
    LoadItemNames();
    fuzzfiles::Check(ItemNames.size() <= size_t(names.Count()));
    for (const auto& [id, text] : ItemNames) {
        bool found = false;
        for (int i = 0; i < names.Count() && !found; ++i)
            found = names.GetText(i) == text;
        fuzzfiles::Check(found);
    }
    names.Free();
    return 0;
}
