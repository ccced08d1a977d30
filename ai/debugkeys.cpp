// Debug keys: a player who may cheat toggles the tracing switches and safe mode and asks for
// the turn's timings and the mission's experience, each answered as text lines to everyone.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "ai/aicontroller.h"
#include "world/lists/tokenmap.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/staticdata/tableline.h"
#include "world/world.h"

namespace {

// Debug keys count only for players of a cheat level above this.
constexpr int kDebugCheatLevel = 50;

// The codes: a letter's place in the alphabet.
constexpr int kKeyTurnTracing = 'd' - 'a';
// Letters count from 0, so 'h' is 7, 'q' is 16 and 'u' is 20.
constexpr int kKeyHelp = 'h' - 'a';
constexpr int kKeyTurnStatistics = 'i' - 'a';
constexpr int kKeySafeMode = 'q' - 'a';
constexpr int kKeyScriptTracing = 't' - 'a';
constexpr int kKeyExperience = 'u' - 'a';

// The lines are kept by hand beside the switch in DebugKey: a new key needs its constant, its
// case, its line here and a larger array size.
constexpr std::array<const char*, 6> kHelp{
    " <Alt-h>     This help\n",         " <Alt-q>     Safe mode on/off\n",
    " <Alt-t>     Script tracing on/off\n", " <Alt-i>     Last turn full info\n",
    " <Alt-d>     Turn timings debug\n", " <Alt-u>     XP statistics\n",
};

// The experience report's kinds: a unit's kind byte below this.
constexpr int kReportKinds = 200;
// The name printed for a kind whose sample unit has no row.
constexpr const char* kNoName = "?";

#if defined(__GNUC__)
// Lets the compiler check the arguments of each Format call against its format string.
__attribute__((format(printf, 1, 2)))
#endif
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    // With no buffer, vsnprintf only returns the length the text needs, without the terminator. A
    // negative result means failure and gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra 1 is room for the terminator, which lands on the one the string already keeps
    // after its last character.
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Gives the argument the exact type that %llu expects, whatever ULONGLONG is defined as.
unsigned long long Micro(ULONGLONG a) {
    return static_cast<unsigned long long>(a);
}

// a / n, 0 before the first turn.
unsigned long long PerTurn(ULONGLONG a, ULONGLONG n) {
    return n != 0 ? Micro(a / n) : 0;
}

} // namespace

// A cheat level of exactly 50 is still refused, and a code without a case does nothing.
void CAiController::DebugKey(Player& player, int code) {
    if (player.cheatLevel <= kDebugCheatLevel)
        return;
    CWorldNotifier& out = m_world.Notifier();
    const auto say = [&out](const std::string& text) { out.SendText(text, nullptr); };
    switch (code) {
    case kKeyTurnTracing:
        // The switch is flipped first and then read back, so the message tells the state now
        // stored in the host's block.
        m_debug->SetTurnTracing(!m_debug->TurnTracing());
        say(m_debug->TurnTracing() ? "Turn tracing turned on.\n" : "Turn tracing turned off.\n");
        break;
    case kKeyHelp:
        for (const char* line : kHelp)
            say(line);
        break;
    case kKeyTurnStatistics:
        PrintTurnStatistics();
        break;
    case kKeySafeMode:
        safeMode = !safeMode;
        say(safeMode ? "Safe mode turned on.\n" : "Safe mode turned off.\n");
        break;
    case kKeyScriptTracing:
        m_debug->SetScriptTracing(!m_debug->ScriptTracing());
        say(m_debug->ScriptTracing() ? "Script tracing turned on.\n"
                                     : "Script tracing turned off.\n");
        break;
    case kKeyExperience:
        PrintExperienceStatistics(player);
        break;
    default:
        break;
    }
}

