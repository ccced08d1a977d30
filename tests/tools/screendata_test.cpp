// The front-end screens' data as the build made it: every file that the main menu, the hero
// selection, creation and list screens, the global map and the message dialogs open by name
// loads with the game's own readers at the size the screen draws it; each mask holds each
// control's palette index inside the rectangle that the control's pictures cover, with the
// control's middle hitting it; the pictures of a control show the background unchanged outside
// the control's area (so that they line up with it) and change it inside; the texts, sounds,
// tips and the NPC catalogue's hero keys are there.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/sound/wave.h"
#include "foundation/text/texttable.h"
#include "host/levelscale.h"
#include "platform/ddraw.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

namespace {

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScreenData : public testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        for (const char* archive : {"graphics.res", "main.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
    }
    void TearDown() override {
        platform::SetFatalHook(savedFatal);
        ReplaceFileSystem(std::move(saved));
        ShutdownDisplay();
        platform::SetVideoBackendFactory(nullptr);
    }

    std::unique_ptr<CFileSystem> saved;
    FatalHook savedFatal;
};

// The readers' results, or null with a test failure naming the file.
std::unique_ptr<CBmp64k> Picture(const std::string& name) {
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead)) {
        ADD_FAILURE() << name << " is not in the game folder";
        return nullptr;
    }
    std::string error;
    auto picture = CBmp64k::Read(file, &error);
    EXPECT_NE(picture, nullptr) << name << ": " << error;
    return picture;
}

std::unique_ptr<CBmp256> Mask(const std::string& name) {
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead)) {
        ADD_FAILURE() << name << " is not in the game folder";
        return nullptr;
    }
    std::string error;
    auto mask = CBmp256::Read(file, &error);
    EXPECT_NE(mask, nullptr) << name << ": " << error;
    return mask;
}

std::unique_ptr<CA16> Sprites(const std::string& name) {
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead)) {
        ADD_FAILURE() << name << " is not in the game folder";
        return nullptr;
    }
    auto set = std::make_unique<CA16>();
    std::string error;
    if (!set->Read(file, &error)) {
        ADD_FAILURE() << name << ": " << error;
        return nullptr;
    }
    return set;
}

// A 16-bit picture's pixel at (x, y), y counted from the top (its rows are kept bottom first).
WORD At(const CBmp64k& p, int x, int y) {
    return p.Pixels()[size_t(p.GetHeight(0) - 1 - y) * size_t(p.GetWidth(0)) + size_t(x)];
}
BYTE At(const CBmp256& m, int x, int y) {
    return m.Pixels()[size_t(y) * size_t(m.GetWidth(0)) + size_t(x)];
}

// --- Screens hit-tested through a mask

struct Rect {
    int left, top, right, bottom;
};
struct DrawnPicture {
    std::string name;
    int x, y, w, h; // where the screen draws it, in the mask's coordinates, and how much of it
    bool exact;     // the whole picture is drawn (else its top-left w x h part)
};
struct MaskedControl {
    BYTE value;
    Rect inside; // the control's area lies in here
    std::vector<DrawnPicture> pictures;
};
struct MaskedScreen {
    std::string background, mask;
    int w, h;
    std::vector<MaskedControl> controls;
};

// The pictures of a control drawn at one rectangle, in the given names.
std::vector<DrawnPicture> At(const Rect& r, std::initializer_list<std::string> names) {
    std::vector<DrawnPicture> pictures;
    for (const std::string& n : names)
        pictures.push_back({n, r.left, r.top, r.right - r.left, r.bottom - r.top, false});
    return pictures;
}

