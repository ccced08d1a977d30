/*
 * Matches NPC catalogue records with units and draws NPC portraits. The record's condition words
 * are used in two directions: as tests that pick a living unit from the view, and as instructions
 * for building a display unit when no unit passes. Both directions compare with the player's hero,
 * read afresh from the view on each request. A portrait takes whichever unit results, gets a
 * figure for it and draws the cropped figure between background and border. Drawing goes through
 * the global surface and clip rectangle, which are put back afterwards.
 */
#include "campaign/state/npcunits.h"

#include <exception>
#include <string>
#include <string_view>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "campaign/state/campaign.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "world/npcs/npccatalogue.h"

namespace {

constexpr const char* kNpcFile = "scenario\\npc.reg";
// The id of NPC n's display unit is this minus n.
constexpr int kDisplayIdBase = 65535;
// Where the crop lands in the portrait, and its default rectangle in the figure as a picture
// is drawn from (rows counted from the bottom of the figure as it was drawn): the head and
// shoulders.
constexpr LONG kCropLeft = 8, kCropTop = 7;
// This rectangle is 72 wide and 92 high. Placed at (8, 7) in the 88 x 108 portrait it ends at (80,
// 99).
constexpr LONG kDefaultCropLeft = 36, kDefaultCropTop = 140, kDefaultCropRight = 108,
               kDefaultCropBottom = 232;
constexpr LONG kCropWidth = 72;
// A record's corner (X1, Y1) takes (X1, 144 - Y1)-(X1 + 72, 240 - Y1).
constexpr LONG kCornerTop = 144, kCornerBottom = 240;

// The hero's class and sex by the view's hero unit (a fighter man without one).
struct HeroLook {
    bool mage = false;
    bool female = false;
};
HeroLook HeroOf(const CBattleView& view) {
    HeroLook look;
    if (const CUnit* hero = AsUnit(view.HeroUnit())) {
        look.mage = (hero->unitFlags & UnitFlagMage) != 0;
        look.female = (hero->unitFlags & UnitFlagFemale) != 0;
    }
    return look;
}

// A word and its "!" form: the plain word demands the test, its "!" form its opposite.
bool Holds(const CNpcRecord& r, std::string_view word, bool value) {
    // A record with neither form of the word makes no demand, so the answer is true; one with both
    // forms can never be met.
    if (r.HasCondition(word) && !value)
        return false;
    if (r.HasCondition("!" + std::string(word)) && value)
        return false;
    return true;
}

// Tells whether a unit satisfies all the tested words of a record. The conditions are joined by
// "and", so a record with none of these words accepts any unit that passes the life test. "Start"
// isn't tested, as it only matters when a unit is made.
bool Matches(const CNpcRecord& r, const CUnit& u, int npc, HeroLook hero) {
    // Life states up to and including LifeFalling still count; later ones rule the unit out.
    if (u.lifeState > LifeFalling)
        return false;
    const DWORD f = u.unitFlags;
    const bool mage = (f & UnitFlagMage) != 0, female = (f & UnitFlagFemale) != 0;
    // "MySex" and "MyClass" hold when the unit equals the hero: a female unit beside a male hero
    // fails "MySex" and passes "!MySex".
    if (!Holds(r, "Me", (f & UnitFlagHero) != 0) || !Holds(r, "Mage", mage) ||
        !Holds(r, "Female", female) || !Holds(r, "Hero", (f & UnitFlagComposedHuman) != 0) ||
        !Holds(r, "Human", (f & UnitFlagHuman) != 0) || !Holds(r, "MySex", female == hero.female) ||
        !Holds(r, "MyClass", mage == hero.mage))
        return false;
    if (r.HasCondition("Platoon") && u.npcId != npc)
        return false;
    if (r.HasCondition("Face") && u.variant != r.face)
        return false;
    if (r.HasCondition("Picture") && u.kind != r.picture)
        return false;
    return true;
}

const CNpcRecord* RecordOf(int npc) {
    LoadNpcTable();
    return TheNpcCatalogue().At(npc);
}

// The face of a "Start" NPC: that of the hero class it was made as, from the catalogue file.
int ClassFace(DWORD flags) {
    // The flags must already hold the final sex and class, since they choose the section. Face 1
    // stands in for a missing entry and for a file that can't be read.
    const bool mage = (flags & UnitFlagMage) != 0, female = (flags & UnitFlagFemale) != 0;
    const char* section = female ? (mage ? "FemaleMage" : "FemaleFighter")
                                 : (mage ? "MaleMage" : "MaleFighter");
    try {
        CRegistry reg(kNpcFile);
        return reg.GetInt(section, "Face", 1);
    } catch (const std::exception& e) {
        CampaignLog(std::string(kNpcFile) + ": " + e.what());
        return 1;
    }
}

// The information picture of a unit that has no composed figure, or null.
std::unique_ptr<CBmp64k> InfoPicture(const CUnit& u) {
    const CUnitDesc* desc = u.Desc();
    if (!desc || desc->infoPicture.empty())
        return nullptr;
    std::string name = "graphics\\infowindow\\" + desc->infoPicture;
    // Variant 1 has the plain file name and the others add their number: variant 3 of a picture
    // "x" is read from "x3.bmp".
    if (u.variant != 1)
        name += std::to_string(u.variant);
    name += ".bmp";
    CResFile file;
    std::string error;
    try {
        if (!file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
            CampaignLog(name + ": can't be opened");
            return nullptr;
        }
        auto picture = CBmp64k::Read(file, &error);
        if (!picture) {
            CampaignLog(name + ": " + error);
            return nullptr;
        }
        // Upright, as a figure is drawn.
        picture->FlipVertical();
        return picture;
    } catch (const std::exception& e) {
        CampaignLog(name + ": " + e.what());
        return nullptr;
    }
}

} // namespace

