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

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// One registration entry as "value", "dword:N" or "(missing)".
std::string Stored(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(missing)";
    BYTE data[512];
    DWORD type = 0, size = sizeof data;
    const LSTATUS result = RegQueryValueEx(key, name, &type, data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return "(missing)";
    if (type == REG_DWORD)
        return "dword:" + std::to_string(GetLE32(data));
    return std::string(reinterpret_cast<const char*>(data), size - 1);
}

class PatchInstaller : public ::testing::Test {
protected:
    PatchInstaller()
        : m_install(m_dir.MakeDir("My Games/Tarvel")), m_patch(m_dir.MakeDir("patch")),
          m_config("TARVEL_CONFIG_DIR", (m_dir / "config").c_str()),
          m_data("XDG_DATA_HOME", (m_dir / "data").c_str()) {
        m_files = {{"tarvel", "#!/bin/sh\necho patched\n"},
                   {"patch.res", "new archive"},
                   {"Patch 1.03.txt", "What is new.\n"},
                   {"Revora.tvm", "a map"}};
    }

    // The installation with its old files, no settings, no desktop data, the patch folder with
    // its files and their checksum list.
    void Reset() {
        std::filesystem::remove_all(m_install);
        m_dir.Write("My Games/Tarvel/tarvel", "old program");
        m_dir.Write("My Games/Tarvel/patch.res", "old archive");
        std::filesystem::remove_all(m_dir / "config");
        std::filesystem::remove_all(m_dir / "data");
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

    void WriteSettings(const std::string& text) { m_dir.Write("config/registry.txt", text); }
    void Installed() {
        WriteSettings("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n\"INSTALLDIR\"=sz:\"" +
                      m_install + "\"\n");
    }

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
    std::string Installing(const char* verb) const {
        std::string lines;
        for (const char* name : PatchFileNames)
            lines += std::string(verb) + " " + name + " -> " + m_install + "/" + name + ".\n";
        return lines;
    }
    std::string Done() const { return "Registry fixed.\nInstall is successful.\n"; }

    // The registration entries in their order; the last is the open command.
    std::vector<std::string> Registration() const {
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
    std::string DesktopEntry() const {
        return m_dir / "data/applications/tarvel-serverlist.desktop";
    }

    // Nothing was installed and nothing registered; the patch is where it was.
    void ExpectUntouched() const {
        EXPECT_EQ(ReadText(m_install + "/tarvel"), "old program");
        EXPECT_EQ(ReadText(m_install + "/patch.res"), "old archive");
        EXPECT_EQ(Listing(m_install), (std::set<std::string>{"tarvel", "patch.res"}));
        EXPECT_EQ(Registration(), std::vector<std::string>(9, "(missing)"));
        EXPECT_FALSE(Exists(DesktopEntry()));
    }

    TempDir m_dir;
    std::string m_install;
    std::string m_patch;
    ScopedEnv m_config;
    ScopedEnv m_data;
    std::map<std::string, std::string> m_files;
    std::string m_output;
};

} // namespace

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.substr(0, 200));
        Reset();
        WriteSettings(c.settings);
        EXPECT_EQ(Run(), c.code);
        if (c.code == 0) {
            EXPECT_EQ(m_output, Found() + Installing("Moving") + Done());
            EXPECT_EQ(ReadText(m_install + "/tarvel"), m_files["tarvel"]);
        } else {
            EXPECT_EQ(m_output, c.output);
            ExpectUntouched();
        }
    }
}

