// The map's logic made into the AI controller's scripts: instant records, check records and
// pattern records, with the references resolved against the world the load has just built,
// and three special records (drop cells, outposts made from a group, variable initialisers).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "ai/hostai.h"
#include "host/mapfile/mapfile.h"
#include "host/mission/missionloader.h"
#include "ai/scriptrules.h"
#include "world/lists/buildinglist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/building.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/tableline.h"
#include "world/world.h"

namespace {

// Types from here up never become ordinary script records. Instants and checks number their
// special types separately: 65538 is a drop location among instants and a variable initialiser
// among checks.
constexpr int kSpecialRecords = 65538;
constexpr int kDropLocation = 65538;
constexpr int kOutpostFromGroup = 65539;
constexpr int kVariableInitialiser = 65538;
constexpr DWORD kKindGroup = 2;
constexpr DWORD kKindPlayer = 3;
constexpr DWORD kKindUnit = 4;
constexpr DWORD kKindItem = 8;
constexpr DWORD kKindBuilding = 9;
constexpr DWORD kSpecialItemBase = 3608;
constexpr int kLastUnitNumber = 10000;
// Unit values from here name the hero's party by index, from kFirstPremade the premade
// characters of kPremadeNames; values past kLastPremade name nobody.
constexpr int kFirstPartyMember = 10001;
constexpr int kFirstPremade = 11001;
constexpr int kLastPremade = 11008;
// The premade characters, made from the humans rows "PC_" + name.
constexpr const char* kPremadeNames[] = {"Aldric", "Brenna", "Corvin", "Delia",
                                         "Edwin",  "Freya",  "Gareth", "Hilda"};
constexpr const char* kPremadePrefix = "PC_";
// The hero kinds of women: a fighter and a mana caster.
constexpr WORD kFemaleFighterKind = 34;
constexpr WORD kFemaleManaCasterKind = 36;
constexpr BYTE kFaceNumberBits = 0x3F;
constexpr DWORD kSuspiciousInstant = 5000;

bool IsFemale(const Unit& unit) {
    return unit.typeCode == kFemaleFighterKind || unit.typeCode == kFemaleManaCasterKind;
}

// The face number of a unit's face byte.
int FaceOf(const Unit& unit) {
    // The mask keeps the low six bits, so a byte of 0x45 gives face 5.
    return unit.level & kFaceNumberBits;
}

// Null is accepted, so callers can pass the group of a unit that has none. A group without AI
// state gets one here, because the flag lives in it.
void MarkActive(UnitGroup* group) {
    if (!group)
        return;
    if (!group->ai)
        group->ai = std::make_unique<GroupAiState>();
    group->ai->alwaysActive = 1;
}

} // namespace

// The world's objects by the numbers the map gave them.
struct CMissionLoader::LogicLookups {
    // These pointers own nothing. MakeOutpostFromGroup takes units and groups out of the tables as
    // it removes them from the world, so that later records can't reach them.
    std::map<int, Building*> buildings;
    std::map<int, Unit*> units;
    std::map<int, Player*> players;
    std::map<int, UnitGroup*> groups;
};

