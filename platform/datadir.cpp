/*
 * Works out the player's data folder from the environment, anew at each call, and creates it on
 * request.
 */
#include "platform/datadir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string UserDataDir() {
    if (const char* dir = std::getenv("TARVEL_DATA_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tarvel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tarvel";
}

bool MakeUserDataDir() {
    namespace fs = std::filesystem;
    const fs::path dir = UserDataDir();
    std::error_code ec;
    // A folder already there keeps the permissions it has.
    if (fs::is_directory(dir, ec))
        return true;
    fs::create_directories(dir, ec);
    // Only the player reads and writes what lies there.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Errors above only land in ec; this last look alone decides the result.
    return fs::is_directory(dir, ec);
}

} // namespace platform
