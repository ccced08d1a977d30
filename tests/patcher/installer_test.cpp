/*
 * Runs the whole installer through PatchInstallerMain against a small game and patch in a
 * temporary folder, and compares exit code, exact output, folder contents, registry and desktop
 * entry. A test calls Reset, then writes settings or does damage, then calls Run. Faults come from
 * real damage on disk or from a CFaultySystem, whose callback gets an operation with its paths and
 * answers with an errno value, 0 for none. Together the cases pin the order: find the game, check
 * the patch and make any copies, register, then put the files in place, undoing that last step on
 * failure.
 */
#include "patcher/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "patcher/sha256.h"
#include "platform/endian.h"
#include "platform/regstore.h"
#include "tests/patcher/patchfixture.h"
#include "tests/support/tempdir.h"

using patch_testing::CFaultySystem;
using patch_testing::ReadText;
using patch_testing::ScopedEnv;
using testing_support::Exists;
using testing_support::TempDir;

namespace {

using Files = std::map<std::string, std::string>;

// A folder's entries: files with their bytes, anything else as "(folder)" or "(other)".
Files Contents(const std::string& folder) {
    // Lists the folder's own level, without going into subfolders. The map sorts the names, so two
    // snapshots compare equal whatever order the directory gives.
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // The link test comes first because is_regular_file follows links and would take a link to
        // a file for the file itself. A pipe becomes "(other)" unread; opening one here would
        // block until something wrote to it.
        if (e.is_symlink() || !e.is_regular_file())
            files[name] = e.is_directory() ? "(folder)" : "(other)";
        else
            files[name] = ReadText(e.path().string());
    }
    return files;
}