// The world's objects must exist before this runs. The number tables come first, then instants and
// checks, and patterns last, because a pattern refers to both by the positions they were given
// here. Without a controller nothing is done, and drop locations are not collected either.
void CMissionLoader::LoadScripts(CMapFile& map, bool registerGroups, const MapPlayers& mapPlayers) {
    CHostAi* ai = Controller();
    if (!ai)
        return;
    World& world = GetWorld();
    // In single-player missions the groups of player 1 are registered with the controller, and
    // those of every other player are ordered to hold.
    if (registerGroups && !world.multiplayerMission) {
        PlayerListIter players;
        for (Player* p = players.First(world.Players()); p; p = players.Next()) {
            GroupListIter groups;
            for (UnitGroup* g = groups.First(p->groups); g; g = groups.Next()) {
                if (p->id == 1)
                    ai->RegisterGroup(*g);
                else
                    ai->OrderHold(*g, 0);
            }
        }
    }

    LogicLookups at;
    {
        BuildingList::Iter buildings;
        for (Building* b = buildings.First(world.Buildings()); b; b = buildings.Next())
            at.buildings.emplace(b->number, b);
        // emplace never replaces an entry, so the order of these walks decides who keeps a shared
        // number: a living unit goes before a corpse, and both before a unit found only in a
        // player's own list.
        TokenListIter live;
        for (Unit* u = live.First(world.LiveUnits()); u; u = live.Next())
            at.units.emplace(u->number, u);
        CorpseListIter dead;
        for (Unit* u = dead.First(world.Corpses()); u; u = dead.Next())
            at.units.emplace(u->number, u);
        PlayerListIter players;
        for (Player* p = players.First(world.Players()); p; p = players.Next()) {
            TokenListIter units;
            for (Unit* u = units.First(p->units); u; u = units.Next())
                at.units.emplace(u->number, u);
        }
        // Players and groups by the map's numbers: those of the map's players alone, so that
        // a client's player (whose number is 1 until a map makes it another) and its groups
        // (number 0) are not taken for the map's.
        for (size_t i = 0; i < mapPlayers.size(); ++i) {
            Player* p = mapPlayers[i];
            // An empty slot still uses up its number: slot 2 is map player 3 even when slot 1 is
            // null.
            if (!p)
                continue;
            at.players.emplace(static_cast<int>(i) + 1, p);
            GroupListIter groups;
            for (UnitGroup* g = groups.First(p->groups); g; g = groups.Next())
                at.groups.emplace(g->tag, g);
        }
    }

    ScriptRules& rules = ai->Rules();
    // These two maps lead from a record's number in the map file to its position in
    // rules.instants, or to its script variable.
    std::map<DWORD, int> instantOf;
    std::map<DWORD, int> variableOf;

    // Instants.
    int ordinary = 0;
    for (const MapLogicRecord& r : map.instants)
        if (r.type < kSpecialRecords)
            ++ordinary;
    // There is room for every ordinary record, but n moves on only when one is kept. If the second
    // of three fails, the third takes position 1 and position 2 stays a default entry.
    rules.instants.assign(static_cast<size_t>(ordinary), ScriptInstant{});
    int n = 0;
    for (const MapLogicRecord& r : map.instants) {
        if (r.type == kDropLocation) {
            // Only the low byte of each coordinate counts, and the row goes in the high byte: x
            // 30, y 40 is stored as 40 * 256 + 30 = 10270.
            const int x = static_cast<int>(r.values[0] & 0xFF);
            const int y = static_cast<int>(r.values[1] & 0xFF);
            m_dropLocations.push_back(static_cast<WORD>(y * 256 + x));
            continue;
        }
        // The position of this record among the instants matters. Making the outpost takes the
        // group and its units out of the tables, so a record further down that names them no
        // longer resolves.
        if (r.type == kOutpostFromGroup) {
            // A saved game holds the outposts made when the mission started.
            if (!m_rulesOnly)
                MakeOutpostFromGroup(r, at);
            continue;
        }
        if (r.type >= kSpecialRecords)
            continue;
        // FillLogic writes straight into this slot, so a failed record may leave some references
        // behind; the slot is blanked below before the next record takes it.
        ScriptInstant& instant = rules.instants[static_cast<size_t>(n)];
        // Made again for a saved game, a record keeps its place though an object it names has
        // gone since the mission started (the reference reads null, as it did before the save).
        if (FillLogic(r, at, instant.refs, instant.params, true, false) || m_rulesOnly) {
            instant.number = n;
            instant.type = r.type;
            // Plain assignment: if two instants share a number, patterns get the later one.
            instantOf[r.number] = n;
            ++n;
        } else {
            instant = ScriptInstant{};
            MissionWarning("Failed to create instant " + std::to_string(r.number) + " " + r.name);
        }
    }

    // Checks.
    n = 0;
    for (const MapLogicRecord& r : map.checks) {
        // Here n counts script variables, not entries of rules.checks. An initialiser takes a
        // variable without adding a check, so with one initialiser followed by one check, the
        // check sits at index 0 and writes variable 1. Code that looks for a check by variable
        // must compare resultVariable, as the pattern loop does.
        variableOf[r.number] = n;
        if (r.type == kVariableInitialiser) {
            ai->SetScriptVariable(n, static_cast<int>(r.values[0]));
            ++n;
            continue;
        }
        if (r.type >= kSpecialRecords)
            continue;
        ScriptCheck check;
        check.resultVariable = n;
        check.type = r.type;
        check.enabledWord = r.extra;
        // Starts at 0 and counts how often patterns name this check; the pattern loop raises it.
        check.spareWord = 0;
        // Checks of type 1 resolve their objects without marking any group active.
        if (FillLogic(r, at, check.refs, check.params, false, r.type == 1) || m_rulesOnly) {
            rules.checks.push_back(check);
            ++n;
        } else {
            // A failed check names no variable: a pattern naming it is dropped below.
            variableOf.erase(r.number);
            MissionWarning("Failed to create check " + std::to_string(r.number) + " " + r.name);
        }
    }

    // Patterns.
    for (size_t p = 0; p < map.patterns.size(); ++p) {
        const auto& w = map.patterns[p].words;
        // A zero in the first condition word drops the whole pattern, even if later pairs are
        // filled.
        if (w[MapPattern::FirstCondition] == 0)
            continue;
        ScriptTrigger trigger;
        // This is the position in the map's list, not in rules.triggers, so it stays the same when
        // earlier patterns are dropped.
        trigger.number = static_cast<int>(p);
        bool broken = false;
        for (size_t c = 0; c < 3; ++c) {
            const DWORD a = w[MapPattern::FirstCondition + 2 * c];
            const DWORD b = w[MapPattern::FirstCondition + 2 * c + 1];
            // A pair needs both checks. For c = 1 these are words 34 and 35, and the operator that
            // goes with them is word 43; a skipped pair leaves its operator unused.
            if (a == 0 || b == 0)
                continue;
            const auto va = variableOf.find(a);
            const auto vb = variableOf.find(b);
            if (va == variableOf.end() || vb == variableOf.end()) {
                // Reading variable 0 instead would fire the pattern at random.
                MissionWarning("Pattern " + std::to_string(p) + " names unknown check " +
                               std::to_string(va == variableOf.end() ? a : b) + ".");
                broken = true;
                break;
            }
            // Each side of the condition is counted, so a check compared with itself counts twice.
            // A variable set by an initialiser has no check and counts nowhere. The break leaves
            // only the search through the checks.
            for (int v : {va->second, vb->second})
                for (ScriptCheck& check : rules.checks)
                    if (check.resultVariable == v) {
                        ++check.spareWord;
                        break;
                    }
            trigger.conditions.push_back(
                {va->second, vb->second, static_cast<int>(w[MapPattern::FirstOperator + c])});
        }
        if (broken)
            continue;
        for (size_t i = 0; i < 4; ++i) {
            const DWORD number = w[MapPattern::FirstInstant + i];
            if (number == 0)
                continue;
            // This only warns; the number is still looked up and used if an instant has it.
            if (number > kSuspiciousInstant)
                MissionWarning("Reference to suspicsious instant (" + std::to_string(number) +
                               ") from pattern " + std::to_string(p) + ".");
            const auto found = instantOf.find(number);
            if (found == instantOf.end()) {
                MissionWarning("Pattern " + std::to_string(p) + " names unknown instant " +
                               std::to_string(number) + ".");
                // An unknown instant costs the pattern just that instant, whereas an unknown check
                // costs the whole pattern.
                continue;
            }
            trigger.instants.push_back(found->second);
        }
        // A pattern can get here without conditions, for instance when word 32 is 5 and word 33 is
        // 0. It is still added, with selfDestruct at its default.
        if (!trigger.conditions.empty())
            trigger.selfDestruct = static_cast<int>(w[MapPattern::SelfDestruct]);
        rules.triggers.push_back(std::move(trigger));
    }
}

