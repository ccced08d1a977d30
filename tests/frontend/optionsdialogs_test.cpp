// The options, sound settings and gold amount dialogs on the real main window: the amount typed
// and what is dropped, the track names and volume positions, the options loaded and stored and
// sent, the sound dialog's messages on the real music player in the null audio driver, the
// options and the gold reaching the game's own host, and the pictures of the three dialogs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/aiunits.h"
#include "battle/clientitem.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/amountdialog.h"
#include "frontend/optionsdialog.h"
#include "frontend/sounddialog.h"
#include "frontend/textdialog.h"
#include "host/mapfile/playerentry.h"
#include "host/shellhost.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/editfield.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/settings.h"
#include "shell/textbutton.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/player.h"

namespace {

using frontend_test::FrontEndWindow;
using frontend_test::HostSession;

// --- The amount typed

TEST(DropAmount, AWholeNumberUpToTheMoneyHeldOrNothing) {
    struct Case {
        const char* text;
        int money;
        int dropped;
    };
    const Case cases[] = {
        {"12", 100, 12},
        {"12.9", 100, 12},
        {"  7  ", 100, 7},
        {"+5", 100, 5},
        {"100", 100, 100},
        {"101", 100, 100},
        {"99999999999999999999", 100, 100},
        {"0", 100, 0},
        {"0.9", 100, 0},
        {"-5", 100, 0},
        {"-0", 100, 0},
        {"", 100, 0},
        {"   ", 100, 0},
        {".", 100, 0},
        {"gold", 100, 0},
        {"12gold", 100, 0},
        {"1 2", 100, 0},
        {"1e3", 100, 0},
        {"0x10", 100, 0},
        {"12,5", 100, 0},
        {"nan", 100, 0},
        {"5", 0, 0},
        {"5", -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" of " + std::to_string(c.money));
        EXPECT_EQ(ParseDropAmount(c.text, c.money), c.dropped);
    }
}

// --- Track names and volume positions

TEST(SoundSettingsValues, TrackNamesAreThePartAfterTheLastSeparator) {
    const std::map<std::string, std::string> saved = TuneMap;
    TuneMap = {{"menu.wav", "Main theme"}, {"town.wav", "Home town"}, {"b00.wav", "Battle 1"}};
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"music\\menu.wav", "Main theme"},
        {"MUSIC\\Town.WAV", "Home town"},
        {"menu.wav", "Main theme"},
        {"music/b00.wav", "Battle 1"},
        {"extra\\music\\town.wav", "Home town"},
        {"mus\\b00.wav", "Battle 1"},
        {"music\\nothere.wav", ""},
        {"music\\", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackDisplayName(c.name), c.shown) << c.name;
    TuneMap = saved;
}

TEST(SoundSettingsValues, StoredVolumesAreHeldToTheSliderRange) {
    struct Case {
        int volume;
        int position;
    };
    // -700 is the start value; anything below the span sits at the slider's left end, and a
    // volume above full at its right end.
    const Case cases[] = {{0, 5000},   {-700, 3130}, {-1250, 2500}, {-5000, 0},     {-9000, 0},
                          {-10000, 0}, {INT_MIN, 0}, {300, 5000},   {INT_MAX, 5000}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumeSliderPosition(c.volume, 5000), c.position) << c.volume;
    EXPECT_EQ(AttenuateSquare(3130, 5000), -699);
    EXPECT_EQ(VolumeSliderPosition(-700, 0), 0);
}

// --- The dialogs on the main window

