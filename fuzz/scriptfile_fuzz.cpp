// Mission script files: any registry tree (a registry file, or text that compiles into one)
// read as a script adds only what its sections name, and never more instants than the cap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/scriptfile.h"
#include "foundation/files/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRegistry reg;
    reg.SetRootName("scr_fuzz.reg");
    try {
        if (size >= 4 && std::memcmp(data, "&YA1", 4) == 0) { // the registry signature
            CMemFile in(data, size);
            reg.Read(&in);
        } else {
            reg.CompileText(std::string(reinterpret_cast<const char*>(data), size));
        }
    } catch (const CRegException&) {
        return 0;
    }
    ScriptRules rules;
    std::array<int, kScriptVariables> variables{};
    std::string log;
    ReadScriptRules(reg, ScriptPositions{}, rules, variables, log);
    if (rules.instants.size() > static_cast<size_t>(ScriptRules::kMaxInstants))
        std::abort();
    for (const ScriptCheck& check : rules.checks)
        if (check.refs.unit.Get() || check.refs.group.Get() || check.refs.player.Get())
            std::abort(); // nothing to resolve against
    return 0;
}
