// Composed figures: heroes and other equipped humans are drawn from battle sprite sets of their
// own, "graphics\units\<armour>\<weapon>\sprites.256" and its "spritesb.256", picked by the
// weapon they hold, whether the second hand is used and whether they wear armour. The portrait
// is a 160 x 240 paper doll of the worn items over the face and body, with a mask naming the
// slot under each pixel; portraits are kept in memory by unit and worn items.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/framesprites.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/texttable.h"

namespace {

// Worn slots.
constexpr int kWeaponSlot = 0;
constexpr int kSecondHandSlot = 1;
constexpr int kArmourSlot = 7;
constexpr int kWornSlots = 12;
// Item use flags.
constexpr BYTE kUsableByFighters = 2;
constexpr BYTE kUsableByMages = 4;

constexpr const char* kUnarmed = "unarmed";
constexpr const char* kMageFolder = "mage";
constexpr const char* kMageStaff = "mage_st";
constexpr const char* kMageArmour = "heroes";
constexpr const char* kPlainArmour = "heroes_l";

struct WeaponKind {
    const char* folder;
    int kind;
};
constexpr std::array<WeaponKind, 17> kWeaponKinds{{
    {"unarmed", 1},
    {"unarmed_", 2},
    {"swordsman", 3},
    {"swordsman_", 4},
    {"swordsman2h", 5},
    {"axeman", 7},
    {"axeman_", 8},
    {"axeman2h", 9},
    {"clubman", 10},
    {"clubman_", 11},
    {"pikeman", 12},
    {"pikeman_", 13},
    {"archer", 14},
    {"bowman", 14},
    {"xbowman", 15},
    {"mage", 23},
    {"mage_st", 24},
}};

int WeaponClass(const CClientItem& item) {
    return item.type & 31;
}

int ArmourClass(const CClientItem& item) {
    return item.type >> 12;
}

bool IsMage(const CUnit& u) {
    return (u.unitFlags & UnitFlagMage) != 0;
}

bool HasHeroPicture(const CClientItem& weapon) {
    const int weaponClass = WeaponClass(weapon);
    return weaponClass >= 1 && weaponClass - 1 < GameText(TextHeroPicture).Count();
}

} // namespace

int ComposedKindOf(std::string_view folder) {
    for (const WeaponKind& w : kWeaponKinds)
        if (folder == w.folder)
            return w.kind;
    return 0;
}

bool WeaponDrawnInFront(const CClientItem& weapon) {
    return weapon.IsTwoHanded();
}

int CUnit::CanUseItem(const CClientItem& item) const {
    const bool mage = IsMage(*this);
    return ((item.flags & kUsableByFighters) && !mage) || ((item.flags & kUsableByMages) && mage)
               ? 1
               : 0;
}

std::string CUnit::WeaponFolder() const {
    if (command == CommandPlace)
        return IsMage(*this) ? kMageStaff : kUnarmed;
    // Line (class - 1) of the hero pictures; line 0 without a weapon, and for a class the
    // table does not have.
    int line = 0;
    if (const CClientItem* weapon = wornItems[kWeaponSlot].get(); weapon && HasHeroPicture(*weapon))
        line = WeaponClass(*weapon) - 1;
    std::string folder = TableText(TextHeroPicture, line);
    if (folder.empty())
        folder = kUnarmed;
    if (wornItems[kSecondHandSlot])
        folder += "_";
    if (IsMage(*this) && folder == kUnarmed)
        folder = kMageFolder;
    return folder;
}

namespace {

// Both sets of a folder pair, or false.
bool LoadComposedSets(const std::string& armour, const std::string& weapon,
                      std::unique_ptr<CSprite256>& body, std::unique_ptr<CSprite256>& overlay) {
    const std::string base = "graphics\\units\\" + armour + "\\" + weapon + "\\sprites";
    std::string reason;
    body = ReadSpriteSet(base + ".256", &reason);
    overlay = body ? ReadSpriteSet(base + "b.256", &reason) : nullptr;
    if (body && overlay)
        return true;
    ReportSpritesOnce(base, reason);
    body.reset();
    overlay.reset();
    return false;
}

} // namespace

