// A server-list file from any bytes: read whole or refused, its three texts never longer than
// the login and the address hold, each the start of its line.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 3> entry{"x", "y", "z"};
    if (!ParseServerList(bytes.substr(0, ServerListReadLimit), &entry)) {
        if (entry[0] != "x" || entry[1] != "y" || entry[2] != "z")
            std::abort();
        return 0;
    }
    if (entry[0].size() > ServerListNameLength || entry[1].size() > ServerListNameLength ||
        entry[2].size() > ServerListAddressLength)
        std::abort();
    for (const std::string& line : entry)
        if (line.find('\n') != std::string::npos || bytes.find(line) == std::string_view::npos)
            std::abort();
    return 0;
}
