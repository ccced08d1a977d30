// Text tables: any bytes load, and every line reads back inside the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/text/texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTextTable table;
    table.LoadBytes("fuzz.txt", reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (int i = 0; i < table.Count(); ++i)
        total += std::strlen(table.GetText(i)) + 1;
    if (total > size + 1)
        std::abort();
    table.Free();
    if (TextLineCount() != 0)
        std::abort();
    return 0;
}
