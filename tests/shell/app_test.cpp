// The real program on the built sample data, under SDL's dummy video and audio drivers.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/dxerror.h"
#include "foundation/sound/music.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/movie/ffmpegmovie.h"
#include "platform/msgbox.h"
#include "platform/msgqueue.h"
#include "platform/namedevent.h"
#include "platform/video_sdl.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/worldhost.h"
#include "tests/shell/quiethost.h"
#include "tests/support/scripteddecoder.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

namespace {

// Waits up to timeoutMs for the child; its wait status, or -1 when it is still running.
int WaitFor(pid_t pid, int timeoutMs) {
    // Asks every 50 ms without blocking. A status other than -1 means that the child has been
    // collected and its pid must not be waited for or signalled again. The status is the raw one
    // of waitpid, to be taken apart with WIFEXITED and WEXITSTATUS.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// After Ended the child is already collected. After TooSlow it still runs, and the caller has to
// kill it and wait for it.
enum class StartUp { Running, Ended, TooSlow };

// Waits up to timeoutMs for the started program to tell an autorun program that it runs; a
// program that ends before that has been waited for.
StartUp WaitForStartUp(pid_t pid, int timeoutMs) {
    // The time is checked last, so the event and the child are looked at once even with a timeout
    // of zero.
    for (int waited = 0;; waited += 100) {
        if (NamedEventExists("Tarvel AutoRun"))
            return StartUp::Running;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return StartUp::Ended;
        if (waited >= timeoutMs)
            return StartUp::TooSlow;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Start-up in this process: SDL's dummy drivers, settings and runtime files in the scratch folder.
void InProcess(const testing_support::TempDir& dir) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("TARVEL_CONFIG_DIR", (dir / "config").c_str(), 1);
    ::setenv("TARVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
}

// The real decoder, counting the frames each movie gives.
class CountingDecoder : public platform::CMovieDecoder {
public:
    // Owns the inner decoder but only borrows the counter, which has to outlive this object.
    CountingDecoder(std::unique_ptr<platform::CMovieDecoder> inner, int* frames)
        : m_inner(std::move(inner)), m_frames(frames) {}
    const platform::MovieInfo& Info() const override { return m_inner->Info(); }
    bool DecodeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) override {
        // True counts as one and false as zero, so the call that finds no further frame adds
        // nothing.
        const bool got = m_inner->DecodeFrame(pixels, pitch, palette, newPalette);
        *m_frames += got;
        return got;
    }
    void TakeSound(std::vector<BYTE>* pcm) override { m_inner->TakeSound(pcm); }
    const std::string& Error() const override { return m_inner->Error(); }

private:
    std::unique_ptr<platform::CMovieDecoder> m_inner;
    int* m_frames;
};

} // namespace

TEST(Program, StartsRunsItsLoopAndClosesInOrder) {
    testing_support::TempDir dir;
    const std::string program = testing_support::GameDir() + "/../tarvel";
    ::setenv("TARVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // TARVEL_RUNTIME_DIR is set before the fork because both sides need the same value: the child
    // inherits it, and this process looks for the program's named event. The other variables are
    // set in the child alone.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("TARVEL_CONFIG_DIR", (dir / "config").c_str(), 1);
        ::chdir(dir.Path().c_str());
        ::execl(program.c_str(), program.c_str(), "-window", static_cast<char*>(nullptr));
        // Reached only when execl fails. _Exit leaves at once, without running the exit handlers
        // that the child has copied from the test program, and WaitForStartUp then reports Ended.
        std::_Exit(127);
    }
    // Running: it has told an autorun program so, and it keeps running.
    const StartUp started = WaitForStartUp(pid, 20000);
    // The child is killed and collected before the assertions below, since a failing one returns
    // from the test and would leave the program running.
    if (started == StartUp::TooSlow) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_NE(started, StartUp::Ended) << "the program ended during its start-up";
    ASSERT_EQ(started, StartUp::Running) << "the program did not finish its start-up";
    // Here -1 is the good result: two seconds later the child still runs.
    EXPECT_EQ(WaitFor(pid, 2000), -1) << "the program ended by itself";

    // Closed as its window is: it shuts down in order and writes the settings.
    ::kill(pid, SIGTERM);
    const int status = WaitFor(pid, 30000);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the program did not close";
    }
    // Comes before the exit code is read, because WEXITSTATUS means something only for a child
    // that exited and was not ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(NamedEventExists("Tarvel AutoRun"));
    const auto settings = testing_support::ReadAll(dir / "config/registry.txt");
    const std::string text(settings.begin(), settings.end());
    // The scratch folder held no settings at the start, so this line can only come from the
    // program, with the speed it uses by default.
    EXPECT_NE(text.find("\"GameSpeed\"=dword:00000004"), std::string::npos) << text;
    ::unsetenv("TARVEL_RUNTIME_DIR");
}

// The X server goes away under the running game: it ends at once with a message and code 1,
// and its settings stay.
TEST(Program, LosingItsDisplayEndsItWithAMessageAndKeepsTheSettings) {
    testing_support::TempDir dir;
    // Declared after the folder and so destroyed before it, also when an assertion leaves the test
    // early.
    testing_support::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty())
        << "Xvfb did not start (tools/install-deps.sh installs the package xvfb)";
    // Speed 6 differs from the 4 that a start without settings writes, so the check at the end can
    // tell kept settings from fresh ones.
    dir.Write("config/registry.txt", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n"
                                     "\"GameSpeed\"=dword:00000006\n");
    const std::string program = testing_support::GameDir() + "/../tarvel";
    const std::string log = dir / "log.txt";
    ::setenv("TARVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("TARVEL_CONFIG_DIR", (dir / "config").c_str(), 1);
        // Both output streams go to the log, where the test looks for the message and from which
        // it explains a failed start.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::chdir(dir.Path().c_str());
        ::execl(program.c_str(), program.c_str(), "-window", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    const StartUp started = WaitForStartUp(pid, 30000);
    if (started == StartUp::TooSlow) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The variable is cleared and the log read before FAIL, which returns from the test.
    if (started != StartUp::Running) {
        ::unsetenv("TARVEL_RUNTIME_DIR");
        const auto out = testing_support::ReadAll(log);
        FAIL() << (started == StartUp::Ended ? "the program ended during its start-up: "
                                             : "the program did not finish its start-up: ")
               << std::string(out.begin(), out.end());
    }

    // Takes the server away while the program is connected to it.
    display.End();
    const int status = WaitFor(pid, 10000);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the program kept running without its display";
    }
    ::unsetenv("TARVEL_RUNTIME_DIR");
    const auto out = testing_support::ReadAll(log);
    const std::string text(out.begin(), out.end());
    // The program has to leave by its own exit. Being killed by a signal, as after an unhandled
    // error, fails here and shows the log.
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("The connection to the display was lost; the game ends."),
              std::string::npos)
        << text;
    const auto settings = testing_support::ReadAll(dir / "config/registry.txt");
    const std::string kept(settings.begin(), settings.end());
    EXPECT_NE(kept.find("\"GameSpeed\"=dword:00000006"), std::string::npos) << kept;
}

