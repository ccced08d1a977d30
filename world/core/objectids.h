// The 16-bit object ids under which the host and every client know the world's visible
// objects: a map of 65536 bits, handed out lowest free first. Id 0 means "no object" and is
// never handed out.
#pragma once

#include <array>

#include "platform/wintypes.h"

// What the world's lists say on the console when every id is taken.
inline constexpr const char* kNoFreeObjectId = "No free object id";

class CObjectIdMap {
public:
    CObjectIdMap() { Reset(); }

    // Every id free again, except 0.
    void Reset();
    // The lowest free id, now taken; 0 when every id is taken.
    WORD Alloc();
    // Takes the id (one read from a saved object) without handing it out.
    void MarkUsed(WORD id);
    // Gives the id back. Id 0 stays reserved. Giving back an id that is not taken changes
    // nothing and is counted: it means an object gave its id back twice.
    void Free(WORD id);
    // Frees of ids that were not taken since the map was made or reset.
    int StrayFrees() const { return m_strayFrees; }
    // How many ids are free.
    int FreeCount() const;
    bool IsUsed(WORD id) const { return (m_words[id / 32] >> (id % 32)) & 1; }
    // Grows whenever an id is taken or given back: a look-up table of objects by id built at
    // one generation holds every id handed out until the generation changes.
    DWORD Generation() const { return m_generation; }

private:
    std::array<DWORD, 2048> m_words{};
    int m_strayFrees = 0;
    DWORD m_generation = 0;
};
