// The command line: arguments (the input cut at zero bytes) rebuilt into the game's command
// line, and every switch looked for in it; a switch's value is always a piece of the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"tarvel"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    const std::string line = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
    static const char* const switches[] = {
        "-window",      "-640",     "-800",   "-1024",           "-safevideo", "-4x",
        "-8x",          "-nomusic", "-trace", "-startserver",    "-ip",        "-map",
        "-session",     "-tvsfile", "-name",  "-internetserver", "-serverid",  "-protocol",
        "-waitforever", "",         "\"",
    };
    for (const char* s : switches) {
        HasSwitch(line, s);
        const std::string value = QuotedSwitchValue(line, s);
        if (!value.empty() && line.find(value) == std::string::npos)
            std::abort();
    }
    // An argument without blanks or quotes keeps its text in the line.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].find_first_of(" \t\"") == std::string::npos &&
            !HasSwitch(line, args[i].c_str()))
            std::abort();
    return 0;
}
