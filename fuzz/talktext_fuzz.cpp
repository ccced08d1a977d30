// Talk texts from any bytes: every page the search finds has the number asked for, a text that
// lies inside the input, a speech name that is a plain short name (or none), numbers read from
// at most five characters, and a speech file inside the speech folder.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "world/npcs/talktext.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool InRange(const std::optional<int>& n) {
    return !n || (*n >= -9999 && *n <= 99999);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // NPCs whose number's low bit is set have a living unit: mage and female by the next bits.
    TalkWorld world;
    world.heroFemale = size % 2 == 1;
    world.heroMage = size % 3 == 1;
    world.npcUnit = [](int npc) -> std::optional<DWORD> {
        if (npc & 1)
            return DWORD(npc & 0x06);
        return std::nullopt;
    };
    world.isStart = [](int npc) { return npc % 3 == 0; };
    for (int n = 1; n <= 4; ++n) {
        const std::optional<TalkPage> page = FindTalkPage(text, n, world);
        if (!page)
            continue;
        Check(page->number == n);
        Check(page->text.size() <= size);
        Check(page->npc >= -9999 && page->npc <= 99999);
        Check(page->hasNpc || page->npc == 0);
        Check(InRange(page->tune) && InRange(page->tips));
        Check(page->sound.size() <= TalkSoundMax);
        for (const char c : page->sound)
            Check(c != '\\' && c != '/' && c != '.' && c != '"');
        const std::string talk = "inn\\NPC\\npc" + std::to_string(n);
        const std::string name =
            page->sound.empty() ? TalkSpeechName(talk, page->npc, n, world.npcUnit(page->npc))
                                : page->sound;
        const std::string file = TalkSpeechFile(talk, name);
        Check(file.rfind("speech\\inn\\NPC\\", 0) == 0);
        Check(file.find("..") == std::string::npos);
    }
    // Event talk names of any digits.
    const std::string event = "battle\\m10\\event" + std::string(text.substr(0, 3));
    Check(TalkSpeechName(event, int(size % 300), 1, std::nullopt).size() < 64 + event.size());
    return 0;
}