// One registration entry as "value", "dword:N" or "(missing)".
std::string Stored(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(missing)";
    // A value longer than this buffer makes the query fail and reads as "(missing)". The key is
    // closed before the result is looked at, so neither way out leaks it.
    BYTE data[512];
    DWORD type = 0, size = sizeof data;
    const LSTATUS result = RegQueryValueEx(key, name, &type, data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return "(missing)";
    // A DWORD lies in the buffer as little-endian bytes. Text is stored with its terminator, which
    // size counts, so one is taken off below.
    if (type == REG_DWORD)
        return "dword:" + std::to_string(GetLE32(data));
    return std::string(reinterpret_cast<const char*>(data), size - 1);
}

// With position 0 rfind tries just the start of the text and does not search the rest.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The old game has two files and the patch four, both old names among them, so one installation
// replaces two files and adds two. The folder's name holds a space to put the quoting of its path
// to the test.
class PatchInstaller : public ::testing::Test {
protected:
    // Both variables point into the temporary folder, so the settings and desktop files of the
    // user who runs the tests stay out of play.
    PatchInstaller()
        : m_install(m_dir.MakeDir("My Games/Tarvel")), m_patch(m_dir.MakeDir("patch")),
          m_config("TARVEL_CONFIG_DIR", (m_dir / "config").c_str()),
          m_data("XDG_DATA_HOME", (m_dir / "data").c_str()) {
        m_files = {{"tarvel", "#!/bin/sh\necho patched\n"},
                   {"patch.res", "new archive"},
                   {"Patch 1.03.txt", "What is new.\n"},
                   {"Revora.tvm", "a map"}};
        m_old = {{"tarvel", "old program"}, {"patch.res", "old archive"}};
    }

    // The installation with its old files, no settings, no desktop data, the patch folder with
    // its files and their checksum list.
    void Reset() {
        // Everything is removed before it is written again, so files, links or folders left by one
        // row of a test can't reach the next.
        std::filesystem::remove_all(m_install);
        for (const auto& [name, bytes] : m_old)
            m_dir.Write("My Games/Tarvel/" + name, bytes);
        std::filesystem::remove_all(m_dir / "config");
        std::filesystem::remove_all(m_dir / "data");
        std::filesystem::remove_all(m_patch);
        WritePatch();
    }
    void WritePatch() {
        std::string list;
        for (const auto& [name, bytes] : m_files) {
            m_dir.Write("patch/" + name, bytes);
            list += CSha256::HexOf(bytes) + "  " + name + "\n";
        }
        ::chmod((m_patch + "/tarvel").c_str(), 0755);
        m_dir.Write("patch/patch.sha256", list);
    }
    std::string Settings() const { return m_dir / "config/registry.txt"; }
    void WriteSettings(const std::string& text) { m_dir.Write("config/registry.txt", text); }
    // Enters the game under the Velkor key; without an argument the folder is m_install.
    void Installed(const std::string& folder = {}) {
        WriteSettings("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n\"INSTALLDIR\"=sz:\"" +
                      (folder.empty() ? m_install : folder) + "\"\n");
    }

    // The default chunk is larger than the small patch files, so copying one takes a single write;
    // tests that count writes rely on this or pass a smaller chunk. m_output holds the latest run
    // and nothing of earlier ones.
    int Run(CPatchSystem* system = nullptr, size_t chunk = 1000000) {
        CInstallerSettings settings;
        settings.patchFolder = m_patch;
        settings.chunkSize = chunk;
        settings.system = system;
        std::ostringstream out;
        const int code = PatchInstallerMain(out, settings);
        m_output = out.str();
        return code;
    }

    std::string Found() const { return "Tarvel found at: " + m_install + ".\n"; }
    // The lines follow PatchFileNames, the order of installation, and not the sorted order of
    // m_files. A count below 4 gives the lines of a run that stopped midway: 2 covers tarvel and
    // patch.res.
    std::string Installing(const char* verb, size_t count = 4) const {
        std::string lines;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = PatchFileNames[i];
            lines += std::string(verb) + " " + name + " -> " + m_install + "/" + name + ".\n";
        }
        return lines;
    }
    static std::string Fixed() { return "Registry fixed.\n"; }
    static std::string Done() { return "Install is successful.\n"; }

    // The registration entries in their order; the last is the open command.
    std::vector<std::string> Registration() const {
        // A null name reads the key's default value. The order of the rows matters: it is the
        // order in which the installer writes, so a run stopped after n entries shows n values and
        // then "(missing)" for the rest.
        const struct {
            HKEY root;
            const char* key;
            const char* name;
        } rows[] = {
            {HKEY_CLASSES_ROOT, ".tvs", nullptr},
            {HKEY_CLASSES_ROOT, ".tvs", "Content Type"},
            {HKEY_CLASSES_ROOT, "TarvelServerList", nullptr},
            {HKEY_CLASSES_ROOT, "TarvelServerList", "EditFlags"},
            {HKEY_CLASSES_ROOT, "TarvelServerList\\Shell", nullptr},
            {HKEY_CLASSES_ROOT, "TarvelServerList\\Shell\\Open", nullptr},
            {HKEY_CLASSES_ROOT, "TarvelServerList\\Shell\\Open", "EditFlags"},
            {HKEY_LOCAL_MACHINE,
             "Software\\Classes\\MIME\\Database\\Content Type\\application/x-tarvel", "Extension"},
            {HKEY_CLASSES_ROOT, "TarvelServerList\\Shell\\Open\\command", nullptr},
        };
        std::vector<std::string> values;
        for (const auto& row : rows)
            values.push_back(Stored(row.root, row.key, row.name));
        return values;
    }
    // Must keep the row order of Registration. The numbers are decimal, as Stored prints them.
    std::vector<std::string> FullRegistration() const {
        return {"TarvelServerList",
                "application/x-tarvel",
                "Tarvel Server List",
                "dword:256",
                "Open",
                "Open",
                "dword:16777216",
                ".tvs",
                "\"" + m_install + "/tarvel\" -tvsfile \"%1\""};
    }
    static std::vector<std::string> NoRegistration() {
        // Must equal the number of rows in Registration, or the comparison fails on length alone.
        return std::vector<std::string>(9, "(missing)");
    }
    std::string DesktopEntry() const {
        return m_dir / "data/applications/tarvel-serverlist.desktop";
    }

    // The whole old game and nothing beside it (no file left half made); `extra`: entries that
    // were there before the run.
    void ExpectOldGame(const Files& extra = {}) const {
        // The whole map is compared, so a leftover temporary file fails the test just as a missing
        // one does. insert keeps the old game's entry where extra has the same name.
        Files expected = m_old;
        expected.insert(extra.begin(), extra.end());
        EXPECT_EQ(Contents(m_install), expected);
    }
    void ExpectNewGame() const {
        // m_old adds nothing here, since the patch replaces both of its names. Equality also rules
        // out old files still kept aside and .new files left behind.
        EXPECT_EQ(Contents(m_install), m_files);
        struct stat st;
        ASSERT_EQ(::stat((m_install + "/tarvel").c_str(), &st), 0);
        // WritePatch gave the source 0755; all three execute bits must survive a copy as well as a
        // move.
        EXPECT_EQ(st.st_mode & 0111, 0111u) << "the program stays executable";
    }
    // The patch folder as it was written.
    void ExpectWholePatch() const {
        // m_files does not hold the checksum list, so its entry is read from the folder to make
        // the two maps comparable.
        Files expected = m_files;
        expected["patch.sha256"] = ReadText(m_patch + "/patch.sha256");
        EXPECT_EQ(Contents(m_patch), expected);
    }
    // Nothing was installed and nothing registered; the patch is where it was.
    void ExpectUntouched() const {
        ExpectOldGame();
        ExpectWholePatch();
        EXPECT_EQ(Registration(), NoRegistration());
        EXPECT_FALSE(Exists(DesktopEntry()));
    }

    // Members are initialised in the order they are declared. m_dir has to come first because the
    // paths below are made from it, and being destroyed last it outlives the two environment
    // settings that point into it.
    TempDir m_dir;
    std::string m_install;
    std::string m_patch;
    ScopedEnv m_config;
    ScopedEnv m_data;
    Files m_files; // the patch
    Files m_old;   // the game before it
    std::string m_output;
};

} // namespace

