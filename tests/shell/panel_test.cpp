#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "shell/boundcontrol.h"
#include "shell/label.h"
#include "shell/panel.h"
#include "shell/textbutton.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/tempdir.h"

namespace {

using toolkit_test::Box;
using toolkit_test::kBlank;
using toolkit_test::Posted;
using toolkit_test::ToolkitTest;

constexpr WPARAM kTab = 9;
constexpr WPARAM kEscape = 27;
constexpr WPARAM kRight = 39;
constexpr WPARAM kUp = 38;

// A focusable control that records what reaches its own handlers.
class Probe : public CVisualObject {
public:
    Probe(LONG id, LONG l, LONG t, LONG r, LONG b, LRESULT clickAnswer = 1)
        : CVisualObject(id, l, t, r, b), m_clickAnswer(clickAnswer) {
        SetFlags(VoFocusable, TRUE);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        return CVisualObject::HandleMessage(message, wParam, lParam);
    }
    LRESULT OnLButtonDown(WPARAM, LONG x, LONG y) override {
        clicks.push_back(CPoint(x, y));
        return m_clickAnswer;
    }
    std::vector<UINT> seen;
    std::vector<CPoint> clicks;

private:
    LRESULT m_clickAnswer;
};

TEST_F(ToolkitTest, DialogIsTrimmedToWholeTilesAndCentred) {
    struct Case {
        LONG width, height;
        RECT screen;
        RECT expected;
    };
    const Case cases[] = {
        {500, 300, {0, 0, 640, 480}, {76, 92, 564, 388}},
        {640, 480, {0, 0, 640, 480}, {28, 28, 612, 452}},
        // Smaller than the corners: the margin and the corners alone.
        {100, 100, {0, 0, 640, 480}, {316, 188, 324, 292}},
        {104, 168, {0, 0, 640, 480}, {268, 156, 372, 324}},
        {584, 424, {0, 0, 800, 600}, {108, 88, 692, 512}},
        // Larger than the screen: centred all the same, over the edges.
        {800, 600, {0, 0, 640, 480}, {-68, -36, 708, 516}},
    };
    const RECT savedScreen = ::ScreenRect;
    for (const Case& c : cases) {
        ::ScreenRect = c.screen;
        // Wherever the caller put it.
        CDialogBase dialog(1, 33, 44, 33 + c.width, 44 + c.height);
        const CRect& r = dialog.Rect();
        EXPECT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.width << "x" << c.height;
    }
    ::ScreenRect = savedScreen;
}

TEST_F(ToolkitTest, ActivationAndEscape) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* screen = new Probe(5, 0, 0, 640, 480);
    root.AddChild(screen);
    auto* dialog = new CDialogBase(1, 70, 90, 570, 390);
    root.AddChild(dialog);
    auto* label = new CLabel(1, 10, 10, 100, 30, "Name", font.get(), TextRampLightGrey, 0);
    auto* ok = new CTextButton(2, 20, 200, 100, 224, "~OK", font.get(), 0, CMD_OK, 0);
    auto* cancel = new CTextButton(3, 120, 200, 200, 224, "~Cancel", font.get(), 0, CMD_CANCEL, 0);
    dialog->AddChild(label);
    dialog->AddChild(ok);
    dialog->AddChild(cancel);

    EXPECT_FALSE(dialog->IsActive());
    dialog->Activate();
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_EQ(root.CaptureChild(), dialog);
    EXPECT_EQ(root.FocusChild(), dialog);
    EXPECT_EQ(dialog->FocusChild(), ok) << "the first enabled focusable control";
    EXPECT_TRUE(ok->TestFlags(VoFocus));