void CUnit::ChooseSpriteSet() {
    if (!(unitFlags & UnitFlagComposedHuman))
        return;
    const bool mage = IsMage(*this);
    const std::string folder = WeaponFolder();
    const bool armoured = wornItems[kArmourSlot] != nullptr;
    const bool sameFolder =
        folder == std::string(spriteFolder, strnlen(spriteFolder, sizeof spriteFolder));
    const bool armourChanged = !mage && (armoured ? armourClass == -1 : armourClass != -1);
    if (sameFolder && !armourChanged)
        return;

    if (const CClientItem* weapon = wornItems[kWeaponSlot].get();
        weapon && !HasHeroPicture(*weapon))
        CatalogueLog("Weapon class " + std::to_string(WeaponClass(*weapon)) +
                     " has no hero picture; unit " + std::to_string(id) + " is drawn unarmed");
    bodySprites.reset();
    overlaySprites.reset();
    std::string armour = kPlainArmour;
    armourClass = -1;
    if (mage) {
        armour = kMageArmour;
    } else if (armoured) {
        const int cls = ArmourClass(*wornItems[kArmourSlot]);
        armourClass = cls;
        if (static_cast<size_t>(cls) < MaterialPaths.size())
            armour = MaterialPaths[static_cast<size_t>(cls)];
        else
            CatalogueLog("Armour class " + std::to_string(cls) + " has no material; unit " +
                         std::to_string(id) + " is drawn without armour");
    }
    // A set that is not there falls back to the plain armour, then to the bare hands, and at
    // last to the kind's catalogue set.
    const std::string plain = mage ? kMageArmour : kPlainArmour;
    const std::string bare = mage ? kMageFolder : kUnarmed;
    const std::pair<std::string, std::string> tries[] = {
        {armour, folder}, {plain, folder}, {armour, bare}, {plain, bare}};
    std::string loaded;
    for (const auto& [a, w] : tries)
        if (LoadComposedSets(a, w, bodySprites, overlaySprites)) {
            loaded = w;
            break;
        }
    const size_t n = std::min(folder.size(), sizeof spriteFolder - 1);
    std::memset(spriteFolder, 0, sizeof spriteFolder);
    std::memcpy(spriteFolder, folder.data(), n);
    if (const int k = ComposedKindOf(loaded.empty() ? folder : loaded))
        kind = k;
}

// --- Portraits

namespace {

// The display's channel masks: pictures and portraits hold pixels made for one layout.
using Layout = std::array<WORD, 3>;

Layout CurrentLayout() {
    return {PixelFormat.mask[0], PixelFormat.mask[1], PixelFormat.mask[2]};
}

// The pictures portraits are drawn from, by file name; a name that can't be read is kept as
// null so that it is tried once. Their palettes are made for the layout they were read in.
struct PictureCache {
    std::map<std::string, std::unique_ptr<CGameBitmap>> pictures;
    Layout layout{};
    int reads = 0;
};

PictureCache& Pictures() {
    static PictureCache cache;
    return cache;
}

const CGameBitmap* Picture(const std::string& name) {
    PictureCache& cache = Pictures();
    // A display of another layout reads every picture again.
    if (cache.layout != CurrentLayout()) {
        cache.pictures.clear();
        cache.layout = CurrentLayout();
    }
    auto it = cache.pictures.find(name);
    if (it != cache.pictures.end())
        return it->second.get();
    std::unique_ptr<CGameBitmap> picture;
    std::string reason = "no such file";
    CResFile file;
    ++cache.reads;
    if (file.Open(name.c_str(), CFile::modeRead)) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) {
            picture = CBmp64k::Read(file, &reason);
        } else {
            auto set = std::make_unique<CSprite256>();
            if (set->Read(file, &reason)) {
                set->BuildPalette(1, CGamePalette::Plain, FALSE);
                picture = std::move(set);
            }
        }
    }
    if (!picture)
        CatalogueLog("Portrait picture " + name + " can't be drawn: " + reason);
    return cache.pictures.emplace(name, std::move(picture)).first->second.get();
}

// What a portrait is drawn from, and the layout it is drawn in; a portrait is drawn again
// when it changes.
struct PortraitKey {
    Layout layout{};
    DWORD flags = 0;
    int kind = 0;
    int variant = 0;
    std::array<WORD, kWornSlots> worn{};
    bool operator==(const PortraitKey&) const = default;
};

PortraitKey KeyOf(const CUnit& u) {
    PortraitKey key;
    key.layout = CurrentLayout();
    key.flags = u.unitFlags & (UnitFlagComposedHuman | UnitFlagMage | UnitFlagFemale);
    key.kind = u.kind;
    key.variant = u.variant;
    for (int i = 0; i < kWornSlots; ++i)
        if (const CClientItem* item = u.wornItems[static_cast<size_t>(i)].get())
            key.worn[static_cast<size_t>(i)] = item->type;
    return key;
}

struct CachedPortrait {
    PortraitKey key;
    CPortrait portrait;
};

std::map<WORD, CachedPortrait>& Portraits() {
    static std::map<WORD, CachedPortrait> portraits;
    return portraits;
}

// The kinds drawn on horseback.
constexpr int kFirstRider = 17;
constexpr int kLastRider = 21;
// Slots with a second picture, and the mages' armour.
bool HasSecondary(int slot, bool mage) {
    return slot == 3 || slot == 8 || slot == 9 || (mage && slot == kArmourSlot);
}

} // namespace

