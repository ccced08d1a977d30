/*
 * Process-wide setup for targets that run the host. Each function does its work in the initialiser
 * of a local static, so the first call does it all and later calls return at once.
 */
#include "fuzz/serverroot.h"

#include <cstdlib>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "host/basedir.h"
#include "platform/regstore.h"
#include "world/staticdata/staticdata.h"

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
        // The size counts the terminating zero, as REG_SZ data should: a path of 20 characters is
        // stored as 21 bytes.
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        return true;
    }();
    (void)done;
}

CStaticData& GameTables() {
    // Never deleted, so the returned reference stays good until the process ends.
    static CStaticData* tables = [] {
        auto* t = new CStaticData;
        t->SetConsole([](const std::string&) {});
        Check(t->LoadOrRebuild(std::string(GameDir()) + "/World/Data/") == 0);
        return t;
    }();
    return *tables;
}

} // namespace fuzzfiles