    // Escape reaches the dialog through the root and the focused button, which ignores it.
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEscape, 0), 1);
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(dialog->Result(), CMD_CANCEL);
    EXPECT_EQ(root.CaptureChild(), nullptr);
    EXPECT_EQ(root.FocusChild(), nullptr);
    EXPECT_FALSE(dialog->TestFlags(VoFocus | VoCapture));
    EXPECT_EQ(TakePosted(),
              (std::vector<Posted>{{CMD_DIALOGDONE, reinterpret_cast<WPARAM>(dialog), 0}}));

    // An ended panel swallows OK, cancel and Escape without a notice.
    root.SetFocusChild(dialog, FALSE);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kEscape, 0), 1);
    EXPECT_EQ(dialog->HandleMessage(CMD_OK, 0, 0), 1);
    EXPECT_EQ(dialog->Result(), CMD_CANCEL);
    EXPECT_TRUE(TakePosted().empty());
    // A deactivation of an inactive panel changes nothing.
    dialog->Deactivate(CMD_THIRD);
    EXPECT_EQ(dialog->Result(), CMD_CANCEL);

    // Activated again, it ends with what its owner passes.
    dialog->Activate();
    dialog->Deactivate(CMD_THIRD);
    EXPECT_EQ(dialog->Result(), CMD_THIRD);
    EXPECT_TRUE(TakePosted().empty());
    // The screen below never saw the keys: the dialog held the focus and took them.
    for (UINT m : screen->seen)
        EXPECT_NE(m, WM_KEYDOWN);
}

TEST_F(ToolkitTest, TabCyclesAndArrowsFollowTheNeighbours) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* dialog = new CDialogBase(1, 70, 90, 570, 390);
    root.AddChild(dialog);
    auto* a = new CTextButton(1, 10, 10, 90, 34, "A", font.get(), 0, 1200, 0);
    auto* label = new CLabel(2, 10, 40, 90, 60, "L", font.get(), TextRampLightGrey, 0);
    auto* off = new CTextButton(3, 10, 70, 90, 94, "B", font.get(), 0, 1201, 0);
    off->SetFlags(VoEnabled, FALSE);
    auto* c = new CTextButton(4, 10, 100, 90, 124, "C", font.get(), 0, 1202, 0);
    auto* d = new Probe(5, 10, 130, 90, 154);
    for (CVisualObject* o : std::vector<CVisualObject*>{a, label, off, c, d})
        dialog->AddChild(o);
    dialog->Activate();
    ASSERT_EQ(dialog->FocusChild(), a);

    auto tab = [&] { return root.HandleMessage(WM_KEYDOWN, kTab, 0); };
    std::vector<CVisualObject*> order;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tab(), 1);
        order.push_back(dialog->FocusChild());
    }
    EXPECT_EQ(order, (std::vector<CVisualObject*>{c, d, a, c}));
    ShiftDown = 1;
    order.clear();
    for (int i = 0; i < 3; ++i) {
        tab();
        order.push_back(dialog->FocusChild());
    }
    EXPECT_EQ(order, (std::vector<CVisualObject*>{a, d, c}));
    ShiftDown = 0;
    // Only one control has the focus flag.
    int focused = 0;
    for (CVisualObject* o : dialog->Children())
        focused += o->TestFlags(VoFocus) ? 1 : 0;
    EXPECT_EQ(focused, 1);

    // Arrow keys: along a link, or nothing at all.
    c->LinkRight(a);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kRight, 0), 1);
    EXPECT_EQ(dialog->FocusChild(), a);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kUp, 0), 0);
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, kRight, 0), 0);
    EXPECT_EQ(dialog->FocusChild(), a);
    // Other keys are not the panel's.
    EXPECT_EQ(root.HandleMessage(WM_KEYDOWN, 'X', 0), 0);
}

TEST_F(ToolkitTest, ClickIgnoredByAnOverlappedChildReachesTheOneOnTop) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* panel = new CPanel(1, 100, 100, 400, 400);
    root.AddChild(panel);
    auto* under = new Probe(1, 10, 10, 100, 100, 0); // ignores clicks
    auto* over = new Probe(2, 50, 50, 150, 150);
    panel->AddChild(under);
    panel->AddChild(over);

    // (160, 160) lies in both: the routing asks the earlier one, the panel then the one on top.
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 160)), 1);
    EXPECT_EQ(under->clicks, std::vector<CPoint>{CPoint(160, 160)});
    EXPECT_EQ(over->clicks, std::vector<CPoint>{CPoint(160, 160)});
    // A point on the panel alone: nobody takes it.
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(390, 390)), 0);

    // While a child holds the capture, the click is the capture child's alone.
    under->SetCapture(TRUE);
    EXPECT_EQ(root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 160)), 0);
    EXPECT_EQ(under->clicks.size(), 2u);
    EXPECT_EQ(over->clicks.size(), 1u);
}

