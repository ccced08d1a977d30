// Music streaming: a track read from any bytes, behind a sample track, streams past its wave
// header for a few seconds of ticks without reading outside the file or the buffer.
#include <cstdint>
#include <string_view>

#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "fuzz/fuzzfiles.h"
#include "platform/audio_null.h"
#include "platform/clock.h"

namespace {
DWORD g_now = 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzzfiles::UseGameFiles({"music.res"});
        platform::SetClockSource([] { return g_now; });
        platform::UseNullAudio({});
        InitSound(nullptr, 16, nullptr);
        return true;
    }();
    (void)ready;
    fuzzfiles::Put("music\\fuzz.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    // A small buffer, so that a few ticks cross many halves and track ends.
    CMusicPlayer player(8192);
    player.SetOrder(0);
    player.SetPlaylist({"music\\fuzz.wav", "music\\b05.wav"});
    player.PlayTrack(0);
    player.Resume();
    for (int i = 0; i < 40; ++i) {
        platform::CurrentNullAudio()->Render(512);
        g_now += 25;
        player.Tick(g_now);
    }
    fuzzfiles::Check(player.GetState() >= 1 && player.GetState() <= 5);
    return 0;
}