TEST_F(PatchInstaller, MovesTheFilesOrCopiesThemAcrossFileSystems) {
    const struct Case {
        int renameError;
        int code;
        std::string output;
    } cases[] = {
        {0, 0, Found() + Installing("Moving") + Done()},
        {EXDEV, 0, Found() + Installing("Copying") + Done()},
        {EACCES, 1, Found() + "Cannot move tarvel to " + m_install + "/tarvel. Aborting..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renameError);
        Reset();
        Installed();
        CFaultySystem system;
        system.renameFolder = m_patch;
        system.renameError = c.renameError;
        EXPECT_EQ(Run(&system), c.code);
        EXPECT_EQ(m_output, c.output);
        if (c.code != 0) {
            ExpectUntouched();
            continue;
        }
        EXPECT_EQ(Listing(m_install),
                  (std::set<std::string>{"tarvel", "patch.res", "Patch 1.03.txt", "Revora.tvm"}));
        for (const auto& [name, bytes] : m_files) {
            EXPECT_EQ(ReadText(m_install + "/" + name), bytes) << name;
            // A move takes the file away; a copy leaves it.
            EXPECT_EQ(Exists(m_patch + "/" + name), c.renameError == EXDEV) << name;
        }
        struct stat st;
        ASSERT_EQ(::stat((m_install + "/tarvel").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0111, 0111u) << "the program stays executable";
        EXPECT_EQ(Registration(), FullRegistration());
        EXPECT_NE(ReadText(DesktopEntry()).find("Exec=\"" + m_install + "/tarvel\" -tvsfile %f\n"),
                  std::string::npos);
    }
}

TEST_F(PatchInstaller, AFailedCopyLeavesTheOldFileAndRegistersNothing) {
    const std::string aborting = "Copying tarvel -> " + m_install + "/tarvel.\n";
    const struct Case {
        size_t programSize;
        int failWrite;
        std::string failure; // empty: installed
    } cases[] = {
        {0, 0, ""},                                 // an empty file: one empty read
        {3999, 0, ""},                              // 1000 reads, the last one short
        {4000, 0, "Too large files. Aborting..\n"}, // the 1001st read finds the end
        {100, 3, "Cannot write " + m_install + "/tarvel. Aborting..\n"},
        {100, 1, "Cannot write " + m_install + "/tarvel. Aborting..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programSize);
        m_files["tarvel"] = std::string(c.programSize, 'p');
        Reset();
        Installed();
        CFaultySystem system;
        system.renameFolder = m_patch;
        system.renameError = EXDEV;
        system.failWrite = c.failWrite;
        const int code = Run(&system, 4);
        if (c.failure.empty()) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(m_output, Found() + Installing("Copying") + Done());
            EXPECT_EQ(ReadText(m_install + "/tarvel"), m_files["tarvel"]);
            EXPECT_EQ(Registration(), FullRegistration());
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(m_output, Found() + aborting + c.failure);
            ExpectUntouched();
        }
    }
}

TEST_F(PatchInstaller, AFailedRegistrationStepStopsWithItsNumber) {
    const struct Case {
        int failCreateKey;
        int failSetValue;
        bool dataFolderIsAFile;
        int step;
        size_t written; // registration entries written before the failure
    } cases[] = {
        {0, 1, false, 1, 0}, {0, 2, false, 2, 1}, {0, 3, false, 3, 2}, {0, 4, false, 4, 3},
        {0, 5, false, 5, 4}, {0, 6, false, 6, 5}, {0, 7, false, 7, 6}, {0, 8, false, 8, 7},
        {0, 9, false, 8, 8}, {1, 0, false, 1, 0}, {5, 0, false, 5, 4}, {9, 0, false, 8, 8},
        {0, 0, true, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "create " << c.failCreateKey << " set " << c.failSetValue
                                        << " data " << c.dataFolderIsAFile);
        Reset();
        const std::string data = m_dir / "data";
        if (c.dataFolderIsAFile)
            m_dir.Write("data", "");
        Installed();
        CFaultySystem system;
        system.failCreateKey = c.failCreateKey;
        system.failSetValue = c.failSetValue;
        EXPECT_EQ(Run(&system), 1);
        const std::string reason =
            c.dataFolderIsAFile ? "Cannot write " + data + "/mime/packages/tarvel.xml.\n" : "";
        EXPECT_EQ(m_output, Found() + Installing("Moving") + reason +
                                "Sorry, cannot modify registry on this machine! (" +
                                std::to_string(c.step) + ")\n");
        // The files were installed first; the steps before the failure stay written.
        EXPECT_EQ(ReadText(m_install + "/Revora.tvm"), m_files["Revora.tvm"]);
        std::vector<std::string> expected = FullRegistration();
        for (size_t i = c.written; i < expected.size(); ++i)
            expected[i] = "(missing)";
        EXPECT_EQ(Registration(), expected);
    }
}

TEST_F(PatchInstaller, RefusesAPatchWhoseFilesDoNotMatchTheirChecksums) {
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
             list.erase(at - 64, 64 + 12);
             m_dir.Write("patch/patch.sha256", list);
         },
         "patch.res is not in the checksum list. Aborting..\n"},
        {[&] { m_dir.Write("patch/patch.sha256", ReadText(m_patch + "/patch.sha256") + "x\n"); },
         "The checksum list patch.sha256 is damaged at line 5. Aborting..\n"},
        {[&] { std::filesystem::remove(m_patch + "/Patch 1.03.txt"); },
         "Cannot open Patch 1.03.txt for reading. Aborting..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        Installed();
        c.damage();
        const std::set<std::string> patch = Listing(m_patch);
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(m_output, Found() + c.message);
        ExpectUntouched();
        EXPECT_EQ(Listing(m_patch), patch);
    }
}