TEST_F(ToolkitTest, FrameMessagesReachEveryControl) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* dialog = new CDialogBase(1, 70, 90, 570, 390);
    root.AddChild(dialog);
    dialog->AddChild(new CTextButton(1, 10, 10, 90, 34, "~A", font.get(), 0, 1200, 0));
    dialog->AddChild(new CLabel(2, 10, 40, 90, 60, "L", font.get(), TextRampLightGrey, 0));
    auto* probe = new Probe(3, 10, 70, 90, 94);
    dialog->AddChild(probe);
    auto* behind = new Probe(2, 0, 0, 640, 480);
    root.AddChild(behind);
    dialog->Activate();
    for (UINT m : {WM_CLIENTFRAME, WM_DRAWFRAME, WM_IDLEPASS, TN_LAYOUT})
        EXPECT_EQ(root.HandleMessage(m, 0, 0), 0) << m;
    const std::vector<UINT> frames = {WM_CLIENTFRAME, WM_DRAWFRAME, WM_IDLEPASS, TN_LAYOUT};
    EXPECT_EQ(probe->seen, frames);
    EXPECT_EQ(behind->seen, frames);
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_TRUE(dialog->IsActive());
}

// The frame sprites of the tests: frame f a solid block of colour f + 1, in the sizes the
// frame is made of.
std::unique_ptr<CSprite256> MakeFrameSet() {
    const int sizes[9][2] = {{96, 64}, {48, 48}, {96, 48}, {48, 48}, {48, 64},
                             {48, 64}, {48, 48}, {96, 48}, {48, 48}};
    std::vector<spritec::Frame> frames;
    for (int f = 0; f < 9; ++f) {
        spritec::Frame frame(sizes[f][0], sizes[f][1]);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                frame.Set(x, y, BYTE(f + 1));
        frames.push_back(frame);
    }
    spritec::Palette palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {BYTE(i * 25), BYTE(250 - i * 20), BYTE(60 + i * 10)};
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(
        spritec::BuildSpriteSet(spritec::SetKind::Sprite256, frames, &palette, &bytes, &error))
        << error;
    auto set = std::make_unique<CSprite256>();
    CMemFile file(bytes);
    EXPECT_TRUE(set->Read(file, &error)) << error;
    set->BuildPalette(1, CGamePalette::Plain, FALSE);
    return set;
}

