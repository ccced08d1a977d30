// The server state file that server lists read (the title and the number of human players),
// and the session statistics appended to "Stats.lst".
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <system_error>

#include "host/gameserver.h"
#include "host/savegame/savefile.h"
#include "platform/diskpath.h"
#include "world/lists/playerlist.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateExtension = ".srv";
// The limit counts the extension too.
constexpr std::size_t kMaxStateName = 64;
constexpr const char* kStatsFile = "Stats.lst";
// Shorter games leave no statistics.
constexpr DWORD kMinStatsRounds = 1800;
// The monster kinds the statistics count among the corpses.
constexpr int kFirstMonsterKind = 65;
constexpr int kLastMonsterKind = 99;
constexpr int kRankingLines = 10;

// Plain ASCII ranges, whatever the locale. No separator or colon passes, which keeps the state
// file in the server's folder.
bool IsStateNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

// The result is cut at 255 characters. The values go straight to snprintf, so they must match the
// format, and a std::string has to be passed as c_str().
std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// One ranking: at most ten records by the value, higher first (equal values in the order
// the records were made), up to the first of value 0.
void WriteRanking(std::string& out, const char* title,
                  std::vector<SessionStatsRecord>& records, int SessionStatsRecord::*value) {
    // The sort reorders the caller's vector itself; equal values keep the order they came in with.
    std::stable_sort(records.begin(), records.end(),
                     [value](const SessionStatsRecord& a, const SessionStatsRecord& b) {
                         return a.*value > b.*value;
                     });
    out += title;
    const std::size_t n = std::min<std::size_t>(records.size(), kRankingLines);
    // Values of 7, 3, 0 and 0 write two lines: after the descending sort the first 0 ends the
    // useful part.
    for (std::size_t i = 0; i < n && records[i].*value != 0; ++i)
        out += Format("%-23s %7d\n", records[i].name.c_str(), records[i].*value);
}

void WriteHeroStats(std::string& out, const Unit& hero) {
    out += Format("max HP   %5d\n", hero.maxHitPoints);
    out += Format("to Hit   %5d\n", hero.damage.attack);
    out += Format("AC       %5d\n", hero.defence.defence);
    out += Format("Kills    %5d\n", hero.killCount);
    out += Format("Rating   %5d\n", hero.value);
}

} // namespace

// Finds the player's record by name, or makes one. Kills add up over the calls, so 12 and then 5
// give 17, while rating and experience are replaced by the hero's present values.
void SessionStats::Update(const Player& player) {
    if (player.IsComputer())
        return;
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [&](const SessionStatsRecord& r) { return r.name == player.name; });
    if (it == m_records.end()) {
        m_records.push_back({player.name});
        // Taken again because push_back may have moved the records and left the old iterator
        // invalid.
        it = m_records.end() - 1;
    }
    it->kills += player.nonHumanKills;
    // A player without a hero keeps the rating and experience recorded earlier.
    if (const Unit* hero = player.hero.Get()) {
        it->rating = hero->value;
        const auto* humanoid = dynamic_cast<const Humanoid*>(hero);
        it->experience = humanoid ? std::accumulate(humanoid->skillExperience.begin(),
                                                    humanoid->skillExperience.end(), 0)
                                  : 0;
    }
}

// An empty name is accepted and means no state file. A refused name also clears the one set
// before, so nothing more is written under the old name.
bool CGameServer::SetServerStateFile(const std::string& name) {
    const std::size_t n = std::char_traits<char>::length(kStateExtension);
    // The order matters: the length is known to exceed the extension's 4 characters before substr
    // subtracts them, as a shorter name would wrap the unsigned difference. "a.srv" passes, ".srv"
    // alone doesn't.
    const bool plain = !name.empty() && name.size() <= kMaxStateName && name.front() != '.' &&
                       name.size() > n &&
                       platform::EqualsNoCase(name.substr(name.size() - n), kStateExtension) &&
                       std::all_of(name.begin(), name.end(), IsStateNameCharacter);
    if (!name.empty() && !plain) {
        m_console.Post("Server state file " + name + " refused: not a plain .srv name.");
        m_serverStateFile.clear();
        return false;
    }
    m_serverStateFile = name;
    return true;
}

