// The command line: arguments (the input cut at zero bytes) rebuilt into the game's command
// line, and every switch looked for in it; a switch's value is always a piece of the line, and
// the server-list file is the argument after the first "-tvsfile".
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
    // An argument without blanks or quotes keeps its text in the line, except the one after a
    // "-tvsfile" (a file name, left out of the line on purpose); the first such one is the
    // server-list file. The value after "-ip", "-map", "-session" or "-name" is that switch's
    // and is never read as a switch itself; a value glued to one of the first three stays in the
    // line as that switch's quoted value.
    const auto plain = [](const std::string& a) {
        return a.find_first_of(" \t\"") == std::string::npos;
    };
    std::string file;
    bool fileSeen = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasNext = i + 1 < args.size();
        if (a == "-tvsfile" && hasNext) {
            if (!fileSeen)
                file = args[i + 1];
            fileSeen = true;
            ++i;
            continue;
        }
        // A value glued to "-ip", "-map" or "-session" (what a shell leaves of -map"x") is
        // that switch's, quoted in the line.
        std::string glued;
        for (const char* v : {"-ip", "-map", "-session"})
            if (a.size() > std::string(v).size() && a.rfind(v, 0) == 0 &&
                a[std::string(v).size()] != '"')
                glued = v;
        if (plain(a) && !glued.empty()) {
            const std::string quoted = glued + "\"" + a.substr(glued.size()) + "\"";
            if (!HasSwitch(line, glued.c_str()) || line.find(quoted) == std::string::npos)
                std::abort();
            continue;
        }
        if (plain(a) && !HasSwitch(line, a.c_str()))
            std::abort();
        if ((a == "-ip" || a == "-map" || a == "-session" || a == "-name") && hasNext) {
            ++i;
            if (plain(args[i]) && !HasSwitch(line, args[i].c_str()))
                std::abort();
        }
    }
    if (ServerListFileArgument(static_cast<int>(argv.size()), argv.data()) != file)
        std::abort();
    return 0;
}