class OptionsDialogs : public FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        m_options = GameOptions;
        m_sound = SoundSettings;
        m_detail = {Shadows, Lighting, Animation};
    }
    void TearDown() override {
        if (window)
            window->MusicPlayer.reset();
        FreeSfxCatalogue();
        GameOptions = m_options;
        SoundSettings = m_sound;
        Shadows = m_detail[0];
        Lighting = m_detail[1];
        Animation = m_detail[2];
        FrontEndWindow::TearDown();
    }

    template <class T>
    T* TopAs() {
        return dynamic_cast<T*>(Top());
    }
    template <class T>
    static T* Child(const CVisualObject* parent, LONG id) {
        return dynamic_cast<T*>(parent->FindChild(id));
    }
    static int Value(const CVisualObject* parent, LONG id) {
        if (auto* group = Child<CChoiceGroup>(parent, id))
            return static_cast<int>(group->Value());
        return -1;
    }
    static void SetValue(CVisualObject* parent, LONG id, std::int32_t value) {
        BYTE slot[4];
        std::memcpy(slot, &value, sizeof slot);
        parent->FindChild(id)->LoadState(slot);
    }
    static void SetPosition(CVisualObject* parent, LONG id, std::int32_t position,
                            std::int32_t range) {
        const std::int32_t values[2] = {position, range};
        BYTE slot[8];
        std::memcpy(slot, values, sizeof slot);
        parent->FindChild(id)->LoadState(slot);
    }
    // The battle's options as they stand before a dialog opens.
    void SetOptions(int speed, int formation, int wimpy, int allHp, int flyingHp) {
        window->GameSpeed = speed;
        view().FormationMode = formation;
        view().WimpyMode = wimpy;
        view().ShowAllHitPoints = allHp;
        view().ShowFlyingHP = flyingHp;
    }
    // A music player with a playlist of the sample's tracks, the last one not in the tune map.
    CMusicPlayer& MakePlayer() {
        window->MusicPlayer = std::make_unique<CMusicPlayer>(CMusicPlayer::kLowMemoryBufferSize);
        window->MusicPlayer->SetPlaylist(
            {"music\\b00.wav", "music\\B01.WAV", "music\\town.wav", "music\\unknown.wav"});
        return *window->MusicPlayer;
    }

private:
    CGameOptions m_options;
    CSoundSettings m_sound;
    std::vector<int> m_detail;
};

// The options open only in a battle, loaded from where each one lives; OK stores them (switching
// the animation off switches the lighting off too) and sends the three behaviours in their
// order; cancel and Escape change nothing and send nothing.
TEST_F(OptionsDialogs, TheOptionsAreLoadedStoredByOkAndSentToTheHost) {
    OpenWindow();
    Send(CommandOptions);
    EXPECT_EQ(TopAs<COptionsScreen>(), nullptr) << "outside a battle";
    window->ScreenFlags = ScreenBattle;
    SetOptions(6, 2, 1, 1, 0);
    Shadows = Lighting = Animation = 1;
    GameOptions.Smoothing = 0;
    GameOptions.ShowTimeFlow = 1;
    GameOptions.TipsMode = 0;
    GameOptions.AutoCasting = 2;

    Send(CommandOptions);
    COptionsScreen* dialog = TopAs<COptionsScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_EQ(window->ScreenFlags, ScreenBattle | ScreenModal);
    EXPECT_EQ(dialog->Rect().Width(), 488);
    EXPECT_EQ(dialog->Rect().Height(), 424);
    auto* speed = Child<CSlider>(dialog, COptionsScreen::SpeedId);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Position(), 6);
    EXPECT_EQ(speed->Range(), COptionsScreen::SpeedRange);
    EXPECT_TRUE(speed->TestFlags(VoEnabled));
    const std::vector<std::pair<LONG, int>> loaded = {
        {COptionsScreen::TimeFlowId, 1},        {COptionsScreen::SmoothingId, 0},
        {COptionsScreen::ShadowsId, 1},         {COptionsScreen::LightingId, 1},
        {COptionsScreen::AnimationId, 1},       {COptionsScreen::AllHitPointsId, 1},
        {COptionsScreen::FlyingHitPointsId, 0}, {COptionsScreen::TipsId, 0},
        {COptionsScreen::AutoCastingId, 2},     {COptionsScreen::FormationId, 2},
        {COptionsScreen::WimpyId, 1},
    };
    for (const auto& [id, value] : loaded)
        EXPECT_EQ(Value(dialog, id), value) << "control " << id;
    auto* ok = Child<CTextButton>(dialog, COptionsScreen::OkId);
    auto* cancel = Child<CTextButton>(dialog, COptionsScreen::CancelId);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->Rect(), CRect(69, 368, 209, 392));
    EXPECT_EQ(cancel->Rect(), CRect(278, 368, 418, 392));
    EXPECT_EQ(cancel->Left(), ok);

    // Everything changed, the animation off; OK.
    SetPosition(dialog, COptionsScreen::SpeedId, 2, COptionsScreen::SpeedRange);
    for (LONG id :
         {COptionsScreen::TimeFlowId, COptionsScreen::AnimationId, COptionsScreen::AllHitPointsId})
        SetValue(dialog, id, 0);
    for (LONG id :
         {COptionsScreen::SmoothingId, COptionsScreen::TipsId, COptionsScreen::FlyingHitPointsId})
        SetValue(dialog, id, 1);
    SetValue(dialog, COptionsScreen::FormationId, 0);
    SetValue(dialog, COptionsScreen::WimpyId, 2);
    SetValue(dialog, COptionsScreen::AutoCastingId, 1);
    view().sent.clear();
    Send(CMD_OK);
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(window->GameSpeed, 2);
    EXPECT_EQ(GameOptions.ShowTimeFlow, 0);
    EXPECT_EQ(GameOptions.Smoothing, 1);
    EXPECT_EQ(GameOptions.TipsMode, 1);
    EXPECT_EQ(GameOptions.AutoCasting, 1);
    EXPECT_EQ(Shadows, 1);
    EXPECT_EQ(Animation, 0);
    EXPECT_EQ(Lighting, 0) << "no lighting without the animation";
    EXPECT_EQ(view().ShowAllHitPoints, 0);
    EXPECT_EQ(view().ShowFlyingHP, 1);
    EXPECT_EQ(view().FormationMode, 0);
    EXPECT_EQ(view().WimpyMode, 2);
    EXPECT_EQ(view().sent, (std::vector<std::string>{"formation 0", "wimpy 2", "autocast 1"}));
    Pump();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_NE(Top(), dialog);

    // Changed, then cancelled by the button's command or by Escape: nothing moves.
    for (const UINT end : {UINT(CMD_CANCEL), UINT(WM_KEYDOWN)}) {
        SCOPED_TRACE(end);
        Send(CommandOptions);
        dialog = TopAs<COptionsScreen>();
        ASSERT_NE(dialog, nullptr);
        SetPosition(dialog, COptionsScreen::SpeedId, 8, COptionsScreen::SpeedRange);
        SetValue(dialog, COptionsScreen::WimpyId, 0);
        SetValue(dialog, COptionsScreen::ShadowsId, 0);
        view().sent.clear();
        if (end == CMD_CANCEL)
            Send(CMD_CANCEL);
        else
            Send(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_EQ(dialog->Result(), UINT(CMD_CANCEL));
        Pump();
        EXPECT_EQ(window->GameSpeed, 2);
        EXPECT_EQ(view().WimpyMode, 2);
        EXPECT_EQ(Shadows, 1);
        EXPECT_TRUE(view().sent.empty());
        EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    }
}