MaskedScreen MainMenu() {
    struct Button {
        Rect normal, pressed;
        BYTE value;
    };
    // Positions, sizes and mask values of the main menu's buttons.
    const Button buttons[8] = {
        {{112, 64, 324, 200}, {116, 64, 324, 202}, 128},
        {{84, 88, 320, 236}, {88, 88, 324, 240}, 144},
        {{84, 236, 320, 388}, {88, 236, 324, 388}, 160},
        {{112, 276, 324, 412}, {116, 272, 324, 412}, 176},
        {{320, 60, 532, 200}, {320, 64, 532, 204}, 192},
        {{324, 88, 560, 236}, {324, 88, 556, 240}, 208},
        {{324, 236, 560, 388}, {324, 236, 560, 388}, 224},
        {{324, 276, 532, 412}, {320, 272, 532, 412}, 240},
    };
    MaskedScreen s{"main\\graphics\\MainMenu\\menu_.bmp",
                   "main\\graphics\\MainMenu\\MenuMask.bmp",
                   640,
                   480,
                   {}};
    for (int i = 0; i < 8; ++i) {
        const Button& b = buttons[i];
        const std::string n = "main\\graphics\\MainMenu\\button" + std::to_string(i + 1);
        const Rect both = {
            std::max(b.normal.left, b.pressed.left), std::max(b.normal.top, b.pressed.top),
            std::min(b.normal.right, b.pressed.right), std::min(b.normal.bottom, b.pressed.bottom)};
        s.controls.push_back(
            {b.value,
             both,
             {{n + ".bmp", b.normal.left, b.normal.top, b.normal.right - b.normal.left,
               b.normal.bottom - b.normal.top, true},
              {n + "p.bmp", b.pressed.left, b.pressed.top, b.pressed.right - b.pressed.left,
               b.pressed.bottom - b.pressed.top, true}}});
    }
    return s;
}

// The skill column of a class: the mask's x is the screen's less 160.
MaskedScreen SkillColumn(bool mage) {
    struct Slot {
        const char* folder;
        int x, y, w, h;
        BYTE value;
    };
    const Slot fighter[5] = {{"fighter\\sword", 248, 93, 140, 47, 255},
                             {"fighter\\axe", 252, 126, 132, 57, 191},
                             {"fighter\\Mace", 248, 182, 140, 46, 152},
                             {"fighter\\Pike", 244, 225, 148, 28, 127},
                             {"fighter\\Bow", 248, 250, 140, 40, 102}};
    const Slot magic[5] = {{"mag\\fire", 360, 150, 44, 52, 127},
                           {"mag\\water", 232, 165, 48, 36, 102},
                           {"mag\\air", 292, 98, 48, 38, 255},
                           {"mag\\earth", 300, 228, 48, 38, 152},
                           {"mag\\astral", 296, 158, 48, 45, 191}};
    const std::string dir = "graphics\\interface\\chrgen\\";
    const std::string cls = dir + (mage ? "mag\\" : "fighter\\");
    MaskedScreen s{cls + "column.bmp", cls + "mask.bmp", 320, 480, {}};
    for (const Slot& k : mage ? magic : fighter) {
        const Rect r = {k.x - 160, k.y, k.x - 160 + k.w, k.y + k.h};
        const std::string f = dir + k.folder + "\\";
        s.controls.push_back(
            {k.value, r, At(r, {f + "on.bmp", f + "shine_off.bmp", f + "shine_on.bmp"})});
    }
    return s;
}

MaskedScreen HeroSelection() {
    const std::string dir = "graphics\\interface\\chrgen\\PreCreate\\";
    MaskedScreen s{dir + "MainArea.bmp", dir + "Mask.bmp", 640, 480, {}};
    const Rect levels[3] = {{60, 196, 120, 270}, {0, 110, 76, 222}, {48, 65, 148, 217}};
    for (int l = 0; l < 3; ++l) {
        const std::string n = dir + "Levels\\level" + std::to_string(l);
        s.controls.push_back({BYTE(20 + 20 * l), levels[l],
                              At(levels[l], {n + "on.bmp", n + "l.bmp", n + "lon.bmp"})});
    }
    const Rect heroes[4] = {
        {16, 273, 164, 424}, {124, 166, 260, 302}, {288, 130, 408, 259}, {416, 190, 548, 342}};
    const char* const names[4] = {"mf", "ff", "fm", "mm"};
    for (int h = 0; h < 4; ++h) {
        const std::string n = dir + "Heroes\\" + names[h];
        s.controls.push_back({BYTE(80 + 20 * h), heroes[h],
                              At(heroes[h], {n + "on.bmp", n + "l.bmp", n + "lon.bmp"})});
    }
    const Rect amulet = {528, 140, 640, 344}, ok = {468, 373, 568, 429};
    s.controls.push_back({160, amulet, At(amulet, {dir + "Amulet.bmp"})});
    s.controls.push_back({180, ok, At(ok, {dir + "ButtonOk.bmp"})});
    return s;
}

