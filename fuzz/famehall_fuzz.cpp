// The hall of fame's file read from any bytes: it is refused with a reason or read whole,
// never more than ten heroes with names within their limit, and what was read is written back
// as the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "campaign/state/famehallfile.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CFameEntry> entries;
    std::string error;
    if (!ParseFameHall(std::span<const BYTE>(data, size), &entries, &error)) {
        Check(!error.empty());
        Check(entries.empty());
        return 0;
    }
    Check(entries.size() <= static_cast<size_t>(kFameLimit));
    for (const CFameEntry& e : entries)
        Check(e.name.size() <= kFameNameLength);
    Check(FameHallBytes(entries) == std::vector<BYTE>(data, data + size));
    return 0;
}
