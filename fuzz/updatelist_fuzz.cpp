// The update list: any text marks names of the mounted archives as taken from disk, and every
// name it holds opens from disk or not at all.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/files/filesystem.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles({"main.res"}), true);
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzfiles::Put("update.lst", text);
    {
        const fuzzfiles::InScratch here;
        LoadUpdateList("update.lst");
    }
    size_t start = 0;
    for (int lines = 0; start < text.size() && lines < 16; ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string name(text.substr(start, end - start));
        CResFile file;
        CFileException error;
        if (name.find('\0') == std::string::npos &&
            file.Open(name.c_str(), CFile::modeRead, &error))
            fuzzfiles::Check(file.GetPosition() == 0);
        start = end + 1;
    }
    return 0;
}
