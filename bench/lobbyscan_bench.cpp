// The lobby's scan of 500 map files (copies of the sample multiplayer maps under names and
// titles of their own, in a scratch folder), as the main window on the sample data opens the
// lobby and runs its loop: each idle pass, and the messages between them, is a frame; the
// counter "longest_frame_ms" is the longest one while the worker reads (the interface keeps
// drawing: it should stay under 50 ms). The reference, in the same run: the same files'
// headers read plainly, one after the other on this thread with the C library's streams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/mapselect.h"
#include "host/mapfile/mapformat.h"
#include "platform/audio_null.h"
#include "platform/ddraw.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "platform/msgqueue.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMapFiles = 500;

// 500 map files from the sample maps, each titled apart.
class MapFolder {
public:
    MapFolder() : m_scratch("tarvel-lobbyscan") {
        for (const char* sample : {"fords.tvm", "glade.tvm"}) {
            std::ifstream in(std::string(BenchGameDir()) + "/" + sample, std::ios::binary);
            m_samples.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
        }
        for (int i = 0; i < kMapFiles; ++i) {
            std::vector<char> bytes = m_samples[size_t(i % 2)];
            Retitle(bytes, "Map " + std::to_string(1000 + i));
            std::ofstream(Path() + "/map" + std::to_string(1000 + i) + ".tvm", std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
    }
    std::string Path() const { return m_scratch.Path().string(); }

private:
    // The title of the general block (64 bytes after 48 bytes of its data).
    static void Retitle(std::vector<char>& bytes, const std::string& title) {
        size_t at = MapHeaderSize;
        while (at + MapHeaderSize <= bytes.size()) {
            const auto* p = reinterpret_cast<const BYTE*>(bytes.data() + at);
            const DWORD size = GetLE32(p + MapBlockSizeOffset);
            if (GetLE32(p + MapBlockKindOffset) == MapBlockGeneral) {
                char* field = bytes.data() + at + MapHeaderSize + 48;
                std::memset(field, 0, 64);
                std::memcpy(field, title.data(), std::min<size_t>(title.size(), 63));
                return;
            }
            at += MapHeaderSize + size;
        }
    }

    bench::ScratchFolder m_scratch;
    std::vector<std::vector<char>> m_samples;
};

MapFolder& Maps() {
    static MapFolder folder;
    return folder;
}

// The main window as the program builds it, on a dedicated server's session.
class Game {
public:
    Game() {
        const std::filesystem::path scratch = m_scratch.Path();
        std::filesystem::create_directories(scratch / "config");
        ::setenv("TARVEL_CONFIG_DIR", (scratch / "config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (scratch / "run").c_str(), 1);
        platform::SetCurrentDirectoryPath(scratch.string());
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive : {"graphics.res", "main.res", "patch.res", "sfx.res"})
            MountArchive(archive);
        LoadGameTexts();
        platform::UseNullAudio();
        MoviesAvailable = 0;
        InstallGameParts();
        window = std::make_unique<CMainWindow>("-nomusic");
        CScreenFactory factory;
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        InitDisplay();
        window->SetUpGraphicsAndSound();
        LoadFonts();
        window->ResetBattleLayout();
        window->WindowActive = 1;
        SessionMode = SessionDedicatedServer;
    }
    void Dispatch() {
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    bench::ScratchFolder m_scratch{"tarvel-lobbyscan-game"};
    std::unique_ptr<CMainWindow> window;
};

Game& TheGame() {
    static Game game;
    return game;
}

void BM_LobbyScan(benchmark::State& state) {
    Game& game = TheGame();
    SetStartDirectory(Maps().Path().c_str());
    double longest = 0;
    size_t listed = 0;
    for (auto _ : state) {
        game.window->PostMessage(CommandMapSelect, 0, 0);
        game.Dispatch();
        auto* lobby = dynamic_cast<CMapSelectDialog*>(game.window->MapSelectDialog);
        if (!lobby) {
            state.SkipWithError("the lobby did not open");
            return;
        }
        while (!lobby->ScanFinished() || lobby->Maps().size() < size_t(kMapFiles)) {
            const Clock::time_point begin = Clock::now();
            game.Dispatch();
            game.window->IdlePass();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            longest = std::max(longest, ms);
            if (lobby->ScanFinished() && platform::PendingMessageCount() == 0 &&
                lobby->Maps().size() < size_t(kMapFiles))
                break;
        }
        listed = lobby->Maps().size();
        game.window->PostMessage(CMD_CANCEL, 0, 0);
        game.Dispatch();
        game.Dispatch();
    }
    state.counters["maps"] = double(listed);
    state.counters["longest_frame_ms"] = longest;
    if (listed != size_t(kMapFiles))
        state.SkipWithError("not every map was listed");
}
BENCHMARK(BM_LobbyScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: each file's header and block headers read with the C library's streams up to
// the general block, whose fields are read whole.
void BM_PlainHeaderReads(benchmark::State& state) {
    const std::string folder = Maps().Path();
    std::vector<std::string> names;
    for (int i = 0; i < kMapFiles; ++i)
        names.push_back(folder + "/map" + std::to_string(1000 + i) + ".tvm");
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& name : names) {
            std::FILE* f = std::fopen(name.c_str(), "rb");
            if (!f)
                continue;
            BYTE head[MapHeaderSize];
            if (std::fread(head, 1, sizeof head, f) == sizeof head) {
                BYTE block[MapHeaderSize];
                while (std::fread(block, 1, sizeof block, f) == sizeof block) {
                    const DWORD size = GetLE32(block + MapBlockSizeOffset);
                    if (GetLE32(block + MapBlockKindOffset) == MapBlockGeneral) {
                        BYTE general[MapGeneralSize];
                        found += std::fread(general, 1, sizeof general, f) == sizeof general;
                        benchmark::DoNotOptimize(general);
                        break;
                    }
                    std::fseek(f, long(size), SEEK_CUR);
                }
            }
            std::fclose(f);
        }
    }
    state.counters["maps"] = double(found);
}
BENCHMARK(BM_PlainHeaderReads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
