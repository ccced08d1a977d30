// tarvel-passwords: the operator's tool for the password file of an internet server.
//
//   tarvel-passwords [-f FILE] [-c COST] set NAME   the password is read from the input
//   tarvel-passwords [-f FILE] remove NAME
//   tarvel-passwords [-f FILE] list
//
// FILE defaults to "passbase.txt" in the current folder (the game folder, where the server
// reads it). The file keeps a salted hash of each password, never the password.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "host/passwords/passwordfile.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: tarvel-passwords [-f FILE] [-c COST] set NAME\n"
                         "       tarvel-passwords [-f FILE] remove NAME\n"
                         "       tarvel-passwords [-f FILE] list\n"
                         "The password of set is read from the input (one line).\n");
    return 2;
}

// One line of the input, without echo when it is a terminal.
bool ReadPassword(std::string* password) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fprintf(stderr, "Password: ");
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, *password));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!password->empty() && password->back() == '\r')
        password->pop_back();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string file = "passbase.txt";
    int cost = kDefaultPasswordCost;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "-f") == 0)
            file = argv[i + 1];
        else if (std::strcmp(argv[i], "-c") == 0)
            cost = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (i >= argc)
        return Usage();
    const std::string command = argv[i];
    std::string error;

    if (command == "list" && i + 1 == argc) {
        std::string text;
        if (!ReadPasswordFile(file, &text, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const PasswordRecord& r : ParsePasswordRecords(text))
            std::printf("%s%s\n", r.name.c_str(), IsPasswordHash(r.hash) ? "" : " (no hash)");
        return 0;
    }
    if (i + 2 != argc)
        return Usage();
    const std::string name = argv[i + 1];
    bool ok = false;
    if (command == "set") {
        if (cost < kMinPasswordCost || cost > kMaxPasswordCost) {
            std::fprintf(stderr, "the cost is %d to %d\n", kMinPasswordCost, kMaxPasswordCost);
            return 2;
        }
        std::string password;
        if (!ReadPassword(&password)) {
            std::fprintf(stderr, "no password given\n");
            return 1;
        }
        ok = SetPasswordRecord(file, name, password, cost, &error);
        explicit_bzero(password.data(), password.size());
    } else if (command == "remove") {
        ok = RemovePasswordRecord(file, name, &error);
    } else {
        return Usage();
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
