// Effect texts as items and the static tables carry them: a list of "name=value[:duration]"
// items. Whatever the text, each parsed item names a modifier and a duration kind the rules
// know, a spell item names a spell, and its price is a number.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/objects/effect.h"
#include "world/objects/effecttext.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void CheckSpec(const EffectSpec& spec) {
    Check(spec.modifier > kModNone && spec.modifier < kModifierCount);
    Check(spec.durationKind == kEffectPermanent || spec.durationKind == kEffectTimed ||
          spec.durationKind == kEffectContinuous || spec.durationKind == kEffectCharges ||
          spec.durationKind == kEffectSingleUse);
    if (IsSpellModifier(spec.modifier))
        Check((spec.value & 0xFFFF) < kSpellNameCount);
    if (spec.worth != 0)
        Check(spec.durationKind == kEffectPermanent && !IsSpellModifier(spec.modifier) &&
              !IsDamageRangeModifier(spec.modifier));
    const std::int64_t price = PriceOfWorth(static_cast<std::int64_t>(spec.value) * 60);
    Check(price >= INT32_MIN && price <= INT32_MAX);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto spec = ParseEffectText(text))
        CheckSpec(*spec);
    size_t items = 1;
    for (char c : text)
        items += c == ',';
    const auto specs = ParseEffectSpecs(text);
    Check(specs.size() <= items);
    for (const EffectSpec& spec : specs)
        CheckSpec(spec);
    return 0;
}