void CheckMaskedScreen(const MaskedScreen& s) {
    SCOPED_TRACE(s.mask);
    const auto background = Picture(s.background);
    const auto mask = Mask(s.mask);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(background->GetWidth(0), s.w);
    ASSERT_EQ(background->GetHeight(0), s.h);
    ASSERT_EQ(mask->GetWidth(0), s.w);
    ASSERT_EQ(mask->GetHeight(0), s.h);

    std::map<BYTE, const MaskedControl*> byValue;
    for (const MaskedControl& c : s.controls)
        byValue[c.value] = &c;
    std::map<BYTE, std::vector<std::pair<int, int>>> pixels;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const BYTE v = At(*mask, x, y);
            if (v == 0)
                continue;
            ASSERT_TRUE(byValue.count(v)) << "value " << int(v) << " at " << x << ", " << y;
            pixels[v].emplace_back(x, y);
        }

    for (const MaskedControl& c : s.controls) {
        SCOPED_TRACE("mask value " + std::to_string(c.value));
        const auto& area = pixels[c.value];
        ASSERT_GE(area.size(), 300u);
        double sx = 0, sy = 0;
        for (auto [x, y] : area) {
            ASSERT_TRUE(x >= c.inside.left && x < c.inside.right && y >= c.inside.top &&
                        y < c.inside.bottom)
                << x << ", " << y << " lies outside the control's pictures";
            sx += x;
            sy += y;
        }
        const int cx = int(sx / double(area.size())), cy = int(sy / double(area.size()));
        EXPECT_EQ(At(*mask, cx, cy), c.value) << "the middle " << cx << ", " << cy;

        for (const DrawnPicture& d : c.pictures) {
            SCOPED_TRACE(d.name);
            const auto picture = Picture(d.name);
            ASSERT_NE(picture, nullptr);
            if (d.exact) {
                EXPECT_EQ(picture->GetWidth(0), d.w);
                EXPECT_EQ(picture->GetHeight(0), d.h);
            }
            ASSERT_GE(picture->GetWidth(0), d.w);
            ASSERT_GE(picture->GetHeight(0), d.h);
            int inside = 0, changed = 0, outsideDiffers = 0;
            for (int y = 0; y < d.h; ++y)
                for (int x = 0; x < d.w; ++x) {
                    const int bx = d.x + x, by = d.y + y;
                    if (bx < 0 || by < 0 || bx >= s.w || by >= s.h)
                        continue;
                    const bool differs = At(*picture, x, y) != At(*background, bx, by);
                    if (At(*mask, bx, by) == c.value) {
                        ++inside;
                        changed += differs;
                    } else {
                        outsideDiffers += differs;
                    }
                }
            EXPECT_EQ(outsideDiffers, 0) << "pixels outside the control's area differ";
            EXPECT_EQ(inside, int(area.size())) << "the picture doesn't cover the control";
            EXPECT_GE(changed, inside / 4) << "the picture hardly shows the control changed";
        }
    }
}

TEST_F(ScreenData, MaskedScreensHitTheirControlsAndTheirPicturesLineUp) {
    for (const MaskedScreen& s :
         {MainMenu(), SkillColumn(false), SkillColumn(true), HeroSelection()})
        CheckMaskedScreen(s);
}