CUnit* FindNpcUnit(const CBattleView& view, int npc) {
    const CNpcRecord* record = RecordOf(npc);
    if (!record)
        return nullptr;
    const HeroLook hero = HeroOf(view);
    CUnit* found = nullptr;
    // ForEach visits every object, so the test of found is what keeps the first match from being
    // replaced by a later one.
    view.Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& object) {
        CUnit* unit = AsUnit(object.get());
        if (!found && unit && Matches(*record, *unit, npc, hero))
            found = unit;
    });
    return found;
}

// Turns the record's words into flags instead of testing them. The unit is returned to the caller
// and isn't added to the view's objects, so the caller owns it.
std::unique_ptr<CUnit> MakeNpcUnit(const CBattleView& view, int npc) {
    const CNpcRecord* record = RecordOf(npc);
    if (!record)
        return nullptr;
    const HeroLook hero = HeroOf(view);
    std::unique_ptr<CUnit> unit = MakeUnit(false);
    // The ids count down from the top of the 16-bit range: NPC 21 gets 65514.
    unit->id = static_cast<WORD>(kDisplayIdBase - npc);
    unit->owner = view.OwnPlayerIndex();
    unit->npcId = static_cast<BYTE>(npc);
    unit->lifeState = LifeAlive;
    DWORD f = UnitFlagDisplayOnly | UnitFlagPortraitStale;
    const CNpcRecord& r = *record;
    if (r.HasCondition("Hero"))
        f |= UnitFlagComposedHuman;
    if (r.HasCondition("Human"))
        f |= UnitFlagHuman;
    if (r.HasCondition("Female"))
        f |= UnitFlagFemale;
    if (r.HasCondition("Mage"))
        f |= UnitFlagMage;
    // The words relative to the hero become fixed bits here. "MySex" copies the hero's sex and
    // "!MySex" gives the opposite, so beside a female hero "!MySex" adds nothing and the unit
    // stays male. "MyClass" works the same way with the mage bit.
    if (r.HasCondition("MySex") && hero.female)
        f |= UnitFlagFemale;
    if (r.HasCondition("MyClass") && hero.mage)
        f |= UnitFlagMage;
    if (r.HasCondition("!MySex") && !hero.female)
        f |= UnitFlagFemale;
    if (r.HasCondition("!MyClass") && !hero.mage)
        f |= UnitFlagMage;
    unit->unitFlags = f;
    if (r.HasCondition("Picture"))
        unit->kind = r.picture;
    // ClassFace reads the sex and class bits, so the face is chosen only after all the words above
    // have been applied.
    unit->variant = r.HasCondition("Start") ? ClassFace(f) : r.face;
    return unit;
}

