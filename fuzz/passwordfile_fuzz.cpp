// The password file's text: whatever the bytes, every record reads back the same from the text
// written of them, and a line that is not a usable hash is never taken for one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/passwords/passwordfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<PasswordRecord> records = ParsePasswordRecords(text);
    const std::vector<PasswordRecord> again = ParsePasswordRecords(FormatPasswordRecords(records));
    if (again.size() != records.size())
        std::abort();
    for (size_t i = 0; i < records.size(); ++i) {
        const PasswordRecord& a = records[i];
        const PasswordRecord& b = again[i];
        if (a.name != b.name || a.hash != b.hash || a.extra1 != b.extra1 || a.extra2 != b.extra2)
            std::abort();
        if (a.name.find('\n') != std::string::npos)
            std::abort();
        // The check of a hash's setting is the system's; a line that is not one is refused.
        if (IsPasswordHash(a.hash) && a.hash.front() != '$')
            std::abort();
    }
    return 0;
}
