// Talk texts: the pages of a conversation with the campaign's NPCs, in a plain text file
// ("main\text\<talk name>.txt", CR LF lines). A page begins with a header in angle brackets,
// whose keywords are matched in lower case anywhere in it:
//   part=<n>            the page's number (page n is the first header holding "part=" and n)
//   npc=<n>             the speaking NPC (its portrait and speech)
//   iamfemale, iammale, iammage, iamfighter   what the player's hero must be
//   npcalive=<n>, npcdead=<n>                 an NPC that must (not) have a living unit
//   female, male, mage, fighter   what a speaking "Start" NPC's unit must be
//   sound="<name>" or sound=<name>;   the page's speech (else a name made from the talk name)
//   tune=<n>            the music track the page fades to
//   tips=<n>            the tips shown when the conversation ends
// The page's text runs from the line after its header to the line break before the next '<'.
// Numbers are read from at most 5 characters; a speech name is at most 63 letters, digits,
// '_' or '-' (anything else gives the page the made name).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

struct TalkPage {
    int number = 0;
    // The speaking NPC (0: none, and no portrait).
    int npc = 0;
    bool hasNpc = false;
    // The speech name the header gives; empty: the made one.
    std::string sound;
    std::optional<int> tune;
    std::optional<int> tips;
    std::string text;
};

// What a page's conditions are tested against.
struct TalkWorld {
    bool heroFemale = false;
    bool heroMage = false;
    // The flags of the NPC's living unit (mage 0x02, female 0x04); none when it has none.
    std::function<std::optional<DWORD>(int npc)> npcUnit;
    // The NPC's catalogue record has the word "Start".
    std::function<bool(int npc)> isStart;
};

// The longest speech name a header may give, and the longest talk text read.
inline constexpr size_t TalkSoundMax = 63;
inline constexpr size_t TalkTextMax = 256 * 1024;

// Page n of the text, searched from its start: the first header for n whose conditions hold.
std::optional<TalkPage> FindTalkPage(std::string_view text, int n, const TalkWorld& world);

// The speech name of a page without its own: for an event's talk "npc<NPC>e<event>p<page>",
// for a school's talk (an 'l' two after the first 's') the name itself, else the name and
// "p<page>"; a companion (NPC 21 to 24) has it rewritten by its unit's sex and class
// ("mm_22p1": a male mage). companionFlags: the companion's unit's flags.
std::string TalkSpeechName(std::string_view talkName, int npc, int page,
                           std::optional<DWORD> companionFlags);
// "speech\" + the talk name's folder + the speech name + ".wav".
std::string TalkSpeechFile(std::string_view talkName, std::string_view speechName);
// "main\text\" + the talk name + ".txt".
std::string TalkTextFile(std::string_view talkName);
