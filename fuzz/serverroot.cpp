#include "fuzz/serverroot.h"

#include <cstdlib>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "host/basedir.h"
#include "platform/regstore.h"

namespace fuzzfiles {

void UseGameAsServerRoot() {
    static const bool done = [] {
        UseGameFiles({"scenario.res"});
        const std::string& scratch = Scratch();
        ::setenv("TARVEL_CONFIG_DIR", (scratch + "/config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
        HKEY key = nullptr;
        Check(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key) == ERROR_SUCCESS);
        const std::string base = std::string(GameDir()) + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        return true;
    }();
    (void)done;
}

} // namespace fuzzfiles
