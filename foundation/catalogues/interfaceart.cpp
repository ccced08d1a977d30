/*
 * Loads the interface pictures into the members of one global struct and frees or measures them
 * together. LoadInterfaceArt first empties the struct, then sends each picture through a Loader,
 * which builds the path, constructs the picture, prepares its colour table where one is asked for
 * and runs the loading pump at intervals. The mouse pointer borrows one of the pictures, so it is
 * told when that picture arrives and before it goes away.
 */
#include "foundation/catalogues/interfaceart.h"

#include <string>

#include "foundation/core/loadpump.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"

CInterfaceArt InterfaceArt;

namespace {

using Bmp = std::unique_ptr<CBmp64k> CInterfaceArt::*;
using Sprite = std::unique_ptr<CSprite256> CInterfaceArt::*;

// Pictures between two runs of the loading pump.
constexpr int kPumpEvery = 4;

// Takes pointers to members, so one function can fill any picture of the same type, and counts the
// pictures of all types together to pace the pump.
class Loader {
public:
    void Bitmap(Bmp member, const char* name) {
        (InterfaceArt.*member) = std::make_unique<CBmp64k>(Name(name).c_str());
        Loaded();
    }
    // The member must be filled before its palette is built, as the palette belongs to the new
    // set.
    void Sprites(Sprite member, const char* name, LONG levels, LONG mode, BOOL tint) {
        (InterfaceArt.*member) = std::make_unique<CSprite256>(Name(name).c_str());
        (InterfaceArt.*member)->BuildPalette(levels, mode, tint);
        Loaded();
    }
    // For a set whose colour table is not built here; the backpack overlay is loaded this way.
    void SpritesOnly(Sprite member, const char* name) {
        (InterfaceArt.*member) = std::make_unique<CSprite256>(Name(name).c_str());
        Loaded();
    }
    // Has its own function because the member is a CA16 pointer, which the Sprite member type
    // can't refer to.
    void Money(const char* name) {
        InterfaceArt.money = std::make_unique<CA16>(Name(name).c_str());
        InterfaceArt.money->BuildPalette(16, CGamePalette::Opacity, FALSE);
        Loaded();
    }
    void Test(const char* name) {
        InterfaceArt.testPicture = std::make_unique<CBmp256>(Name(name).c_str());
        InterfaceArt.testPicture->BuildPalette(16, CGamePalette::Bright, FALSE);
        Loaded();
    }

private:
    static std::string Name(const char* name) {
        const std::string n(name);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. "Ball.bmp" becomes "graphics\\interface\\Ball.bmp", while
        // "graphics\\backpack\\sprites.256" stays as it is.
        return n.rfind("graphics\\", 0) == 0 ? n : "graphics\\interface\\" + n;
    }
    void Loaded() {
        // Counted before the test, so the pump runs after the 4th, 8th and 12th picture and not
        // after the first.
        if (++m_count % kPumpEvery == 0)
            PumpLoading();
    }
    int m_count = 0;
};

template <class T>
long long SizeOf(const std::unique_ptr<T>& p) {
    // Null is normal here: the variants for other screen heights are not loaded.
    return p ? p->DataSize() : 0;
}

} // namespace

