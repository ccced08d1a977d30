// regc: compiles registry text form into registry files, and exports them back to text.
//   regc compile <text> <file.reg>
//   regc export <file.reg> <text>
#include <cstdio>
#include <cstring>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"

int main(int argc, char** argv) {
    if (argc != 4 ||
        (std::strcmp(argv[1], "compile") != 0 && std::strcmp(argv[1], "export") != 0)) {
        std::fprintf(stderr, "usage: regc compile <text> <file.reg>\n"
                             "       regc export <file.reg> <text>\n");
        return 2;
    }
    try {
        CRegistry reg;
        if (std::strcmp(argv[1], "compile") == 0) {
            reg.ImportText(argv[2], argv[3]);
        } else {
            CFile in(argv[2], CFile::modeRead);
            reg.SetRootName(argv[2]);
            reg.Read(&in);
            reg.ExportText(argv[3]);
        }
    } catch (const CRegException& e) {
        std::fprintf(stderr, "regc: %s: %s\n", argv[2], e.what());
        return 1;
    } catch (const CFileException& e) {
        std::fprintf(stderr, "regc: %s: %s\n", argv[2], FileErrorText(&e));
        return 1;
    }
    return 0;
}
