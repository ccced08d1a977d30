// The town between missions: one full-screen picture in which five places answer the mouse —
// the shop, the inn, the training school, the town gate (on to the global map) and the exit
// (the town menu). The town lives: the shopkeeper, the tavern's figure, the teachers, the stars
// over the exit, the sign and the weathervane move when the pointer passes over their places,
// birds fly over the roofs now and then, a horse, an old woman and a dervish come and go, and
// the guards step out before the closed gate; each with its sound, over a murmur of the crowd.
//
// The places are the regions of an 8-bit mask picture (one palette index per place). The gate
// opens only while the campaign holds a taken mission; without one a click on it gives the
// gatekeeper's word instead. Each time the town is shown the heroes the campaign's mission adds
// to the party are sent to the host. Pictures, sprite sets and sounds that are missing are left
// out (said in the screen log).
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "frontend/panelcover.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"
#include "shell/scenechanges.h"

class CA16;
class CBmp256;
class CBmp64k;
class CSound;

// The places of the town, as the mask codes them.
enum TownHotSpot : int {
    TownNone = -1,
    TownShop = 1,
    TownInn = 2,
    TownSchool = 4,
    TownGate = 8,
    TownExit = 16,
};

// Which animations run.
enum TownAnimBits : unsigned {
    TownAnimShopkeeper = 0x001,
    TownAnimTavern = 0x002,
    TownAnimTeachers = 0x004,
    TownAnimStars = 0x010,
    TownAnimVane = 0x020,
    TownAnimSign = 0x040,
    TownAnimBirds = 0x080,
    TownAnimHorse = 0x100,
    TownAnimBaba = 0x200,
    TownAnimDervish = 0x400,
};

class CTownScreen : public CPanel {
public:
    static constexpr LONG EnterButtonId = 4;
    // The commands of the places, and the talk name of the gate without a taken mission.
    static constexpr UINT CommandShop = 1066;
    static constexpr UINT CommandInn = 1067;
    static constexpr UINT CommandSchool = 1068;
    static constexpr UINT CommandGlobalMap = 1069;
    static constexpr UINT CommandTownMenu = 1055;
    static constexpr const char* GateTalk = "inn\\mercenary\\npc35";
    // The tips panel's id and place.
    static constexpr LONG TipsId = 1127;
    static constexpr RECT TipsRect = {328, 0, 640, 200};
    // An animation step at most this often (ms).
    static constexpr DWORD StepPeriod = 67;

    CTownScreen(LONG id, const RECT& rect);
    ~CTownScreen() override;

    // The zero-size Enter button (command 1093).
    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;

    // The tooltip of the place under the pointer.
    const char* GetText() const override;
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;

    // The place at a screen point (the mask's code), TownNone outside or without a mask.
    int HitTest(LONG x, LONG y) const;
    // The place's tooltip line of the main text table, -1 for none.
    static int TooltipLine(int hotSpot);
    // The place's code for a mask index.
    static int HotSpotOfIndex(int index);
    // Ends the screen (its result OK); the caller posts what follows.
    void Close();
    // One step of every running animation (and of the gate and the guards).
    void StepAnimations();

    int HotSpot() const { return m_hotSpot; }
    unsigned AnimBits() const { return m_anim; }
    int GateFrame() const { return m_gateFrame; }
    int GuardsFrame() const { return m_guardsFrame; }
    int GuardsDirection() const { return m_guardsDirection; }
    int StarsFrame() const { return m_starsFrame; }
    int DervishFrame() const { return m_dervishFrame; }
    int DervishFrames() const;
    bool Shown() const { return m_active; }

private:
    void LoadArt();
    void FreeArt();
    void CreateSounds();
    void FreeSounds();
    void StartTimedFigures(DWORD now);
    DWORD StartBirds(DWORD now);
    // When the next step of the figures falls due, after a draw.
    DWORD NextStepAt() const;
    // Something the town draws: a frame of a set, or a picture (frame -1: the town itself,
    // opaque, or black without it), at a place; `rect` is where it changes the town, `paint`
    // where it draws.
    struct Thing {
        const CA16* set;
        const CBmp64k* picture;
        int frame;
        LONG x, y;
        CRect rect, paint;
    };
    // The clocks and the figures moved on to `now` (the hooves sounded).
    void Advance(DWORD now);
    // What the town shows, in the order it is drawn.
    std::vector<Thing> Scene() const;
    // The rectangle a frame of a set draws (its drawn pixels), read once per set and frame.
    RECT DrawnBounds(const CA16* set, int frame) const;
    // The scene drawn into the back buffer within `area` (clipped to it).
    void Paint(const std::vector<Thing>& scene, const CRect& area) const;
    // The clocks moved on and what changed since the last draw drawn again (all of it, and the
    // children, after Forget); the rectangles drawn.
    std::vector<CRect> DrawChanges(DWORD now);
    // At rest: what changed drawn and presented.
    void DrawAtRest(DWORD now);
    // The tips panel, made or gone: its cover is to be found again.
    void SetTips(CVisualObject* tips);
    void PlayHooves();
    bool MissionTaken() const;

