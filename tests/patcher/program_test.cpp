// The built program, run as a player would: from the patch folder, with its settings and desktop
// data under a scratch home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "patcher/installer.h"
#include "patcher/sha256.h"
#include "tests/patcher/patchfixture.h"
#include "tests/support/tempdir.h"

using patch_testing::ReadText;

extern char** environ;

// The built program (programpath.cpp).
const char* PatcherProgram();

namespace {

// Runs the program in a folder with HOME set and the settings and data folders left to their
// defaults under it; returns the exit code and what it printed.
int RunPatcher(const std::string& folder, const std::string& home, std::string* output) {
    std::string program = PatcherProgram();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "TARVEL_CONFIG_DIR" && name.rfind("XDG_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        char* argv[] = {program.data(), nullptr};
        if (::chdir(folder.c_str()) == 0)
            ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(PatcherProgram, InstallsAPatchEndToEnd) {
    testing_support::TempDir dir;
    const std::string home = dir.MakeDir("home");
    const std::string install = dir.MakeDir("opt/tarvel");
    dir.Write("opt/tarvel/tarvel", "old program");
    dir.Write("home/.config/tarvel/registry.txt",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n\"INSTALLDIR\"=sz:\"" + install +
                  "\"\n");
    std::string list;
    for (const char* name : PatchFileNames) {
        const std::string bytes = std::string("new ") + name;
        dir.Write(std::string("patch/") + name, bytes);
        list += CSha256::HexOf(bytes) + " *" + name + "\n";
    }
    dir.Write("patch/patch.sha256", list);

    std::string output;
    EXPECT_EQ(RunPatcher(dir / "patch", home, &output), 0);
    EXPECT_EQ(output.substr(0, output.find('\n') + 1), "Tarvel found at: " + install + ".\n");
    EXPECT_NE(output.find("Moving Revora.tvm -> " + install + "/Revora.tvm.\n"), std::string::npos);
    EXPECT_NE(output.find("\nRegistry fixed.\nMoving tarvel -> "), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with(".\nInstall is successful.\n")) << output;
    EXPECT_EQ(ReadText(install + "/tarvel"), "new tarvel");
    // The registration lands in the settings and the desktop data under that home.
    EXPECT_NE(ReadText(home + "/.config/tarvel/registry.txt").find("[HKEY_CLASSES_ROOT\\.tvs]"),
              std::string::npos);
    EXPECT_NE(ReadText(home + "/.local/share/applications/tarvel-serverlist.desktop")
                  .find("Exec=\"" + install + "/tarvel\" -tvsfile %f\n"),
              std::string::npos);
    EXPECT_NE(ReadText(home + "/.local/share/mime/globs2").find("application/x-tarvel:*.tvs"),
              std::string::npos);

    // Once more: the patch is there already.
    output.clear();
    EXPECT_EQ(RunPatcher(dir / "patch", home, &output), 0);
    EXPECT_EQ(output, "Tarvel found at: " + install + ".\nThe patch is installed already.\n");
}