// Sorts the ten arguments by kind into object references and plain parameters. The first group,
// player or unit goes to its own reference and further ones to the shared second place. A
// reference that fails makes the result false but does not stop the walk, so every failure is
// warned about and a caller that keeps the record regardless has all the rest.
bool CMissionLoader::FillLogic(const MapLogicRecord& r, const LogicLookups& at, ScriptRefs& refs,
                               std::array<int, 10>& params, bool instantOrder, bool noMarks) {
    bool resolved = true;
    bool firstGroup = true, firstPlayer = true, firstUnit = true;
    size_t param = 0;
    auto groupOfSecondUnit = [&]() -> UnitGroup* {
        Unit* u = refs.secondUnit.Get();
        return u ? u->Group() : nullptr;
    };
    auto groupOfUnit = [&]() -> UnitGroup* {
        Unit* u = refs.unit.Get();
        return u ? u->Group() : nullptr;
    };
    // The three second references act as one place: whichever kind is stored last clears the other
    // two.
    auto clearSecond = [&refs] {
        refs.secondUnit = nullptr;
        refs.secondGroup = nullptr;
        refs.secondPlayer = nullptr;
    };
    for (size_t i = 0; i < MapLogicRecord::ArgumentCount; ++i) {
        const DWORD value = r.values[i];
        switch (r.kinds[i]) {
        case kKindGroup: {
            UnitGroup* g = ResolveGroup(at, static_cast<int>(value));
            resolved = resolved && g;
            // The first place is used up even when the group was not found, so a second group
            // never slides into it and changes the meaning of the record.
            if (firstGroup) {
                refs.group = g;
                firstGroup = false;
            } else {
                clearSecond();
                refs.secondGroup = g;
            }
            // The first group has precedence: the second is marked only when the first reference
            // is null.
            if (!noMarks)
                MarkActive(refs.group.Get() ? refs.group.Get() : refs.secondGroup.Get());
            break;
        }
        case kKindPlayer: {
            Player* p = ResolvePlayer(at, static_cast<int>(value));
            resolved = resolved && p;
            if (firstPlayer) {
                refs.player = p;
                firstPlayer = false;
            } else {
                clearSecond();
                refs.secondPlayer = p;
            }
            break;
        }
        case kKindUnit: {
            Unit* u = ResolveUnit(at, static_cast<int>(value));
            resolved = resolved && u;
            if (firstUnit) {
                refs.unit = u;
                firstUnit = false;
            } else {
                clearSecond();
                refs.secondUnit = u;
            }
            // The order matters once two units are present. An instant prefers the group of the
            // second unit and a check that of the first; the other serves when the preferred one
            // is missing or has no group.
            if (!noMarks) {
                if (instantOrder)
                    MarkActive(groupOfSecondUnit() ? groupOfSecondUnit() : groupOfUnit());
                else
                    MarkActive(groupOfUnit() ? groupOfUnit() : groupOfSecondUnit());
            }
            break;
        }
        case kKindItem:
            // An item value is an offset: 5 gives code 3613. There is nothing to look up, so it
            // can't fail.
            refs.itemCode = static_cast<WORD>(value + kSpecialItemBase);
            break;
        case kKindBuilding: {
            Building* b = ResolveBuilding(at, static_cast<int>(value));
            resolved = resolved && b;
            // Buildings have no second place, so a later one replaces an earlier one.
            refs.building = b;
            break;
        }
        default:
            // Every other kind is a plain number, packed without gaps. Kinds 2, 0, 0 with values
            // 7, 30, 40 make 7 the group and give params[0] = 30 and params[1] = 40.
            if (param < params.size())
                params[param++] = static_cast<int>(value);
            break;
        }
    }
    return resolved;
}

