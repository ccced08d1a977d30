/*
 * Cuts a mission description's text into named sections and looks values up in their lines.
 * ReadMissionSections does the cutting in one pass and keeps the lines as text; what a line means
 * is settled later, by whichever lookup reads it. A key that is missing and a key with nothing
 * after its "=" both come back as "", so callers can't tell them apart.
 */
#include "host/mission/missionsections.h"

#include <climits>

namespace {

// A line without its line end.
std::string_view Chomp(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

bool OpensSection(std::string_view line) {
    return line.size() >= 2 && line.front() == '[';
}

std::string ValueOf(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {};
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    return std::string(value);
}

} // namespace

std::string MissionSection::GetValue(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= lines.size())
        return {};
    return ValueOf(lines[static_cast<size_t>(i)]);
}

std::string MissionSection::Lookup(std::string_view key) const {
    for (const std::string& line : lines)
        if (std::string_view(line).starts_with(key))
            return ValueOf(line);
    return {};
}

int MissionSection::LookupInt(std::string_view key) const {
    return LeadingInteger(Lookup(key));
}

// The first "{" and the first "=" decide by their order: "a={b}" is no row, while "a{b=c}" and
// "a=b" are.
bool IsMissionDataLine(std::string_view line) {
    const size_t brace = line.find('{');
    if (brace == std::string_view::npos)
        return true;
    const size_t eq = line.find('=');
    return eq == std::string_view::npos || eq > brace;
}

bool ReadMissionSections(std::string_view text, MissionSections& sections) {
    MissionSection current;
    bool open = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Chomp(text.substr(start, end - start));
        start = end + 1;
        if (OpensSection(line)) {
            // A section is stored when the next header shows that it has ended. The key is copied
            // from current.name before the assignment moves the section out.
            if (open)
                sections[current.name] = std::move(current);
            current = MissionSection{};
            // "[Items]" has 7 characters, so 5 are taken from position 1; "[]" opens a section
            // with an empty name.
            current.name = std::string(line.substr(1, line.size() - 2));
            open = true;
            continue;
        }
        if (!open || line.size() < 2 || line.front() == ';')
            continue;
        current.lines.emplace_back(line);
    }
    // No header follows the last section, so it is stored here.
    if (open)
        sections[current.name] = std::move(current);
    return open;
}

bool ReadPatrolPoint(std::string_view line, int* x, int* y) {
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos || semi == 0)
        return false;
    *x = LeadingInteger(line.substr(0, semi));
    *y = LeadingInteger(line.substr(semi + 1));
    return true;
}
