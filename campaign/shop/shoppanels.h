// The shop's two panels without items: the shopkeeper in his shop with the four shelf places
// (a click chooses the shelf the stock shows; the shopkeeper nods, shakes his head, turns
// about when idle and now and then greets), and the four deal buttons with their figures:
// cancel (the money), buy (the purchase), sell (the sale) and leave (the balance).
#pragma once

#include <array>
#include <memory>

#include "frontend/panelcover.h"
#include "shell/visualobject.h"

class CBmp64k;
class CShopScreen;
class CStepAreas;

class CShopkeeperPanel final : public CVisualObject {
public:
    enum Flags : unsigned { Turning = 0x10, Nodding = 0x20, Shaking = 0x40 };
    // Relative to the owner screen.
    static constexpr std::array<RECT, 4> ShelfPlaces = {
        RECT{354, 110, 459, 295}, RECT{169, 110, 274, 295}, RECT{314, 5, 454, 105},
        RECT{172, 5, 314, 105}};
    static constexpr std::array<RECT, 4> ShelfPictures = {
        RECT{353, 108, 433, 220}, RECT{197, 108, 277, 220}, RECT{313, 20, 445, 108},
        RECT{201, 20, 313, 108}};
    static constexpr RECT KeeperPlace = {274, 110, 354, 295};

    CShopkeeperPanel(LONG id, const RECT& rect, CShopScreen* owner);
    ~CShopkeeperPanel() override;

    void LoadArt();
    void FreeArt();
    // Chooses the shelf: false when it is the one shown already.
    bool SelectShelf(int shelf);
    void StartYes();
    void StartNo();
    // One animation step (every 100 ms while drawn).
    void Step();
    // The step, when one is due (Draw takes it before drawing): true when it was taken.
    bool StepIfDue();
    // When the next step falls due (it steps before drawing).
    DWORD NextStepAt() const;
    void ResetAnimation();
    unsigned AnimationFlags() const { return m_flags; }
    int Counter() const { return m_counter; }
    // The places whose picture differs from what the panel last drew (a shelf's light, the
    // shopkeeper's frame), where it was and where it is now, within `bound` (screen
    // coordinates); the whole bound when the panel has not drawn since its art was loaded.
    void AddChangedAreas(CStepAreas& areas, const RECT& bound) const;
    // What the panel shows drawn as it is, without a step (Draw steps first).
    void Paint();
    // The tips panel over the shopkeeper, made or gone: where it covers him and the shelves (a
    // step there shows nothing) is found again at the next whole draw.
    void SetTips(CVisualObject* tips);

    void Draw() override;
    const char* GetText() const override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;

private:
    // A picture the panel draws over its interior: a shelf's light or the shopkeeper. `key`
    // tells the frames apart beside the picture (the shelf's state, the pose and its frame).
    struct Shown {
        const CBmp64k* picture = nullptr;
        int key = -1;
        RECT rect{0, 0, 0, 0};
        bool operator==(const Shown& o) const { return picture == o.picture && key == o.key; }
    };
    static constexpr size_t ShownPlaces = 5; // the four shelves, then the shopkeeper
    std::array<Shown, ShownPlaces> Showing() const;
    void LoadShelfFrames(int shelf);
    // The turn's frame, read once and kept while the art is loaded.
    const CBmp64k* TurnFrame(int counter);
    CShopScreen* m_owner;
    std::unique_ptr<CBmp64k> m_frame;
    std::unique_ptr<CBmp64k> m_interior;
    std::unique_ptr<CBmp64k> m_pose;
    const CBmp64k* m_turnFrame = nullptr;
    std::array<std::unique_ptr<CBmp64k>, 30> m_turnFrames;
    std::array<bool, 30> m_turnRead{};
    std::array<Shown, ShownPlaces> m_shown;
    bool m_shownValid = false;
    CTipsCover m_tipsCover;
    std::array<std::array<std::unique_ptr<CBmp64k>, 11>, 4> m_shelfFrames;
    std::array<std::unique_ptr<CBmp64k>, 12> m_nod;
    std::array<std::unique_ptr<CBmp64k>, 12> m_shake;
    unsigned m_flags = 0;
    std::array<int, 4> m_shelfStates{};
    int m_counter = 0;
    DWORD m_stepClock = 0;
    DWORD m_idleClock = 0;
    DWORD m_idleWait = 5000;
};

class CShopMenuPanel final : public CVisualObject {
public:
    enum Button { None = -1, CancelButton = 0, BuyButton = 1, SellButton = 2, LeaveButton = 3 };
    // Relative to the owner screen.
    static constexpr std::array<RECT, 4> Buttons = {RECT{494, 15, 614, 67}, RECT{483, 67, 623, 113},
                                                    RECT{483, 114, 623, 160},
                                                    RECT{494, 160, 614, 212}};

    CShopMenuPanel(LONG id, const RECT& rect, CShopScreen* owner);
    ~CShopMenuPanel() override;
    void LoadArt();
    void FreeArt();
    void ResetButtons() { m_pressed = m_lit = None; }
    // The button at the point (screen coordinates): buttons 0 and 3 only on their plates.
    int HitButton(LONG x, LONG y) const;
    int Pressed() const { return m_pressed; }
    int Lit() const { return m_lit; }

    void Draw() override;
    const char* GetText() const override { return nullptr; }
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;

private:
    void UpdateHighlight(WPARAM keys, LONG x, LONG y);
    CShopScreen* m_owner;
    std::unique_ptr<CBmp64k> m_panel;
    std::array<std::unique_ptr<CBmp64k>, 4> m_pressedLooks;
    int m_pressed = None;
    int m_lit = None;
};
