// The attacks on an internet server (attacks.h), each on a host of its own, with what a real
// player saw in each; or, with --probe, what a real player sees of a server already running on
// loopback (the game started as the README says). Exit status 0 when the real player got in,
// stayed in and kept its hero every time.
//
//   host_attacks --game <game folder> [--attack NAME] [--seconds 20] [--scratch <folder>]
//                [--verbose]
//   host_attacks --probe <login> <password> [--port 16415]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scriptedclient.h"
#include "tools/hostload/attacks.h"

namespace {

using namespace hostload;

// The steps follow the order of a player's entry, and each wait has its own ten seconds. The first
// step that fails prints its reason and returns 1, so a result of 0 means the map was reached.
// ServerError() at 0 or above is read as a refusal, below 0 as silence.
int Probe(const std::string& login, const std::string& password, int port) {
    scripted::ScriptedClient c(login);
    c.SetLocalAddress("127.0.0.2");
    const auto limit = std::chrono::seconds(10);
    if (!c.Connect("127.0.0.1", static_cast<WORD>(port))) {
        std::printf("probe: nothing listens on 127.0.0.1:%d\n", port);
        return 1;
    }
    // Joins the chat lines received so far with blanks and quotes them, so "a" and "b" become "a
    // b" in one pair of quotes. It is called at the moment of failure, so it includes lines that
    // came during the failed wait.
    const auto said = [&] {
        std::string text;
        for (const auto& line : c.Chat())
            text += (text.empty() ? "" : " ") + line.text;
        return text.empty() ? std::string("nothing") : "\"" + text + "\"";
    };
    if (!c.Login(login, password, limit)) {
        std::printf("probe: the login was %s; the server said %s\n",
                    c.ServerError() >= 0 ? "refused" : "not answered", said().c_str());
        return 1;
    }
    if (!c.Join(1000, 1, limit)) {
        std::printf("probe: the join was %s; the server said %s\n",
                    c.ServerError() >= 0 ? "refused" : "not answered", said().c_str());
        return 1;
    }
    c.ChooseHero(20, 20, 20, 20, 1, 0);
    if (!c.Enter(limit)) {
        std::printf("probe: logged in and joined, but did not enter; the server said %s\n",
                    said().c_str());
        return 1;
    }
    std::printf("probe: logged in, joined and entered map %s with hero %u\n",
                c.ScenarioName().c_str(), static_cast<unsigned>(c.HeroId()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    AttackOptions o;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        // Null for the last argument, so an option that lacks its value matches no branch below
        // and ends in the usage text.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (key == "--verbose") {
            o.verbose = true;
        } else if (key == "--probe" && i + 2 < argc) {
            // The port is read only directly after the password. The probe returns from inside the
            // loop, so it starts no host and needs no game folder.
            int port = 16415;
            if (i + 4 < argc && std::string(argv[i + 3]) == "--port")
                port = std::atoi(argv[i + 4]);
            return Probe(argv[i + 1], argv[i + 2], port);
        } else if (value && key == "--game") {
            o.gameDir = value;
            ++i;
        } else if (value && key == "--scratch") {
            o.scratchDir = value;
            ++i;
        } else if (value && key == "--seconds") {
            o.seconds = std::atoi(value);
            ++i;
        } else if (value && key == "--attack") {
            names.push_back(value);
            ++i;
        } else {
            std::fprintf(stderr, "usage: host_attacks --game <game folder> [--attack NAME] "
                                 "[--seconds N] [--scratch <folder>] [--verbose]\n"
                                 "       host_attacks --probe <login> <password> [--port N]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that isn't a number, so such a --seconds stops here too.
    if (o.gameDir.empty() || o.seconds <= 0)
        return 2;
    // Names given with --attack run in the order given; without any, the whole list runs.
    if (names.empty())
        names = AttackNames();
    namespace fs = std::filesystem;
    const std::string base =
        o.scratchDir.empty() ? fs::temp_directory_path().string() : o.scratchDir;
    int status = 0;
    for (const std::string& name : names) {
        AttackOptions run = o;
        // A folder for each attack, emptied first, keeps accounts and heroes left by an
        // interrupted run out of this one.
        run.scratchDir = (fs::path(base) / ("host_attacks." + name)).string();
        fs::remove_all(run.scratchDir);
        fs::create_directories(run.scratchDir);
        AttackReport r;
        // Setting up the field throws when the password file or state file fails. Catching it here
        // turns that into a failed report, and the remaining attacks still run.
        try {
            r = RunAttack(name, run);
        } catch (const std::exception& e) {
            r = {name, "", std::string("the host did not start: ") + e.what(), false};
        }
        // RunAttack has returned, so its host is already destroyed when its folder goes.
        fs::remove_all(run.scratchDir);
        std::printf("attack: %s\n  the attack: %s\n  what a real player saw: %s\n  %s\n",
                    r.name.c_str(), r.attack.c_str(), r.player.c_str(),
                    r.ok ? "ok: the real player got in, stayed in and kept its hero" : "FAILED");
        // Shows each report before the next attack starts, even when the output goes to a pipe.
        std::fflush(stdout);
        if (!r.ok)
            status = 1;
    }
    return status;
}