// In a network game the speed is not the player's: the slider is disabled, and the rest still
// works and goes to the host.
TEST_F(OptionsDialogs, InANetworkGameTheSpeedSliderIsDisabled) {
    OpenWindow();
    for (const int mode : {SessionClient, SessionHostAndPlay, SessionSinglePlayer}) {
        SCOPED_TRACE(mode);
        SessionMode = mode;
        window->ScreenFlags = ScreenBattle;
        SetOptions(4, 1, 0, 0, 1);
        Send(CommandOptions);
        COptionsScreen* dialog = TopAs<COptionsScreen>();
        ASSERT_NE(dialog, nullptr);
        const bool network = mode != SessionSinglePlayer;
        EXPECT_EQ(Child<CSlider>(dialog, COptionsScreen::SpeedId)->TestFlags(VoEnabled) != 0,
                  !network);
        SetValue(dialog, COptionsScreen::FormationId, 2);
        view().sent.clear();
        Send(CMD_OK);
        Pump();
        EXPECT_EQ(view().FormationMode, 2);
        EXPECT_EQ(view().sent, (std::vector<std::string>{"formation 2", "wimpy 0", "autocast 1"}));
    }
}

// The sound dialog on the real music player: selecting a row plays nothing, Play starts the
// chosen track (or goes on with the current one), Stop fades a playing track out and stops a
// fading one, and the music slider stores its volume during a fade without applying it; the
// effects slider tells the window and plays its test sound when let go.
TEST_F(OptionsDialogs, TheSoundDialogPlaysStopsAndFadesTheMusic) {
    MountArchive("music.res");
    OpenWindow();
    LoadSfxCatalogue();
    CMusicPlayer& player = MakePlayer();
    SoundSettings.SoundMusPos = -700;
    SoundSettings.SoundSfxPos = -9000;
    SoundSettings.SoundSpeechPos = 0;
    SoundSettings.MusicAvailable = 1;
    SoundSettings.MusicEnabled = 1;
    window->ScreenFlags = 0;
    Send(CommandSession);
    EXPECT_EQ(TopAs<CSoundDialog>(), nullptr) << "no game runs";
    window->ScreenFlags = ScreenBattle;
    Send(CommandSession);
    CSoundDialog* dialog = TopAs<CSoundDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Player(), &player);
    EXPECT_EQ(dialog->Rect().Width(), 488);
    EXPECT_EQ(dialog->Rect().Height(), 360);
    auto* tracks = Child<CGameListBox>(dialog, CSoundDialog::TracksId);
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->Rows(), (std::vector<std::string>{"Battle 1", "Battle 2", "Home town", ""}));
    EXPECT_EQ(tracks->GetCurSel(), 0);
    // The stored effects volume lies below the slider's span: it sits at the left end.
    const std::vector<std::pair<LONG, LONG>> positions = {{CSoundDialog::MusicId, 3130},
                                                          {CSoundDialog::EffectsId, 0},
                                                          {CSoundDialog::SpeechId, 5000}};
    for (const auto& [id, position] : positions) {
        EXPECT_EQ(Child<CSlider>(dialog, id)->Position(), position) << id;
        EXPECT_EQ(Child<CSlider>(dialog, id)->Range(), 5000) << id;
    }

    // A row chosen: nothing plays yet.
    tracks->Select(1);
    EXPECT_EQ(dialog->SelectedTrack(), 1);
    EXPECT_NE(player.GetState(), 1);
    Send(CommandSoundPlay);
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(player.GetCurrentTrack(), 1);
    EXPECT_EQ(player.GetVolume(), -700);
    EXPECT_EQ(SoundSettings.MusicEnabled, 1);
    for (int i = 0; i < 10; ++i)
        player.Tick(now += 100);
    const DWORD played = player.MsPlayed();
    EXPECT_GT(played, 0u);

    // The music slider acts at once while the track plays.
    dialog->HandleMessage(TN_CHANGED, CSoundDialog::MusicId, 2500);
    EXPECT_EQ(SoundSettings.SoundMusPos, -1250);
    EXPECT_EQ(player.GetVolume(), -1250);

    // Stop fades the track out within two seconds; during the fade the slider's volume is
    // stored and waits; Stop again stops at once.
    Send(CommandSoundStop);
    EXPECT_EQ(player.GetState(), 2);
    EXPECT_EQ(player.FadeTime(), CSoundDialog::StopFadeTime);
    EXPECT_EQ(SoundSettings.MusicEnabled, 0);
    dialog->HandleMessage(TN_CHANGED, CSoundDialog::MusicId, 5000);
    EXPECT_EQ(SoundSettings.SoundMusPos, 0);
    EXPECT_EQ(player.GetVolume(), -1250);
    Send(CommandSoundStop);
    EXPECT_EQ(player.GetState(), 3);
    // Stop with nothing playing only keeps the music off.
    SoundSettings.MusicEnabled = 1;
    Send(CommandSoundStop);
    EXPECT_EQ(player.GetState(), 3);
    EXPECT_EQ(SoundSettings.MusicEnabled, 0);

    // Play on the current track goes on with it at the stored volume.
    Send(CommandSoundPlay);
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(player.GetCurrentTrack(), 1);
    EXPECT_GE(player.MsPlayed(), played);
    EXPECT_EQ(player.GetVolume(), 0);
    // Another row starts that track from its beginning.
    tracks->Select(2);
    Send(CommandSoundPlay);
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(player.GetCurrentTrack(), 2);
    EXPECT_EQ(player.MsPlayed(), 0u);
    // A fade that runs its course.
    Send(CommandSoundStop);
    for (int i = 0; i < 30 && player.GetState() == 2; ++i)
        player.Tick(now += 100);
    EXPECT_EQ(player.GetState(), 3);

    // The random order follows the switch.
    dialog->HandleMessage(TN_CHANGED, CSoundDialog::RandomId, 0);
    EXPECT_EQ(SoundSettings.SoundRandom, 0);
    EXPECT_EQ(player.Order(), (std::vector<DWORD>{0, 1, 2, 3}));

    // The effects slider: the window hears of it at every move; the test sound plays when the
    // slider is let go. The speech slider stores its volume.
    TakePosted();
    dialog->HandleMessage(TN_CHANGED, CSoundDialog::EffectsId, 2500);
    EXPECT_EQ(SoundSettings.SoundSfxPos, -1250);
    EXPECT_EQ(Posted(), std::vector<UINT>{MessageEffectsVolume});
    ASSERT_NE(GetSfx(CSoundDialog::TestEffect), nullptr);
    EXPECT_EQ(GetSfx(CSoundDialog::TestEffect)->IsPlaying(), nullptr);
    dialog->HandleMessage(TN_DRAGENDED, CSoundDialog::EffectsId, 0);
    EXPECT_NE(GetSfx(CSoundDialog::TestEffect)->IsPlaying(), nullptr);
    dialog->HandleMessage(TN_CHANGED, CSoundDialog::SpeechId, 0);
    EXPECT_EQ(SoundSettings.SoundSpeechPos, -5000);
    // The player's position notices are taken and ignored.
    EXPECT_EQ(dialog->HandleMessage(MessageMusicPosition, 1, 3), 1);
    Send(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
}

