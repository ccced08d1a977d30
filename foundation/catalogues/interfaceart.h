// The interface artwork: the pictures of the battle panels, the backpack, the toolkit's frames
// and buttons and the portraits, loaded once at start-up in the variant for the screen height
// (ScreenHeight) and kept for the run. Each picture is one member of InterfaceArt; a variant
// not used at this height stays null. Names are below graphics\interface\ unless they start
// with "graphics\".
//
// Main thread only.
#pragma once

#include <memory>

#include "foundation/graphics/gamebitmap.h"

struct CInterfaceArt {
    // 16-bit pictures of the battle column and the information window.
    std::unique_ptr<CBmp64k> crystalR, crystalL, headsR, headsL, commandBarR, commandBarL,
        commandDnR, commandEmpR, humanBackL, humanBackR, textBackL, textBackR, bookOpened,
        bookClosed, backPackOp, backPackCl, humanMode, textMode, diskette, ar1, ar2, ar3, ar4,
        spellBook, spellBack, ball;
    // Sacks on the map: graphics\backpack\sprites.256 (16 levels, mode 2, tinted) and its
    // overlay spritesb.256.
    std::unique_ptr<CSprite256> backpackSprites, backpackOverlay;
    // The backpack strip.
    std::unique_ptr<CBmp64k> invFrame, invArrow1, invArrow2, invArrow3, invArrow4, backInv;
    // Screens of more than 600 lines.
    std::unique_ptr<CBmp64k> spb1024l, spb1024r, extra1024l, extra1024r, inv1024l, inv1024r;
    // Screens of 481 to 600 lines.
    std::unique_ptr<CBmp64k> spb800l, spb800r, extra800l, extra800r;
    // Toolkit frames, scroll bars and option buttons (1 level, mode 1, no tint).
    std::unique_ptr<CSprite256> lm, scrlbars, radiob;
    // The money item (16 levels, mode 4, no tint).
    std::unique_ptr<CA16> money;
    // NPC portrait frame and background.
    std::unique_ptr<CSprite256> tBorder;
    std::unique_ptr<CBmp64k> tBack;
    // Body pictures of the portraits, male and female.
    std::unique_ptr<CSprite256> backM, backF;
    std::unique_ptr<CBmp64k> server, miniMapData;
    // An 8-bit test picture (16 levels, mode 2, no tint) that nothing draws.
    std::unique_ptr<CBmp256> testPicture;
};

extern CInterfaceArt InterfaceArt;

// Loads every picture for the current ScreenHeight, freeing what was loaded before; a missing
// or bad file ends the program. The loading pump runs every few pictures.
void LoadInterfaceArt();
void FreeInterfaceArt();
// Sum of the data sizes of the loaded pictures.
long long InterfaceArtDataSize();