// --- The other pictures, at the sizes the screens draw them

TEST_F(ScreenData, PanelsAndButtonsHaveTheirScreensSizes) {
    struct Case {
        std::string name;
        int w, h;
        bool exact; // else at least this much (the screen draws the top-left part)
    };
    const std::string i = "graphics\\interface\\", c = i + "chrgen\\";
    std::vector<Case> cases = {
        {"main\\graphics\\chrgen\\leftup.bmp", 160, 238, true},
        {c + "FullStatsL.bmp", 160, 242, true},
        {c + "RollStatsR.bmp", 16, 238, false},
        {c + "FullStatsR.bmp", 16, 242, false},
        {i + "inn\\RUOver.bmp", 16, 238, false},
        {i + "HumanBackL.bmp", 16, 242, false},
        {i + "Inn\\ButtonsArea.bmp", 160, 238, true},
        {c + "loader\\CenterArea.bmp", 320, 480, true},
        {c + "loader\\LeftUp.bmp", 160, 238, true},
        {c + "loader\\up\\shine.bmp", 80, 60, true},
        {c + "loader\\up\\shine_on.bmp", 80, 60, true},
        {c + "loader\\down\\shine.bmp", 80, 52, true},
        {c + "loader\\down\\shine_on.bmp", 80, 52, true},
        {c + "ButtonsArea.bmp", 160, 238, true},
        {i + "ShopButton1.bmp", 120, 52, true},
        {i + "ShopButton2.bmp", 140, 46, true},
        {i + "ShopButton3.bmp", 140, 46, true},
        {i + "ShopButton4.bmp", 120, 52, true},
    };
    for (const char* p : {"pl", "pnl", "ml", "mnl"})
        for (const char* state : {"on", "off"})
            cases.push_back({c + "buttons\\" + p + state + ".bmp", 20, 20, true});
    cases.push_back({c + "buttons\\pdisable.bmp", 20, 20, true});
    cases.push_back({c + "buttons\\mdisable.bmp", 20, 20, true});
    for (int b = 1; b <= 3; ++b)
        for (const char* state : {"on", "off"})
            cases.push_back(
                {i + "Inn\\button" + std::to_string(b) + state + ".bmp", 140, 46, true});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto p = Picture(k.name);
        ASSERT_NE(p, nullptr);
        if (k.exact) {
            EXPECT_EQ(p->GetWidth(0), k.w);
            EXPECT_EQ(p->GetHeight(0), k.h);
        } else {
            EXPECT_GE(p->GetWidth(0), k.w);
            EXPECT_GE(p->GetHeight(0), k.h);
        }
    }
}

// The bar's normal and pressed button pictures are the bar's background with that button
// changed: a pressed button drawn at its rectangle lines up with the rest of the bar.
TEST_F(ScreenData, ButtonBarPicturesLineUpWithTheirBars) {
    struct Bar {
        std::string area;
        std::vector<std::pair<std::string, Rect>> buttons; // in the bar
    };
    const std::string i = "graphics\\interface\\";
    const std::vector<Bar> bars = {
        {i + "Inn\\ButtonsArea.bmp",
         {{i + "Inn\\button1on.bmp", {4, 44, 144, 90}},
          {i + "Inn\\button2on.bmp", {4, 91, 144, 137}},
          {i + "Inn\\button3on.bmp", {4, 138, 144, 184}}}},
        {i + "chrgen\\ButtonsArea.bmp",
         {{i + "ShopButton1.bmp", {14, 15, 134, 67}},
          {i + "ShopButton2.bmp", {3, 67, 143, 113}},
          {i + "ShopButton3.bmp", {3, 114, 143, 160}},
          {i + "ShopButton4.bmp", {14, 160, 134, 212}}}},
    };
    for (const Bar& bar : bars) {
        const auto area = Picture(bar.area);
        ASSERT_NE(area, nullptr);
        for (const auto& [name, r] : bar.buttons) {
            SCOPED_TRACE(name);
            const auto p = Picture(name);
            ASSERT_NE(p, nullptr);
            int changed = 0, rim = 0, rimChanged = 0;
            for (int y = 0; y < r.bottom - r.top; ++y)
                for (int x = 0; x < r.right - r.left; ++x) {
                    const bool differs = At(*p, x, y) != At(*area, r.left + x, r.top + y);
                    changed += differs;
                    // The picture's corner pixels are the bar's background around the button.
                    if ((x == 0 || x == r.right - r.left - 1) &&
                        (y == 0 || y == r.bottom - r.top - 1)) {
                        ++rim;
                        rimChanged += differs;
                    }
                }
            EXPECT_EQ(rimChanged, 0) << "of " << rim << " corners";
            EXPECT_GE(changed, (r.right - r.left) * (r.bottom - r.top) / 4);
        }
    }
}

