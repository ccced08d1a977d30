// Units with any values the host could send, drawn and described: kind, variant, owner,
// facing, action, frame, life state, flags, effects, hit points, mana, worn item codes, spells
// and the knowledge words come from the input, 56 bytes a unit. Each is drawn on the headless
// display with the sample art (body, shadow, overlay), its composed sets chosen, its page drawn
// and every zone of it explained, its effects counted down, and its sounds and launches set
// off. A shown frame is never negative, a launch never flies backwards in time and the
// effects never grow.
#include <cstdint>
#include <cstring>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/terrainmap.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "fuzz/fuzzfiles.h"
#include "platform/ddraw.h"
#include "platform/msgbox.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "tests/support/battleart.h"

using fuzzfiles::Check;

namespace {

// Turns each 56-byte record into a unit standing in one long-lived battle view, then runs its
// drawing, text, effect and sound code. View builds the window, art, map and players on first use,
// Look fills and exercises one unit through Reader, and the entry point removes the units again so
// that the next input starts without them. The record size must equal what Look reads: a field
// added there has to be added here too.
constexpr size_t kRecord = 56;
constexpr int kSide = 64;

CBattleView& View() {
    static CMainWindow* window = [] {
        fuzzfiles::UseGameFiles({"graphics.res", "main.res", "patch.res"});
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        CMainWindow* w = testing_support::MakeBattleWindow("").release();
        platform::UseHeadlessVideo({});
        Check(InitDisplay() == TRUE);
        LoadInterfaceArt();
        LoadProjectileCatalogue();
        LoadUnitCatalogue();
        LoadGameTexts();
        LoadMaterials();
        Shadows = Lighting = Animation = 1;
        GameOptions.Smoothing = 1;
        auto* view = static_cast<CBattleView*>(w->BattleView);
        auto map = std::make_unique<CTerrainMap>(kSide, kSide);
        map->sunAngle = 0.5;
        for (auto& tile : map->tiles)
            tile = static_cast<WORD>(tile | TileSightBits);
        view->SetTerrainMap(std::move(map));
        view->AllocViewTables();
        view->originX = view->originY = 8;
        // Only players 1 to 3 are set, one for each relation to the own player: self, sharing
        // sight and hostile.
        for (int p = 1; p <= 3; ++p)
            view->SetPlayer(p, std::make_unique<CPlayer>(p, p * 2));
        CPlayer* own = view->PlayerAt(1);
        own->relations[1] = PlayerRelationSelf;
        own->relations[2] = PlayerRelationSharesSight;
        own->relations[3] = PlayerRelationHostile;
        view->SetOwnPlayer(1);
        // These two hooks receive what the units' sound and launch calls produce, so their checks
        // run inside the later Play and Launch calls.
        SetUnitSoundOutput([](CSound&, int volume, int pan, int) {
            Check(pan >= -10000 && pan <= 10000 && volume <= 0);
        });
        SetProjectileLauncher([](const ProjectileLaunch& l) { Check(l.ticks >= 0); });
        return w;
    }();
    return *static_cast<CBattleView*>(window->BattleView);
}

// Reads low byte first, so 34 12 gives 0x1234. It has no end check: the caller must supply a full
// record.
struct Reader {
    const uint8_t* p;
    BYTE Byte() { return *p++; }
    WORD Word() {
        const WORD w = static_cast<WORD>(p[0] | p[1] << 8);
        p += 2;
        return w;
    }
    DWORD Dword() {
        // The low word is read in its own statement because the two operands of | have no fixed
        // order of evaluation.
        const DWORD lo = Word();
        return lo | DWORD(Word()) << 16;
    }
};

void Look(CBattleView& view, const uint8_t* bytes, WORD id) {
    Reader r{bytes};
    std::unique_ptr<CUnit> made =
        r.Byte() & 1 ? std::make_unique<CAirUnit>() : std::make_unique<CUnit>();
    CUnit& u = *made;
    u.view = &view;
    u.id = id;
    u.kind = r.Byte();
    const BYTE variant = r.Byte();
    // Gives -1 to 3, so a unit can also have an owner for which View set no player.
    u.owner = r.Byte() % 5 - 1;
    u.direction = static_cast<signed char>(r.Byte());
    u.shownAction = r.Byte() % 12;
    u.command = static_cast<signed char>(r.Byte() % 12);
    // May be negative: FF FF becomes -1, which the frame check further down allows for.
    u.frame = static_cast<short>(r.Word());
    u.lifeState = r.Byte() % 8;
    const BYTE flags = r.Byte();
    u.hitPoints = static_cast<short>(r.Word());
    u.maxHitPoints = static_cast<short>(r.Word());
    u.mana = r.Word();
    u.maxMana = r.Word();
    u.spellMask = r.Dword();
    u.spellId = r.Byte();
    u.targetId = r.Byte();
    u.targetX = static_cast<short>(r.Word()) * 16;
    u.targetY = static_cast<short>(r.Word()) * 16;
    for (int i = 0; i < 3; ++i)
        u.effects.push_back(r.Dword());
    // Four worn slots are filled from the record, and a zero code leaves its slot empty.
    const int slots[] = {0, 1, 3, 7};
    for (int slot : slots) {
        const WORD code = r.Word();
        if (code != 0) {
            auto item = std::make_unique<CClientItem>();
            item->type = code;
            u.wornItems[static_cast<size_t>(slot)] = std::move(item);
        }
    }
    // Inside braces the reads run left to right, so the first word of the input is the first
    // knowledge word.
    view.knowledgeWords = {r.Word(), r.Word()};
    u.groupNumber = r.Byte();
    u.sight = static_cast<short>(r.Word());
    u.selected = 1;
    // Puts each unit at the middle of its own 256-wide cell, eight to a row: id 9 gets column 21
    // and row 21, so both coordinates are 21 * 256 + 128 = 5504. Ids 1 to 16 never share a cell.
    u.posX = u.drawX = (20 + id % 8) * 256 + 128;
    u.posY = u.drawY = (20 + id / 8 % 8) * 256 + 128;
    // The host's kind and variant as the message handler applies them.
    u.ApplyKind(variant);
    // Comes after ApplyKind and only adds bits. The other bits of the input byte are masked off.
    u.unitFlags |= flags & (UnitFlagFemale | UnitFlagHidden);
    // Ownership moves to the view here; u refers to the unit itself, not to the emptied pointer.
    view.AddObject(std::move(made));
    u.ComputeScreenPos();
    u.ChooseSpriteSet();

    const CUnit::Look look = u.ChooseLook();
    // A look without an entry is exempt, and so is a unit whose own frame came in negative.
    Check(!look.entry || look.frame >= 0 || u.frame < 0);
    LockBackBuffer();
    u.DrawShadow(0, 0, 0);
    u.DrawBody(0, 0, 4);
    u.DrawOverlay(0, 0, 0);
    u.FormatDamageText(RECT{0, 0, 160, 240});
    UnlockBackBuffer();
    // Steps of 5 and 7 pixels probe 48 rows of 25 points, 1200 calls a unit, instead of each
    // pixel.
    for (int y = 0; y < 240; y += 5)
        for (int x = 0; x < 170; x += 7)
            (void)u.FormatStatsText(x, y);
    const size_t before = u.effects.size();
    u.UpdateEffects();
    Check(u.effects.size() <= before);
    u.PlayHitSound(u.spellId % 5);
    u.PlayCommandVoice();
    u.PlayAttackSound();
    u.LaunchMissile();
    u.LaunchSpell();
    if (u.unitFlags & UnitFlagComposedHuman)
        (void)UnitPortrait(u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBattleView& view = View();
    WORD id = 1;
    // Takes at most 16 whole records and ignores a shorter tail: 130 bytes make two units and
    // leave 18 bytes unread. Adding to the offset, rather than subtracting from size, keeps short
    // input from wrapping round.
    for (size_t at = 0; at + kRecord <= size && id <= 16; at += kRecord)
        Look(view, data + at, id++);
    // The view outlives this call, so the units must go. After the loop above id is one past the
    // last unit added.
    for (WORD i = 1; i < id; ++i)
        view.RemoveObject(i);
    return 0;
}
