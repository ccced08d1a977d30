/*
 * Loads a mission's script from its registry file into the rule set. LoadScriptFile parses the
 * file, maps the world's players, groups and units by position, and hands both to ReadScriptRules,
 * which turns numbered sections into checks, instants or patterns. References are resolved at that
 * moment, so a position means the object that stood there at loading, not one that takes its place
 * later. A record that can't be read is dropped with a line in the log while the others still
 * load.
 */
#include "ai/scriptfile.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

#include "ai/aicontroller.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"

namespace {

// Numbers in names and conditions stop growing here, so a long run of digits can't overflow.
constexpr long long kNumberCap = 1000000000;

// The number of the digit run at text[at]; `at` moves past it.
long long ReadNumber(std::string_view text, size_t& at) {
    long long n = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Capping at each step keeps the product near ten times the cap, well within long long,
        // and lets callers cast the result to int.
        n = std::min(n * 10 + (text[at] - '0'), kNumberCap);
        ++at;
    }
    return n;
}

std::string Printf(const char* format, int a, int b = 0, int c = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// One section's record reader.
class SectionReader {
public:
    // Holds references, so the registry, the section name and the log must outlive the reader.
    // ReadScriptRules makes a new one for each numbered section.
    SectionReader(const CRegistry& reg, const std::string& section, const ScriptPositions& at,
                  std::string& log)
        : m_reg(reg), m_section(section), m_at(at), m_log(log) {}

    int Int(const char* key, int def) const { return m_reg.GetInt(m_section.c_str(), key, def); }
    std::optional<std::vector<int>> Ints(const char* key) const {
        std::vector<int> v;
        if (!m_reg.GetIntArray(m_section.c_str(), key, v))
            return std::nullopt;
        return v;
    }

    // Type, parameters and references of a check or an instant; false (said in the log) when
    // a reference that is given does not resolve.
    template <class Record>
    bool Fill(Record& record) const {
        // Values beyond the record's parameters are ignored, and parameters the list doesn't reach
        // keep their defaults.
        if (auto params = Ints("Param"))
            for (size_t i = 0; i < params->size() && i < record.params.size(); ++i)
                record.params[i] = (*params)[i];
        ScriptRefs& refs = record.refs;
        // A key that is absent leaves the reference empty and is accepted; the instants and checks
        // test for that when they run.
        if (auto v = Ints("Unit"); v && !ResolveUnit(*v, refs.unit))
            return false;
        if (auto v = Ints("Group"); v && !ResolveGroup(*v, refs.group))
            return false;
        if (auto v = Ints("Player"); v && !ResolvePlayer(*v, refs.player))
            return false;
        // At most one second reference is read. The first of Unit2, Group2 and Player2 that is
        // given decides the result, and the ones after it are not looked at.
        if (auto v = Ints("Unit2"))
            return ResolveUnit(*v, refs.secondUnit);
        if (auto v = Ints("Group2"))
            return ResolveGroup(*v, refs.secondGroup);
        if (auto v = Ints("Player2"))
            return ResolvePlayer(*v, refs.secondPlayer);
        return true;
    }

private:
    // Keeps the low byte, so that each part fits its place in the packed key: 258 becomes 2. A
    // missing part reads as 0, which lets the failure message print a list that is too short.
    static int Byte(const std::vector<int>& v, size_t i) { return i < v.size() ? v[i] & 0xFF : 0; }

    bool ResolveUnit(const std::vector<int>& v, Ref<Unit>& out) const {
        const int p = Byte(v, 0), g = Byte(v, 1), u = Byte(v, 2);
        // Must pack as ScriptPositions::Of does: player 1, group 2, unit 3 is 65536 + 512 + 3 =
        // 66051.
        const auto it = m_at.units.find(p * 65536 + g * 256 + u);
        if (v.size() < 3 || it == m_at.units.end()) {
            m_log += Printf("SCRIPT: Cannot retrieve unit in check (%d,%d,%d).\n", p, g, u);
            return false;
        }
        out = it->second;
        return true;
    }
    bool ResolveGroup(const std::vector<int>& v, Ref<UnitGroup>& out) const {
        const int p = Byte(v, 0), g = Byte(v, 1);
        const auto it = m_at.groups.find(p * 256 + g);
        if (v.size() < 2 || it == m_at.groups.end()) {
            m_log += Printf("SCRIPT: Cannot retrieve group in check (%d,%d).\n", p, g);
            return false;
        }
        out = it->second;
        return true;
    }
    bool ResolvePlayer(const std::vector<int>& v, Ref<Player>& out) const {
        const int p = Byte(v, 0);
        const auto it = m_at.players.find(p);
        if (v.empty() || it == m_at.players.end()) {
            m_log += Printf("SCRIPT: Cannot retrieve player in check (%d).\n", p);
            return false;
        }
        out = it->second;
        return true;
    }

    const CRegistry& m_reg;
    const std::string& m_section;
    const ScriptPositions& m_at;
    std::string& m_log;
};

// "12>=34": variable 12, operator 4, variable 34. Null for a text that is too long.
std::optional<ScriptNode> ParseCondition(std::string_view text) {
    if (text.size() > kScriptConditionMax)
        return std::nullopt;
    size_t at = 0;
    ScriptNode node;
    // A text that doesn't start with a digit gives variable 0 here, since ReadNumber then moves
    // past nothing.
    node.a = static_cast<int>(ReadNumber(text, at));
    const size_t opStart = at;
    // Whatever lies between the two numbers is the operator, spaces included. One that matches no
    // case below becomes 0, equality, as "=" and "==" do.
    while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    const std::string_view op = text.substr(opStart, at - opStart);
    node.b = static_cast<int>(ReadNumber(text, at));
    // The first character is enough for "not equal", so "!=" and a bare "!" mean the same.
    if (!op.empty() && op[0] == '!')
        node.op = 1;
    else if (op == "<")
        node.op = 3;
    else if (op == "<=")
        node.op = 5;
    else if (op == ">")
        node.op = 2;
    else if (op == ">=")
        node.op = 4;
    else
        node.op = 0;
    return node;
}

void ReadCheck(const SectionReader& in, int n, ScriptRules& rules) {
    ScriptCheck check;
    check.type = in.Int("Type", 0);
    if (check.type == 0)
        return;
    // The section's number is also the variable that receives the result: check 12 writes variable
    // 12. Its range is not tested here; RunChecks skips a number that names no variable.
    check.resultVariable = n;
    if (in.Fill(check))
        rules.checks.push_back(check);
}

void ReadInstant(const SectionReader& in, int n, ScriptRules& rules, std::string& log) {
    ScriptInstant instant;
    instant.type = in.Int("Type", 0);
    if (instant.type == 0)
        return;
    instant.number = n;
    // The number must be tested before InstantSlot, whose result is dereferenced without a check.
    if (n >= ScriptRules::kMaxInstants) {
        log += Printf("SCRIPT: Instant number %d is too large.\n", n);
        return;
    }
    // The slot is asked for after the references resolve, so a refused record takes no place in
    // the rules.
    if (in.Fill(instant))
        *rules.InstantSlot(n) = instant;
}

void ReadPattern(const CRegistry& reg, const std::string& section, int n, ScriptRules& rules,
                 std::string& log) {
    ScriptTrigger trigger;
    trigger.number = n;
    std::vector<std::string> conditions;
    reg.GetStringArray(section.c_str(), "If", conditions);
    for (const std::string& text : conditions) {
        const std::optional<ScriptNode> node = ParseCondition(text);
        if (!node) {
            // Leaving the condition out would make the pattern fire more often: drop it all.
            log += Printf("SCRIPT: Condition too long in pattern %d.\n", n);
            return;
        }
        trigger.conditions.push_back(*node);
    }
    std::vector<WORD> instants;
    reg.GetWordArray(section.c_str(), "Instants", instants);
    trigger.instants.assign(instants.begin(), instants.end());
    trigger.selfDestruct = reg.GetInt(section.c_str(), "SelfDestruct", 0);
    // Added as the last step, so a bad key that throws on the way leaves no half-read trigger
    // behind.
    rules.triggers.push_back(std::move(trigger));
}

} // namespace

