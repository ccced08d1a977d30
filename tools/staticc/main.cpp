// staticc <folder>: reads the eleven .csv tables of a folder, writes Data.bin beside them and
// reads it back. Any warning or error fails, so the sample tables stay clean.
#include <cstdio>
#include <string>

#include "world/staticdata/staticdata.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: staticc <folder with the .csv tables>\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dir.empty() || dir.back() != '/')
        dir += '/';

    bool clean = true;
    auto console = [&clean](const std::string& line) {
        if (line.rfind("WARNING!", 0) == 0 || line.rfind("Error", 0) == 0 ||
            line.rfind("Can't", 0) == 0 || line.rfind("Invalid", 0) == 0)
            clean = false;
        std::printf("%s\n", line.c_str());
    };

    CStaticData tables;
    tables.SetConsole(console);
    if (tables.ParseCsv(dir) != 0)
        return 1;
    tables.WriteBin(dir);

    CStaticData check;
    check.SetConsole(console);
    if (check.Load(dir) != 0) {
        std::fprintf(stderr, "staticc: %sData.bin does not read back\n", dir.c_str());
        clean = false;
    }
    if (!clean) {
        // No Data.bin from tables that need fixing.
        std::remove((dir + "Data.bin").c_str());
        return 1;
    }
    return 0;
}