// The voice answers are stored by OK only; in a network game they can't be switched. Without
// music, or without tracks, the music controls are disabled and say why.
TEST_F(OptionsDialogs, TheVoiceAnswersAreStoredByOkAndTheMusicControlsFollowTheMusic) {
    MountArchive("music.res");
    OpenWindow();
    window->ScreenFlags = ScreenBattle;
    MakePlayer();
    GameOptions.Acknowledgement = 1;
    for (const UINT end : {UINT(WM_KEYDOWN), UINT(CommandSoundOk)}) {
        SCOPED_TRACE(end);
        Send(CommandSession);
        CSoundDialog* dialog = TopAs<CSoundDialog>();
        ASSERT_NE(dialog, nullptr);
        auto* voices = Child<CChoiceSwitch>(dialog, CSoundDialog::AcknowledgementId);
        ASSERT_NE(voices, nullptr);
        EXPECT_TRUE(voices->IsTicked(0));
        EXPECT_TRUE(voices->TestFlags(VoEnabled));
        SetValue(dialog, CSoundDialog::AcknowledgementId, 0);
        if (end == WM_KEYDOWN)
            Send(WM_KEYDOWN, VK_ESCAPE);
        else
            Send(CommandSoundOk);
        EXPECT_EQ(dialog->Result(), end == WM_KEYDOWN ? UINT(CMD_CANCEL) : UINT(CMD_OK));
        Pump();
        EXPECT_EQ(GameOptions.Acknowledgement, end == WM_KEYDOWN ? 1 : 0);
    }

    struct Case {
        int session;
        int musicAvailable;
        bool tracks;
        const char* tooltip; // null: enabled
    };
    const Case cases[] = {
        {SessionSinglePlayer, 1, true, nullptr},
        {SessionSinglePlayer, 0, true, DialogText(23)},
        {SessionHostAndPlay, 1, false, DialogText(75)},
        {SessionClient, 0, false, DialogText(75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.session) + " " + std::to_string(c.musicAvailable));
        SessionMode = c.session;
        SoundSettings.MusicAvailable = c.musicAvailable;
        window->MusicPlayer = std::make_unique<CMusicPlayer>(CMusicPlayer::kLowMemoryBufferSize);
        if (c.tracks)
            window->MusicPlayer->SetPlaylist({"music\\b00.wav"});
        Send(CommandSession);
        CSoundDialog* dialog = TopAs<CSoundDialog>();
        ASSERT_NE(dialog, nullptr);
        for (LONG id : {CSoundDialog::RandomId, CSoundDialog::PlayId, CSoundDialog::StopId,
                        CSoundDialog::MusicId}) {
            const CVisualObject* control = dialog->FindChild(id);
            EXPECT_EQ(control->TestFlags(VoEnabled) != 0, c.tooltip == nullptr) << id;
            if (c.tooltip) {
                EXPECT_STREQ(control->GetText(), c.tooltip) << id;
            }
        }
        for (LONG id : {CSoundDialog::TracksId, CSoundDialog::EffectsId, CSoundDialog::SpeechId})
            EXPECT_TRUE(dialog->FindChild(id)->TestFlags(VoEnabled)) << id;
        EXPECT_EQ(dialog->FindChild(CSoundDialog::AcknowledgementId)->TestFlags(VoEnabled) != 0,
                  c.session == SessionSinglePlayer);
        Send(WM_KEYDOWN, VK_ESCAPE);
        Pump();
    }
}