// Counts from 1 at each level, following the lists' order. The packed keys need group and unit
// positions of at most 255; a larger one would run into the next field. The map holds plain
// pointers, so it should be used while the lists are unchanged.
ScriptPositions ScriptPositions::Of(PlayerList& players) {
    ScriptPositions at;
    PlayerListIter playerIt;
    int p = 1;
    for (Player* player = playerIt.First(players); player; player = playerIt.Next(), ++p) {
        at.players[p] = player;
        GroupListIter groupIt;
        int g = 1;
        for (UnitGroup* group = groupIt.First(player->groups); group; group = groupIt.Next(), ++g) {
            at.groups[p * 256 + g] = group;
            UnitGroupIter unitIt;
            int u = 1;
            for (Unit* unit = unitIt.First(group->Units()); unit; unit = unitIt.Next(), ++u)
                at.units[p * 65536 + g * 256 + u] = unit;
        }
    }
    return at;
}

// "north.map" gives "World\Mission\scr_north.reg". The fixed parts take 22 characters, which
// leaves 77 for the name.
std::string ScriptFileName(std::string_view name) {
    const std::string path =
        "World\\Mission\\scr_" + std::string(name.substr(0, name.find('.'))) + ".reg";
    return path.size() > kScriptPathMax ? std::string() : path;
}