void LoadInterfaceArt() {
    // Besides freeing memory, this sets the variants of a former screen height back to null; the
    // branches below fill only those of the current one.
    FreeInterfaceArt();
    using A = CInterfaceArt;
    // One Loader serves the whole run, since its count has to carry on from picture to picture.
    Loader l;
    l.Bitmap(&A::crystalR, "CrystalR.bmp");
    l.Bitmap(&A::crystalL, "CrystalL.bmp");
    l.Bitmap(&A::headsR, "HeadsR.bmp");
    l.Bitmap(&A::headsL, "HeadsL.bmp");
    l.Bitmap(&A::commandBarR, "CommandBarR.bmp");
    l.Bitmap(&A::commandBarL, "CommandBarL.bmp");
    l.Bitmap(&A::commandDnR, "CommandDnR.bmp");
    l.Bitmap(&A::commandEmpR, "CommandEmpR.bmp");
    l.Bitmap(&A::humanBackL, "HumanBackL.bmp");
    l.Bitmap(&A::humanBackR, "HumanBackR.bmp");
    l.Bitmap(&A::textBackL, "TextBackL.bmp");
    l.Bitmap(&A::textBackR, "TextBackR.bmp");
    l.Bitmap(&A::bookOpened, "BookOpened.bmp");
    l.Bitmap(&A::bookClosed, "BookClosed.bmp");
    l.Bitmap(&A::backPackOp, "BackPackOp.bmp");
    l.Bitmap(&A::backPackCl, "BackPackCl.bmp");
    l.Bitmap(&A::humanMode, "HumanMode.bmp");
    l.Bitmap(&A::textMode, "TextMode.bmp");
    l.Bitmap(&A::diskette, "diskette.bmp");
    l.Bitmap(&A::ar1, "ar1.bmp");
    l.Bitmap(&A::ar2, "ar2.bmp");
    l.Bitmap(&A::ar3, "ar3.bmp");
    l.Bitmap(&A::ar4, "ar4.bmp");
    l.Bitmap(&A::spellBook, "SpellBook.bmp");
    l.Bitmap(&A::spellBack, "SpellBack.bmp");
    l.Bitmap(&A::ball, "Ball.bmp");
    l.Sprites(&A::backpackSprites, "graphics\\backpack\\sprites.256", 16, CGamePalette::Bright,
              TRUE);
    l.SpritesOnly(&A::backpackOverlay, "graphics\\backpack\\spritesb.256");
    l.Bitmap(&A::invFrame, "InvFrame.bmp");
    l.Bitmap(&A::invArrow1, "InvArrow1.bmp");
    l.Bitmap(&A::invArrow2, "InvArrow2.bmp");
    l.Bitmap(&A::invArrow3, "InvArrow3.bmp");
    l.Bitmap(&A::invArrow4, "InvArrow4.bmp");
    l.Bitmap(&A::backInv, "backinv.bmp");
    // Both limits are exclusive: a height of 768 takes the first group, 600 the second, and 480
    // neither, which leaves both groups null.
    if (ScreenHeight > 600) {
        l.Bitmap(&A::spb1024l, "spb1024l.bmp");
        l.Bitmap(&A::spb1024r, "spb1024r.bmp");
        l.Bitmap(&A::extra1024l, "extra1024l.bmp");
        l.Bitmap(&A::extra1024r, "extra1024r.bmp");
        l.Bitmap(&A::inv1024l, "inv1024l.bmp");
        l.Bitmap(&A::inv1024r, "inv1024r.bmp");
    } else if (ScreenHeight > 480) {
        l.Bitmap(&A::spb800l, "spb800l.bmp");
        l.Bitmap(&A::spb800r, "spb800r.bmp");
        l.Bitmap(&A::extra800l, "extra800l.bmp");
        l.Bitmap(&A::extra800r, "extra800r.bmp");
    }
    l.Sprites(&A::lm, "lm.256", 1, CGamePalette::Plain, FALSE);
    l.Sprites(&A::scrlbars, "scrlbars.256", 1, CGamePalette::Plain, FALSE);
    l.Sprites(&A::radiob, "radiob.256", 1, CGamePalette::Plain, FALSE);
    l.Money("money\\money.16a");
    l.Sprites(&A::tBorder, "t_border.256", 1, CGamePalette::Plain, FALSE);
    l.Bitmap(&A::tBack, "t_back.bmp");
    l.Sprites(&A::backM, "heroback\\backm.256", 1, CGamePalette::Plain, FALSE);
    l.Sprites(&A::backF, "heroback\\backf.256", 1, CGamePalette::Plain, FALSE);
    l.Bitmap(&A::server, "server.bmp");
    l.Bitmap(&A::miniMapData, "MiniMapData.bmp");
    l.Test("test256.bmp");
    // The tooltip's rounded corner is the 4 x 4 piece at the top left of the tooltip picture.
    MousePointer.SetTooltipCorner(InterfaceArt.tBack.get());
}

void FreeInterfaceArt() {
    // The pointer was given the raw address of tBack, which the next statement destroys, so it has
    // to let go first.
    MousePointer.SetTooltipCorner(nullptr);
    // Assigning a fresh struct resets each member, so a picture added to the struct later is freed
    // without a change here.
    InterfaceArt = CInterfaceArt();
}

long long InterfaceArtDataSize() {
    const CInterfaceArt& a = InterfaceArt;
    long long total = 0;
    // The members are listed by hand: a picture added to the struct must be added here too, or the
    // total leaves it out. The list holds addresses because unique_ptr can't be copied into it.
    for (const auto* p :
         {&a.crystalR,    &a.crystalL,   &a.headsR,      &a.headsL,     &a.commandBarR,
          &a.commandBarL, &a.commandDnR, &a.commandEmpR, &a.humanBackL, &a.humanBackR,
          &a.textBackL,   &a.textBackR,  &a.bookOpened,  &a.bookClosed, &a.backPackOp,
          &a.backPackCl,  &a.humanMode,  &a.textMode,    &a.diskette,   &a.ar1,
          &a.ar2,         &a.ar3,        &a.ar4,         &a.spellBook,  &a.spellBack,
          &a.ball,        &a.invFrame,   &a.invArrow1,   &a.invArrow2,  &a.invArrow3,
          &a.invArrow4,   &a.backInv,    &a.spb1024l,    &a.spb1024r,   &a.extra1024l,
          &a.extra1024r,  &a.inv1024l,   &a.inv1024r,    &a.spb800l,    &a.spb800r,
          &a.extra800l,   &a.extra800r,  &a.tBack,       &a.server,     &a.miniMapData})
        total += SizeOf(*p);
    // A list of its own, because the elements of such a list must share one type and these are
    // sprite sets.
    for (const auto* p : {&a.backpackSprites, &a.backpackOverlay, &a.lm, &a.scrlbars, &a.radiob,
                          &a.tBorder, &a.backM, &a.backF})
        total += SizeOf(*p);
    total += SizeOf(a.money) + SizeOf(a.testPicture);
    return total;
}