class PanelFrame : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        InterfaceArt.lm = MakeFrameSet();
    }
    static WORD PieceColour(int frame) { return InterfaceArt.lm->Palette().Row(0)[frame + 1]; }

    // What the frame of a panel at p leaves at (x, y) of a blank screen, worked out piece by
    // piece: 48-pixel corners, 96-wide top and bottom pieces, 64-high sides, 96 x 64 inside,
    // and the shadows in the 8-pixel margin at the right and the bottom.
    static WORD Expected(const CRect& p, LONG x, LONG y) {
        const LONG r = p.right - 8, b = p.bottom - 8, w = r - p.left, h = b - p.top;
        const LONG nx = (w - 96) / 96, ny = (h - 96) / 64;
        const LONG dx = x - p.left, dy = y - p.top;
        if (dx >= 0 && dx < w && dy >= 0 && dy < h) {
            auto band = [](LONG d, LONG size, LONG count, LONG piece) {
                if (d < 48)
                    return 0;
                if (d >= size - 48)
                    return 2;
                return d < 48 + count * piece ? 1 : -1;
            };
            const int col = band(dx, w, nx, 96), row = band(dy, h, ny, 64);
            const int piece[3][3] = {{1, 2, 3}, {4, 0, 5}, {6, 7, 8}};
            if (col >= 0 && row >= 0)
                return PieceColour(piece[row][col]);
        }
        // Not under a piece: the shadows that fall there, each darkening once.
        std::vector<CRect> shadows = {CRect(r - 40, p.top + 8, r + 8, p.top + 56),
                                      CRect(p.left + 8, b - 40, p.left + 56, b + 8),
                                      CRect(r - 40, b - 40, r + 8, b + 8)};
        for (LONG i = 0; i < nx; ++i)
            shadows.emplace_back(p.left + 56 + 96 * i, b - 40, p.left + 152 + 96 * i, b + 8);
        for (LONG j = 0; j < ny; ++j)
            shadows.emplace_back(r - 40, p.top + 56 + 64 * j, r + 8, p.top + 120 + 64 * j);
        WORD colour = kBlank;
        for (const CRect& s : shadows)
            if (s.PtInRect(CPoint(x, y)))
                colour = Shaded(colour, 6);
        return colour;
    }
    // Pixels of the scanned area (cut to the screen) that differ from the frame of a panel at
    // p inside the drawn rectangle, or from the blank screen outside it.
    static int Mismatches(const CRect& p, const CRect& drawn, const CRect& scan) {
        int wrong = 0;
        for (LONG y = std::max(scan.top, LONG(0)); y < std::min(scan.bottom, LONG(480)); ++y)
            for (LONG x = std::max(scan.left, LONG(0)); x < std::min(scan.right, LONG(640)); ++x) {
                const WORD want = drawn.PtInRect(CPoint(x, y)) ? Expected(p, x, y) : kBlank;
                if (Back(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << Back(x, y) << " instead of "
                                  << want;
            }
        return wrong;
    }
};

TEST_F(PanelFrame, TilesCornersEdgesSidesAndShadows) {
    const CRect panels[] = {
        CRect(50, 60, 346, 228),   // two top pieces and one row: whole tiles
        CRect(300, 200, 490, 432), // 190 wide: corners and sides only
        CRect(20, 250, 270, 450),  // not whole tiles: gaps between the pieces
    };
    for (const CRect& p : panels) {
        Fill(kBlank);
        CVisualObject root(0, 0, 0, 640, 480);
        auto* panel = new CPanel(1, p);
        root.AddChild(panel);
        panel->Redraw();
        EXPECT_EQ(Mismatches(p, p, CRect(p.left - 4, p.top - 4, p.right + 4, p.bottom + 4)), 0)
            << p.left << "," << p.top;
    }
}

TEST_F(PanelFrame, NarrowPanelHasNoTopBottomOrInnerPieces) {
    CVisualObject root(0, 0, 0, 640, 480);
    auto* panel = new CPanel(1, 300, 200, 490, 432); // reduced width 182
    root.AddChild(panel);
    panel->Redraw();
    for (int frame : {0, 2, 7})
        EXPECT_EQ(Find(PieceColour(frame), CRect(0, 0, 640, 480)).count, 0) << frame;
    for (int frame : {1, 3, 6, 8})
        EXPECT_EQ(Find(PieceColour(frame), CRect(0, 0, 640, 480)).count, 48 * 48) << frame;
    for (int frame : {4, 5})
        EXPECT_EQ(Find(PieceColour(frame), CRect(0, 0, 640, 480)).count, 2 * 48 * 64) << frame;
}

TEST_F(PanelFrame, BackgroundRedrawStaysInsideTheRectangleAndTheScreen) {
    CVisualObject root(0, 0, 0, 640, 480);
    const CRect p(50, 60, 346, 228);
    auto* panel = new CPanel(1, p);
    root.AddChild(panel);
    SetClipRectLTRB(5, 6, 600, 400);
    panel->DrawBackground(CRect(90, 100, 200, 130));
    EXPECT_EQ(Mismatches(p, CRect(90, 100, 200, 130), CRect(0, 0, 640, 480)), 0);
    RECT clip;
    GetClipRect(&clip);
    EXPECT_EQ(CRect(clip).left, 5);
    EXPECT_EQ(CRect(clip).bottom, 400);

    // Partly off the screen.
    Fill(kBlank);
    SetClipRectLTRB(0, 0, 640, 480);
    const CRect edge(500, 380, 796, 548);
    panel->SetRect(edge);
    panel->Redraw();
    EXPECT_EQ(Mismatches(edge, edge, CRect(0, 0, 640, 480)), 0);
    // Wholly off the screen: nothing.
    Fill(kBlank);
    panel->SetRect(700, 10, 900, 200);
    panel->DrawBackground(CRect(700, 10, 900, 200));
    EXPECT_EQ(Find(kBlank, CRect(0, 0, 640, 480)).count, 640 * 480);
}

TEST_F(PanelFrame, PictureBackgroundAndChildrenOnTop) {
    CBmp64k picture(300, 200);
    const WORD paper = PixelFormat.MakePixel(200, 180, 140);
    for (LONG i = 0; i < 300 * 200; ++i)
        picture.Pixels()[i] = paper;
    CVisualObject root(0, 0, 0, 640, 480);
    auto* panel = new CPanel(1, 40, 30, 240, 130, &picture); // smaller than its picture
    root.AddChild(panel);
    auto* button = new CTextButton(1, 10, 10, 90, 34, "", font.get(), 0, 1200, 0);
    panel->AddChild(button);
    panel->Redraw();
    // The picture, cut to the panel; the button's frame over it.
    EXPECT_EQ(Back(40, 30), paper);
    EXPECT_EQ(Back(239, 129), paper);
    EXPECT_EQ(Back(240, 129), kBlank);
    EXPECT_EQ(Back(39, 30), kBlank);
    EXPECT_EQ(Back(60, 40), PixelFormat.MakePixel(41, 69, 63)); // the button's top edge
    EXPECT_EQ(Find(PieceColour(1), CRect(0, 0, 640, 480)).count, 0);
    // Hidden: nothing at all.
    Fill(kBlank);
    panel->SetFlags(VoHidden, TRUE);
    panel->Redraw();
    EXPECT_EQ(Find(kBlank, CRect(0, 0, 640, 480)).count, 640 * 480);
}

TEST_F(ToolkitTest, SampleFrameArtFitsTheDialogs) {
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("graphics.res");
    InterfaceArt.lm = std::make_unique<CSprite256>("graphics\\interface\\lm.256");
    ReplaceFileSystem(std::move(saved));
    InterfaceArt.lm->BuildPalette(1, CGamePalette::Plain, FALSE);
    const CGameBitmap& lm = *InterfaceArt.lm;
    const LONG sizes[9][2] = {{96, 64}, {48, 48}, {96, 48}, {48, 48}, {48, 64},
                              {48, 64}, {48, 48}, {96, 48}, {48, 48}};
    for (LONG f = 0; f < 9; ++f) {
        EXPECT_EQ(lm.GetWidth(f), sizes[f][0]) << f;
        EXPECT_EQ(lm.GetHeight(f), sizes[f][1]) << f;
    }

    CVisualObject root(0, 0, 0, 640, 480);
    auto* dialog = new CDialogBase(1, 70, 90, 570, 390);
    root.AddChild(dialog);
    dialog->Redraw();
    // The frame covers the dialog but for the margin, where only the shadow falls.
    const Box blank = Find(kBlank, CRect(76, 92, 556, 380));
    EXPECT_EQ(blank.count, 0);
    // Shadows: the right margin from 8 pixels down (8 x 288), the bottom margin from 8 pixels
    // in (472 x 8).
    EXPECT_EQ(Find(kBlank, CRect(0, 0, 640, 480)).count, 640 * 480 - 480 * 288 - 8 * 288 - 472 * 8);
    EXPECT_EQ(Back(560, 95), kBlank);
    EXPECT_EQ(Back(560, 200), Shaded(kBlank, 6));
    EXPECT_EQ(Back(80, 384), kBlank);
    EXPECT_EQ(Back(200, 384), Shaded(kBlank, 6));
}

// A picture that counts its deletions.
class CountedPicture : public CBmp64k {
public:
    explicit CountedPicture(int* deleted) : CBmp64k(4, 4), m_deleted(deleted) {}
    ~CountedPicture() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST_F(ToolkitTest, PictureControlOwnsExactlyItsCurrentPicture) {
    int deletedA = 0, deletedB = 0;
    auto* a = new CountedPicture(&deletedA);
    {
        CBoundControl control(1, 0, 0, 10, 10, std::unique_ptr<CGameBitmap>(a), 1);
        auto old = control.SetPicture(std::make_unique<CountedPicture>(&deletedB));
        EXPECT_EQ(old.get(), a);
        EXPECT_EQ(deletedA, 0) << "the old picture is the caller's";
        old.reset();
        EXPECT_EQ(deletedA, 1);
        EXPECT_EQ(deletedB, 0);
    }
    EXPECT_EQ(deletedB, 1);
    EXPECT_EQ(deletedA, 1);

    // Taking the picture out leaves the control empty; it draws nothing and deletes nothing.
    int deletedC = 0;
    auto control = std::make_unique<CBoundControl>(1, 0, 0, 10, 10,
                                                   std::make_unique<CountedPicture>(&deletedC), 0);
    auto taken = control->SetPicture(nullptr);
    control->Redraw();
    EXPECT_EQ(Find(kBlank, CRect(0, 0, 640, 480)).count, 640 * 480);
    control.reset();
    EXPECT_EQ(deletedC, 0);
    taken.reset();
    EXPECT_EQ(deletedC, 1);
}

// A parent whose background is one colour, recording where it was asked to draw it.
class Backdrop : public CVisualObject {
public:
    Backdrop() : CVisualObject(0, 0, 0, 640, 480) {}
    void DrawBackground(const RECT& r) override {
        asked.push_back(r);
        LockBackBuffer();
        FillRect(r.left, r.top, r.right, r.bottom, colour);
        UnlockBackBuffer();
    }
    WORD colour = 0x1234;
    std::vector<CRect> asked;
};

TEST_F(ToolkitTest, PictureControlDrawModes) {
    // An 88 x 108 portrait whose columns 0-2 of every 10 are 0 (left out when transparent).
    auto picture = [] {
        auto p = std::make_unique<CBmp64k>(88, 108);
        for (LONG y = 0; y < 108; ++y)
            for (LONG x = 0; x < 88; ++x)
                p->Pixels()[y * 88 + x] = x % 10 < 3 ? 0 : WORD(0x4000 + x);
        return p;
    };
    const CRect area(20, 30, 120, 150); // larger than the picture
    struct Case {
        DWORD mode;
        bool background;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{0, false}, Case{7, false}}) {
        Fill(kBlank);
        Backdrop parent;
        auto* control = new CBoundControl(1, area, picture(), c.mode);
        parent.AddChild(control);
        control->Redraw();
        if (c.background) {
            ASSERT_EQ(parent.asked.size(), 1u) << c.mode;
            EXPECT_EQ(parent.asked[0].left, 20);
            EXPECT_EQ(parent.asked[0].bottom, 150);
        } else {
            EXPECT_TRUE(parent.asked.empty()) << c.mode;
        }
        int wrong = 0;
        for (LONG y = 25; y < 160; ++y)
            for (LONG x = 15; x < 130; ++x) {
                const LONG px = x - 20, py = y - 30;
                const bool inPicture = px >= 0 && px < 88 && py >= 0 && py < 108;
                const bool inBox = px >= 8 && px < 80 && py >= 7 && py < 101;
                WORD want = kBlank;
                if (c.background && area.PtInRect(CPoint(x, y)))
                    want = parent.colour;
                if (c.mode == 2 && inBox)
                    want = 0;
                if (inPicture) {
                    const WORD source = px % 10 < 3 ? 0 : WORD(0x4000 + px);
                    if (source != 0 || !c.background)
                        want = source;
                }
                if (Back(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "mode " << c.mode << " (" << x << ", " << y
                                  << "): " << Back(x, y) << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0) << c.mode;
    }
    // Without a picture or a parent.
    Fill(kBlank);
    CBoundControl empty(1, area, nullptr, 1);
    empty.Redraw();
    CBoundControl orphan(1, area, picture(), 1);
    orphan.Redraw(); // no background to ask for; the picture all the same
    EXPECT_EQ(Back(25, 30), 0x4000 + 5);
    EXPECT_EQ(Back(20, 30), kBlank);
}

} // namespace
