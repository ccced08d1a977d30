// The NPC catalogue from any bytes of "scenario\npc.reg" and "main\text\npcnames.txt": a file
// that can't be read leaves the catalogue empty with its reason; a read one holds each record
// at its own number with at most 255 characters of words, and its kind rows, names and party
// tests answer for every look of the hero and every number, without reading past the tables.
//
// The input is two parts (fuzzfiles::Split): the registry file, then the name list.
#include <cstdint>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "world/npcs/npccatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles(), true);
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 2);
    fuzzfiles::Put("scenario\\npc.reg", parts[0]);
    fuzzfiles::Put("main\\text\\npcnames.txt", parts[1]);

    CNpcCatalogue catalogue;
    std::string error;
    if (!catalogue.Load(&error)) {
        fuzzfiles::Check(!error.empty() && catalogue.IsEmpty());
        return 0;
    }
    for (int n = -1; n <= CNpcCatalogue::kSize; ++n) {
        const CNpcRecord* r = catalogue.At(n);
        if (n < 0 || n >= CNpcCatalogue::kSize) {
            fuzzfiles::Check(r == nullptr);
            continue;
        }
        if (!r)
            continue;
        fuzzfiles::Check(r->number == n);
        fuzzfiles::Check(!r->conditions.empty() && r->conditions.size() <= 255);
        for (int heroKind = 26; heroKind <= 29; ++heroKind) {
            std::string name;
            const int row = r->ChooseName(heroKind, 10 * heroKind, &name);
            if (r->kindRow == kNpcCompanionRow)
                fuzzfiles::Check(row >= kNpcCompanionRow);
            else
                fuzzfiles::Check(row == r->kindRow);
            fuzzfiles::Check(name.size() <= parts[1].size());
        }
    }
    for (int k = -1; k <= CNpcCatalogue::kSize; ++k)
        for (int look = 0; look < 4; ++look)
            catalogue.MatchesPartyNpc(look & 1, look & 2, 1, look & 1, look & 2, 1, k);
    return 0;
}
