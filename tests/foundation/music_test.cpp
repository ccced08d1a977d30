/*
 * Tests a streaming music player against a null audio backend, a clock set by hand and wave files
 * written to a temporary directory. The samples of the stereo test tracks encode their track and
 * frame, so what the backend renders can be decoded and compared frame by frame with the sequence
 * the playlist order calls for. The usual step renders 100 ms, moves the clock by the same amount
 * and then ticks the player; some tests set the buffer's cursor or call the tick themselves.
 * Players are locals of the tests, so they are gone before TearDown shuts sound down and restores
 * the globals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "tests/support/tempdir.h"
#include "tests/support/wave.h"

namespace {

constexpr DWORD kRate = 22050;
// A stereo 16-bit frame takes 4 bytes, so 22050 frames a second are 88200 bytes a second. Buffer
// offsets in these tests are frame counts times 4.
constexpr DWORD kBuffer = 4 * 88200; // four seconds, halves of two
constexpr DWORD kStep = 2205;        // frames heard between two ticks (100 ms)

// Every frame of a test track says which track and which frame it is.
struct Heard {
    int track;
    int frame;
    bool operator==(const Heard&) const = default;
};

// Undoes the packing of Track. Left 2002 and right 10005 give track 2002 / 1000 - 1 = 1 and frame
// 2 * 30000 + 10005 = 70005. Silence, two zeros, gives {-1, 0}, which no track produces because
// Track adds one to the id.
Heard Decode(std::int16_t left, std::int16_t right) {
    return {left / 1000 - 1, (left % 1000) * 30000 + right};
}

// The frame number is split because one 16-bit sample cannot hold it: the right channel counts to
// 29999 and the left carries the quotient on top of the id. Ids can go up to 31, since (id + 1) *
// 1000 has to fit into a signed 16-bit sample.
std::vector<BYTE> Track(int id, int frames) {
    std::vector<std::int16_t> samples(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        samples[2 * f] = static_cast<std::int16_t>((id + 1) * 1000 + f / 30000);
        samples[2 * f + 1] = static_cast<std::int16_t>(f % 30000);
    }
    return testing_support::MakeWave(2, kRate, 16, testing_support::Pcm16(samples));
}

// Drops the fraction. File contents, recorded lengths and expected byte offsets all go through
// here, so they agree even where the product is not whole.
int Frames(double seconds) {
    return static_cast<int>(seconds * kRate);
}

// GoogleTest builds a new fixture for each test, so clock, lengths and heard frames start afresh
// there. A test that runs several players has to clear what it reads between them.
class MusicTest : public testing::Test {
protected:
    // The null backend is selected before InitSound, and only after that call is the backend in
    // use fetched. Its output rate equals the rate of the tracks, so one rendered frame is one
    // track frame with no resampling to blur the encoded numbers.
    void SetUp() override {
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        platform::SetClockSource([this] { return now; });
        platform::NullAudioOptions options;
        options.outputRate = kRate;
        platform::UseNullAudio(options);
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        backend = platform::CurrentNullAudio();
        settings = SoundSettings;
        SoundSettings.SoundMusPos = 0; // so that what is heard can be read back exactly
    }
    // The tick slot and notice hook may hold lambdas that refer to a test's locals, and the clock
    // source refers to this fixture, so none of them may stay behind. The backend factory is reset
    // only once sound is shut down.
    void TearDown() override {
        SoundSettings = settings;
        BindMusicTickSlot(nullptr);
        SetMusicNoticeHook(nullptr);
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        platform::SetClockSource(nullptr);
        ReplaceFileSystem(std::move(saved));
    }

    // Writes music\<name>.wav as track id, seconds long; returns its playlist name.
    std::string Put(const std::string& name, int id, double seconds) {
        dir.Write("music/" + name + ".wav", Track(id, Frames(seconds)));
        // Grows the list to reach the id; ids skipped over get length 0. Where ExpectTracksInOrder
        // is used, the id must equal the track's place in the playlist, because lengths are looked
        // up by the numbers in the order.
        lengths.resize(std::max<size_t>(lengths.size(), id + 1));
        lengths[id] = Frames(seconds);
        return "music\\" + name + ".wav";
    }

    // Plays the playlist in list order from its first track.
    void Start(CMusicPlayer& player, const std::vector<std::string>& names, int shuffle = 0) {
        // Playback begins with the first entry of the order, which need not be track 0 when
        // shuffled. Volume 0 is full level; a lower one would alter the samples and with them the
        // decoded numbers.
        player.SetOrder(shuffle);
        player.SetPlaylist(names);
        player.PlayTrack(static_cast<int>(player.Order()[0]));
        player.SetVolume(0);
        player.Resume();
    }

    // 100 ms are heard, then the player ticks.
    void Step(CMusicPlayer& player, int steps = 1) {
        for (int s = 0; s < steps; ++s) {
            // Rendering comes before the tick because it moves the play cursor the player goes by.
            // The frames are recorded before the tick can switch tracks, so afterwards
            // heard.back() is the last frame played ahead of that tick.
            const auto out = backend->Render(kStep);
            for (DWORD i = 0; i < kStep; ++i)
                heard.push_back(Decode(out[2 * i], out[2 * i + 1]));
            now += 100;
            player.Tick(now);
        }
    }

    // The heard frames from `from` on are the tracks of the order, one after another from
    // order position p, each whole and without a gap.
    void ExpectTracksInOrder(const std::vector<DWORD>& order, size_t p, size_t from = 0) {
        // Begins at whatever frame was heard first, so a check may start in the middle of a track.
        // A failing ASSERT leaves only this helper, not the test that called it.
        Heard expect{static_cast<int>(order[p]), heard[from].frame};
        for (size_t i = from; i < heard.size(); ++i) {
            ASSERT_EQ(heard[i], expect) << "frame " << i;
            // In a track of 6615 frames, frame 6614 must be followed by frame 0 of the next entry.
            // The modulo leads from the last entry back to the first, and an order of one entry
            // leads to itself.
            if (++expect.frame == lengths[static_cast<size_t>(expect.track)]) {
                p = (p + 1) % order.size();
                expect = {static_cast<int>(order[p]), 0};
            }
        }
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
    platform::CNullAudioBackend* backend = nullptr;
    CSoundSettings settings;
    DWORD now = 1000;
    // In frames, indexed by track id.
    std::vector<int> lengths;
    // Gains kStep entries a step, so an index is also a time: 22050 entries are one second.
    std::vector<Heard> heard;
};

// The orders last 6.1, 4.2 and 1.1 s. In 12 s even the longest starts twice, at 0 and at 6.1 s, so
// each case also covers the way from the last track back to the first.
TEST_F(MusicTest, TracksFollowEachOtherWithoutAGap) {
    struct Case {
        std::vector<double> seconds; // tracks 0.. in list order
    };
    const Case cases[] = {
        {{3.0, 0.5, 2.6}},      // a short track between two long ones
        {{0.3, 0.4, 0.5, 3.0}}, // several track ends within one half of the buffer
        {{1.1}},                // one track repeats on its own
    };
    for (const Case& c : cases) {
        lengths.clear();
        heard.clear();
        std::vector<std::string> names;
        for (size_t i = 0; i < c.seconds.size(); ++i)
            names.push_back(Put("t" + std::to_string(i), static_cast<int>(i), c.seconds[i]));
        CMusicPlayer player(kBuffer);
        Start(player, names);
        ASSERT_EQ(player.GetState(), 1);
        for (int s = 0; s < 120; ++s) {
            Step(player);
            // The heard track is the one of the last frame heard, and its time started again
            // when it began.
            ASSERT_EQ(player.GetCurrentTrack(), heard.back().track) << "step " << s;
            // Played time advances in whole ticks while a track may begin between two of them,
            // hence the leeway of one tick. If the last frame heard is 5000, 5000 / 2205 gives 2,
            // and 200 to 300 ms are accepted.
            const DWORD ticks = static_cast<DWORD>(heard.back().frame) / kStep;
            ASSERT_GE(player.MsPlayed(), 100 * ticks) << "step " << s;
            ASSERT_LE(player.MsPlayed(), 100 * (ticks + 1)) << "step " << s;
        }
        ExpectTracksInOrder(player.Order(), 0);
        // Twelve seconds went round the order more than once.
        EXPECT_GT(std::count(heard.begin(), heard.end(), Heard{0, 0}), 1);
    }
}

// The cursor is set by hand and nothing is rendered, so a single tick can find several track
// starts behind it.
TEST_F(MusicTest, CursorPassingSeveralTrackStartsAtOnce) {
    const std::vector<std::string> names = {Put("s1", 0, 0.3), Put("s2", 1, 0.4), Put("s3", 2, 0.5),
                                            Put("a", 3, 3.0)};
    CMusicPlayer player(kBuffer);
    player.SetOrder(0);
    player.SetPlaylist(names);
    player.PlayTrack(0);
    player.SetVolume(0);
    // The first half holds s1, s2, s3 and the start of a.
    const DWORD s2 = Frames(0.3) * 4;
    const DWORD s3 = s2 + Frames(0.4) * 4;
    const DWORD a = s3 + Frames(0.5) * 4;
    EXPECT_EQ(player.Boundary(), s2);
    player.Resume();
    CAudioBuffer* buffer = player.Buffer();
    struct Move {
        DWORD cursor;
        int track;
    };
    // A cursor exactly on a boundary still counts for the old track, one frame further for the new
    // one. The third move jumps over all of s3, from track 1 to track 3 in one tick.
    const Move moves[] = {{s2, 0}, {s2 + 4, 1}, {a + 4, 3}, {a + 400, 3}};
    for (const Move& m : moves) {
        buffer->SetCurrentPosition(m.cursor);
        now += 100;
        player.Tick(now);
        EXPECT_EQ(player.GetCurrentTrack(), m.track) << m.cursor;
    }
    // Track a runs from 1.2 s to 4.2 s, past the four seconds of the buffer, so no further track
    // start lies in it. The boundary is then the buffer's length, an offset the cursor cannot
    // have.
    EXPECT_EQ(player.Boundary(), kBuffer);
    // Round the buffer: a's end lies in the second half's refill at 3.0 s + 1.2 s.
    buffer->SetCurrentPosition(kBuffer / 2 + 4);
    now += 100;
    player.Tick(now);
    EXPECT_EQ(player.GetCurrentTrack(), 3);
    // 105840 + 264600 = 370440 bytes; less the buffer's 352800 this is offset 17640, 0.2 s into
    // the next round.
    const DWORD aEnd = a + Frames(3.0) * 4; // 4.2 s: past the buffer's end
    EXPECT_EQ(player.Boundary(), aEnd - kBuffer);
    // The cursor goes round the buffer's end in one tick and past the boundary in the next, as it
    // would in steady playing.
    buffer->SetCurrentPosition(0);
    now += 100;
    player.Tick(now);
    buffer->SetCurrentPosition(aEnd - kBuffer + 4);
    now += 100;
    player.Tick(now);
    EXPECT_EQ(player.GetCurrentTrack(), 0); // the order wrapped to its first entry
}

TEST_F(MusicTest, ShuffledOrderWrapsAround) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(Put("t" + std::to_string(i), i, 0.6 + 0.1 * i));
    // The fixed seed makes the shuffle repeatable. The tracks last 0.6 + 0.7 + 0.8 + 0.9 + 1.0 =
    // 4.0 s together, so 80 steps go about twice round the order and cross its end.
    crt_srand(7);
    CMusicPlayer player(kBuffer);
    Start(player, names, 1);
    std::vector<DWORD> sorted = player.Order();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<DWORD>{0, 1, 2, 3, 4}));
    Step(player, 80);
    // Starting a track builds the order anew: the heard track's place in it comes first.
    const auto& order = player.Order();
    const size_t first =
        std::find(order.begin(), order.end(), DWORD(heard[0].track)) - order.begin();
    ExpectTracksInOrder(order, first);
    // Every track was heard, some more than once.
    for (int t = 0; t < 5; ++t)
        EXPECT_GE(std::count(heard.begin(), heard.end(), Heard{t, 0}), 1) << t;
}

TEST_F(MusicTest, SingleTrackModeRepeatsTheNewTrack) {
    const std::vector<std::string> names = {Put("a", 0, 3.0), Put("b", 1, 0.7)};
    CMusicPlayer player(kBuffer);
    Start(player, names);
    // After half a second 2.5 s of a are left, so the 2000 ms fade fits in uncut. It takes 20
    // ticks, and the limit of 21 allows one more.
    Step(player, 5);
    player.FadeToTrack(1);
    EXPECT_TRUE(player.IsSingleTrack());
    EXPECT_EQ(player.PendingTrack(), 1);
    EXPECT_EQ(player.GetState(), 2);
    EXPECT_EQ(player.FadeTime(), 2000u);
    int steps = 0;
    while (player.GetState() == 2 && steps < 30) {
        Step(player);
        ++steps;
    }
    EXPECT_LE(steps, 21);
    ASSERT_EQ(player.GetState(), 1);
    EXPECT_TRUE(player.IsSingleTrack());
    EXPECT_EQ(player.GetVolume(), SoundSettings.SoundMusPos);
    // The switch happens in a tick, after that step's frames were recorded, so the next frame to
    // be added must be frame 0 of b.
    const size_t switched = heard.size();
    for (int s = 0; s < 40; ++s) {
        Step(player);
        ASSERT_EQ(player.GetCurrentTrack(), 1);
        // b lasts 700 ms and its time starts again with each repetition, so neither 800 ms nor a
        // first whole second is ever reached.
        ASSERT_LT(player.MsPlayed(), 800u);
        ASSERT_EQ(player.GetSecondsPlayed(), 0u);
    }
    EXPECT_EQ(heard[switched], (Heard{1, 0}));
    ExpectTracksInOrder({1}, 0, switched);
    EXPECT_GE(std::count(heard.begin() + switched, heard.end(), Heard{1, 0}), 5);
    // Leaving single-track mode goes on in the order again.
    player.SetOrder(0);
    EXPECT_FALSE(player.IsSingleTrack());
}

TEST_F(MusicTest, FadesNeverOutlastTheHeardTrack) {
    const std::vector<std::string> names = {Put("a", 0, 3.0), Put("b", 1, 3.0)};
    {
        CMusicPlayer player(kBuffer);
        Start(player, names);
        // From -700 with 2 s: a step of 400 scaled to 365, shaped by 0.9033: -1029.
        player.SetVolume(-700);
        player.StartFade(2000, 8000);
        EXPECT_EQ(player.FadeTime(), 2000u);
        EXPECT_EQ(player.GetState(), 2);
        Step(player);
        // 2 s are 20 ticks: 8000 / 20 is 400, and the 7300 between -700 and -8000 give 7300 / 20 =
        // 365. Then 365 * 0.9033 = 329.7, and -700 less that, without the fraction, is -1029.
        EXPECT_EQ(player.GetVolume(), -1029);
        LONG last = player.GetVolume();
        int steps = 1;
        while (player.GetState() == 2 && steps < 40) {
            Step(player);
            // The volume has to fall only while the fade runs; the tick that ends it takes the
            // player to state 3, where the comparison no longer applies.
            if (player.GetState() == 2) {
                EXPECT_LT(player.GetVolume(), last);
                last = player.GetVolume();
            }
            ++steps;
        }
        EXPECT_EQ(player.GetState(), 3);
        EXPECT_GE(steps, 12);
        EXPECT_LE(steps, 21);
    }
    {
        // One second left of a: a fade of five seconds takes one.
        CMusicPlayer player(kBuffer);
        Start(player, names);
        Step(player, 20);
        player.StartFade(5000, 8000);
        // Twenty steps used up 2 s of a's 3 s, so 5000 ms are cut to the 1000 left: 10 ticks, and
        // one spare in the limit below.
        EXPECT_EQ(player.FadeTime(), 1000u);
        int steps = 0;
        while (player.GetState() == 2 && steps < 40) {
            Step(player);
            ++steps;
        }
        EXPECT_LE(steps, 11);
        EXPECT_EQ(player.GetState(), 3);
    }
    {
        // Without a next track in the buffer: what is buffered and what the file still holds.
        CMusicPlayer player(kBuffer);
        Start(player, names);
        player.StartFade(10000, 8000);
        // Nothing has been heard yet, so all 3 s of a remain and 10000 ms are cut to 3000.
        EXPECT_EQ(player.FadeTime(), 3000u);
    }
}

// A fade with either no time or no depth is over at once, and the player goes straight to where a
// finished fade leads: state 3 normally, or state 1 on the pending track after FadeToTrack.
TEST_F(MusicTest, FadesOfNoTimeSwitchAtOnce) {
    const std::vector<std::string> names = {Put("a", 0, 3.0), Put("b", 1, 3.0)};
    CMusicPlayer player(kBuffer);
    Start(player, names);
    player.StartFade(0, 8000);
    EXPECT_EQ(player.GetState(), 3);
    player.Resume();
    player.StartFade(2000, 0);
    EXPECT_EQ(player.GetState(), 3);
    // In single-track mode the pending track starts at once.
    player.Resume();
    player.FadeToTrack(1);
    player.StartFade(0, 8000);
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(player.GetCurrentTrack(), 1);
    heard.clear();
    Step(player, 3);
    EXPECT_EQ(heard[0], (Heard{1, 0}));
}

TEST_F(MusicTest, PlaylistsWithoutSoundStop) {
    // Three kinds of track without sound: a wave file holding no samples, a name for which no file
    // is written, and text under a wave file's name. A list of nothing else leads to state 4,
    // which Resume does not leave.
    dir.Write("music/empty.wav", testing_support::MakeWave(2, kRate, 16, {}));
    dir.Write("music/text.wav", std::string("not a wave file"));
    const std::vector<std::string> silent = {"music\\empty.wav", "music\\missing.wav",
                                             "music\\text.wav"};
    CMusicPlayer player(kBuffer);
    player.SetPlaylist(silent);
    EXPECT_EQ(player.GetState(), 4);
    player.Resume();
    EXPECT_EQ(player.GetState(), 4);
    EXPECT_FALSE(player.IsTickInstalled());
    // Starts as 1, the playing bit, so that reading 0 shows GetStatus really wrote the status of
    // an idle buffer.
    DWORD status = 1;
    player.Buffer()->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    now += 1000;
    player.Tick(now);
    player.SetPlaylist({"music\\empty.wav"});
    EXPECT_EQ(player.GetState(), 4);

    // Tracks without sound are skipped.
    const std::string a = Put("a", 1, 0.8);
    Start(player, {"music\\empty.wav", a, "music\\missing.wav", "music\\text.wav"});
    EXPECT_EQ(player.GetCurrentTrack(), 1);
    Step(player, 30);
    ExpectTracksInOrder({1}, 0);
    EXPECT_GE(std::count(heard.begin(), heard.end(), Heard{1, 0}), 3);
}

TEST_F(MusicTest, ATrackThatGoesAwayEndsTheMusicNotTheGame) {
    const std::string a = Put("a", 0, 1.0);
    CMusicPlayer player(kBuffer);
    Start(player, {a});
    std::filesystem::remove(dir / "music/a.wav");
    Step(player, 40);
    EXPECT_EQ(player.GetState(), 4);
    EXPECT_FALSE(player.IsTickInstalled());
    // a was heard as long as it could be read (to the end of a repetition), then silence.
    const auto silence = std::find(heard.begin(), heard.end(), Heard{-1, 0});
    ASSERT_NE(silence, heard.end());
    const size_t sound = static_cast<size_t>(silence - heard.begin());
    EXPECT_GE(sound, static_cast<size_t>(Frames(1.0)));
    // Music cut off within a repetition would leave a remainder here. The two loops then require
    // every frame before the first silent one to be in sequence and every frame after it to be
    // silent.
    EXPECT_EQ(sound % Frames(1.0), 0u);
    for (size_t i = 0; i < sound; ++i)
        ASSERT_EQ(heard[i], (Heard{0, static_cast<int>(i % Frames(1.0))})) << i;
    for (size_t i = sound; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], (Heard{-1, 0})) << i;
}

TEST_F(MusicTest, LateTicksCatchUpOnePeriodAtATime) {
    // Long enough that no refill here reaches its end (which starts the ticks anew).
    const std::string a = Put("a", 0, 8.0);
    CMusicPlayer player(kBuffer);
    now = 1000;
    Start(player, {a});
    EXPECT_EQ(player.TickPeriod(), 100u);
    EXPECT_EQ(player.NextTick(), 1100u);
    EXPECT_EQ(player.TickDueIn(1040), 60u);
    EXPECT_EQ(player.TickDueIn(1100), 0u);
    EXPECT_EQ(player.TickDueIn(1350), 0u) << "overdue";
    player.Tick(1099);
    EXPECT_EQ(player.MsPlayed(), 0u);
    // Four calls at the same time, 1350: the ticks due at 1100, 1200 and 1300 are made up one per
    // call, then 1400 still lies ahead and the fourth call changes nothing. No sound is rendered
    // in this test, so the played time counts tick periods, not frames.
    const DWORD runs[] = {1350, 1350, 1350, 1350};
    const DWORD played[] = {100, 200, 300, 300};
    const DWORD next[] = {1200, 1300, 1400, 1400};
    for (int i = 0; i < 4; ++i) {
        now = runs[i];
        player.Tick(now);
        EXPECT_EQ(player.MsPlayed(), played[i]) << i;
        EXPECT_EQ(player.NextTick(), next[i]) << i;
    }
    // The millisecond clock wraps after 49.7 days; the tick keeps running across it.
    now = 0xFFFFFFF0;
    // Stopping and resuming starts the ticks anew from the changed clock; otherwise the next one
    // would still be due at 1400.
    player.Stop();
    player.Resume();
    // 0xFFFFFFF0 + 100 wraps to 0x54, and one period later is 0xB8. At 0x60 the first is 12 ms
    // overdue and the second 88 ms ahead.
    EXPECT_EQ(player.NextTick(), 0xFFFFFFF0u + 100u);
    player.Tick(0x60);
    EXPECT_EQ(player.NextTick(), 0xFFFFFFF0u + 200u);
    EXPECT_EQ(player.TickDueIn(0x60), 0xB8 - 0x60u) << "across the wrap";
    player.Stop();
    EXPECT_EQ(player.TickDueIn(0x60), CMusicPlayer::NoTickDue);
}

TEST_F(MusicTest, TickSlotAndPositionNotices) {
    const std::string a = Put("a", 0, 3.0);
    // The lambdas capture these locals by reference. They are declared before the player, so they
    // still exist while its destructor runs.
    MusicTickFunction slot = nullptr;
    int binds = 0;
    BindMusicTickSlot([&](MusicTickFunction f) {
        slot = f;
        ++binds;
    });
    std::vector<std::pair<int, DWORD>> notices;
    SetMusicNoticeHook([&](int track, DWORD seconds) { notices.emplace_back(track, seconds); });
    CMusicPlayer player(kBuffer);
    EXPECT_EQ(CMusicPlayer::Current(), &player);
    Start(player, {a});
    ASSERT_EQ(slot, &CMusicPlayer::MusicTickCallback);
    for (int i = 0; i < 12; ++i) {
        now += 100;
        // The callback takes no arguments, so the time it ticks with comes from the clock source,
        // that is from `now`.
        slot();
    }
    EXPECT_EQ(player.MsPlayed(), 1200u);
    EXPECT_TRUE(notices.empty());
    player.EnableNotify(1);
    now += 100;
    slot();
    ASSERT_EQ(notices.size(), 1u);
    // The pair is the track and the whole seconds played: 1300 ms give 1. The first second passed
    // earlier without a notice because notices were still off.
    EXPECT_EQ(notices[0], std::make_pair(0, DWORD{1}));
    player.Stop();
    EXPECT_EQ(slot, nullptr);
    // With the tick removed the callback does nothing.
    now += 1000;
    CMusicPlayer::MusicTickCallback();
    EXPECT_EQ(player.MsPlayed(), 1300u);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(MusicTest, UnboundTheTickGoesIntoTheMainWindowsSlotAndThePointerCallsIt) {
    const std::string a = Put("a", 0, 3.0);
    // With no binding, the tick function is stored in the display window's slot, and
    // CMousePointer::Update calls it from there. After Stop the slot is empty, so the last Update
    // adds no time.
    BindMusicTickSlot(nullptr);
    CMusicPlayer player(kBuffer);
    Start(player, {a});
    ASSERT_EQ(DisplayWindow().TickSlot(), &CMusicPlayer::MusicTickCallback);
    CMousePointer pointer;
    for (int i = 0; i < 12; ++i) {
        now += 100;
        pointer.Update();
    }
    EXPECT_EQ(player.MsPlayed(), 1200u);
    player.Stop();
    EXPECT_EQ(DisplayWindow().TickSlot(), nullptr);
    now += 100;
    pointer.Update();
    EXPECT_EQ(player.MsPlayed(), 1200u);
}

// As the checks here and below show, state 4 means there is nothing to play, 3 loaded but stopped,
// 1 playing, 2 fading and 5 no sound at all.
TEST_F(MusicTest, StatesVolumeAndTheMusicSwitch) {
    const std::string a = Put("a", 0, 3.0);
    CMusicPlayer player(kBuffer);
    EXPECT_EQ(player.GetState(), 4);
    player.FadeToTrack(0); // nothing loaded: single-track mode, no fade
    EXPECT_TRUE(player.IsSingleTrack());
    EXPECT_EQ(player.GetState(), 4);
    EXPECT_EQ(player.FadeTime(), 0u);
    player.SetPlaylist({a});
    EXPECT_EQ(player.GetState(), 3);
    EXPECT_EQ(player.GetTrackCount(), 1);
    EXPECT_EQ(player.GetTrackName(0), a);
    EXPECT_EQ(player.GetTrackName(1), "");
    // With the switch off, Resume leaves a loaded player stopped. TearDown puts the saved settings
    // back.
    SoundSettings.MusicEnabled = 0;
    player.Resume();
    EXPECT_EQ(player.GetState(), 3);
    SoundSettings.MusicEnabled = 1;
    player.Resume();
    EXPECT_EQ(player.GetState(), 1);
    player.SetFading(1);
    EXPECT_EQ(player.GetState(), 2);
    player.SetFading(0);
    // Volumes are held within DirectSound's range, 0 for full level down to -10000, in hundredths
    // of a decibel.
    player.SetVolume(100);
    EXPECT_EQ(player.GetVolume(), 0);
    player.SetVolume(-20000);
    EXPECT_EQ(player.GetVolume(), -10000);
    player.Stop();
    EXPECT_EQ(player.GetState(), 3);
    EXPECT_EQ(player.GetPlayCursor(), 0u);
    player.SetPlaylist({});
    EXPECT_EQ(player.GetTrackCount(), 1); // an empty list only stops
}

TEST_F(MusicTest, TickPeriodFollowsTheBufferLength) {
    struct Case {
        DWORD buffer, period;
    };
    // 88200 bytes are one second of this track. Shorter buffers tick more often, and the shortest
    // one here still has a period of 1 ms, not 0.
    const Case cases[] = {{CMusicPlayer::kBufferSize, 100},
                          {CMusicPlayer::kLowMemoryBufferSize, 100},
                          {88200, 62},
                          {44104, 1}};
    const std::string a = Put("a", 0, 1.0);
    for (const Case& c : cases) {
        CMusicPlayer player(c.buffer);
        player.SetPlaylist({a});
        EXPECT_EQ(player.TickPeriod(), c.period) << c.buffer;
    }
}

TEST_F(MusicTest, ATrackOfAnotherFormatPlaysOnABufferMadeForIt) {
    // A constant sample carries no frame number, so what is heard from this track cannot be
    // decoded; that is why `heard` is cleared before the stereo frames are checked.
    std::vector<std::int16_t> mono(Frames(0.5), 1234);
    dir.Write("music/mono.wav",
              testing_support::MakeWave(1, kRate, 16, testing_support::Pcm16(mono)));
    // Written with id 0 but second in the playlist: GetCurrentTrack reports its place, 1, while
    // the decoded frames report the id, 0.
    const std::string a = Put("a", 0, 1.0);
    CMusicPlayer player(kBuffer);
    Start(player, {"music\\mono.wav", a});
    WAVEFORMATEX f{};
    player.Buffer()->GetFormat(&f);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(player.GetState(), 1);
    // Reached in the stream, the stereo track gets a stereo buffer once the mono one has been
    // heard, and plays from its start; then the mono one gets its own buffer again.
    for (int i = 0; i < 10 && player.GetCurrentTrack() == 0; ++i)
        Step(player);
    ASSERT_EQ(player.GetCurrentTrack(), 1);
    // Buffer() is asked again after each change of track, because a track of another format is
    // played on another buffer.
    player.Buffer()->GetFormat(&f);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(player.GetState(), 1);
    DWORD status = 0;
    player.Buffer()->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    heard.clear();
    // Half of a's single second, so no repetition disturbs the plain frame count below.
    Step(player, 5);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], (Heard{0, int(i)})) << "frame " << i;
    for (int i = 0; i < 20 && player.GetCurrentTrack() == 1; ++i)
        Step(player);
    EXPECT_EQ(player.GetCurrentTrack(), 0);
    player.Buffer()->GetFormat(&f);
    EXPECT_EQ(f.nChannels, 1);
}

TEST_F(MusicTest, WithoutSoundEverythingIsHarmless) {
    // Sound is shut down before the player is made, so the player comes up in state 5 and does not
    // become the current one. The calls below must leave it like that, and the bare callback has
    // to cope with there being no current player. TearDown shuts sound down once more.
    ShutdownSound();
    const std::string a = Put("a", 0, 1.0);
    CMusicPlayer player(kBuffer);
    EXPECT_EQ(player.GetState(), 5);
    EXPECT_EQ(CMusicPlayer::Current(), nullptr);
    player.SetPlaylist({a});
    player.PlayTrack(0);
    player.Resume();
    player.StartFade(2000, 8000);
    player.FadeToTrack(0);
    player.SetOrder(1);
    player.Tick(now + 1000);
    player.Stop();
    player.SetVolume(-100);
    EXPECT_EQ(player.GetState(), 5);
    EXPECT_EQ(player.GetVolume(), 0);
    EXPECT_EQ(player.GetPlayCursor(), 0u);
    EXPECT_EQ(player.GetSecondsPlayed(), 0u);
    CMusicPlayer::MusicTickCallback();
}

} // namespace
