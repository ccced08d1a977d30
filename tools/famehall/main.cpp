// famehall: writes a hall of fame file ("famehall.dat") from its text form, with the game's own
// writer, and reads it back with the game's reader.
//   famehall <text> <famehall.dat>
// The text holds a hero a line, best first: the score, a blank and the name; empty lines and
// lines beginning with ";" are skipped.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "campaign/state/famehallfile.h"

namespace {

int Fail(const std::string& source, int line, const std::string& why) {
    std::fprintf(stderr, "famehall: %s:%d: %s\n", source.c_str(), line, why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: famehall <text> <famehall.dat>\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in)
        return Fail(source, 0, "can't be read");
    std::vector<CFameEntry> entries;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty() || text[0] == ';')
            continue;
        std::istringstream fields(text);
        CFameEntry entry;
        if (!(fields >> entry.score) || fields.get() != ' ')
            return Fail(source, line, "a line is a score, a blank and a name");
        std::getline(fields, entry.name);
        if (entry.name.empty() || entry.name.size() > kFameNameLength)
            return Fail(source, line,
                        "a name of 1 to " + std::to_string(kFameNameLength) + " characters");
        if (!entries.empty() && entries.back().score < entry.score)
            return Fail(source, line, "the heroes go best first");
        entries.push_back(entry);
    }
    if (entries.size() > size_t(kFameLimit))
        return Fail(source, 0, "the hall holds at most " + std::to_string(kFameLimit) + " heroes");
    const std::vector<BYTE> bytes = FameHallBytes(entries);
    std::vector<CFameEntry> back;
    std::string error;
    if (!ParseFameHall(bytes, &back, &error) || back != entries)
        return Fail(source, 0, "the written hall does not read back: " + error);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        return Fail(argv[2], 0, "can't be written");
    return 0;
}
