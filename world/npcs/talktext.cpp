/*
 * Finds a numbered page in a talk text, where a header in angle brackets is followed by the page's
 * lines, and builds the names of text and speech files. FindTalkPage walks the headers in order,
 * lowers their case, tests their words against the hero and the units that TalkWorld reports, and
 * returns the first page that passes. TalkSpeechName makes a speech name from the talk's name, NPC
 * and page, and TalkSpeechFile puts a speech name into the talk's folder.
 */
#include "world/npcs/talktext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr int kFirstCompanion = 21, kLastCompanion = 24;
constexpr DWORD kMage = 0x02, kFemale = 0x04;
// A number is read from at most this many characters (its sign counted).
constexpr size_t kNumberWidth = 5;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Has(const std::string& header, std::string_view word) {
    return header.find(word) != std::string::npos;
}

// The decimal number at text[at..]: blanks skipped, then a sign and digits, at most 5
// characters in all; none when there is no digit.
std::optional<int> NumberAt(std::string_view text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    size_t i = at;
    // The limit counts from the first non-blank, so "-12345" reads as -1234; it also keeps value
    // at 99999 or less, far from overflow.
    const size_t end = std::min(text.size(), at + kNumberWidth);
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int value = 0;
    bool digits = false;
    for (; i < end && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        digits = true;
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

// The number after the first occurrence of the key, none without the key or a number.
std::optional<int> KeyNumber(const std::string& header, std::string_view key) {
    const size_t at = header.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    return NumberAt(header, at + key.size());
}

// One character outside letters, digits, '_' and '-' refuses the whole name instead of being cut
// out, so a dot or backslash leaves the page without a sound.
bool SafeSoundName(const std::string& name) {
    if (name.empty() || name.size() > TalkSoundMax)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// The header's speech name: quoted up to the next quote, else up to the next ';'. Empty when
// it is missing, unterminated or not a plain name.
std::string SoundOf(const std::string& header) {
    const size_t key = header.find("sound=");
    if (key == std::string::npos)
        return {};
    size_t at = key + 6;
    std::string name;
    if (at < header.size() && header[at] == '"') {
        const size_t close = header.find('"', at + 1);
        if (close == std::string::npos)
            return {};
        name = header.substr(at + 1, close - at - 1);
    } else {
        const size_t stop = header.find(';', at);
        if (stop == std::string::npos)
            return {};
        name = header.substr(at, stop - at);
    }
    return SafeSoundName(name) ? name : std::string();
}

// Every "npcalive=" (alive true) or "npcdead=" NPC of the header must have (or lack) a living
// unit.
bool NpcsHold(const std::string& header, std::string_view key, bool alive, const TalkWorld& world) {
    // The search resumes behind the last key, so a header may name several NPCs, and all of them
    // have to hold.
    for (size_t at = header.find(key); at != std::string::npos;
         at = header.find(key, at + key.size())) {
        const int npc = NumberAt(header, at + key.size()).value_or(0);
        const bool found = world.npcUnit && world.npcUnit(npc).has_value();
        if (found != alive)
            return false;
    }
    return true;
}

// The "iam" words are tested on the hero. The plain sex and class words are tested on the unit of
// the page's NPC, and skipped when isStart refuses that NPC or npcUnit has no unit for it.
bool ConditionsHold(const std::string& header, int npc, const TalkWorld& world) {
    if (Has(header, "iamfemale") && !world.heroFemale)
        return false;
    if (Has(header, "iammale") && world.heroFemale)
        return false;
    if (Has(header, "iammage") && !world.heroMage)
        return false;
    if (Has(header, "iamfighter") && world.heroMage)
        return false;
    if (!NpcsHold(header, "npcalive=", true, world) || !NpcsHold(header, "npcdead=", false, world))
        return false;
    if (world.isStart && world.isStart(npc) && world.npcUnit) {
        if (const std::optional<DWORD> flags = world.npcUnit(npc)) {
            const bool female = (*flags & kFemale) != 0, mage = (*flags & kMage) != 0;
            // "female" contains "male", so it has to be looked for first; otherwise a page for a
            // woman would be refused to her.
            if (Has(header, "female")) {
                if (!female)
                    return false;
            } else if (Has(header, "male") && female) {
                return false;
            }
            if (Has(header, "mage") && !mage)
                return false;
            if (Has(header, "fighter") && mage)
                return false;
        }
    }
    return true;
}

// The page's text: from the line after the header to the line break before the next '<'.
std::string PageText(std::string_view text, size_t headerEnd) {
    const size_t lineEnd = text.find('\n', headerEnd);
    if (lineEnd == std::string_view::npos)
        return {};
    const size_t start = lineEnd + 1;
    size_t next = text.find('<', start);
    if (next == std::string_view::npos)
        return std::string(text.substr(start));
    const size_t brk = text.rfind('\n', next);
    if (brk == std::string_view::npos || brk < start)
        return {};
    size_t end = brk;
    if (end > start && text[end - 1] == '\r')
        --end;
    return std::string(text.substr(start, end - start));
}

} // namespace

// Several pages may carry the same number under different conditions; the first that holds wins,
// so their order in the text matters. An unclosed '<' ends the search without a page.
std::optional<TalkPage> FindTalkPage(std::string_view text, int n, const TalkWorld& world) {
    const std::string part = "part=" + std::to_string(n);
    size_t at = 0;
    while (true) {
        const size_t open = text.find('<', at);
        if (open == std::string_view::npos)
            return std::nullopt;
        const size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        at = close + 1;
        const std::string header = Lower(text.substr(open + 1, close - open - 1));
        if (!Has(header, part))
            continue;
        TalkPage page;
        page.number = n;
        // Read before ConditionsHold, which needs the NPC. An "npc=" without a number still sets
        // hasNpc, with NPC 0.
        if (const size_t key = header.find("npc="); key != std::string::npos) {
            page.hasNpc = true;
            page.npc = NumberAt(header, key + 4).value_or(0);
        }
        if (!ConditionsHold(header, page.npc, world))
            continue;
        page.sound = SoundOf(header);
        page.tune = KeyNumber(header, "tune=");
        page.tips = KeyNumber(header, "tips=");
        // Taken from the original text, since the header copy has lost its capitals.
        page.text = PageText(text, close + 1);
        return page;
    }
}

// Event talks are named by NPC, event and page: "event05" with NPC 7 and page 2 gives "npc07e5p2".
// Other talks start from their own name in lower case, as "introp3" for page 3 of "Intro".
std::string TalkSpeechName(std::string_view talkName, int npc, int page,
                           std::optional<DWORD> companionFlags) {
    const size_t slash = talkName.rfind('\\');
    const std::string base =
        Lower(slash == std::string_view::npos ? talkName : talkName.substr(slash + 1));
    char buffer[96];
    std::string name;
    if (base.rfind("event", 0) == 0) {
        // The event's number, both of its digits (event05 and event15 are two events).
        int event = 0;
        for (size_t i = 5; i < base.size() && i < 7 &&
                           std::isdigit(static_cast<unsigned char>(base[i]));
             ++i)
            event = event * 10 + (base[i] - '0');
        std::snprintf(buffer, sizeof buffer, "npc%02de%dp%d", npc, event, page);
        name = buffer;
    } else {
        // Compares the first 's' and the first 'l': with exactly one character between them, as in
        // "m1s2l3", the name stays as it is and the page isn't added.
        const size_t s = base.find('s'), l = base.find('l');
        if (s != std::string::npos && l != std::string::npos && l == s + 2) {
            name = base;
        } else {
            std::snprintf(buffer, sizeof buffer, "p%d", page);
            name = base + buffer;
        }
    }
    // The look replaces the first three characters: for NPC 22 with both flags set, "npc22e5p2"
    // becomes "fm_22e5p2". A name of three characters or fewer leaves just the look.
    if (npc >= kFirstCompanion && npc <= kLastCompanion && companionFlags) {
        std::string look;
        look += (*companionFlags & kFemale) ? 'f' : 'm';
        look += (*companionFlags & kMage) ? 'm' : 'f';
        look += '_';
        name = look + (name.size() > 3 ? name.substr(3) : std::string());
    }
    return name;
}

std::string TalkSpeechFile(std::string_view talkName, std::string_view speechName) {
    const size_t slash = talkName.rfind('\\');
    // The folder keeps its closing backslash, so talk "a\b" with speech "x" gives
    // "speech\a\x.wav".
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : talkName.substr(0, slash + 1);
    return "speech\\" + std::string(folder) + std::string(speechName) + ".wav";
}

std::string TalkTextFile(std::string_view talkName) {
    return "main\\text\\" + std::string(talkName) + ".txt";
}
