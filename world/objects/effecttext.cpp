/*
 * Turns effect texts into numeric specs. A list is split at its commas, and each item is
 * lower-cased, split at "=" and ":", matched against the two name tables, and packed into one int
 * whose layout depends on the modifier. Number reading is lenient: characters that do not belong
 * are ignored and large results are clamped, while an unknown name or spell rejects the item. The
 * functions share no state beyond the constant tables, so calls need no order.
 */
#include "world/objects/effecttext.h"

#include <array>
#include <string>

#include "world/core/saturate.h"
#include "world/objects/effect.h"

namespace {

// The index is the modifier id, so the order must follow EffectModifier. Lookups compare against
// lower-cased text, so entries must be lower case, and their spelling is the one a text must use,
// "absorbtion" included. With too few entries the tail would be null pointers, which the
// comparison would read.
constexpr std::array<const char*, kModifierCount> kModifierNames{
    "unused_value_0",
    "price",
    "body",
    "mind",
    "reaction",
    "spirit",
    "health",
    "healthmax",
    "healthregeneration",
    "mana",
    "manamax",
    "manaregeneration",
    "tohit",
    "damagemin",
    "damagemax",
    "defence",
    "absorbtion",
    "speed",
    "rotationspeed",
    "scanrange",
    "protection0",
    "protectionfire",
    "protectionwater",
    "protectionair",
    "protectionearth",
    "protectionastral",
    "fighterskill0",
    "skillblade",
    "skillaxe",
    "skillbludgeon",
    "skillpike",
    "skillshooting",
    "mageskill0",
    "skillfire",
    "skillwater",
    "skillair",
    "skillearth",
    "skillastral",
    "itemlore",
    "magiclore",
    "creaturelore",
    "castspell",
    "teachspell",
    "damage",
    "damagefire",
    "damagewater",
    "damageair",
    "damageearth",
    "damageastral",
    "damagebonus",
};

// The index is the spell id that goes into an effect's value: "fire_arrow" is 1. Reordering
// entries changes the meaning of ids already stored.
constexpr std::array<const char*, kSpellNameCount> kSpellNames{
    "unused_spell_0",
    "fire_arrow",
    "fire_ball",
    "wall_of_fire",
    "fire_sacrifice",
    "protection_from_fire",
    "heal",
    "freezing_cloud",
    "poison_cloud",
    "acid_stream",
    "protection_from_water",
    "drain_life",
    "light",
    "lightning",
    "prismatic_spray",
    "invisibility",
    "protection_from_air",
    "darkness",
    "shield",
    "wall_of_earth",
    "stone_curse",
    "meteor_storm",
    "protection_from_earth",
    "bless",
    "haste",
    "control_spirit",
    "teleport",
    "curse",
    "slow",
};

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into the caller's characters, so it must not outlive them. Text of blanks
// alone gives an empty view.
std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Changes A to Z only, independent of the locale; other bytes pass through as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The longest run at the front of s made of the characters given.
std::string_view LeadingRun(std::string_view s, std::string_view characters) {
    // When the whole text qualifies, find_first_not_of gives npos and min picks the text's size
    // instead.
    return s.substr(0, std::min(s.size(), s.find_first_not_of(characters)));
}

// A sign, then digits, from the front of the run; 0 without digits.
int ReadNumber(std::string_view run) {
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-'))
        negative = run[i++] == '-';
    std::int64_t v = 0;
    // Holding the running value at 2^40 keeps the next multiplication by ten far inside 64 bits
    // however many digits follow, yet stays above the int range so the final clamp still sees an
    // overflow. A second sign ends the number: "12-3" reads as 12.
    for (; i < run.size() && run[i] >= '0' && run[i] <= '9'; ++i)
        v = std::min<std::int64_t>(v * 10 + (run[i] - '0'), std::int64_t{1} << 40);
    return Saturate<int>(negative ? -v : v);
}

// The duration kind a duration part names, and the number after its keyword.
struct DurationPart {
    BYTE kind = kEffectPermanent;
    int count = 0;
};

DurationPart ReadDurationPart(std::string_view text) {
    struct Keyword {
        const char* word;
        BYTE kind;
        bool counted;
    };
    static constexpr Keyword kKeywords[] = {
        {"permanent", kEffectPermanent, false},  {"singleuse", kEffectSingleUse, false},
        {"charges", kEffectCharges, true},       {"duration", kEffectTimed, true},
        {"continuous", kEffectContinuous, true},
    };
    // The first keyword in table order wins, wherever it stands in the text, not the one that
    // comes first in the text. Text with no keyword falls through to permanent with count 0.
    for (const Keyword& k : kKeywords) {
        const size_t at = text.find(k.word);
        if (at == std::string_view::npos)
            continue;
        DurationPart part{k.kind, 0};
        // The number follows the keyword and one more character ("duration 5").
        const size_t from = at + std::string_view(k.word).size() + 1;
        if (k.counted && from < text.size())
            part.count = LeadingEffectNumber(text.substr(from));
        return part;
    }
    return {};
}

} // namespace

