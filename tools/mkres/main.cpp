// mkres: packs a folder into a resource archive.
//   mkres <folder> <archive.res>
// Names are lower-cased; the archive's root name is its base name.
#include <cstdio>
#include <string>

#include "tools/mkres/reswriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkres <folder> <archive.res>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string archive = argv[2];

    std::string base = archive.substr(archive.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    std::string why = CResWriter::CheckName(base);
    if (why.empty())
        for (char c : base)
            if (c >= 'A' && c <= 'Z')
                why = "archive name must be lower case";
    if (!why.empty()) {
        std::fprintf(stderr, "mkres: %s: %s\n", archive.c_str(), why.c_str());
        return 1;
    }

    CResWriter writer;
    std::string error;
    if (!writer.AddFolder(folder, &error) || !writer.WriteFile(archive, &error)) {
        std::fprintf(stderr, "mkres: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
