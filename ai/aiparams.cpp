/*
 * Fills the AI parameters from a registry file, and answers a registry or file exception with a
 * freshly defaulted struct instead of passing it on.
 */
#include "ai/aiparams.h"

#include "foundation/files/registry.h"
#include "platform/file.h"

CAiParameters ReadAiParameters(const CRegistry& reg) {
    CAiParameters p;
    p.minimalGuardRange = reg.GetInt("Scanning", "MinimalGuardRange", p.minimalGuardRange);
    return p;
}

CAiParameters LoadAiParameters(const char* fileName) {
    try {
        const CRegistry reg(fileName);
        return ReadAiParameters(reg);
    } catch (const CRegException&) {
    } catch (const CFileException&) {
    }
    return CAiParameters();
}