// The first vendor key that exists decides, even with no INSTALLDIR in it: the row with a bare
// Drasta key and a good Velkor one fails instead of falling through. A Tarvel key straight under
// SOFTWARE does not count. The unusable values are a path of 5001 characters, bytes that are not
// text, and empty text; they share one message.
TEST_F(PatchInstaller, FindsTheInstallationFolderInTheSettings) {
    const std::string velkor = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n";
    const std::string drasta = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Drasta\\Tarvel]\n";
    const std::string here = "\"INSTALLDIR\"=sz:\"" + m_install + "\"\n";
    const std::string elsewhere = "\"INSTALLDIR\"=sz:\"" + (m_dir / "elsewhere") + "\"\n";
    const std::string unusable = "Sorry, the path to Tarvel in the settings is not usable!\n";
    const struct Case {
        std::string settings;
        int code;
        std::string output; // empty: the whole installation
    } cases[] = {
        {"", 1, "Tarvel is not installed.\n"},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel]\n" + here, 1, "Tarvel is not installed.\n"},
        {velkor + here, 0, ""},
        {drasta + here + velkor + elsewhere, 0, ""}, // the first name wins
        {drasta + velkor + here, 1, "Sorry, cannot find path to Tarvel!\n"},
        {velkor + "\"INSTALLDIR\"=sz:\"/" + std::string(5000, 'x') + "\"\n", 1, unusable},
        {velkor + "\"INSTALLDIR\"=hex:2f,6f,70,74", 1, unusable}, // not text: no terminator
        {velkor + "\"INSTALLDIR\"=sz:\"\"\n", 1, unusable},
        // A relative folder would be taken from wherever the installer runs.
        {velkor + "\"INSTALLDIR\"=sz:\"My Games/Tarvel\"\n", 1,
         "Sorry, the path to Tarvel in the settings is not a full path: My Games/Tarvel\n"},
    };
    for (const Case& c : cases) {
        // One row holds a path of thousands of characters, so the trace is cut short.
        SCOPED_TRACE(c.settings.substr(0, 200));
        Reset();
        WriteSettings(c.settings);
        EXPECT_EQ(Run(), c.code);
        if (c.code == 0) {
            EXPECT_EQ(m_output, Found() + Fixed() + Installing("Moving") + Done());
            ExpectNewGame();
        } else {
            EXPECT_EQ(m_output, c.output);
            ExpectUntouched();
        }
    }
}

