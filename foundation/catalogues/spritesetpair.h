// A sprite file's two sets, as the catalogues hold them.
#pragma once

#include <memory>
#include <string>

#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

// A body set and its "b" shadow set, loaded on first use and dropped between battles.
class CSpriteSetPair {
public:
    CSpriteSetPair() = default;
    // path: the file's name without extension, folder included.
    explicit CSpriteSetPair(std::string path) : path(std::move(path)) {}
    CSpriteSetPair(const CSpriteSetPair&) = delete;
    CSpriteSetPair& operator=(const CSpriteSetPair&) = delete;

    // Drops both sets; they load again on next use.
    void Unload();

    std::unique_ptr<CSprite256> sprites;
    std::unique_ptr<CSprite256> shadows; // the "b" set
    std::string path;
    BOOL loaded = FALSE;

protected:
    ~CSpriteSetPair() = default;
    // Loads both sets when not loaded, with tintedTable also the body set's colour table (16
    // levels, mode 2, tinted). A missing or bad file ends the program.
    void LoadSets(bool tintedTable);
};
