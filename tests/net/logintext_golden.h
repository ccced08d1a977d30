// The login message (type 12) as the client sends it and the host reads it: one text of the
// login name, a byte 1 and the password, ended by a zero; the message's value is 0. The host
// takes the name as the text before the first byte 1. Both ends test against these bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace login_golden {

struct Case {
    const char* what;
    std::string name;
    std::string password;
    // The whole message: type, value (4 bytes), length, the text and its zero.
    std::vector<BYTE> wire;
    // What the host takes for the login name.
    std::string loginName;
};

inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"name and password",
         "Cara",
         "secret",
         {12, 0, 0, 0, 0, 11, 'C', 'a', 'r', 'a', 1, 's', 'e', 'c', 'r', 'e', 't', 0},
         "Cara"},
        {"no name", "", "pw", {12, 0, 0, 0, 0, 3, 1, 'p', 'w', 0}, ""},
        {"no password", "Dan", "", {12, 0, 0, 0, 0, 4, 'D', 'a', 'n', 1, 0}, "Dan"},
        {"a password holding the separator",
         "Eve",
         "a\x01"
         "b",
         {12, 0, 0, 0, 0, 7, 'E', 'v', 'e', 1, 'a', 1, 'b', 0},
         "Eve"},
    };
    return cases;
}

// Logins a client does not send: a name holding the separator, and a text longer than the
// 255 bytes a message carries (a longer text would be cut, the password with it).
struct Refused {
    const char* what;
    std::string name;
    std::string password;
};

inline const std::vector<Refused>& RefusedCases() {
    static const std::vector<Refused> cases = {
        {"a name holding the separator", "a\x01" "b", "pw"},
        {"a text of 256 bytes", std::string(100, 'n'), std::string(155, 'p')},
    };
    return cases;
}

} // namespace login_golden