TEST(Program, AMissingArchiveStopsStartUpWithItsName) {
    testing_support::TempDir dir;
    // A copy of the program in a folder without the game's archives.
    const std::string program = testing_support::GameDir() + "/../tarvel";
    // Only the program is copied. The folder it starts from, which is also its working folder,
    // therefore has none of the archives.
    ASSERT_EQ(std::system(("cp " + program + " " + (dir / "tarvel")).c_str()), 0);
    const std::string log = dir / "out.txt";
    const std::string run = "cd " + dir.Path() + " && TARVEL_CONFIG_DIR=" + dir.Path() +
                            "/config TARVEL_RUNTIME_DIR=" + dir.Path() +
                            "/run SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tarvel -window > " +
                            log + " 2>&1 < /dev/null";
    // std::system returns a wait status, and the shell passes on the exit code of its last
    // command, here the program's.
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto out = testing_support::ReadAll(log);
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("The game's archive graphics.res was not found"), std::string::npos)
        << text;
}

// What start-up shows when the screen or the sound can't be had: the video failures end it,
// the sound failure is shown and start-up goes on.
TEST(Program, StartUpFailuresOfTheScreenAndTheSound) {
    testing_support::TempDir dir;
    InProcess(dir);
    // Every movie a frame long.
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    std::vector<std::string> shown;
    const MessageBoxHook previous =
        platform::SetMessageBoxHook([&](const char* text, const char*, UINT) {
            shown.push_back(text);
            return IDOK;
        });
    // "started" is the expected result of InitInstance, and "message" is the beginning of the
    // first box shown. Of the three failures only the missing sound lets start-up succeed.
    const struct {
        const char* what;
        const char* commandLine;
        const char* videoDriver;
        bool onlyDesktopModes; // a headless screen without the game's modes
        const char* audioDriver;
        BOOL started;
        const char* message;
    } cases[] = {
        {"no video", "-window", "no-such-driver", false, "dummy", FALSE,
         "Error initializing video"},
        {"no full-screen mode", "", "dummy", true, "dummy", FALSE, "Unable to set video mode"},
        {"no sound", "-window", "dummy", false, "no-such-driver", TRUE,
         "Error Initializing Sound: \n "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        ::setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
        ::setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
        // The back end is chosen anew in each round. Otherwise the headless screen of the second
        // case would still be in use for the third.
        if (c.onlyDesktopModes) {
            platform::SetVideoBackendFactory([] {
                platform::HeadlessVideoOptions options;
                options.onlyDesktop = true;
                return std::make_unique<platform::CHeadlessVideo>(options);
            });
        } else {
            platform::UseSdlVideo();
        }
        CGameApp app(c.commandLine, testing_support::GameDir() + "/../tarvel");
        EXPECT_EQ(app.InitInstance(), c.started);
        ASSERT_FALSE(shown.empty());
        // rfind from position 0 finds the text only at the very beginning, so this is a prefix
        // test; details may follow the fixed words.
        EXPECT_EQ(shown.front().rfind(c.message, 0), 0u) << shown.front();
        // Run is not called in this test, so the shutdown is asked for directly, also after a
        // start-up that failed.
        app.ExitInstance();
    }
    // Back to the working drivers, since the environment belongs to the whole test process and the
    // last case left an unknown sound driver in it.
    InProcess(dir);
    platform::SetVideoBackendFactory(nullptr);
    // The hook refers to the local list of texts and must be gone before that list is.
    platform::SetMessageBoxHook(previous);
}

TEST(Program, StartUpInProcessPlaysTheLogosAndReachesTheMenuMusic) {
    testing_support::TempDir dir;
    InProcess(dir);
    std::map<std::string, std::pair<int, int>> frames; // decoded, in the movie
    // Removes the factory even when an assertion returns early. The factory refers to the map
    // above, and this object, declared later, is destroyed before the map.
    struct DefaultDecoderAfterwards {
        ~DefaultDecoderAfterwards() { platform::SetMovieDecoderFactory(nullptr); }
    } restore;
    platform::SetMovieDecoderFactory(
        [&](const std::string& name, std::unique_ptr<platform::CMovieSource> source,
            std::string* error) -> std::unique_ptr<platform::CMovieDecoder> {
            auto real = platform::OpenFfmpegMovie(name, std::move(source), error);
            // A movie that can't be opened is passed on as null, with the error text left to the
            // real opener.
            if (!real)
                return nullptr;
            frames[name].second = real->Info().frameCount;
            // The address of the counter stays good while more movies are added, because a
            // std::map does not move its elements.
            return std::make_unique<CountingDecoder>(std::move(real), &frames[name].first);
        });
    CGameApp app("-window", testing_support::GameDir() + "/../tarvel");
    ASSERT_TRUE(app.InitInstance());
    platform::SetMovieDecoderFactory(nullptr);
    for (const char* logo : {"video4\\logos\\velkor.smk", "video4\\logos\\drasta.smk",
                             "video4\\logos\\orvenn.smk", "video4\\intro\\01.smk"}) {
        // Looking up a movie that was not opened makes an entry of two zeros. This check catches
        // that case, which the comparison below would let through as 0 == 0.
        EXPECT_GT(frames[logo].second, 0) << logo;
        EXPECT_EQ(frames[logo].first, frames[logo].second) << logo << " did not play to its end";
    }
    CMainWindow& w = *app.MainWindow();
    EXPECT_EQ(ScreenWidth, 640);
    ASSERT_NE(Font1, nullptr);
    ASSERT_NE(GameCursors[CursorDefault], nullptr);
    EXPECT_STREQ(TextLine(150), "Tarvel");
    bool captioned = false;
    // The test doesn't know the window's number, so it tries the first fifteen. SDL returns null
    // for a number without a window.
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* sdlWindow = SDL_GetWindowFromID(id))
            captioned = captioned || std::string(SDL_GetWindowTitle(sdlWindow)) == TextLine(150);
    EXPECT_TRUE(captioned) << "the window's caption is main text line 150";
    // The main menu command waits in the queue; an idle pass or two later the music plays.
    MSG msg;
    // The loop of Run has not begun yet, so the messages that start-up posted are handed out here
    // by hand.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    for (int i = 0; i < 5; ++i)
        app.OnIdle(i);
    EXPECT_TRUE(w.ScreenFlags & ScreenMainMenu);
    ASSERT_NE(w.MusicPlayer, nullptr);
    EXPECT_EQ(w.MusicPlayer->GetState(), 1) << "the menu music is not playing";
    EXPECT_EQ(w.MusicPlayer->GetPlaylist(), std::vector<std::string>{"music\\menu.wav"});
    // Closing: the window's close message ends the loop with exit code 0.
    ::PostMessage(w.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
}

namespace {

// Throws a standard exception (0), a display error (1) or something else (2) from its tick; its
// mission runs, so a dedicated server steps it.
class FailingHost : public CQuietHost {
public:
    explicit FailingHost(int kind) : m_kind(kind) {}
    bool MissionRunning() const override { return true; }
    void Tick() override {
        if (m_kind == 0)
            throw std::runtime_error("the world broke");
        if (m_kind == 1)
            throw CDirectXException("Lost the screen: ", DDERR_SURFACELOST);
        // An int is not derived from std::exception, so only a handler for everything can catch
        // it.
        throw 42;
    }

private:
    int m_kind;
};

} // namespace

TEST(Program, AFailingTickIsReportedAndTheSettingsAreStillWritten) {
    testing_support::TempDir dir;
    InProcess(dir);
    std::string shown;
    const MessageBoxHook previous =
        platform::SetMessageBoxHook([&](const char* text, const char*, UINT) {
            shown = text;
            return IDOK;
        });
    // Indexed by the kind given to FailingHost. These are beginnings only: the display error may
    // add its own text after the colon.
    const char* reports[] = {
        "The game stopped: the world broke",
        "The game stopped: Lost the screen: ", "The game stopped: an unknown error"};
    // Every movie a frame long.
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    for (int kind = 0; kind < 3; ++kind) {
        // Removed in each round, so the settings found later are those of this round and not of
        // the one before.
        std::filesystem::remove(dir / "config/registry.txt");
        CGameApp app("-window", testing_support::GameDir() + "/../tarvel");
        ASSERT_TRUE(app.InitInstance());
        // The main menu first: it ends any game, and so any host, that runs.
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        FailingHost host(kind);
        // The host is a local object behind a global pointer. The pointer is cleared below, before
        // ExitInstance and before the host goes out of scope.
        WorldHost = &host;
        const int mode = SessionMode;
        SessionMode = SessionDedicatedServer;
        app.MainWindow()->Ticks.SetSpeed(4, GetTickCount64());

        // Run must catch the exception, report it and return 1; nothing may reach the test.
        EXPECT_EQ(app.Run(), 1);
        EXPECT_EQ(shown.rfind(reports[kind], 0), 0u) << shown;
        // Read before ExitInstance is called, so the settings must already have been written by
        // the time Run returned.
        const auto settings = testing_support::ReadAll(dir / "config/registry.txt");
        const std::string text(settings.begin(), settings.end());
        EXPECT_NE(text.find("\"GameSpeed\"=dword:00000004"), std::string::npos) << text;

        SessionMode = mode;
        WorldHost = nullptr;
        app.ExitInstance();
    }
    platform::SetMessageBoxHook(previous);
}

TEST(Program, LogosTheIntroAndTheHallOfFameAtStartAndClose) {
    testing_support::TempDir dir;
    InProcess(dir);
    // An installation of its own: the game's archives linked into a scratch folder.
    const std::filesystem::path install = dir / "install";
    // Only the archives are linked, so a famehall.dat among the game data is not picked up, and
    // the one written at exit lands in the scratch folder.
    std::filesystem::create_directory(install);
    for (const auto& e : std::filesystem::directory_iterator(testing_support::GameDir()))
        if (e.path().extension() == ".res")
            std::filesystem::create_symlink(e.path(), install / e.path().filename());
    const std::filesystem::path fame = install / "famehall.dat";
    const std::vector<std::string> logos = {
        "video4\\logos\\velkor.smk", "video4\\logos\\drasta.smk", "video4\\logos\\orvenn.smk"};
    const std::vector<std::string> intro = {"video4\\intro\\01.smk", "video4\\intro\\02.smk"};
    std::vector<std::string> all = logos;
    all.insert(all.end(), intro.begin(), intro.end());
    struct Case {
        const char* commandLine;
        bool keyOnFirstLogo;
        bool famehallFile; // a non-empty famehall.dat before start
        // The movies that start-up opens, in order. A key during the first logo skips all the
        // others, the intro included, and the two server switches and -tvsfile play none.
        std::vector<std::string> movies;
    } cases[] = {
        {"-window", false, false, all},
        {"-window", true, true, {logos[0]}},
        {"-window -startserver", false, false, {}},
        {"-window -internetserver", false, false, {}},
        {"-window -tvsfile", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // The round before wrote this file when it closed, and it would count as an existing hall
        // of fame here.
        std::filesystem::remove(fame);
        if (c.famehallFile)
            std::ofstream(fame) << "fame";
        int read = 0, defaults = 0, written = 0;
        testing_support::ScriptedMovies movies;
        movies.fallback.frames = 2;
        // The key is posted while the logo's frames are being shown, so it reaches the window
        // during playback and not before it.
        if (c.keyOnFirstLogo)
            movies.onFrame = [&](const std::string& name, LONG) {
                if (name == logos[0])
                    ::PostMessage(MainWindowHandle, WM_KEYDOWN, 'A', 0);
            };
        CAppServices& s = AppServices();
        // Counts the call only if the file has 4 bytes, the length of "fame", and so checks that
        // the hook got the file prepared above.
        s.readFameHall = [&](CFile& f) { read += f.GetLength() == 4; };
        s.defaultFameHall = [&] { ++defaults; };
        s.writeFameHall = [&](CFile& f) {
            const char text[] = "new fame";
            // The size leaves out the terminating zero, so 8 bytes are written. The file size
            // checked below is exactly that, also where the 4 bytes of "fame" stood before.
            f.Write(text, sizeof text - 1);
            ++written;
        };

        const std::string serverList = HasSwitch(c.commandLine, "-tvsfile") ? "/srv/a.tvs" : "";
        // No program lies at this path. It tells the application which folder to take as its
        // installation.
        CGameApp app(c.commandLine, (install / "tarvel").string(), serverList);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.MainWindow()->ServerListFile, serverList);
        EXPECT_EQ(movies.opened, c.movies);
        EXPECT_EQ(read, c.famehallFile ? 1 : 0);
        // Exactly one of the two hooks runs: reading when the file is there, the defaults when it
        // is missing.
        EXPECT_EQ(defaults, c.famehallFile ? 0 : 1);
        ::PostMessage(app.MainWindow()->Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(written, 1);
        EXPECT_EQ(std::filesystem::file_size(fame), 8u);
        // The services are global and their hooks refer to the counters of this round, so they are
        // emptied before those counters go away.
        s = CAppServices{};
    }
}

// A hall of fame that keeps itself (the campaign's, in the player's data folder) is read at
// start-up and kept at exit through its own two hooks; "famehall.dat" of the installation is
// neither read nor made.
TEST(Program, AHallOfFameThatKeepsItselfIsAskedAtStartAndClose) {
    testing_support::TempDir dir;
    InProcess(dir);
    const std::filesystem::path install = dir / "install";
    std::filesystem::create_directory(install);
    for (const auto& e : std::filesystem::directory_iterator(testing_support::GameDir()))
        if (e.path().extension() == ".res")
            std::filesystem::create_symlink(e.path(), install / e.path().filename());
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    int loaded = 0, kept = 0, old = 0;
    CAppServices& s = AppServices();
    s.loadFameHall = [&] { ++loaded; };
    s.keepFameHall = [&] { ++kept; };
    // The three hooks for the installation's file share one counter, which must still be zero at
    // the end.
    s.readFameHall = [&](CFile&) { ++old; };
    s.defaultFameHall = [&] { ++old; };
    s.writeFameHall = [&](CFile&) { ++old; };
    {
        // A server start plays no movies, so this round goes straight to the hall of fame.
        CGameApp app("-window -startserver", (install / "tarvel").string(), "");
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(loaded, 1);
        ::PostMessage(app.MainWindow()->Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(app.Run(), 0);
    }
    // Checked after the block has destroyed the application, so a second call made during its
    // destruction would be counted too.
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(old, 0);
    // The file must not even be created empty.
    EXPECT_FALSE(std::filesystem::exists(install / "famehall.dat"));
    s = CAppServices{};
}