// The three dialogs as the player sees them, in both 16-bit layouts.
TEST_F(OptionsDialogs, Pictures) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    MountArchive("music.res");
    for (const bool format555 : {false, true}) {
        OpenWindow("", format555);
        Font1 = Font2 = nullptr;
        LoadFonts();
        LoadInterfaceArt();
        const std::string layout = format555 ? "_555" : "_565";
        window->ScreenFlags = ScreenBattle;
        SetOptions(4, 1, 0, 0, 1);
        Shadows = Lighting = Animation = 1;
        GameOptions = CGameOptions();
        SoundSettings = CSoundSettings();
        MakePlayer();

        Send(CommandOptions);
        ASSERT_NE(TopAs<COptionsScreen>(), nullptr);
        EXPECT_TRUE(
            testing_support::MatchesGolden(folder, "options" + layout, Top()->ScreenRect()));
        Send(WM_KEYDOWN, VK_ESCAPE);
        Pump();

        Send(CommandSession);
        ASSERT_NE(TopAs<CSoundDialog>(), nullptr);
        EXPECT_TRUE(
            testing_support::MatchesGolden(folder, "sounddialog" + layout, Top()->ScreenRect()));
        Send(WM_KEYDOWN, VK_ESCAPE);
        Pump();

        // The program builds the amount panel after its fonts are loaded.
        delete window->AmountDialog;
        window->AmountDialog = new CAmountDialog(AmountDialogId, 100, ScreenHeight - 200);
        window->ShowDialog(window->AmountDialog);
        ASSERT_EQ(Top(), window->AmountDialog);
        Send(WM_KEYDOWN, VK_BACK);
        Send(WM_CHAR, '2');
        Send(WM_CHAR, '5');
        EXPECT_TRUE(testing_support::MatchesGolden(folder, "amountdialog" + layout,
                                                   window->AmountDialog->ScreenRect()));
        Send(WM_KEYDOWN, VK_ESCAPE);
        Pump();

        window->MusicPlayer.reset();
        FreeInterfaceArt();
        FreeFonts();
        Font1 = Font2 = font.get();
        CloseWindow();
    }
}

