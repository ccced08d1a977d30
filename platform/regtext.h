// The settings store's text form: a key path in brackets, then one value a line
// ("name"=sz:"text", "name"=dword:0000002a, "name"=hex:01,02 or hex(type):..., @ for the unnamed
// value). Lines end with LF (a CR before it is ignored); ';' starts a comment line.
#pragma once

#include <map>
#include <string>

#include "platform/wintypes.h"

namespace platform::regtext {

struct Value {
    std::string name;
    DWORD type = 0;
    std::string bytes;
};

struct Key {
    std::string path;
    std::map<std::string, Value> values; // by folded name
};

using Store = std::map<std::string, Key>; // by folded path

// A larger text is not read (nor written).
inline constexpr size_t kMaxTextBytes = size_t(1) << 20;

// The path of a sub-key: empty components ("a\\\\b", a leading or trailing "\") are dropped.
std::string JoinPath(const std::string& parent, const char* subKey);

// Reads a whole settings text; false, with the reason, when any of it can't be read (a line
// that is not a key, a value or a comment, a value before the first key, a NUL byte, or a text
// over kMaxTextBytes). Time and memory grow with the text's length times the log of its values.
bool Parse(const std::string& text, Store* store, std::string* error);
// Every value is written in a form that Parse reads back equal.
std::string Format(const Store& store);
bool SameStore(const Store& a, const Store& b);

} // namespace platform::regtext