void ReadScriptRules(const CRegistry& reg, const ScriptPositions& positions, ScriptRules& rules,
                     std::array<int, kScriptVariables>& variables, std::string& log) {
    std::vector<std::string> sections;
    reg.GetSectionNameArray(sections);
    for (const std::string& name : sections) {
        // The number is the first run of digits in the name. Names without one, such as
        // "Variables", are passed over here, and so is number 0.
        size_t at = name.find_first_of("0123456789");
        if (at == std::string::npos)
            continue;
        const int n = static_cast<int>(ReadNumber(name, at));
        if (n == 0)
            continue;
        const SectionReader in(reg, name, positions, log);
        // Caught section by section, so a bad key costs that one section and the loop goes on.
        try {
            // The first letter alone picks the kind, in either case: "Check12" and "c12" are both
            // check 12.
            switch (std::toupper(static_cast<unsigned char>(name[0]))) {
            case 'C': ReadCheck(in, n, rules); break;
            case 'I': ReadInstant(in, n, rules, log); break;
            case 'P': ReadPattern(reg, name, n, rules, log); break;
            default: break;
            }
        } catch (const CRegException&) {
            log += "SCRIPT: Bad key in section " + name + ".\n";
        }
    }
    try {
        std::vector<int> numbers;
        std::vector<int> values;
        // The two lists are paired by index, so unequal lengths set nothing at all. A number out
        // of range is skipped by itself, and variables not named keep their values.
        if (reg.GetIntArray("Variables", "Variable", numbers) &&
            reg.GetIntArray("Variables", "Value", values) && !numbers.empty() &&
            numbers.size() == values.size())
            for (size_t i = 0; i < numbers.size(); ++i)
                if (numbers[i] >= 0 && numbers[i] < kScriptVariables)
                    variables[static_cast<size_t>(numbers[i])] = values[i];
    } catch (const CRegException&) {
        log += "SCRIPT: Bad key in section Variables.\n";
    }
}

void CAiController::LoadScriptFile(const std::string& name) {
    const std::string path = ScriptFileName(name);
    if (path.empty()) {
        std::cout << "SCRIPT: Script name too long " << name << "\n";
        return;
    }
    CResFile file;
    // A script that can't be opened is no error: nothing is printed, and the rules and variables
    // stay as they are.
    if (!file.Open(path.c_str(), CFile::modeRead))
        return;
    CRegistry reg;
    reg.SetRootName(path);
    try {
        // The whole file is parsed before the rules are touched, so one that fails to parse
        // changes nothing.
        reg.Read(&file);
    } catch (const CRegException&) {
        std::cout << "SCRIPT: Cannot load script " << path << "\n";
        return;
    }
    std::string log;
    // Without a player list the positions are empty, and a record that names a unit, group or
    // player is then refused.
    ReadScriptRules(reg, m_players ? ScriptPositions::Of(*m_players) : ScriptPositions{}, m_rules,
                    m_variables, log);
    std::cout << log << "SCRIPT: Script " << path << " is loaded.\n"
              << "SCRIPT: " << m_rules.checks.size() << " checks, " << m_rules.instants.size()
              << " instants, " << m_rules.triggers.size() << " patterns->\n";
    m_scriptPath = path;
}
