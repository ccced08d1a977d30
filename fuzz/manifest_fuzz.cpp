// The patch's checksum list: any text is read or refused, and what is read holds what it says.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "patcher/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CManifestEntry> entries;
    int badLine = 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!ParseManifest(text, &entries, &badLine)) {
        if (badLine < 1 || !entries.empty())
            std::abort();
        return 0;
    }
    std::set<std::string> names;
    for (const CManifestEntry& e : entries) {
        if (e.digest.size() != 64 ||
            e.digest.find_first_not_of("0123456789abcdef") != std::string::npos || e.name.empty() ||
            e.name.find('\n') != std::string::npos || !names.insert(e.name).second)
            std::abort();
    }
    return 0;
}