// --- With the game's own host

class HostOptions : public HostSession {
protected:
    void SetUp() override {
        m_services = AppServices();
        HostSession::SetUp();
        m_options = GameOptions;
        m_detail = {Shadows, Lighting, Animation};
        AppServices().currentMission = [] { return 1; };
        // The front end's commands and its amount dialog, as the program has them.
        AppServices().gameCommands = RunFrontEndCommand;
        adjustFactory = [](CScreenFactory& f) {
            f.amountDialog = [](LONG id, LONG x, LONG y) -> CPanel* {
                return new CAmountDialog(id, x, y);
            };
        };
    }
    void TearDown() override {
        GameOptions = m_options;
        Shadows = m_detail[0];
        Lighting = m_detail[1];
        Animation = m_detail[2];
        HostSession::TearDown();
        AppServices() = m_services;
    }
    // A single-player battle on the first campaign map, the hero accepted by the host.
    void StartBattle() {
        ASSERT_NO_FATAL_FAILURE(StartCommandLineBattle("-nameBob"));
        ASSERT_EQ(window->ScreenFlags, ScreenBattle);
        ASSERT_NE(testView().HeroUnit(), nullptr);
        // What the start posted (its automatic save) is not this test's.
        platform::DiscardAllMessages();
        testView().parametersToHost = true;
    }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            WorldHost->Tick();
            testView().HandleServerMessages(0);
        }
    }
    Player* OwnHostPlayer() { return Host().GetWorld().Players().FindByName("Bob"); }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            Send(WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)));
    }

private:
    CGameOptions m_options;
    std::vector<int> m_detail;
    CAppServices m_services;
};