TEST_F(ScreenData, SpriteSetsHaveFrames) {
    const auto glint = Sprites("graphics\\interface\\chrgen\\PreCreate\\Blind\\sprites.16a");
    const auto cube = Sprites("graphics\\interface\\chrgen\\cube\\sprites.16a");
    ASSERT_NE(glint, nullptr);
    ASSERT_NE(cube, nullptr);
    // Frame 0 is the screen's "no glint"; a glint runs through the others.
    EXPECT_GE(glint->FrameCount(), 3);
    for (LONG f = 1; f < glint->FrameCount(); ++f)
        EXPECT_GT(glint->GetWidth(f) * glint->GetHeight(f), 0) << f;
    EXPECT_GE(cube->FrameCount(), 1);
    // The global map's flags and cross: animations of several frames, each with pixels.
    for (const char* set : {"Flag", "Flag1", "Cross"}) {
        const auto marks = Sprites(std::string("graphics\\Global.Map\\") + set + "\\sprites.16a");
        ASSERT_NE(marks, nullptr) << set;
        EXPECT_GE(marks->FrameCount(), 4) << set;
        for (LONG f = 0; f < marks->FrameCount(); ++f)
            EXPECT_GT(marks->GetWidth(f) * marks->GetHeight(f), 0) << set << " " << f;
    }
}

// The global map's scroll pieces stack into scrolls of one width; the home scroll fits at the
// screen's right edge and its pieces are a mission scroll's size; the hero and the trail ball
// are small pictures.
TEST_F(ScreenData, GlobalMapScrollPiecesStack) {
    const std::string folder = "graphics\\Global.Map\\";
    std::vector<std::unique_ptr<CBmp64k>> pieces;
    for (const char* name : {"Scroll01.bmp", "Scroll02.bmp", "Scroll03.bmp", "ScrollP1.bmp",
                             "ScrollP3.bmp", "ScrollP2.bmp"}) {
        pieces.push_back(Picture(folder + name));
        ASSERT_NE(pieces.back(), nullptr) << name;
    }
    for (const auto& piece : pieces) {
        EXPECT_EQ(piece->GetWidth(0), pieces[0]->GetWidth(0));
        EXPECT_GT(piece->GetHeight(0), 0);
    }
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(pieces[i + 3]->GetHeight(0), pieces[i]->GetHeight(0)) << i;
    // Three mission scrolls (the most the sample campaign holds taken at once: a main mission
    // and two side missions) and the home scroll side by side on the 640 pixels.
    EXPECT_LE(3 * (pieces[0]->GetWidth(0) + 2) + pieces[3]->GetWidth(0), 640);
    const auto hero = Picture(folder + "Hero.bmp");
    const auto ball = Picture(folder + "BallMap.bmp");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(hero->GetWidth(0), 10);
    EXPECT_EQ(hero->GetHeight(0), 20);
    EXPECT_LE(ball->GetWidth(0), 8);
    EXPECT_LE(ball->GetHeight(0), 8);
}

