// Hero files as players copy them, read by the hero list's reader from any bytes (seeds: hero
// files the game wrote, short and full, tests/frontend/herolist_test.cpp). A file is refused
// with a reason, or read whole; one that is read writes a file that reads back to the same
// bytes, its texts stay in their fields, and its unit image goes onto a display unit and back
// unchanged.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "frontend/herofile.h"
#include "fuzz/fuzzfiles.h"

using fuzzfiles::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHeroFile hero;
    std::string why;
    if (!ParseHeroFile(std::span<const BYTE>(data, size), &hero, &why)) {
        Check(!why.empty());
        return 0;
    }
    Check(size >= HeroShortSize);
    Check(hero.hostData.size() <= HeroHostDataLimit);
    Check(FieldText(hero.name).size() < HeroTextSize && FieldText(hero.text).size() < HeroTextSize);
    for (const auto& item : hero.items)
        Check(!item || item->properties.size() == item->propertyBytes);

    const std::vector<BYTE> written = HeroFileBytes(hero);
    CHeroFile again;
    Check(ParseHeroFile(written, &again, &why));
    Check(HeroFileBytes(again) == written);
    if (hero.IsShort())
        Check(written.size() == HeroShortSize);

    CUnit unit;
    ApplyUnitImage(hero.unit, unit);
    Check(UnitImageOf(unit) == hero.unit);
    return 0;
}