// The behaviours changed in the options of a battle take effect on the host.
TEST_F(HostOptions, TheOptionsChangedInABattleTakeEffectOnTheHost) {
    StartBattle();
    Step(4);
    Player* player = OwnHostPlayer();
    ASSERT_NE(player, nullptr);
    Unit* hero = player->hero.Get();
    ASSERT_NE(hero, nullptr);

    Send(CommandOptions);
    auto* dialog = dynamic_cast<COptionsScreen*>(window->RootControl->Children().back());
    ASSERT_NE(dialog, nullptr);
    auto set = [&](LONG id, std::int32_t value) {
        BYTE slot[4];
        std::memcpy(slot, &value, sizeof slot);
        dialog->FindChild(id)->LoadState(slot);
    };
    set(COptionsScreen::FormationId, 2);
    set(COptionsScreen::WimpyId, 2);
    set(COptionsScreen::AutoCastingId, 0);
    Send(CMD_OK);
    RunQueue();
    Step(2);
    ASSERT_NE(player->ai, nullptr);
    EXPECT_EQ(player->ai->formationMode, 1);
    EXPECT_EQ(player->manaReservePercent, 100);
    ASSERT_TRUE(hero->ai);
    EXPECT_EQ(hero->ai->retreatThreshold, hero->maxHitPoints * 30 / 100);

    // And back: the lists' other ends.
    Send(CommandOptions);
    dialog = dynamic_cast<COptionsScreen*>(window->RootControl->Children().back());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FindChild(COptionsScreen::FormationId) != nullptr, true);
    set(COptionsScreen::FormationId, 0);
    set(COptionsScreen::WimpyId, 0);
    set(COptionsScreen::AutoCastingId, 2);
    Send(CMD_OK);
    RunQueue();
    Step(2);
    EXPECT_EQ(player->ai->formationMode, 0);
    EXPECT_EQ(player->manaReservePercent, 0);
    EXPECT_EQ(hero->ai->retreatThreshold, 0);
}

// Control-G asks how much of the hero's gold to drop: the amount typed leaves the player's money
// on both sides and lies on the ground; what is no amount sends nothing; too much drops it all.
TEST_F(HostOptions, GoldDroppedThroughTheAmountDialogLeavesThePlayer) {
    StartBattle();
    Step(4);
    Player* player = OwnHostPlayer();
    ASSERT_NE(player, nullptr);
    player->money = 100;
    CPlayer* own = testView().OwnPlayer();
    ASSERT_NE(own, nullptr);
    own->gold = 100;
    auto* amount = dynamic_cast<CAmountDialog*>(window->AmountDialog);
    ASSERT_NE(amount, nullptr);

    struct Case {
        const char* typed;
        UINT end; // the key that ends the dialog
        int dropped;
    };
    const Case cases[] = {
        {"12.9", VK_RETURN, 12}, {"gold", VK_RETURN, 0}, {"-5", VK_RETURN, 0},
        {"30", VK_ESCAPE, 0},    {"5", VK_RETURN, 5},    {"99999999", VK_RETURN, 83},
    };
    int money = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CtrlDown = 1;
        Send(WM_KEYDOWN, 'G');
        CtrlDown = 0;
        ASSERT_TRUE(amount->IsActive()) << "Control-G did not open the amount dialog";
        EXPECT_EQ(window->ScreenFlags, ScreenBattle | ScreenModal);
        ASSERT_NE(amount->Field(), nullptr);
        EXPECT_EQ(amount->Field()->Contents(), "0");
        Send(WM_KEYDOWN, VK_BACK);
        Type(c.typed);
        EXPECT_EQ(amount->Field()->Contents(), c.typed);
        Send(WM_KEYDOWN, c.end);
        RunQueue();
        EXPECT_FALSE(amount->IsActive());
        EXPECT_EQ(window->ScreenFlags, ScreenBattle);
        EXPECT_EQ(amount->LastDropped(), c.dropped);
        EXPECT_EQ(own->gold, money) << "the client's money waits for the host";
        money -= c.dropped;
        Step(2);
        EXPECT_EQ(player->money, money);
        EXPECT_EQ(own->gold, money) << "the host's answer";
    }
    EXPECT_EQ(money, 0);
}

} // namespace
