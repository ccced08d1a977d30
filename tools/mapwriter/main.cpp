// mapwriter: makes a map file from its text description (mapdescription.h).
//   mapwriter <rule tables folder> <art catalogues folder> <description> <map.tvm>
// The tables are the .csv files of World\Data, the catalogues the sources of data/graphics.
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "tools/mapwriter/mapdescription.h"
#include "tools/mapwriter/mapwriter.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: mapwriter <tables folder> <art folder> <description> <map.tvm>\n");
        return 2;
    }
    MapNames names;
    std::string error;
    std::string tables = argv[1];
    if (!tables.empty() && tables.back() != '/')
        tables += '/';
    if (!names.Load(tables, argv[2], &error)) {
        std::fprintf(stderr, "mapwriter: %s\n", error.c_str());
        return 1;
    }
    std::string text;
    {
        CFile in;
        if (!in.Open(argv[3], CFile::modeRead)) {
            std::fprintf(stderr, "mapwriter: can't open %s\n", argv[3]);
            return 1;
        }
        text.resize(in.GetLength());
        text.resize(in.Read(text.data(), static_cast<UINT>(text.size())));
    }
    const std::optional<MapDescription> d = ReadMapDescription(text, names, &error);
    if (!d) {
        std::fprintf(stderr, "%s:%s\n", argv[3], error.c_str());
        return 1;
    }
    const std::vector<BYTE> bytes = WriteMapBytes(*d->map, d->options);
    try {
        CFile out(argv[4], CFile::modeCreate | CFile::modeWrite);
        out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        out.Close();
    } catch (const CFileException& e) {
        std::fprintf(stderr, "mapwriter: can't write %s: %s\n", argv[4], e.what());
        std::remove(argv[4]);
        return 1;
    }
    return 0;
}
