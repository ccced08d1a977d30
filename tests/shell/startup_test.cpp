/*
 * Checks the steps the program goes through as it starts: joining the arguments into one line,
 * looking up switches in it, choosing the video set, finding the installation folder, keeping a
 * temporary folder and mounting the archives. The line built by BuildCommandLine is the input of
 * the switch functions, so its quoting has to match what they accept. Several tests change state
 * shared by the whole process (environment variables, option globals, the file system, the movie
 * log) and clear or restore it before they end.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/movie/movielog.h"
#include "platform/regstore.h"
#include "shell/settings.h"
#include "tests/support/tempdir.h"
#include "tools/mkres/reswriter.h"

using testing_support::Exists;
using testing_support::TempDir;

// The program name is dropped, and how a value is joined depends on its switch: -ip gets it in
// quotes with no space between, -name gets it bare, and -serverid keeps it as a separate word. The
// value of -tvsfile is left out altogether, and a lone argument with a space in it is quoted.
TEST(Startup, CommandLineIsRebuiltForTheSwitchRules) {
    struct Case {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"tarvel", "-window", "-ip", "10.0.0.7"}, "-window -ip\"10.0.0.7\""},
        {{"tarvel", "-tvsfile", "/home/me/My Servers/a.tvs"}, "-tvsfile"},
        {{"tarvel", "-name", "Aldric", "-mage", "-female"}, "-nameAldric -mage -female"},
        {{"tarvel", "-internetserver", "-serverid", "5", "east.srv"},
         "-internetserver -serverid 5 east.srv"},
        {{"tarvel", "-map\"m01.tvm\""}, "-map\"m01.tvm\""},
        {{"tarvel", "two words"}, "\"two words\""},
        {{"tarvel"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommandLine(int(c.args.size()), c.args.data()), c.line) << c.line;
}

// The forms a value switch reaches the program in: from a POSIX shell (the quotes of
// -map"fords.tvm" gone, or the value as the next argument) and from a launcher that keeps the
// quotes (a desktop entry).
TEST(Startup, ValueSwitchesAreReadInEveryFormAShellLeaves) {
    struct Case {
        std::vector<const char*> args;
        const char* map;
        const char* ip;
        const char* session;
    } cases[] = {
        {{"tarvel", "-internetserver", "-mapfords.tvm", "-ip127.0.0.1", "-sessionEvening game"},
         "fords.tvm", "127.0.0.1", "Evening game"},
        {{"tarvel", "-internetserver", "-map", "fords.tvm", "-ip", "127.0.0.1"}, "fords.tvm",
         "127.0.0.1", ""},
        {{"tarvel", "-internetserver", "-map\"fords.tvm\"", "-session\"Evening game\""},
         "fords.tvm", "", "Evening game"},
        {{"tarvel", "-internetserver", "-map"}, "", "", ""},
    };
    // Each form has to end up as the switch with a quote directly after it, since
    // QuotedSwitchValue accepts nothing else. For example, -mapfords.tvm and the pair -map,
    // fords.tvm both read back as fords.tvm. A -map with nothing after it gives an empty value.
    for (const Case& c : cases) {
        const std::string line = BuildCommandLine(int(c.args.size()), c.args.data());
        SCOPED_TRACE(line);
        EXPECT_EQ(QuotedSwitchValue(line, "-map"), c.map);
        EXPECT_EQ(QuotedSwitchValue(line, "-ip"), c.ip);
        EXPECT_EQ(QuotedSwitchValue(line, "-session"), c.session);
        EXPECT_TRUE(HasSwitch(line, "-internetserver"));
    }
}

// Switches are found as substrings anywhere in the line, so a file name containing one would
// switch it on. BuildCommandLine therefore leaves out the argument after -tvsfile, and
// ServerListFileArgument fetches it from the argument array instead. Whatever follows -tvsfile
// counts as the name, even -internetserver, while the -800 after that is a switch again.
TEST(Startup, AServerListFileNameIsNeverReadAsSwitches) {
    const struct Case {
        std::vector<const char*> args;
        const char* line;
        const char* file;
    } cases[] = {
        {{"tarvel", "-window", "-tvsfile", "/srv/-startserver -map\"x.tvm\" -ip\"6.6.6.6\".tvs"},
         "-window -tvsfile",
         "/srv/-startserver -map\"x.tvm\" -ip\"6.6.6.6\".tvs"},
        {{"tarvel", "-tvsfile", "-internetserver", "-800"}, "-tvsfile -800", "-internetserver"},
        {{"tarvel", "-window"}, "-window", ""},
        {{"tarvel", "-tvsfile"}, "-tvsfile", ""},
    };
    for (const Case& c : cases) {
        const int argc = int(c.args.size());
        const std::string line = BuildCommandLine(argc, c.args.data());
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(ServerListFileArgument(argc, c.args.data()), c.file);
        for (const char* other : {"-startserver", "-internetserver", "-map", "-ip"})
            EXPECT_FALSE(HasSwitch(line, other)) << other;
    }
}

// The lookup knows no word boundaries, so a switch whose name contains another's is found under
// both names. Keep this in mind when adding one.
TEST(Startup, SwitchesAreCaseSensitiveSubstrings) {
    const std::string line = "-window -protocol3 -800 -session\"Evening game\" -ip\"1.2.3.4";
    EXPECT_TRUE(HasSwitch(line, "-window"));
    EXPECT_TRUE(HasSwitch(line, "-protocol")); // inside -protocol3
    EXPECT_TRUE(HasSwitch(line, "-800"));
    EXPECT_FALSE(HasSwitch(line, "-Window"));
    EXPECT_FALSE(HasSwitch(line, "-1024"));
    EXPECT_EQ(QuotedSwitchValue(line, "-session"), "Evening game");
    EXPECT_EQ(QuotedSwitchValue(line, "-ip"), "1.2.3.4"); // to the end without a closing quote
    EXPECT_EQ(QuotedSwitchValue(line, "-map"), "");
    EXPECT_EQ(QuotedSwitchValue("-map \"x\"", "-map"), ""); // the quote must follow at once
}

TEST(Startup, VideoSetAndStartSwitches) {
    // A set named in the first argument wins: -8x against -4x gives video8. The second argument
    // decides only when the first names none, as with -window or an empty line.
    EXPECT_EQ(ChooseVideoSet("-window", "-4x"), "video4");
    EXPECT_EQ(ChooseVideoSet("-8x", "-4x"), "video8");
    EXPECT_EQ(ChooseVideoSet("", "-8x"), "video8");
    EXPECT_EQ(ChooseVideoSet("-4x", "-8x"), "video4");

    // The detail levels build on each other: 2 turns off shadows, 1 lighting as well, and 0
    // animation too. None of them touches music.
    struct Case {
        const char* line;
        int shadows, lighting, animation, music;
    } cases[] = {
        {"", 1, 1, 1, 1},
        {"-noshadows", 0, 1, 1, 1},
        {"-nodynamiclighting -nomusic", 1, 0, 1, 0},
        {"-noanimation", 1, 1, 0, 1},
        {"-detail2", 0, 1, 1, 1},
        {"-detail1", 0, 0, 1, 1},
        {"-detail0", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The cases only ever turn options off, so everything is switched on again first;
        // otherwise one case's result would leak into the next.
        Shadows = Lighting = Animation = 1;
        SoundSettings.MusicAvailable = 1;
        ApplyStartSwitches(c.line);
        EXPECT_EQ(Shadows, c.shadows) << c.line;
        EXPECT_EQ(Lighting, c.lighting) << c.line;
        EXPECT_EQ(Animation, c.animation) << c.line;
        EXPECT_EQ(SoundSettings.MusicAvailable, c.music) << c.line;
    }
    Shadows = Lighting = Animation = 1;
    SoundSettings.MusicAvailable = 1;
}

// Shows the order of the search by adding one candidate at a time: the game folder beside the
// program is found first, then loses to the program's own folder, which in turn loses to the
// stored INSTALLDIR.
TEST(Startup, InstallationFolder) {
    TempDir dir;
    ::setenv("TARVEL_CONFIG_DIR", (dir / "config").c_str(), 1);
    // The presence of graphics.res is enough to mark a folder; this one-letter file is no real
    // archive.
    dir.Write("bin/game/graphics.res", "x");
    dir.Write("elsewhere/graphics.res", "x");
    EXPECT_EQ(FindInstallDirectory(dir / "bin/tarvel"), dir / "bin/game");
    dir.Write("bin/graphics.res", "x");
    EXPECT_EQ(FindInstallDirectory(dir / "bin/tarvel"), dir / "bin");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
    const std::string install = dir / "elsewhere";
    // The length includes the closing null, as a registry string's does.
    RegSetValueEx(key, "INSTALLDIR", REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                  DWORD(install.size() + 1));
    EXPECT_EQ(FindInstallDirectory(dir / "bin/tarvel"), install);
    // A stored folder without the archives is passed over.
    const std::string empty = dir.MakeDir("empty");
    RegSetValueEx(key, "INSTALLDIR", REG_SZ, reinterpret_cast<const BYTE*>(empty.c_str()),
                  DWORD(empty.size() + 1));
    EXPECT_EQ(FindInstallDirectory(dir / "bin/tarvel"), dir / "bin");
    RegCloseKey(key);
    ::unsetenv("TARVEL_CONFIG_DIR");
}

TEST(Startup, TemporaryFolderIsPrivateAndExitDeletesOnlyThisRunsFiles) {
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    std::string path;
    {
        CTempFolder temp;
        // Copied out because the checks after this block need the path once temp is gone.
        path = temp.Path();
        ASSERT_FALSE(path.empty());
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask strips the file type from the mode, leaving the permission bits: full access
        // for the owner and none for others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        for (const char* name : {"tarvel0001.$$$", "tarvelsave.$$$", "keep.txt", "tarvel.tmp"})
            testing_support::TempDir::WriteTo(path + "/" + name, "x");
        // Of the four files, only the two that begin with tarvel and end in .$$$ are deleted.
        // keep.txt matches neither part and tarvel.tmp only the first.
        EXPECT_EQ(temp.DeleteTemporaryFiles(), 2);
        EXPECT_TRUE(Exists(path + "/keep.txt"));
        EXPECT_TRUE(Exists(path + "/tarvel.tmp"));
    }
    // The folder stays while other files are in it.
    EXPECT_TRUE(Exists(path + "/keep.txt"));
    {
        // This time the folder holds nothing but a file of the run itself, so the destructor can
        // delete that file and then the folder.
        CTempFolder temp;
        testing_support::TempDir::WriteTo(temp.Path() + "/tarvel1.$$$", "x");
        path = temp.Path();
    }
    EXPECT_FALSE(Exists(path));
    ::unsetenv("XDG_RUNTIME_DIR");
}

namespace {

// Writes a real archive with a single small entry, because mounting reads the contents and a dummy
// file would not do.
void Archive(TempDir& dir, const char* name) {
    CResWriter w;
    std::string error;
    ASSERT_TRUE(w.AddFile("x.txt", {'x'}, &error));
    ASSERT_TRUE(w.WriteFile(dir / name, &error)) << error;
}

} // namespace

TEST(Startup, ArchivesMountInOrderAndOnlyOptionalOnesMayBeMissing) {
    TempDir dir;
    // The previous file system is kept in saved and put back at the end, as later tests in this
    // process use the same global one.
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    std::vector<std::string> log;
    // The callback refers to the local log, so the earlier one must be put back before this test
    // returns.
    auto savedLog = SetMovieLog([&](const std::string& line) { log.push_back(line); });
    // The order of creation does not matter; the mounting functions set their own. video8.res and
    // any music archive are left out on purpose, and r.ok must stay true without them.
    for (const char* name : {"graphics.res", "main.res", "patch.res", "video4.res", "sfx.res",
                             "movies.res", "scenario.res", "speech.res"})
        Archive(dir, name);
    MountResult r;
    MountFirstArchives(r);
    MountLastArchives(r);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.musicAvailable);
    EXPECT_FALSE(r.moviesAvailable); // video8 is missing
    EXPECT_EQ(r.mounted,
              (std::vector<std::string>{"graphics.res", "main.res", "patch.res", "video4.res",
                                        "sfx.res", "movies.res", "scenario.res", "speech.res"}));

    // Movies are off for want of video8, and the log says so.
    EXPECT_EQ(log, (std::vector<std::string>{"Movie video8.res: not found; no movie will play"}));

    // A damaged movie set: the log tells what is wrong with it.
    Archive(dir, "video8.res");
    // With its last byte cut off, the archive still lists an entry that now reaches past the end
    // of the file, which is the error the log must quote.
    std::filesystem::resize_file(dir / "video8.res",
                                 std::filesystem::file_size(dir / "video8.res") - 1);
    // A new file system drops the mounts of the first run. The one it replaces is discarded, since
    // saved already holds the original.
    ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    log.clear();
    MountResult damaged;
    MountFirstArchives(damaged);
    EXPECT_FALSE(damaged.moviesAvailable);
    EXPECT_EQ(log, (std::vector<std::string>{"Movie video8.res: corrupt registry file: entry "
                                             "outside the archive; no movie will play"}));

    // A missing required archive is named; nothing after it is mounted.
    ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    std::remove((dir / "movies.res").c_str());
    // Both functions are called although an archive is missing. scenario.res and speech.res still
    // exist, yet sfx.res must remain the last one mounted, which shows that mounting stopped at
    // movies.res.
    MountResult missing;
    MountFirstArchives(missing);
    MountLastArchives(missing);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.missing, "movies.res");
    EXPECT_EQ(missing.mounted.back(), "sfx.res");
    SetMovieLog(std::move(savedLog));
    ReplaceFileSystem(std::move(saved));
}
