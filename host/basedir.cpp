/*
 * Reads one string value in two queries, first its type and size, then its bytes; a failed step or
 * another type gives an empty string.
 */
#include "host/basedir.h"

#include <cstring>
#include <vector>

#include "platform/regstore.h"

namespace {

constexpr size_t kMaxBaseDir = 255;

} // namespace

std::string ReadServerBaseDir() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::string dir;
    if (RegQueryValueEx(key, kBaseDirValue, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The spare zero ends text stored without a terminator, so strnlen stays inside the
        // buffer.
        std::vector<BYTE> text(size + 1, 0);
        if (RegQueryValueEx(key, kBaseDirValue, &type, text.data(), &size) == ERROR_SUCCESS) {
            const char* s = reinterpret_cast<const char*>(text.data());
            dir.assign(s, strnlen(s, kMaxBaseDir)); // at most 255 characters, as before
        }
    }
    RegCloseKey(key);
    // Added after the cut, so 255 characters can become 256; empty text stays empty.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return dir;
}