// Prints the last turn's times, then the averages over m_turnCount turns. Without a map the three
// unit counts stay 0 and the times are still printed.
void CAiController::PrintTurnStatistics() {
    CWorldNotifier& out = m_world.Notifier();
    const auto say = [&out](const std::string& text) { out.SendText(text, nullptr); };
    const CTurnStatistics& s = m_stats;
    const ULONGLONG n = m_turnCount;
    unsigned long active = 0;
    unsigned long units = 0;
    unsigned long alwaysActive = 0;
    if (const CWorldMap* map = m_map.Get()) {
        const CAwarenessGrid& a = map->Awareness();
        active = a.alerted;
        // The grid counts alerted and other units apart, so the total shown after the slash is
        // their sum.
        units = a.alerted + a.notAlerted;
        alwaysActive = a.alwaysAlerted;
    }
    say("Last Turn Statistics:\n");
    say("\n");
    say(Format("Turn: %llu, Segment: %llu, Active - %lu/%lu.\n", Micro(s.lastTurn),
               Micro(s.lastUnitTask), active, units));
    say(Format("AI:   %llu, Script:  %llu, Activating: %llu.\n", Micro(s.lastUnits),
               Micro(s.lastScript), Micro(s.lastMapRefresh)));
    say("\n");
    say("Average Turn Statistics:\n");
    say("\n");
    // The segment time is averaged twice, per turn and per sixteenth of a turn: a total of 3200
    // after 10 turns prints as 320(20). Before the first turn both divisors are 0 and PerTurn
    // prints 0.
    say(Format("Turn: %llu, Segment: %llu(%llu), Scripted - %lu.\n", PerTurn(s.totalTurn, n),
               PerTurn(s.totalUnitTask, n), PerTurn(s.totalUnitTask, 16 * n), alwaysActive));
    say(Format("AI:   %llu, Script:  %llu, Activating: %llu.\n", PerTurn(s.totalUnits, n),
               PerTurn(s.totalScript, n), PerTurn(s.totalMapRefresh, n)));
    say("\n");
}

// Counts the live units the player's side regards as enemies, with their experience. Humanoids
// share slot 0 and the others go by their kind byte, so a kind of 200 or more enters neither the
// lines nor the totals.
void CAiController::PrintExperienceStatistics(const Player& player) {
    CWorldNotifier& out = m_world.Notifier();
    const auto say = [&out](const std::string& text) { out.SendText(text, nullptr); };
    struct Kind {
        int count = 0;
        long long experience = 0;
        const Unit* sample = nullptr;
    };
    std::array<Kind, kReportKinds> kinds{};
    int monsters = 0;
    long long monsterExperience = 0;
    say("Mission units stats:\n");
    say("\n");
    TokenListIter it;
    for (Unit* u = it.First(m_world.LiveUnits()); u; u = it.Next()) {
        const Player* owner = u->Owner();
        // The relation is read from the player towards the unit's owner, and a unit without an
        // owner is looked up as id 0.
        if ((m_relations.Get(player.id, owner ? owner->id : 0) & kRelationEnemy) == 0)
            continue;
        if (u->IsHumanoid()) {
            kinds[0].count += 1;
            kinds[0].experience += u->value;
            kinds[0].sample = u;
        } else if (u->kind < kReportKinds) {
            Kind& k = kinds[u->kind];
            k.count += 1;
            k.experience += u->value;
            // Each unit replaces the sample before it, so the last one met lends its row's name to
            // the whole kind.
            k.sample = u;
            monsters += 1;
            monsterExperience += u->value;
        }
    }
    if (kinds[0].count != 0)
        say(Format("%-3d Humans          ( %-6lld xp )\n", kinds[0].count, kinds[0].experience));
    // Starts at 1 because slot 0 has been printed above as the humans' line.
    for (size_t i = 1; i < kinds.size(); ++i) {
        const Kind& k = kinds[i];
        if (k.count == 0)
            continue;
        const TableLine* row = k.sample->staticRow;
        say(Format("%-3d %-15s ( %-6lld xp )\n", k.count, row ? row->name.c_str() : kNoName,
                   k.experience));
    }
    say(Format("\n\nTotal monsters: %d, total monster xp: %lld.\n", monsters, monsterExperience));
    // The mission totals add the humans of slot 0 to the monsters: 12 monsters worth 600 and 3
    // humans worth 150 print as 15 and 750.
    say(Format("\n\nTotal mission: %d, total mission xp: %lld.\n", monsters + kinds[0].count,
               monsterExperience + kinds[0].experience));
}