Unit* CMissionLoader::ResolveUnit(const LogicLookups& at, int value) {
    // Map unit numbers end at 10000; anything higher names a hero and never touches the table.
    if (value > kLastUnitNumber) {
        Unit* found = ResolveHero(value);
        if (!found)
            MissionWarning("Can't resolve hero " + std::to_string(value) + ".");
        return found;
    }
    const auto found = at.units.find(value);
    // The table may hold units numbered 0 or below, since it takes every unit it meets, so such
    // values are refused here even when the lookup finds one.
    if (value < 1 || found == at.units.end()) {
        MissionWarning("Can't resolve unit " + std::to_string(value) + ".");
        return nullptr;
    }
    return found->second;
}

Unit* CMissionLoader::ResolveHero(int value) {
    World& world = GetWorld();
    // The upper limit also keeps the index into kPremadeNames in range, as 11008 is its last
    // entry.
    if (world.multiplayerMission || value > kLastPremade)
        return nullptr;
    // The single player: the human who plays the mission.
    Player* self = world.Players().FindIf([](const Player& p) { return !p.IsComputer(); });
    if (!self)
        return nullptr;
    // The first unit the test accepts, among the player's own and then the living ones.
    auto first = [&world, self](auto wanted) -> Unit* {
        TokenListIter own;
        for (Unit* u = own.First(self->units); u; u = own.Next())
            if (wanted(*u))
                return u;
        TokenListIter live;
        for (Unit* u = live.First(world.LiveUnits()); u; u = live.Next())
            if (wanted(*u))
                return u;
        return nullptr;
    };
    if (value >= kFirstPremade) {
        // For example 11003 gives index 2 and the row "PC_Corvin".
        const std::string row = std::string(kPremadePrefix) + kPremadeNames[value - kFirstPremade];
        return first([&row](const Unit& u) { return u.staticRow && u.staticRow->name == row; });
    }
    // A member of the hero's party, told by the catalogue beside the hero's looks.
    Unit* hero = self->hero.Get();
    if (!hero)
        return nullptr;
    const CNpcCatalogue& npcs = m_host.Npcs();
    // Counted from 0: 10001 gives 0, the hero, and 10003 gives 2.
    const int k = value - kFirstPartyMember;
    const auto member = [&npcs, hero, k](const Unit& u) {
        // The cheap test comes first and leaves out every unit that was given no template name,
        // such as an ordinary unit that happens to share the looks.
        return !u.templateName.empty() &&
               npcs.MatchesPartyNpc(IsFemale(*hero), hero->IsManaCaster(), FaceOf(*hero),
                                    IsFemale(u), u.IsManaCaster(), FaceOf(u), k);
    };
    // The hero's own looks are the hero's first: a companion who joined the party may share
    // them, and stand before the hero in the player's units.
    if (k == 0 && member(*hero))
        return hero;
    return first(member);
}

