// A battle view made by the screen factory of a main window built headless, with panels that
// record what reaches them, display objects that stand in for the real classes, the sample
// sound effects on the null audio device, and terrain maps of any size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/backpackview.h"
#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/gameobject.h"
#include "battle/terrainmap.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "platform/audio_null.h"
#include "platform/msgqueue.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "tests/support/tempdir.h"

namespace battle_test {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// A panel that records every message that reaches it, and (as the backpack side panel) the
// units it is bound to.
class RecordingPanel : public CPanel, public CBackpackView {
public:
    RecordingPanel(LONG id, const RECT& rect) : CPanel(id, rect) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        return answer;
    }
    void BindToUnit(WORD unitId) override { bound.push_back(unitId); }
    std::vector<WORD> bound;
    int Count(UINT message) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.message == message;
        return n;
    }
    std::vector<Seen> seen;
    LRESULT answer = 0;
};

// What the stand-in objects report of themselves.
struct ObjectLog {
    std::vector<std::string> calls;
    int deleted = 0;
};

// A display object whose slots answer as told and say when they were called.
class StubObject : public CGameObject {
public:
    StubObject(WORD id_, GameObjectClass tag = GameObjectClass::Unit, ObjectLog* log = nullptr)
        : m_tag(tag), m_log(log) {
        id = id_;
    }
    ~StubObject() override {
        if (m_log)
            ++m_log->deleted;
    }
    GameObjectClass ClassTag() const override { return m_tag; }
    void SetSelected(int on) override {
        CGameObject::SetSelected(on);
        Log("select " + std::to_string(on));
    }
    int Tick() override {
        CGameObject::Tick();
        return tickResult;
    }
    void CheckReveal() override { ++reveals; }
    void RevealAround() override {}
    int UpdateFog() override { return fogResult; }
    DWORD UnitFlags() const override { return unitFlags; }
    bool HoldsWeapon() const override { return weapon; }

    int tickResult = 1;
    int fogResult = 0;
    int reveals = 0;
    DWORD unitFlags = 0;
    bool weapon = false;

private:
    void Log(const std::string& call) {
        if (m_log)
            m_log->calls.push_back(std::to_string(id) + " " + call);
    }
    GameObjectClass m_tag;
    ObjectLog* m_log;
};

// A flat terrain map: every tile word 0x8000 | class << 6, heights 0.
inline std::unique_ptr<CTerrainMap> FlatMap(int width, int height, int terrainClass = 1) {
    auto map = std::make_unique<CTerrainMap>(width, height);
    for (WORD& tile : map->tiles)
        tile = static_cast<WORD>(TileExplored | terrainClass << 6);
    return map;
}

// The relief the frame would leave for flat ground: view row r from 32 r to 32 r + 32.
inline void FlatRelief(CBattleView& view) {
    for (int r = -3; r <= view.viewHeight + 7; ++r)
        for (int c = -3; c <= view.viewWidth + 3; ++c) {
            if (const int v = view.VertexIndex(c, r); v >= 0)
                view.vertexY[size_t(v)] = 32 * r;
            if (const int i = view.CellIndex(c, r); i >= 0) {
                view.cellTop[size_t(i)] = 32 * r;
                view.cellBottom[size_t(i)] = 32 * r + 32;
            }
        }
}

class BattleViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        platform::DiscardAllMessages();
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("sfx.res");
        platform::UseNullAudio();
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        LoadSfxCatalogue();
        SessionMode = SessionSinglePlayer;
        GameOptions.Acknowledgement = 1;
        RevealMap = 0;
        m_light = {LightTint, LightLevelA, LightLevelB, LightLevelC, LightMode, SunAngle};
    }
    void TearDown() override {
        LightTint = m_light.tint;
        LightLevelA = m_light.a;
        LightLevelB = m_light.b;
        LightLevelC = m_light.c;
        LightMode = m_light.mode;
        SunAngle = m_light.sun;
        window.reset();
        platform::DiscardAllMessages();
        FreeSfxCatalogue();
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        ReplaceFileSystem(std::move(m_savedFs));
        AppServices().storePartyFromWorld = nullptr;
        SessionMode = SessionSinglePlayer;
        GameOptions.Acknowledgement = 1;
        RevealMap = 0;
        ::unsetenv("TARVEL_CONFIG_DIR");
    }

    // The main window of the screen size ("-800", "-1024" or "" for 640 x 480) with its
    // screens: the real battle view and recording panels (the real quick-item bar when asked);
    // the battle is shown.
    void Open(const char* commandLine = "", bool realQuickItemBar = false) {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f;
        InstallBattleView(f);
        auto panel = [](LONG id, const RECT& rect) -> CPanel* {
            return new RecordingPanel(id, rect);
        };
        f.rightColumn = f.miniMap = f.commandPanel = f.infoWindow = f.structureInfo = panel;
        f.backpackPanel = f.shop = panel;
        if (!realQuickItemBar)
            f.quickItemBar = panel;
        window->SetScreenFactory(std::move(f));
        window->CreateScreens();
        window->RootControl->AddChild(window->BattleView);
        window->ScreenFlags = BattleShown;
    }

    CBattleView& view() { return *static_cast<CBattleView*>(window->BattleView); }
    RecordingPanel& Panel(CPanel* p) { return *static_cast<RecordingPanel*>(p); }
    RecordingPanel& MiniMap() { return Panel(window->MiniMap); }
    RecordingPanel& CommandPanel() { return Panel(window->CommandPanel); }
    RecordingPanel& RightColumn() { return Panel(window->RightColumn); }
    RecordingPanel& InfoWindow() { return Panel(window->InfoWindow); }
    RecordingPanel& StructureInfo() { return Panel(window->StructureInfo); }
    void ForgetSeen() {
        for (CPanel* p : {window->MiniMap, window->CommandPanel, window->RightColumn,
                          window->InfoWindow, window->StructureInfo, window->BackpackPanel,
                          window->QuickItemBar, window->ShopScreen})
            Panel(p).seen.clear();
    }

    // A stand-in object kept by the view.
    StubObject& Add(WORD id, GameObjectClass tag = GameObjectClass::Unit) {
        auto object = std::make_unique<StubObject>(id, tag, &log);
        StubObject& ref = *object;
        view().AddObject(std::move(object));
        return ref;
    }

    // Whether effect n of the catalogue plays on some channel; every channel stops.
    static bool EffectPlayed(int n) {
        bool played = false;
        for (int i = 0; i < SoundChannelCount(); ++i) {
            const CSoundChannel* c = GetSoundChannel(i);
            played = played || (c && c->sound == GetSfx(n));
        }
        StopAllSoundChannels();
        return played;
    }

    struct Light {
        LightColour tint;
        int a, b, c, mode;
        double sun;
    } m_light{};
    testing_support::TempDir m_dir;
    std::unique_ptr<CFileSystem> m_savedFs;
    std::unique_ptr<CMainWindow> window;
    ObjectLog log;
};

} // namespace battle_test