std::vector<PortraitLayer> PortraitLayers(const CUnit& u, bool forMask) {
    using Layer = PortraitLayer;
    auto P = [](int i) { return Layer{i, false}; };
    auto S = [](int i) { return Layer{i, true}; };
    const Layer face{-1, false};
    if (IsMage(u)) {
        std::vector<Layer> layers{P(7), face, P(11), P(9), S(9), P(3), S(3), P(6), P(4)};
        if (forMask)
            layers.push_back(P(8));
        for (Layer l : {P(0), P(5), S(7)})
            layers.push_back(l);
        return layers;
    }
    const CClientItem* weapon = u.wornItems[kWeaponSlot].get();
    const bool front = weapon && WeaponDrawnInFront(*weapon);
    std::vector<Layer> layers{face, P(11), P(10), P(6), P(3), P(4), P(8), P(9)};
    if (!front)
        layers.push_back(P(0));
    for (Layer l : {P(7), S(3), P(5), S(8), S(9)})
        layers.push_back(l);
    layers.push_back(front ? P(0) : P(1));
    return layers;
}

void CUnit::RenderPortrait(CBmp64k& target, CBmp256* mask) {
    using Layer = PortraitLayer;
    CUnit& u = *this;
    std::fill_n(target.Pixels(), size_t(target.GetWidth(0)) * size_t(target.GetHeight(0)), WORD{0});
    if (mask)
        std::fill_n(mask->Pixels(), size_t(mask->GetWidth(0)) * size_t(mask->GetHeight(0)),
                    BYTE{0});
    const bool mage = IsMage(u);
    const bool female = (u.unitFlags & UnitFlagFemale) != 0;
    const std::string folder = std::string("graphics\\equipment\\") + (female ? "f" : "m") +
                               (mage ? "mage\\" : "fighter\\");
    auto pictureOf = [&](const Layer& l) -> const CGameBitmap* {
        if (l.slot < 0)
            return Picture(folder + std::to_string(u.variant) + ".256");
        const CClientItem* item = u.wornItems[static_cast<size_t>(l.slot)].get();
        if (!item || (l.secondary && !HasSecondary(l.slot, mage)))
            return nullptr;
        return Picture(folder + (l.secondary ? "secondary\\" : "primary\\") +
                       item->GetPictureName() + ".256");
    };

    const DDSURFACEDESC savedTarget = SurfaceDesc;
    RECT savedClip;
    GetClipRect(&savedClip);
    auto select = [&](CGameBitmap& picture) {
        picture.SelectAsTarget();
        SetClipRectLTRB(0, 0, picture.GetWidth(0), picture.GetHeight(0));
    };

    select(target);
    if (u.kind >= kFirstRider && u.kind <= kLastRider)
        if (const CGameBitmap* horse = Picture("graphics\\infowindow\\horse.bmp"))
            horse->DrawOwn(0, 0, 0, 0, FALSE);
    if ((u.unitFlags & UnitFlagComposedHuman) && !mage)
        if (const CSprite256* back = (female ? InterfaceArt.backF : InterfaceArt.backM).get())
            back->DrawOwn(0, 0, 0, 0, FALSE);
    for (const Layer& l : PortraitLayers(u, false))
        if (const CGameBitmap* p = pictureOf(l))
            p->DrawOwn(0, 0, 0, 0, FALSE);

    if (mask) {
        select(*mask);
        for (const Layer& l : PortraitLayers(u, true))
            if (const auto* p = dynamic_cast<const CSprite256*>(pictureOf(l)))
                p->DrawMask(0, 0, 0, static_cast<BYTE>(l.slot + 1));
    }

    SurfaceDesc = savedTarget;
    SetClipRect(&savedClip);
    // A strike, shot or cast under way is cut short.
    if (u.command == CommandStrike || u.command == CommandShoot || u.command == CommandCast) {
        u.command = 0;
        u.frame = u.stepCounter = u.ticksLeft = 0;
    }
}

const CPortrait& UnitPortrait(CUnit& unit) {
    const PortraitKey key = KeyOf(unit);
    CachedPortrait& cached = Portraits()[unit.id];
    if (!cached.portrait.picture || !(cached.key == key)) {
        cached.key = key;
        cached.portrait.picture = std::make_unique<CBmp64k>(CPortrait::Width, CPortrait::Height);
        cached.portrait.mask = std::make_unique<CBmp256>(CPortrait::Width, CPortrait::Height);
        unit.RenderPortrait(*cached.portrait.picture, cached.portrait.mask.get());
        // Drawn top row first; kept bottom row first like every 16-bit picture.
        cached.portrait.picture->FlipVertical();
        unit.unitFlags &= ~UnitFlagPortraitStale;
    }
    return cached.portrait;
}

void ForgetPortrait(WORD unitId) {
    Portraits().erase(unitId);
}

void ClearPortraitCache() {
    Portraits().clear();
    Pictures().pictures.clear();
    Pictures().reads = 0;
}

int PortraitPicturesRead() {
    return Pictures().reads;
}