// The value is the map's player number, one more than the slot in mapPlayers, and not the player's
// id.
Player* CMissionLoader::ResolvePlayer(const LogicLookups& at, int value) {
    const auto found = at.players.find(value);
    if (found == at.players.end()) {
        MissionWarning("Can't resolve player " + std::to_string(value) + ".");
        return nullptr;
    }
    return found->second;
}

UnitGroup* CMissionLoader::ResolveGroup(const LogicLookups& at, int value) {
    const auto found = at.groups.find(value);
    if (found == at.groups.end()) {
        MissionWarning("Can't resolve group " + std::to_string(value) + ".");
        return nullptr;
    }
    return found->second;
}

// Outposts made from groups during this load are not in the table, which is filled before the
// first instant is handled.
Building* CMissionLoader::ResolveBuilding(const LogicLookups& at, int value) {
    const auto found = at.buildings.find(value);
    if (found == at.buildings.end()) {
        MissionWarning("Can't resolve building " + std::to_string(value) + ".");
        return nullptr;
    }
    return found->second;
}

// Replaces a group on the map by an outpost that produces the same kinds in the same numbers.
// Values 0 and 1 are the cell, 2 is handed to every SetProduction call, 3 is the period and 4 the
// group's number.
void CMissionLoader::MakeOutpostFromGroup(const MapLogicRecord& r, LogicLookups& at) {
    World& world = GetWorld();
    CWorldMap* worldMap = world.Map();
    const int x = static_cast<int>(r.values[0] & 0xFF);
    const int y = static_cast<int>(r.values[1] & 0xFF);
    // Tested before anything is changed, so a bad cell leaves the group and its units in place.
    if (!worldMap || !worldMap->IsInside(x, y)) {
        MissionWarning("Failed to create instant " + std::to_string(r.number) + " " + r.name);
        return;
    }
    const int word = static_cast<int>(r.values[2]);
    const int groupNumber = static_cast<int>(r.values[4]);
    auto outpost = std::make_unique<Outpost>(world, CLocation(x, y, worldMap));
    // Counted apart because the same kind number can occur in both: two humanoids of kind 3 and
    // one other unit of kind 3 give humanoids[3] = 2 and others[3] = 1.
    std::map<int, int> humanoids;
    std::map<int, int> others;
    const auto found = at.groups.find(groupNumber);
    // Without the group the outpost is still made, but with no production and no owner set here.
    if (found != at.groups.end()) {
        UnitGroup* group = found->second;
        Player* owner = group->Owner();
        // The units are copied out first, since the loop below takes them from the group, which
        // would upset an iterator still walking it.
        std::vector<Unit*> units;
        UnitGroupIter it;
        for (Unit* u = it.First(group->Units()); u; u = it.Next())
            units.push_back(u);
        for (Unit* u : units) {
            // Set anew for each unit, so the last unit's owner stands.
            outpost->owner = u->Owner();
            (u->IsHumanoid() ? humanoids : others)[u->kind] += 1;
            // Searched by pointer, not by number, because another unit may hold the entry for the
            // same number. erase returns the next position, which keeps the walk valid.
            for (auto e = at.units.begin(); e != at.units.end();)
                e = e->second == u ? at.units.erase(e) : std::next(e);
            // The unit leaves the living list and the map while it still surely exists; it is not
            // touched again after its owner deletes it.
            world.LiveUnits().Remove(u);
            worldMap->RemoveUnit(*u);
            if (Player* p = u->Owner())
                p->DeleteUnit(*u);
            else
                group->RemoveUnit(*u);
        }
        // found is no longer usable after this, which is why the group pointer and its owner were
        // taken beforehand. The group itself goes last, by address, once it has been emptied.
        at.groups.erase(found);
        if (owner)
            owner->groups.DeleteIf([group](const UnitGroup& g) { return &g == group; });
    }
    for (const auto& [kind, count] : others)
        outpost->SetProduction(kind, false, count, word);
    for (const auto& [kind, count] : humanoids)
        outpost->SetProduction(kind, true, count, word);
    outpost->period = static_cast<int>(r.values[3]);
    // The number by which scripts name the outpost.
    outpost->number = groupNumber;
    // Comes last because the list takes the outpost over, leaving the local pointer empty.
    world.Buildings().AddWithNewId(std::move(outpost));
}