TEST_F(ScreenData, EverySoundTheScreensPlayIsAWave) {
    const std::vector<std::string> sounds = {
        "SFX\\ChrGen\\Ok.wav",
        "SFX\\ChrGen\\+_-.wav",
        "SFX\\ChrGen\\Char.wav",
        "SFX\\ChrGen\\Level1.wav",
        "SFX\\ChrGen\\Level2.wav",
        "SFX\\ChrGen\\Level3.wav",
        "SFX\\ChrGen\\Skill\\FSword.wav",
        "SFX\\ChrGen\\Skill\\FAxe.wav",
        "SFX\\ChrGen\\Skill\\FClub.wav",
        "SFX\\ChrGen\\Skill\\FPike.wav",
        "SFX\\ChrGen\\Skill\\FBow.wav",
        "SFX\\ChrGen\\Skill\\MFire.wav",
        "SFX\\ChrGen\\Skill\\MWater.wav",
        "SFX\\ChrGen\\Skill\\MAir.wav",
        "SFX\\ChrGen\\Skill\\MEarth.wav",
        "SFX\\ChrGen\\Skill\\MAstral.wav",
        "SFX\\Click_Ok.wav",
        "SFX\\Sbros.wav",
        "SFX\\Back.wav",
        "SFX\\Letter1.wav",
        "SFX\\Letter2.wav",
        "SFX\\Letter3.wav",
        "SFX\\Rename.wav",
        "SFX\\Delete.wav",
        "SFX\\Undo.wav",
        "SFX\\ScrollUp.wav",
        "SFX\\ScrollDn.wav",
        "SFX\\Point1.wav",
        "SFX\\Point2.wav",
    };
    for (const std::string& name : sounds) {
        CResFile file;
        ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << name;
        WaveInfo info;
        EXPECT_TRUE(ReadWaveHeader(file, &info)) << name;
        EXPECT_GT(info.dataSize, 0u) << name;
    }
}

