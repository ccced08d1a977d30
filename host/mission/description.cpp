// The mission description held by the loader: reading the file, finding sections and values,
// reading tables, a hero's name and equipment, and a group's patrol path.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "ai/hostai.h"
#include "host/mission/missionloader.h"
#include "platform/file.h"
#include "world/lists/itemlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

// A description is a small text file; anything larger is not one.
constexpr DWORD kMaxDescriptionBytes = 1u << 20;

// Patrol points lie in cells 8 to 135.
constexpr int kFirstPatrolCell = 8;
constexpr int kLastPatrolCell = 135;

constexpr std::string_view kBagPrefix = "Bag.";
constexpr std::string_view kNameKey = "Name";
constexpr std::string_view kHumansSection = "Humans";

// Both ends count: 8 and 135 pass, 7 and 136 do not. The range also keeps a coordinate within one
// byte, which the packed waypoint in LoadPatrolPaths relies on.
bool InPatrolRange(int v) {
    return v >= kFirstPatrolCell && v <= kLastPatrolCell;
}

// The whole file, or false when it can't be opened or read (or is too large to be one).
bool ReadWholeFile(const std::string& path, std::string* text) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite))
        return false;
    try {
        const DWORD length = file.GetLength();
        // Tested before the buffer is sized, so an oversized file costs no memory.
        if (length > kMaxDescriptionBytes)
            return false;
        // Read fills the buffer in place, so it needs its full length first. The resize after it
        // cuts the text to the bytes really read, and a short read leaves no tail of zeros.
        text->assign(length, '\0');
        text->resize(file.Read(text->data(), length));
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

// The item of the key's class made from the name; null for a key of no class.
std::unique_ptr<Item> MakeItemOfKey(World& world, std::string_view key, const std::string& name) {
    // Callers may pass a whole line, with text after the class word, so only the start is
    // compared.
    if (key.starts_with("Armor"))
        return std::make_unique<Armor>(world, name);
    if (key.starts_with("Weapon"))
        return std::make_unique<Weapon>(world, name);
    if (key.starts_with("Shield"))
        return std::make_unique<Shield>(world, name);
    if (key.starts_with("Item"))
        return std::make_unique<Item>(world, name);
    return nullptr;
}

} // namespace

// The old sections go even when the new file can't be read. In that case nothing is posted and
// campaignShop keeps its former value.
void CMissionLoader::LoadDescription(const std::string& path) {
    // A mission never sees the sections of the one before.
    m_sections.clear();
    std::string text;
    if (!ReadWholeFile(path, &text) || !ReadMissionSections(text, m_sections))
        return;
    m_host.Console().Post("Mission description loaded from " + path);
    m_host.campaignShop = GetWorld().multiplayerMission ? 0 : 1;
}

// The pointer leads into m_sections, so it must not be kept across the next LoadDescription, which
// clears them.
const MissionSection* CMissionLoader::FindSection(std::string_view name) const {
    const auto it = m_sections.find(name);
    return it != m_sections.end() ? &it->second : nullptr;
}

std::string CMissionLoader::LookupSectionValue(std::string_view section,
                                               std::string_view key) const {
    const MissionSection* s = FindSection(section);
    return s ? s->Lookup(key) : std::string();
}

// Returns 0 when the section exists, even without data lines, and 1 when it is absent. Rows are
// appended; what the caller already holds stays.
int CMissionLoader::ReadMissionTable(std::string_view section,
                                     std::vector<MissionTableLine>& rows) const {
    const MissionSection* s = FindSection(section);
    if (!s)
        return 1;
    for (const std::string& line : s->lines)
        if (IsMissionDataLine(line))
            rows.emplace_back(line);
    return 0;
}

bool CMissionLoader::ReadArrivingHumans(std::vector<ArrivingHumansRow>& rows) const {
    std::vector<MissionTableLine> lines;
    if (ReadMissionTable(kHumansSection, lines) != 0)
        return false;
    // Field 1 is clamped: -3 becomes 0, and a number above kMaxRowCount becomes that limit. Fields
    // 2 to 4 pass unchanged.
    for (const MissionTableLine& line : lines)
        rows.push_back({line.name, std::clamp(line.Field(1), 0, kMaxRowCount), line.Field(2),
                        line.Field(3), line.Field(4)});
    return true;
}

// For n = 2 the section is "Humans.Hero2". Without it the hero stays as it is.
void CMissionLoader::LoadHeroBag(Unit& hero, int n) {
    const MissionSection* section = FindSection("Humans.Hero" + std::to_string(n));
    if (!section)
        return;
    World& world = GetWorld();
    for (size_t i = 0; i < section->lines.size(); ++i) {
        const std::string& line = section->lines[i];
        const std::string value = section->GetValue(static_cast<int>(i));
        // ResolveHero accepts only units with a template name as party members, so this line
        // matters beyond display.
        if (line.starts_with(kNameKey)) {
            hero.templateName = value;
            continue;
        }
        const bool carried = line.starts_with(kBagPrefix);
        // "Bag.Weapon" becomes the key "Weapon" with carried set. The key is a view into the line,
        // which the section keeps alive.
        const std::string_view key =
            carried ? std::string_view(line).substr(kBagPrefix.size()) : std::string_view(line);
        std::unique_ptr<Item> item = MakeItemOfKey(world, key, value);
        if (!item) {
            m_host.Console().Post("Strange string " + line + " parsed - discarded.");
            continue;
        }
        if (item->typeId == 0) {
            m_host.Console().Post("Strange item " + line + " loaded - discarded.");
            continue;
        }
        if (carried)
            hero.bag->Add(std::move(item));
        else
            hero.PutOnToBag(std::move(item));
    }
}

// The group must already have its AI state. Old waypoints are dropped before the section is looked
// up, so a missing section leaves the group without any.
void CMissionLoader::LoadPatrolPaths(UnitGroup& group, std::string_view name) {
    std::vector<WORD>& waypoints = group.ai->waypoints;
    waypoints.clear();
    CWorldConsole& console = m_host.Console();
    const MissionSection* section = FindSection(name);
    if (!section) {
        console.Post("Patrol path in section [" + std::string(name) + "] not found");
        return;
    }
    for (size_t i = 0; i < section->lines.size(); ++i) {
        int x = 0, y = 0;
        if (!ReadPatrolPoint(section->lines[i], &x, &y))
            continue;
        // The row goes in the high byte: x 20, y 10 is stored as 10 * 256 + 20 = 2580.
        if (InPatrolRange(x) && InPatrolRange(y))
            waypoints.push_back(static_cast<WORD>(y * 256 + x));
        else
            console.Post("Error in patrol point [" + std::string(name) + "] line " +
                         std::to_string(i + 1));
    }
    // The controller hears of the path only when at least one point was accepted.
    if (!waypoints.empty()) {
        if (CHostAi* ai = Controller())
            ai->AssignPatrolPath(group);
    }
    console.Post("Patrol path loaded.");
}
