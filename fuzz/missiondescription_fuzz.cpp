// Mission descriptions as the loader reads them: sections of lines, key values, data rows and
// patrol points. Whatever the text, every section has a name, keeps only lines of at least two
// characters that are no comments, and a row has exactly four fields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/mission/missionsections.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MissionSections sections;
    const bool any = ReadMissionSections(text, sections);
    Check(any || sections.empty());
    for (const auto& [name, section] : sections) {
        Check(name == section.name);
        (void)section.Lookup("Name");
        (void)section.LookupInt("Groups");
        for (size_t i = 0; i < section.lines.size(); ++i) {
            const std::string& line = section.lines[i];
            Check(line.size() >= 2 && line[0] != ';');
            Check(line.find('\n') == std::string::npos);
            (void)section.GetValue(static_cast<int>(i));
            if (IsMissionDataLine(line)) {
                const MissionTableLine row(line);
                Check(row.values.size() == MissionTableLine::kFields);
            }
            int x = 0, y = 0;
            if (ReadPatrolPoint(line, &x, &y))
                Check(line.find(';') != 0);
        }
    }
    return 0;
}