    std::unique_ptr<CBmp64k> m_town, m_overlay;
    // Where the overlay changes the town (see OverlayChanges), and whether the birds and the
    // overlay show at this draw.
    RECT m_overlayChanges = {0, 0, 0, 0};
    bool m_birdsShown = false;
    // When the clocks last moved on.
    DWORD m_advancedAt = 0;
    bool m_advanced = false;
    // What the last draw showed.
    CSceneChanges m_scene;
    // The drawn rectangles of the frames of each set the town showed, every frame's read at
    // the set's first (a few sets: looked up in turn, the last one found first).
    struct SetBounds {
        const CA16* set = nullptr;
        std::vector<RECT> frames;
    };
    mutable std::vector<SetBounds> m_drawnBounds;
    mutable size_t m_lastBounds = 0;
    std::unique_ptr<CBmp256> m_mask;
    // Crowd, gate, guards, birds 1 and 2, weathervane, sign, inn, shop, school, stars, horse 2,
    // horse 3, horse 1.
    enum Slot {
        SoundCrowd,
        SoundGate,
        SoundGuards,
        SoundBirds1,
        SoundBirds2,
        SoundVane,
        SoundSign,
        SoundInn,
        SoundShop,
        SoundSchool,
        SoundStars,
        SoundHorse2,
        SoundHorse3,
        SoundHorse1,
        SoundCount
    };
    std::array<std::unique_ptr<CSound>, SoundCount> m_sounds;
    bool m_shopSoundOn = false;
    bool m_schoolSoundOn = false;
    int m_hotSpot = TownNone;

    DWORD m_birdsTime = 0;
    int m_birdGroup = 0;
    int m_flocks = 1;
    std::array<std::unique_ptr<CA16>, 9> m_birds;
    std::array<int, 3> m_birdFrames{};

    std::unique_ptr<CA16> m_guards;
    int m_guardsFrame = 0;
    int m_guardsDirection = 0;
    bool m_guardForward = false;

    std::array<std::unique_ptr<CA16>, 2> m_babaSets;
    const CA16* m_baba = nullptr;
    POINT m_babaAt = {0, 0};
    int m_babaFrame = -1;
    DWORD m_babaTime = 0, m_babaWait = 0;

    std::array<std::unique_ptr<CA16>, 3> m_horseSets;
    const CA16* m_horse = nullptr;
    POINT m_horseAt = {0, 0};
    int m_horseFrame = -1;
    int m_horseSet = 0;
    DWORD m_horseTime = 0, m_horseWait = 0;

    std::unique_ptr<CA16> m_dervish;
    POINT m_dervishAt = {0, 0};
    int m_dervishFrame = 0;

    std::unique_ptr<CA16> m_tavern;
    std::unique_ptr<CBmp64k> m_litInn;
    int m_tavernFrame = 0;

    std::array<std::unique_ptr<CBmp64k>, 10> m_signFrames;
    const CBmp64k* m_sign = nullptr;
    int m_signFrame = 0;

    std::array<std::unique_ptr<CBmp64k>, 9> m_gateFrames;
    const CBmp64k* m_gate = nullptr;
    int m_gateFrame = 0;
    bool m_gateOpen = false;

    std::array<std::unique_ptr<CBmp64k>, 9> m_starFrames;
    const CBmp64k* m_stars = nullptr;
    int m_starsFrame = 0;

    std::unique_ptr<CBmp64k> m_litSchool;
    std::unique_ptr<CA16> m_fighter, m_mage;
    int m_fighterFrame = 0, m_mageFrame = 0;

    std::unique_ptr<CA16> m_shopkeeper;
    std::unique_ptr<CBmp64k> m_litShop;
    int m_shopkeeperFrame = 0;

    std::array<std::unique_ptr<CBmp64k>, 8> m_vaneFrames;
    const CBmp64k* m_vane = nullptr;
    int m_vaneFrame = 0;

    // The tips panel, and where its drawing sets every pixel whatever lies under it (its frame's
    // inner pieces and what is drawn over them), found at the first whole draw with the panel:
    // a step's change there shows nothing and is neither drawn nor presented.
    CTipsCover m_tipsCover;
    CRedrawGate m_redraw;
    bool m_active = false;
    unsigned m_anim = 0;
};

// Installs the town's maker.
void InstallTown();