// A settings file the installer can't read is reported and left exactly as it is: never moved
// aside, rewritten or taken for one without the game in it.
TEST_F(PatchInstaller, LeavesASettingsFileItCannotReadAsItIs) {
    const struct Case {
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {[&] { WriteSettings("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\nnonsense\n"); },
         "line 2 is not a value"},
        {[&] { m_dir.MakeDir("config/registry.txt/inside"); }, "is a folder, not a settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Reset();
        c.make();
        // Taken after make, so it records the damage itself; the run may neither repair it nor put
        // a backup beside it.
        const Files before = Contents(m_dir / "config");
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(m_output, "Sorry, the settings file " + Settings() + " can't be used (" +
                                c.problem + "); it is left as it is.\n");
        EXPECT_EQ(Contents(m_dir / "config"), before);
        ExpectOldGame();
        ExpectWholePatch();
        EXPECT_FALSE(Exists(DesktopEntry()));
    }
}

TEST_F(PatchInstaller, MovesTheFilesOrCopiesThemAcrossFileSystems) {
    // Builds a fault for one operation on paths inside the patch folder. The returned lambda
    // captures by value, because op and error are gone once this call returns.
    const auto fromPatch = [&](const std::string& op, int error) {
        return [=, this](const std::string& o, const std::string& p, const std::string&) {
            return o == op && StartsWith(p, m_patch + "/") ? error : 0;
        };
    };
    // EXDEV makes the installer report copying and leave the sources in place. With EPERM from
    // link it still reports a move, and the patch folder must end up holding just its checksum
    // list.
    const struct Case {
        const char* what;
        std::function<int(const std::string&, const std::string&, const std::string&)> fault;
        const char* verb;
        bool sourcesStay;
    } cases[] = {
        {"one file system", nullptr, "Moving", false},
        {"another file system", fromPatch("link", EXDEV), "Copying", true},
        // A file system without links: copies stand for the move.
        {"no links", fromPatch("link", EPERM), "Moving", false},
        // The old files can't get a second name: they are renamed aside for the moment.
        {"no links in the game's folder",
         [&](const std::string& o, const std::string& p, const std::string&) {
             return o == "link" && StartsWith(p, m_install + "/") ? EPERM : 0;
         },
         "Moving", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Installed();
        CFaultySystem system;
        system.fault = c.fault;
        EXPECT_EQ(Run(&system), 0);
        EXPECT_EQ(m_output, Found() + Fixed() + Installing(c.verb) + Done());
        ExpectNewGame();
        if (c.sourcesStay)
            ExpectWholePatch();
        else
            EXPECT_EQ(Contents(m_patch),
                      (Files{{"patch.sha256", ReadText(m_patch + "/patch.sha256")}}));
        EXPECT_EQ(Registration(), FullRegistration());
        EXPECT_NE(ReadText(DesktopEntry()).find("Exec=\"" + m_install + "/tarvel\" -tvsfile %f\n"),
                  std::string::npos);
    }
}

// Uses chunks of 4 bytes to bring the limit of 1000 reads within reach. 3999 bytes take 999 full
// reads and one of 3, which already shows the end; 4000 bytes take 1000 full reads and need
// another to find it.
TEST_F(PatchInstaller, ACopyThatFailsLeavesTheOldGameAndRegistersNothing) {
    // A failWrite of 3 strikes with 8 of the 100 bytes written, so a part-made file exists and has
    // to be cleared away; 1 strikes before any byte is in, and 0 lets the writes pass.
    const struct Case {
        size_t programSize;
        int failWrite;
        std::string failure; // empty: installed
    } cases[] = {
        {0, 0, ""},                                 // an empty file: one empty read
        {3999, 0, ""},                              // 1000 reads, the last one short
        {4000, 0, "Too large files. Aborting..\n"}, // the 1001st read finds the end
        {100, 3, "Cannot write " + m_install + "/tarvel (No space left on device). Aborting..\n"},
        {100, 1, "Cannot write " + m_install + "/tarvel (No space left on device). Aborting..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programSize);
        // Has to come before Reset, which writes the file and its checksum from m_files.
        m_files["tarvel"] = std::string(c.programSize, 'p');
        Reset();
        Installed();
        CFaultySystem system;
        // EXDEV on links out of the patch folder forces the copying path, where the chunk size and
        // failWrite take effect.
        system.fault = [&](const std::string& op, const std::string& path, const std::string&) {
            return op == "link" && StartsWith(path, m_patch + "/") ? EXDEV : 0;
        };
        system.failWrite = c.failWrite;
        const int code = Run(&system, 4);
        if (c.failure.empty()) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(m_output, Found() + Fixed() + Installing("Copying") + Done());
            ExpectNewGame();
            EXPECT_EQ(Registration(), FullRegistration());
        } else {
            EXPECT_EQ(code, 1);
            // There is no "Registry fixed." before the failure: copies are made ahead of the
            // registration, so ExpectUntouched can ask for an empty registry too.
            EXPECT_EQ(m_output, Found() + c.failure);
            ExpectUntouched();
        }
    }
}

// Registration comes before the files go in: a failed step leaves the old game, and the steps
// before it stay written.
TEST_F(PatchInstaller, AFailedRegistrationStepStopsWithItsNumber) {
    const std::string package = m_dir / "data/mime/packages/tarvel.xml";
    // Each registry entry has a create and a set call of its own, so when the n-th fails, n - 1
    // entries are left. Step numbers match the entries up to 8, which covers both the Extension
    // value and the open command: set 9 fails at step 8 with 8 entries written. Step 9 is the
    // desktop part, reached with all 9 in place.
    const struct Case {
        int failCreateKey;
        int failSetValue;
        int failWrite;
        int step;
        size_t written; // registration entries written before the failure
        std::string reason;
    } cases[] = {
        {0, 1, 0, 1, 0, ""},
        {0, 2, 0, 2, 1, ""},
        {0, 3, 0, 3, 2, ""},
        {0, 4, 0, 4, 3, ""},
        {0, 5, 0, 5, 4, ""},
        {0, 6, 0, 6, 5, ""},
        {0, 7, 0, 7, 6, ""},
        {0, 8, 0, 8, 7, ""},
        {0, 9, 0, 8, 8, ""},
        {1, 0, 0, 1, 0, ""},
        {5, 0, 0, 5, 4, ""},
        {9, 0, 0, 8, 8, ""},
        {0, 0, 1, 9, 9, "Cannot write " + package + " (No space left on device).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "create " << c.failCreateKey << " set " << c.failSetValue
                                        << " write " << c.failWrite);
        Reset();
        Installed();
        CFaultySystem system;
        system.failCreateKey = c.failCreateKey;
        system.failSetValue = c.failSetValue;
        // The patch files are linked here and not copied, so the first counted write is the
        // desktop's MIME package.
        system.failWrite = c.failWrite;
        EXPECT_EQ(Run(&system), 1);
        EXPECT_EQ(m_output, Found() + c.reason +
                                "Sorry, cannot modify registry on this machine! (" +
                                std::to_string(c.step) + ")\n");
        ExpectOldGame();
        ExpectWholePatch();
        std::vector<std::string> expected = FullRegistration();
        // Blanks the failed entry and those after it, so a later step that ran all the same would
        // show up.
        for (size_t i = c.written; i < expected.size(); ++i)
            expected[i] = "(missing)";
        EXPECT_EQ(Registration(), expected);
    }
}

// Only plain files that match their checksums are installed; anything else is refused before
// anything changes.
TEST_F(PatchInstaller, RefusesAPatchOfFilesThatDoNotMatchOrAreNoPlainFiles) {
    const std::string elsewhere = m_dir / "elsewhere";
    const auto linkTo = [&](const std::string& target, const char* name) {
        // create_symlink fails on a name that exists, so the real file has to go first.
        std::filesystem::remove(m_patch + "/" + name);
        std::filesystem::create_symlink(target, m_patch + "/" + name);
    };
    // The altered map is as long as the real one, "a mad" against "a map", so its size can't give
    // it away and the checksum has to.
    const struct Case {
        std::function<void()> damage;
        std::string message;
    } cases[] = {
        {[&] { m_dir.Write("patch/Revora.tvm", "a mad"); },
         "Revora.tvm does not match its checksum; the patch is damaged. Aborting..\n"},
        {[&] { std::filesystem::remove(m_patch + "/patch.sha256"); },
         "Cannot read the checksum list patch.sha256. Aborting..\n"},
        {[&] {
             std::string list = ReadText(m_patch + "/patch.sha256");
             const size_t at = list.find("  patch.res\n");
             // find stops at the two spaces, with the 64 hex digits before them. Two spaces, the 9
             // characters of patch.res and the newline make up the 12. The whole line goes, so the
             // list stays well formed and just lacks an entry.
             list.erase(at - 64, 64 + 12);
             m_dir.Write("patch/patch.sha256", list);
         },
         "patch.res is not in the checksum list. Aborting..\n"},
        {[&] { m_dir.Write("patch/patch.sha256", ReadText(m_patch + "/patch.sha256") + "x\n"); },
         "The checksum list patch.sha256 is damaged at line 5. Aborting..\n"},
        {[&] { std::filesystem::remove(m_patch + "/Patch 1.03.txt"); },
         "Cannot open Patch 1.03.txt for reading (No such file or directory). Aborting..\n"},
        // Links whose file has the right checksum: one relative (it would dangle once moved),
        // one absolute.
        {[&] {
             m_dir.Write("elsewhere/tarvel", m_files["tarvel"]);
             linkTo("../elsewhere/tarvel", "tarvel");
         },
         "tarvel is a symbolic link, not a file; the patch is refused. Aborting..\n"},
        {[&] {
             m_dir.Write("elsewhere/patch.res", m_files["patch.res"]);
             linkTo(elsewhere + "/patch.res", "patch.res");
         },
         "patch.res is a symbolic link, not a file; the patch is refused. Aborting..\n"},
        {[&] {
             std::filesystem::remove(m_patch + "/Revora.tvm");
             m_dir.MakeDir("patch/Revora.tvm");
         },
         "Revora.tvm is a folder, not a file; the patch is refused. Aborting..\n"},
        {[&] {
             // Opening a pipe for reading waits for a writer, so the installer has to refuse it by
             // its type first, or this row would hang.
             std::filesystem::remove(m_patch + "/Patch 1.03.txt");
             ::mkfifo((m_patch + "/Patch 1.03.txt").c_str(), 0644);
         },
         "Patch 1.03.txt is a device, pipe or socket, not a file; the patch is refused. "
         "Aborting..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        Installed();
        c.damage();
        // Taken after the damage: a refused patch must be left as it was found, neither repaired
        // nor partly used up.
        const Files patch = Contents(m_patch);
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(m_output, Found() + c.message);
        ExpectOldGame();
        EXPECT_EQ(Registration(), NoRegistration());
        EXPECT_EQ(Contents(m_patch), patch);
    }
}

// Patches and settings that go wrong half-way, each run as a player would: afterwards the game's
// folder holds the whole old game and nothing else, and the patch folder is whole.
TEST_F(PatchInstaller, WhateverGoesWrongLeavesTheWholeOldGame) {
    using Fault = std::function<int(const std::string&, const std::string&, const std::string&)>;
    // Builds a fault that strikes one operation on paths with the given start. The lambda keeps
    // its own copy of start, so the temporary strings passed in need not live on.
    const auto failing = [](const char* op, std::string start, int error) -> Fault {
        return [=](const std::string& o, const std::string& path, const std::string&) {
            return o == op && StartsWith(path, start) ? error : 0;
        };
    };
    const std::string data = m_dir / "data";
    const std::string config = m_dir / "config";
    // Ends the output of the rows that fail while files are being put in place; the rows that stop
    // earlier end without it.
    const std::string unmoved = "Nothing was installed; the game is as it was.\n";
    // registered also tells where a run stopped. Failures found by checking, probing or copying
    // leave the registry empty; those in the last step bring the game's files back but leave the
    // registration written.
    const struct Case {
        const char* what;
        std::function<void()> setUp;
        Fault fault;
        int failWrite;
        std::string output; // after "Tarvel found at"
        bool registered;    // the failure came after the registration
        Files extra;        // what the game's folder held beside the old game
    } cases[] = {
        {"a folder in the way",
         [&] { m_dir.MakeDir("My Games/Tarvel/Revora.tvm"); },
         nullptr,
         0,
         "Cannot install Revora.tvm: " + m_install + "/Revora.tvm is a folder. Aborting..\n",
         false,
         {{"Revora.tvm", "(folder)"}}},
        {"a game folder that can't be written",
         nullptr,
         failing("probe", m_install, EROFS),
         0,
         "Cannot install into " + m_install + " (Read-only file system). Aborting..\n",
         false,
         {}},
        {"a settings folder that can't be written",
         nullptr,
         failing("probe", config, EACCES),
         0,
         "Cannot write into " + config + " (Permission denied). Aborting..\n",
         false,
         {}},
        {"a desktop data folder that can't be written",
         nullptr,
         failing("probe", data + "/applications", EACCES),
         0,
         "Cannot write into " + data + "/applications (Permission denied). Aborting..\n",
         false,
         {}},
        {"a file where the desktop data folder belongs",
         [&] { m_dir.Write("data", ""); },
         nullptr,
         0,
         "Cannot write into " + data + "/mime/packages (Not a directory). Aborting..\n",
         false,
         {}},
        {"no home folder",
         [] {
             ::unsetenv("XDG_DATA_HOME");
             ::unsetenv("HOME");
         },
         nullptr,
         0,
         "No home folder is known for the desktop's file types. Aborting..\n",
         false,
         {}},
        {"a copy that runs out of space",
         nullptr,
         [&](const std::string& o, const std::string& path, const std::string&) {
             // With copying forced and one write for each small file, write 1 is tarvel and write
             // 2 is patch.res, so a finished copy of the program has to be cleared away too.
             return o == "link" && StartsWith(path, m_patch + "/") ? EXDEV : 0;
         },
         2,
         "Cannot write " + m_install + "/patch.res (No space left on device). Aborting..\n",
         false,
         {}},
        {"a file that can't be put in place",
         nullptr,
         failing("rename", m_install + "/Patch 1.03.txt.new", EIO),
         0,
         Fixed() + Installing("Moving", 2) + "Cannot move Patch 1.03.txt to " + m_install +
             "/Patch 1.03.txt (Input/output error). Aborting..\n" + unmoved,
         true,
         {}},
        {"an old file that can't be kept aside",
         nullptr,
         [&](const std::string& o, const std::string& path, const std::string&) {
             // Both ways of keeping an old file are refused, since a failed link alone can be made
             // good by a rename. By then tarvel is already the new one, so the old program has to
             // be brought back.
             return (o == "link" || o == "rename") && path == m_install + "/patch.res" ? EACCES : 0;
         },
         0,
         Fixed() + Installing("Moving", 1) + "Cannot keep the old " + m_install +
             "/patch.res aside (Permission denied). Aborting..\n" + unmoved,
         true,
         {}},
        {"old files moved aside, then a file that can't be put in place",
         nullptr,
         [&](const std::string& o, const std::string& path, const std::string&) {
             // Without links the old files are renamed aside and no longer stand under their own
             // names. The fault stays in force while the installer undoes its work, so the way
             // back has to manage without links in this folder. Three files are in place when the
             // fourth fails.
             if (o == "link" && StartsWith(path, m_install + "/"))
                 return EPERM;
             return o == "rename" && StartsWith(path, m_install + "/Revora.tvm.new") ? ENOSPC : 0;
         },
         0,
         Fixed() + Installing("Moving", 3) + "Cannot move Revora.tvm to " + m_install +
             "/Revora.tvm (No space left on device). Aborting..\n" + unmoved,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One row's setUp unsets both variables, so each round sets them through scoped objects of
        // its own and does not lean on the fixture's.
        ScopedEnv home("HOME", std::getenv("HOME"));
        ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
        Reset();
        Installed();
        // Runs after Reset, which would wipe out whatever a row puts in the way.
        if (c.setUp)
            c.setUp();
        CFaultySystem system;
        system.fault = c.fault;
        system.failWrite = c.failWrite;
        EXPECT_EQ(Run(&system), 1);
        EXPECT_EQ(m_output, Found() + c.output);
        ExpectOldGame(c.extra);
        ExpectWholePatch();
        EXPECT_EQ(Registration(), c.registered ? FullRegistration() : NoRegistration());
    }
}

// The first round moves the files, the second copies them. After a move the patch folder holds
// just its checksum list, so the installer has to know a finished installation by the game's own
// files and may not complain about missing sources.
TEST_F(PatchInstaller, ASecondRunOverAnInstalledPatchSaysSo) {
    for (const int crossing : {0, EXDEV}) {
        SCOPED_TRACE(crossing);
        Reset();
        Installed();
        CFaultySystem system;
        system.fault = [&](const std::string& op, const std::string& path, const std::string&) {
            return op == "link" && StartsWith(path, m_patch + "/") ? crossing : 0;
        };
        ASSERT_EQ(Run(&system), 0);
        // Taken between the runs, because the first may have emptied the folder; the second must
        // leave it alone.
        const Files patch = Contents(m_patch);
        EXPECT_EQ(Run(&system), 0);
        EXPECT_EQ(m_output, Found() + "The patch is installed already.\n");
        ExpectNewGame();
        EXPECT_EQ(Contents(m_patch), patch);
    }
}

// A launcher looks for the program its desktop entry names before it expands the field codes: a
// '%' in the path can't be written so that it finds it.
TEST_F(PatchInstaller, RefusesAGameFolderTheDesktopCannotStartFrom) {
    Reset();
    const std::string folder = m_dir.MakeDir("100% Games/Tarvel");
    for (const auto& [name, bytes] : m_old)
        m_dir.Write("100% Games/Tarvel/" + name, bytes);
    Installed(folder);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(m_output, "Tarvel found at: " + folder + ".\nSorry, the desktop can't start " +
                            folder + "/tarvel: a % in its path is not allowed. Aborting..\n");
    // The game lies outside m_install in this test, so its folder is compared directly;
    // ExpectOldGame would look at the wrong one.
    EXPECT_EQ(Contents(folder), m_old);
    ExpectWholePatch();
    EXPECT_EQ(Registration(), NoRegistration());
}