// The unit pointer is usable in both cases, but a made unit lives only as long as the result that
// holds it. A unit found in the world stays the view's, and made is then null.
NpcUnit GetNpcUnit(const CBattleView& view, int npc) {
    NpcUnit result;
    result.unit = FindNpcUnit(view, npc);
    if (!result.unit) {
        result.made = MakeNpcUnit(view, npc);
        result.unit = result.made.get();
    }
    return result;
}

// The result is never null: without a record or a unit the new bitmap is returned as it was made.
std::unique_ptr<CBmp64k> BuildNpcPortrait(const CBattleView& view, int npc) {
    auto portrait = std::make_unique<CBmp64k>(NpcPortraitWidth, NpcPortraitHeight);
    const CNpcRecord* record = RecordOf(npc);
    NpcUnit npcUnit = GetNpcUnit(view, npc);
    if (!record || !npcUnit.unit)
        return portrait;
    CUnit& unit = *npcUnit.unit;

    std::unique_ptr<CBmp64k> figure;
    // Humans are drawn into a figure bitmap; other units use their information picture. That may
    // be null, in which case the portrait still gets its background and border.
    if (unit.unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) {
        figure = std::make_unique<CBmp64k>(NpcFigureWidth, NpcFigureHeight);
        unit.RenderPortrait(*figure, nullptr);
    } else {
        figure = InfoPicture(unit);
    }

    // The crop; a record's corner outside the figure takes the default.
    LONG left = kDefaultCropLeft, top = kDefaultCropTop, right = kDefaultCropRight,
         bottom = kDefaultCropBottom;
    const int x1 = record->portrait[0], y1 = record->portrait[1];
    // A y of -1 asks for the default crop whatever x is. The limits themselves are allowed, so an
    // x of 160 is still taken as a corner.
    if (y1 != -1 && x1 >= -NpcFigureWidth && x1 <= NpcFigureWidth && y1 >= -NpcFigureHeight &&
        y1 <= NpcFigureHeight) {
        left = x1;
        top = kCornerTop - y1;
        right = x1 + kCropWidth;
        bottom = kCornerBottom - y1;
    }

    // The drawing target and clip rectangle are global. They are saved before the portrait is
    // selected and restored below, so an early return added between the two would leave later
    // drawing aimed at this bitmap.
    const DDSURFACEDESC savedTarget = SurfaceDesc;
    RECT savedClip;
    GetClipRect(&savedClip);
    portrait->SelectAsTarget();
    SetClipRectLTRB(0, 0, NpcPortraitWidth, NpcPortraitHeight);
    // The order is back to front: background, then the figure with its transparent parts, then the
    // border over the crop's edges.
    if (InterfaceArt.tBack)
        InterfaceArt.tBack->DrawRect(kCropLeft, kCropTop, left, top, right, bottom);
    if (figure)
        figure->DrawRectTransparent(kCropLeft, kCropTop, left, top, right, bottom);
    if (InterfaceArt.tBorder)
        InterfaceArt.tBorder->DrawOwn(0, 0, 0, 0, FALSE);
    SurfaceDesc = savedTarget;
    SetClipRect(&savedClip);
    return portrait;
}

// CCampaign::JoinMessage chooses the row and name; this adds the hero's look from the view and
// sends them. SendAddHeroes logs the NPCs for which this returns false.
bool SendNpcText(CBattleView& view, int npc) {
    const HeroLook hero = HeroOf(view);
    int row = 0;
    std::string name;
    if (!CCampaign::JoinMessage(npc, hero.mage, hero.female, &row, &name))
        return false;
    view.SendNpcText(row, name.c_str());
    return true;
}