void CGameServer::WriteServerState() {
    if (m_serverStateFile.empty())
        return;
    // The text is made here, on the main thread; the writer's thread only writes it (a file
    // that can't be written is passed over: the next change writes it again).
    m_stateWriter.Post(ServerFolder() / m_serverStateFile,
                       description + "\n" + std::to_string(m_world.Players().CountPlayers()) + "\n");
}

void CGameServer::DeleteServerState() {
    if (m_serverStateFile.empty())
        return;
    // Cancel drops a waiting text and waits for a write under way; without it the writer could put
    // the file back after the removal.
    m_stateWriter.Cancel();
    std::error_code error;
    // With the error_code a file that isn't there, or can't be removed, throws nothing.
    fs::remove(ServerFolder() / m_serverStateFile, error);
}

// Returns true also when the game was too short for statistics; false means that the file could
// not be written.
bool CGameServer::WriteSessionStats() {
    World& world = m_world;
    const DWORD s = world.roundCounter;
    if (s < kMinStatsRounds)
        return true;
    PlayerList& players = world.Players();
    const int playerCount = players.Count();

    std::string out = "=============================================\n";
    out += "Session statistic.\n\n";
    out += "Map used : " + mapName + "\n\n";
    // A round is shown as one second: 3725 rounds give 1 hour, 02 minutes and 05 seconds, and the
    // minimum of 1800 is half an hour.
    out += Format("Game lasts approximatly for %d hours %02d minutes %02d seconds  (%d Turns)\n",
                  static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60), static_cast<int>(s));
    out += "Current number of players in the game : " + std::to_string(playerCount) + "\n";
    out += "Alive Monsters : " + std::to_string(world.LiveUnits().Count() - playerCount) + "\n";

    out += "\nMonster\t\t\tKilled\n";
    // The corpses are counted by kind in one pass, then printed in order of kind; a kind without
    // corpses gets no line.
    std::map<int, int> dead;
    CorpseMap::Iter corpses;
    for (Unit* u = corpses.First(world.Corpses()); u; u = corpses.Next())
        ++dead[u->kind];
    for (int k = kFirstMonsterKind; k <= kLastMonsterKind; ++k) {
        const auto it = dead.find(k);
        if (it == dead.end())
            continue;
        const TableLine* row = m_tables.units.At(k);
        // A kind without a row in the unit table still shows its count, with a blank name.
        out += Format("%-24s %5d\n", row ? row->name.c_str() : "", it->second);
    }
    // Counts every corpse, also of kinds outside the range listed above, so it can exceed the sum
    // of the lines.
    out += Format("Total Dead Monsters\t %5d\n", world.Corpses().Count());

    out += "\nPlayers statistics\n\n";
    PlayerListIter it;
    for (Player* p = it.First(players); p; p = it.Next()) {
        // The records are brought up to date here, before the rankings below read them.
        m_stats.Update(*p);
        out += "===  " + p->name + "  ===\nkills " + std::to_string(p->nonHumanKills) +
               " enemies\n";
        if (const Unit* hero = p->hero.Get())
            WriteHeroStats(out, *hero);
        out += "\n";
    }

    std::vector<SessionStatsRecord>& records = m_stats.Records();
    // A ranking needs at least two records to compare. They are kept by name in m_stats, so they
    // can include players who are no longer in the game.
    if (records.size() > 1) {
        WriteRanking(out, "\n========  Best Rating  ========\n", records,
                     &SessionStatsRecord::rating);
        WriteRanking(out, "\n=======  Most Violent  ========\n", records,
                     &SessionStatsRecord::kills);
        WriteRanking(out, "\n======  Most Expirienced ======\n", records,
                     &SessionStatsRecord::experience);
    }

    const fs::path file = ServerFolder() / kStatsFile;
    std::ofstream stream(file, std::ios::binary | std::ios::app);
    stream << out;
    // Flushed before the test, since a failed write may show only when the buffer goes out. A file
    // that didn't open fails the same test.
    stream.flush();
    if (!stream) {
        m_console.Post("Session statistics not written to " + file.string() + ".");
        return false;
    }
    return true;
}
