// tools/fuzz.sh on a build folder of two fuzz targets, with the programs it calls standing in:
// cmake writes down how it was called, the package query finds everything installed, each
// target "fuzzes" by saying how many inputs it ran. What is built is what the named targets
// need and no more.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

using testing_support::SourceDir;
using testing_support::TempDir;

class FuzzScript : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-ins.
        Script("bin/cmake", "echo \"$*\" >> " + m_dir / "cmake.calls");
        Script("bin/dpkg-query", "echo 'install ok installed'");
        const std::string seeds = m_dir.MakeDir("seeds");
        m_dir.Write("seeds/one", "x");
        std::string tests;
        for (const char* name : {"regtree_fuzz", "mapfile_fuzz"}) {
            Script(std::string("build/fuzz/") + name,
                   "echo 'stat::number_of_executed_units: 7' >&2");
            tests += "add_test([=[" + std::string(name) + "_corpus]=] \"" +
                     m_dir / ("build/fuzz/" + std::string(name)) + "\" \"-runs=0\" \"" + seeds +
                     "\")\n";
        }
        m_dir.Write("build/fuzz/CTestTestfile.cmake", tests);
    }
    void Script(const std::string& relative, const std::string& body) {
        const std::string path = m_dir.Write(relative, "#!/bin/sh\n" + body + "\n");
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    // Runs the script with the arguments; its output.
    std::string Run(const std::string& arguments) {
        const std::string command = "PATH='" + m_dir / "bin" + "':\"$PATH\" bash '" + SourceDir() +
                                    "/tools/fuzz.sh' -t 1 -j 1 -b '" + m_dir / "build" + "' -o '" +
                                    m_dir / "out" + "' " + arguments + " > '" + m_dir / "output" +
                                    "' 2>&1";
        status = std::system(command.c_str());
        return Read("output");
    }
    std::string Read(const std::string& relative) {
        std::ifstream in(m_dir / relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The build's call of cmake: what it was asked to build.
    std::string BuildCall() {
        std::istringstream calls(Read("cmake.calls"));
        for (std::string line; std::getline(calls, line);)
            if (line.rfind("--build ", 0) == 0)
                return line;
        return "";
    }

    TempDir m_dir;
    int status = -1;
};

TEST_F(FuzzScript, BuildsOnlyTheTargetsItRuns) {
    struct Case {
        std::string arguments;
        std::string build;
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {"regtree", "--target regtree_fuzz", {"regtree_fuzz"}},
        {"mapfile_fuzz", "--target mapfile_fuzz", {"mapfile_fuzz"}},
        {"", "--target mapfile_fuzz regtree_fuzz", {"mapfile_fuzz", "regtree_fuzz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::remove((m_dir / "cmake.calls").c_str());
        const std::string output = Run(c.arguments);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(BuildCall(), "--build " + m_dir / "build" + " -j 1 " + c.build) << output;
        for (const std::string& name : c.ran)
            EXPECT_NE(output.find(name), std::string::npos) << output;
        EXPECT_NE(output.find("7 runs"), std::string::npos) << output;
    }
}

} // namespace
