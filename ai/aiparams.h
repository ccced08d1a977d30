// The AI's parameter file, "World\Data\ai.reg": one value, the smallest radius a holding group
// guards. A file that is missing or can't be read gives the default.
#pragma once

class CRegistry;

inline constexpr const char* kAiParameterFile = "World\\Data\\ai.reg";

struct CAiParameters {
    // Key "MinimalGuardRange" of section "Scanning".
    int minimalGuardRange = 10;
};

// The parameters of a registry tree; a key of the wrong type raises CRegException.
CAiParameters ReadAiParameters(const CRegistry& reg);
// The parameters of the file, opened through the file system; every default when the file is
// missing, unreadable or holds a key of the wrong type.
CAiParameters LoadAiParameters(const char* fileName = kAiParameterFile);
