/*
 * Checks how the program's file type is registered with the desktop: the quoting of its path, the
 * entry's text, the choice of data folder, and the files and databases left on disk.
 * LaunchArguments parses an entry as a launcher would, so the text is judged by what it starts and
 * not just by its spelling. The tests that touch the disk work in a TempDir and compare the exact
 * reason given for a failure.
 */
#include "patcher/filetype.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/patcher/patchfixture.h"
#include "tests/support/tempdir.h"

using patch_testing::ReadText;
using patch_testing::ScopedEnv;
using testing_support::Exists;
using testing_support::TempDir;

namespace {

// The Exec line of a desktop entry read as a launcher reads it: the value's escapes undone
// (\s \n \t \r \\), split into arguments (a quoted one may hold any character, with '"',
// '`', '$' and '\' escaped by a backslash; an unquoted one none of the reserved ones), the
// program looked for as the first argument stands before field codes are expanded, then %f
// given the file and %% a percent sign. Empty when the line is not valid.
std::vector<std::string> LaunchArguments(const std::string& entry, const std::string& file,
                                         std::string* programLookedFor) {
    const size_t at = entry.find("\nExec=");
    if (at == std::string::npos)
        return {};
    // The newline in the search text ties the key to the start of a line, and its 6 characters are
    // skipped to reach the value. On a last line without a newline find gives npos; the count is
    // then huge and substr cuts it at the end of the text.
    const std::string raw = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    std::string value;
    // First of two rounds of unescaping. The file's /a\\"b becomes /a\"b here, and the loop for
    // quoted arguments below turns that into /a"b.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        if (++i == raw.size())
            return {};
        const char c = raw[i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        if (c != 's' && c != 'n' && c != 't' && c != 'r' && c != '\\')
            return {};
    }
    std::vector<std::string> args;
    // Apart from the space, which separates arguments, a bare one of these makes the whole line
    // invalid, so a path that needed quotes and got none can't pass.
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    for (size_t i = 0; i < value.size();) {
        if (value[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (value[i] == '"') {
            for (++i;; ++i) {
                if (i >= value.size())
                    return {}; // unterminated
                if (value[i] == '"')
                    break;
                if (value[i] == '\\') {
                    if (++i >= value.size() ||
                        std::string("\"`$\\").find(value[i]) == std::string::npos)
                        return {};
                }
                if (value[i] == '%')
                    return {}; // no field code inside a quoted argument
                arg += value[i];
            }
            ++i;
        } else {
            for (; i < value.size() && value[i] != ' '; ++i) {
                if (reserved.find(value[i]) != std::string::npos)
                    return {};
                arg += value[i];
            }
        }
        args.push_back(arg);
    }
    if (args.empty())
        return {};
    *programLookedFor = args[0];
    // Splitting is done by now, so a file name with spaces stays one argument. The loop reads arg
    // and writes expanded, so a percent sign that came in with the file name is not taken for a
    // field code.
    for (std::string& arg : args) {
        std::string expanded;
        for (size_t i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%') {
                expanded += arg[i];
                continue;
            }
            if (++i == arg.size())
                return {};
            if (arg[i] == 'f')
                expanded += file;
            else if (arg[i] == '%')
                expanded += '%';
            else
                return {};
        }
        arg = expanded;
    }
    return args;
}

} // namespace

// Follows each path through two layers of escaping. For /a\b/tarvel QuoteArgument doubles the
// backslash and the Exec line doubles both again, making four. A line break stays raw in the
// argument but becomes \n in the file, where a raw one would end the value.
TEST(DesktopFileType, ProgramPathsAreQuotedForTheExecLine) {
    const struct Case {
        const char* program;
        const char* argument; // QuoteArgument
        const char* exec;     // the Exec line as it stands in the file
    } cases[] = {
        {"/opt/tarvel/tarvel", R"("/opt/tarvel/tarvel")", R"("/opt/tarvel/tarvel" -tvsfile %f)"},
        {"/home/me/My Games/tarvel", R"("/home/me/My Games/tarvel")",
         R"("/home/me/My Games/tarvel" -tvsfile %f)"},
        {R"(/a"b/tarvel)", R"("/a\"b/tarvel")", R"("/a\\"b/tarvel" -tvsfile %f)"},
        {"/a$HOME`x`/tarvel", R"("/a\$HOME\`x\`/tarvel")",
         R"("/a\\$HOME\\`x\\`/tarvel" -tvsfile %f)"},
        {R"(/a\b/tarvel)", R"("/a\\b/tarvel")", R"("/a\\\\b/tarvel" -tvsfile %f)"},
        {"/a\nb/tarvel", "\"/a\nb/tarvel\"", R"("/a\nb/tarvel" -tvsfile %f)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteArgument(c.program), c.argument) << c.program;
        EXPECT_TRUE(DesktopCanStart(c.program)) << c.program;
        EXPECT_EQ(DesktopExecLine(c.program), c.exec) << c.program;
    }
}

// The written entry, read as a launcher reads it, starts the program with the file; a path with
// a '%' can't be written so, and is refused.
TEST(DesktopFileType, TheEntryStartsTheProgramTheWayALauncherReadsIt) {
    const std::string file = "/home/me/My Servers/east 100%.tvs";
    for (const char* program :
         {"/opt/tarvel/tarvel", "/home/me/My Games/tarvel", "/a\"b/tarvel", "/a$HOME`x`/tarvel",
          "/a\\b/tarvel", "/a\nb\tc/tarvel", "/ä ö/#(x)&;|<>*?~'/tarvel"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(DesktopCanStart(program));
        std::string lookedFor;
        EXPECT_EQ(LaunchArguments(DesktopEntryText(program), file, &lookedFor),
                  (std::vector<std::string>{program, "-tvsfile", file}));
        EXPECT_EQ(lookedFor, program);
    }
    // In /games%%/tarvel both signs belong to the folder's real name; expansion would leave one of
    // them, so a path that looks escaped is refused as well.
    for (const char* program : {"/100%/tarvel", "/100%f/tarvel", "/games%%/tarvel"})
        EXPECT_FALSE(DesktopCanStart(program)) << program;
}

// With neither variable the answer is empty text, which RegisterDesktopFileType turns down, as the
// last test here shows.
TEST(DesktopFileType, TheDataFolderFollowsTheEnvironment) {
    const struct Case {
        const char* dataHome;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/x/data", "/home/me", "/x/data"},
        {"relative/data", "/home/me", "/home/me/.local/share"}, // a relative one is ignored
        {nullptr, "/home/me", "/home/me/.local/share"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserDataFolder(), c.folder);
    }
}

// The refreshing tools are optional, but one that runs and fails makes the registration fail. The
// rows set PATH to an empty folder, to one whose update-mime-database exits with 3, and to the
// machine's own, where the real tools are expected.
TEST(DesktopFileType, RegistersAndRefreshesTheDatabasesWhenTheToolsArePresent) {
    TempDir dir;
    const std::string noTools = dir.MakeDir("bin-empty");
    const std::string failing = dir.MakeDir("bin-failing");
    dir.Write("bin-failing/update-mime-database", "#!/bin/sh\nexit 3\n");
    ::chmod((dir / "bin-failing/update-mime-database").c_str(), 0755);
    // Read before PATH is changed below; the rows copy the text, so the pointer need not stay
    // valid.
    const char* systemPath = std::getenv("PATH");
    const struct Case {
        std::string path;
        bool ok;
        bool caches; // the refreshed databases are there
    } cases[] = {
        {noTools, true, false},
        {failing, false, false},
        {systemPath ? systemPath : "/usr/bin:/bin", true, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new folder for each row keeps the databases of one from answering for another.
        const std::string data = dir.MakeDir("data" + std::to_string(run++));
        ScopedEnv path("PATH", c.path.c_str());
        ScopedEnv dataHome("XDG_DATA_HOME", data.c_str()); // the folder the tools expect
        CPatchSystem system;
        std::string reason;
        EXPECT_EQ(RegisterDesktopFileType(system, data, "/opt/my games/tarvel", &reason), c.ok);
        EXPECT_EQ(reason, c.ok ? "" : "update-mime-database failed on " + data + "/mime.");
        // Expected in the failing row too: a failed refresh does not take the written package
        // back.
        EXPECT_EQ(ReadText(data + "/mime/packages/tarvel.xml"), MimePackageText());
        const std::string entry = data + "/applications/tarvel-serverlist.desktop";
        if (c.ok) {
            const std::string text = ReadText(entry);
            EXPECT_NE(text.find("\nExec=\"/opt/my games/tarvel\" -tvsfile %f\n"),
                      std::string::npos);
            EXPECT_NE(text.find("\nMimeType=application/x-tarvel;\n"), std::string::npos);
        }
        if (c.caches) { // the refreshing tools are there: so is the validator
            EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
        }
        const std::string globs = ReadText(data + "/mime/globs2");
        const std::string apps = ReadText(data + "/applications/mimeinfo.cache");
        EXPECT_EQ(globs.find("application/x-tarvel:*.tvs") != std::string::npos, c.caches);
        EXPECT_EQ(apps.find("application/x-tarvel=tarvel-serverlist.desktop;") != std::string::npos,
                  c.caches);
    }
}

// A plain file stands where the data folder belongs, so making folders under it gives ENOTDIR. The
// path with a percent sign is refused before anything is written, which the missing data2 shows.
TEST(DesktopFileType, AnUnwritableDataFolderFails) {
    TempDir dir;
    const std::string file = dir.Write("data", "not a folder");
    CPatchSystem system;
    std::string reason;
    EXPECT_FALSE(RegisterDesktopFileType(system, file, "/opt/tarvel/tarvel", &reason));
    EXPECT_EQ(reason, "Cannot write " + file + "/mime/packages/tarvel.xml (Not a directory).");
    EXPECT_FALSE(RegisterDesktopFileType(system, "", "/opt/tarvel/tarvel", &reason));
    EXPECT_EQ(reason, "No home folder is known.");
    EXPECT_FALSE(RegisterDesktopFileType(system, dir / "data2", "/100%/tarvel", &reason));
    EXPECT_EQ(reason, "A desktop entry can't start /100%/tarvel.");
    EXPECT_FALSE(Exists(dir / "data2"));
}