// Starts at 1 because 0 is the answer for "not found"; the placeholder name at index 0 can
// therefore not be matched.
int FindModifierName(std::string_view name) {
    for (int i = 1; i < kModifierCount; ++i)
        if (name == kModifierNames[static_cast<size_t>(i)])
            return i;
    return kModNone;
}

// Index 0 is searched too, so a miss needs -1 and callers must test for a negative result.
int FindSpellName(std::string_view name) {
    for (int i = 0; i < kSpellNameCount; ++i)
        if (name == kSpellNames[static_cast<size_t>(i)])
            return i;
    return -1;
}

const char* ModifierName(int modifier) {
    return modifier >= 0 && modifier < kModifierCount
               ? kModifierNames[static_cast<size_t>(modifier)]
               : "";
}

int LeadingEffectNumber(std::string_view text) {
    return ReadNumber(LeadingRun(Trim(text), "+-1234567890"));
}

std::optional<EffectSpec> ParseEffectText(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // The views below point into this string, so it must live until the end of the function. The
    // spec returned holds numbers only.
    const std::string lower = Lower(text);
    const std::string_view s = lower;
    const size_t equals = s.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const int modifier = FindModifierName(Trim(s.substr(0, equals)));
    if (modifier == kModNone)
        return std::nullopt;

    std::string_view valuePart = s.substr(equals + 1);
    valuePart = valuePart.substr(0, std::min(valuePart.size(), valuePart.find(',')));
    // Kept optional to tell "no colon" from "nothing after the colon": "body=5" gets a worth,
    // while "body=5:" counts as permanent with worth 0.
    std::optional<std::string_view> durationPart;
    if (const size_t colon = valuePart.find(':'); colon != std::string_view::npos) {
        durationPart = Trim(valuePart.substr(colon + 1));
        valuePart = valuePart.substr(0, colon);
    }
    valuePart = Trim(valuePart);

    EffectSpec spec;
    spec.modifier = static_cast<BYTE>(modifier);
    if (IsSpellModifier(modifier)) {
        const int spellId = FindSpellName(valuePart);
        if (spellId < 0)
            return std::nullopt;
        spec.value = spellId;
    } else if (IsDamageRangeModifier(modifier)) {
        // "a-b": minimum a, span b - a; without "-" both stay 0.
        if (const size_t dash = valuePart.find('-'); dash != std::string_view::npos) {
            const int minimum = LeadingEffectNumber(valuePart.substr(0, dash));
            const int maximum = LeadingEffectNumber(valuePart.substr(dash + 1));
            // "5-12" gives low 5 and span 7, packed as 5 + 7 * 256 = 1797. A maximum below the
            // minimum gives span 0.
            const BYTE low = Saturate<BYTE>(minimum);
            const BYTE span = Saturate<BYTE>(static_cast<std::int64_t>(maximum) - minimum);
            spec.value = PackWords(static_cast<WORD>(low | span << 8), 0);
        }
    } else {
        spec.value = LeadingEffectNumber(valuePart);
    }

    // Without a duration a plain modifier is priced here: "body=3" gets worth 150. Spell ids and
    // packed ranges are not amounts, so multiplying them would mean nothing.
    if (!durationPart) {
        if (!IsSpellModifier(modifier) && !IsDamageRangeModifier(modifier))
            spec.worth = Saturate<int>(static_cast<std::int64_t>(spec.value) * 50);
        return spec;
    }
    // For a cast the part after the colon is a power, not a duration: "castspell=fire_arrow:20"
    // packs id 1 with 20 in the upper word, 1310721. Minus is not among the accepted characters,
    // so "-5" reads as 0.
    if (modifier == kModCastSpell) {
        const WORD power = Saturate<WORD>(ReadNumber(LeadingRun(*durationPart, "+1234567890")));
        spec.value = PackWords(static_cast<WORD>(spec.value), power);
        return spec;
    }
    const DurationPart duration = ReadDurationPart(*durationPart);
    spec.durationKind = duration.kind;
    // Counts are kept in sixteenths in the upper word: "protectionfire=10:duration 5" stores 5 *
    // 16 = 80 above 10, which is 5242890. Counts from 4096 up are held at 65535. The packing cuts
    // the value to its low 16 bits, whereas the other kinds keep all 32.
    if (duration.kind == kEffectTimed || duration.kind == kEffectContinuous ||
        duration.kind == kEffectCharges) {
        const WORD word = Saturate<WORD>(static_cast<std::int64_t>(duration.count) * 16);
        spec.value = PackWords(static_cast<WORD>(spec.value), word);
    }
    return spec;
}

std::vector<EffectSpec> ParseEffectSpecs(std::string_view text) {
    std::vector<EffectSpec> specs;
    std::string_view rest = Trim(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma the length is npos, so substr takes the whole remainder. Empty items, as
        // in "a=1,,b=2", are rejected by ParseEffectText and skipped.
        if (std::optional<EffectSpec> spec = ParseEffectText(Trim(rest.substr(0, comma))))
            specs.push_back(*spec);
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return specs;
}