// Lines the screens read by number hold words, not the placeholders of unused lines; the
// texts they read whole are there.
TEST_F(ScreenData, TextLinesAndTipsTheScreensRead) {
    struct Table {
        const char* file;
        const char* placeholder;
        std::vector<int> lines;
    };
    std::vector<int> main = {15,  16,  17,  18,  75,  76,  78,  89,
                             120, 125, 238, 239, 240, 241, 260, 261, 262, 273};
    for (int n = 155; n <= 158; ++n)
        main.push_back(n);
    for (int n = 171; n <= 180; ++n)
        main.push_back(n);
    for (int n = 244; n <= 256; ++n)
        main.push_back(n);
    const Table tables[] = {
        {"main\\text\\main.txt", "main text ", main},
        {"main\\text\\dialogs.txt", "dialog text ", {0, 1, 2, 3, 4, 68, 153}},
        {"main\\text\\npcnames.txt", "Stranger ", {20, 21, 22, 23}},
        // The global map's site names: home and the six sample sites.
        {"main\\text\\sites.txt", "site ", {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Table& t : tables) {
        CTextTable table;
        table.Load(t.file);
        for (int n : t.lines) {
            ASSERT_LT(n, table.Count()) << t.file;
            const std::string text = table.GetText(n);
            EXPECT_FALSE(text.empty()) << t.file << " line " << n;
            EXPECT_EQ(text.find(t.placeholder), std::string::npos) << t.file << " line " << n;
        }
    }
    std::vector<std::string> whole = {"main\\text\\help.txt"};
    for (const char* tip : {"chrsel1", "chrsel2", "chrsel3", "chrgen1m", "chrgen1f", "chrgen2"})
        whole.push_back(std::string("main\\text\\tips\\") + tip + ".txt");
    // The mission dialog's briefing of each sample mission (Scenario\<n>.tvm).
    for (int mission = 1; mission <= 3; ++mission)
        whole.push_back("main\\text\\battle\\m" + std::to_string(mission) + "\\briefing.txt");
    for (const std::string& name : whole) {
        std::string text;
        LoadFileToMemory(name.c_str(), text);
        EXPECT_GT(text.size(), 20u) << name;
    }
}

// The hero creation's class defaults are a hero worth the whole budget of points, with a face
// that has a portrait, and every face a network hero may choose has one.
TEST_F(ScreenData, NpcCatalogueHoldsTheClassDefaultsAndFaceLists) {
    CRegistry npc;
    npc.Open("scenario\\npc.reg");
    struct Class {
        const char* section;
        const char* faces; // the key of [Multiplayer]
        const char* folder;
    };
    const Class classes[4] = {{"MaleFighter", "FacesMF", "mfighter"},
                              {"FemaleFighter", "FacesFF", "ffighter"},
                              {"MaleMage", "FacesMM", "mmage"},
                              {"FemaleMage", "FacesFM", "fmage"}};
    auto hasFace = [](const char* folder, int face) {
        CResFile file;
        const std::string name =
            std::string("graphics\\equipment\\") + folder + "\\" + std::to_string(face) + ".256";
        if (!file.Open(name.c_str(), CFile::modeRead))
            return false;
        CSprite256 set;
        std::string error;
        return set.Read(file, &error) == TRUE && set.GetWidth(0) == 160;
    };
    for (const Class& c : classes) {
        SCOPED_TRACE(c.section);
        const int face = npc.GetInt(c.section, "Face", -1);
        EXPECT_TRUE(hasFace(c.folder, face)) << face;
        int worth = 0;
        for (const char* key : {"Body", "Reaction", "Mind", "Spirit"}) {
            const int v = npc.GetInt(c.section, key, -1);
            EXPECT_GE(v, 15) << key;
            EXPECT_LE(v, 45) << key;
            worth += LevelScale(v);
        }
        EXPECT_EQ(worth, kHeroStatisticPoints);
        const int skill = npc.GetInt(c.section, "Skill", -1);
        EXPECT_GE(skill, 1);
        EXPECT_LE(skill, 5);

        std::vector<WORD> faces;
        ASSERT_TRUE(npc.GetWordArray("Multiplayer", c.faces, faces));
        EXPECT_GE(faces.size(), 2u);
        for (WORD f : faces)
            EXPECT_TRUE(hasFace(c.folder, f)) << f;
    }
}

// Every person of the NPC catalogue is drawn with the face its record gives (the portraits of
// the inn, the camp and the hired men), in each sex and class folder the record may draw it in.
TEST_F(ScreenData, EveryNpcFaceHasItsPicture) {
    CRegistry npc;
    npc.Open("scenario\\npc.reg");
    int checked = 0;
    for (int n = 0; n < 256; ++n) {
        const std::string section = "npc" + std::to_string(n);
        const std::string flags = " " + npc.GetString(section.c_str(), "Flags", "") + " ";
        auto has = [&flags](const char* word) {
            return flags.find(" " + std::string(word) + " ") != std::string::npos;
        };
        if (!has("Human") && !has("Hero"))
            continue;
        if (has("Start")) // drawn with the face of the hero class it was made as
            continue;
        const int face = npc.GetInt(section.c_str(), "Face", 0);
        const bool eitherSex = has("MySex") || has("!MySex");
        const bool eitherClass = has("MyClass") || has("!MyClass");
        for (const bool female : {false, true})
            for (const bool mage : {false, true}) {
                if (!eitherSex && female != has("Female"))
                    continue;
                if (!eitherClass && mage != has("Mage"))
                    continue;
                const std::string name = std::string("graphics\\equipment\\") +
                                         (female ? "f" : "m") + (mage ? "mage" : "fighter") +
                                         "\\" + std::to_string(face) + ".256";
                CResFile file;
                ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << section << ": " << name;
                CSprite256 set;
                std::string error;
                EXPECT_TRUE(set.Read(file, &error)) << name << ": " << error;
                EXPECT_EQ(set.GetWidth(0), 160) << name;
                ++checked;
            }
    }
    EXPECT_GE(checked, 20);
}

} // namespace
