/*
 * Turns the settings store into text and back. Parse goes line by line: a bracketed line opens a
 * key and a later line is read by ParseValue as a value of that key, and the first bad line fails
 * the whole text. Format writes the store out, with FormatValue choosing for each value a form
 * that ParseValue reads back as the same type and bytes. A change to one side therefore needs the
 * matching change to the other.
 */
#include "platform/regtext.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/diskpath.h"

namespace platform::regtext {
namespace {

// These must equal REG_SZ, REG_DWORD and REG_BINARY in regstore.h, as the registry calls store and
// compare types by those.
constexpr DWORD kText = 1;  // REG_SZ
constexpr DWORD kDword = 4; // REG_DWORD
constexpr DWORD kBinary = 3;

std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Unsigned, so that bytes from 0x80 up are copied as they are and not taken for control
    // characters.
    for (unsigned char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at s[at] == '"'; false when it is malformed.
bool Unquote(std::string_view s, size_t& at, std::string* out) {
    if (at >= s.size() || s[at] != '"')
        return false;
    out->clear();
    // Ends with at just past the closing quote, so the caller can check what follows.
    for (++at; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++at >= s.size())
            return false;
        switch (s[at]) {
        case '\\':
            *out += '\\';
            break;
        case '"':
            *out += '"';
            break;
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        case 't':
            *out += '\t';
            break;
        case 'x': {
            // at is on the x here. For \x41 the digits are 4 and 1, giving 65; moving on by 2
            // leaves at on the last digit, and the loop steps past it.
            if (at + 2 >= s.size())
                return false;
            const int hi = HexDigit(s[at + 1]), lo = HexDigit(s[at + 2]);
            if (hi < 0 || lo < 0)
                return false;
            *out += static_cast<char>(hi * 16 + lo);
            at += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool ParseHexBytes(std::string_view hex, std::string* out) {
    out->clear();
    // "0a,ff" gives the bytes 10 and 255, and an empty text gives no bytes, which is how an empty
    // binary value is written.
    for (size_t i = 0; i < hex.size();) {
        if (i + 1 >= hex.size())
            return false;
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < hex.size()) {
            // A pair must be followed by the end or by a comma and more, so "0aff" and "0a," both
            // fail.
            if (hex[i] != ',' || i + 1 == hex.size())
                return false;
            ++i;
        }
    }
    return true;
}

bool ParseValue(std::string_view line, Value* v) {
    size_t at = 0;
    // Relies on a line that isn't empty; Parse skips empty ones.
    if (line[0] == '@') {
        v->name.clear();
        at = 1;
    } else if (!Unquote(line, at, &v->name)) {
        return false;
    }
    if (at >= line.size() || line[at] != '=')
        return false;
    const std::string_view rest = line.substr(at + 1);
    if (StartsWith(rest, "sz:")) {
        size_t q = 3;
        v->type = kText;
        // Nothing may follow the closing quote. An escaped zero byte is refused too, as
        // FormatValue writes such texts in the hex(1) form.
        return Unquote(rest, q, &v->bytes) && q == rest.size() &&
               v->bytes.find('\0') == std::string::npos;
    }
    if (StartsWith(rest, "dword:")) {
        const std::string_view digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8)
            return false;
        DWORD n = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            n = n * 16 + static_cast<DWORD>(d);
        }
        v->type = kDword;
        // Lowest byte first, by shifts, whatever the machine's own order: dword:1a becomes 1a 00
        // 00 00.
        v->bytes.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            v->bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return true;
    }
    // hex:aa,bb (binary) or hex(N):aa,bb (type N, 1 to 8 hex digits)
    if (!StartsWith(rest, "hex"))
        return false;
    size_t colon = 3;
    v->type = kBinary;
    if (rest.size() > 3 && rest[3] == '(') {
        const size_t close = rest.find(')', 4);
        // Digits begin at 4, so close from 5 to 12 means 1 to 8 of them. In "hex(7):" close is 5
        // and the colon is at 6.
        if (close == std::string_view::npos || close == 4 || close > 12)
            return false;
        DWORD t = 0;
        for (size_t i = 4; i < close; ++i) {
            const int d = HexDigit(rest[i]);
            if (d < 0)
                return false;
            t = t * 16 + static_cast<DWORD>(d);
        }
        v->type = t;
        colon = close + 1;
    }
    if (colon >= rest.size() || rest[colon] != ':')
        return false;
    return ParseHexBytes(rest.substr(colon + 1), &v->bytes);
}

void FormatValue(const Value& v, std::string& out) {
    if (v.name.empty()) {
        out += "@=";
    } else {
        out += '"';
        out += Escape(v.name);
        out += "\"=";
    }
    char buf[24];
    if (v.type == kText && v.bytes.find('\0') == std::string::npos) {
        out += "sz:\"" + Escape(v.bytes) + "\"\n";
        return;
    }
    if (v.type == kDword && v.bytes.size() == 4) {
        // Puts the bytes together from the highest down, undoing ParseValue. The cast keeps bytes
        // from 0x80 up from counting as negative.
        DWORD n = 0;
        for (int i = 3; i >= 0; --i)
            n = n * 256 + static_cast<unsigned char>(v.bytes[i]);
        std::snprintf(buf, sizeof buf, "dword:%08x\n", n);
        out += buf;
        return;
    }
    // Bytes of any other type, and texts holding a zero byte, which the quoted form can't.
    if (v.type == kBinary) {
        out += "hex:";
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
    }
    for (size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x",
                      static_cast<unsigned char>(v.bytes[i]));
        out += buf;
    }
    out += "\n";
}

} // namespace

std::string JoinPath(const std::string& parent, const char* subKey) {
    std::string path = parent;
    const std::string_view sub = subKey ? subKey : "";
    size_t start = 0;
    while (start <= sub.size()) {
        size_t end = sub.find('\\', start);
        if (end == std::string_view::npos)
            end = sub.size();
        if (end > start) {
            path += '\\';
            path += sub.substr(start, end - start);
        }
        start = end + 1;
    }
    return path;
}

bool Parse(const std::string& text, Store* store, std::string* error) {
    store->clear();
    auto fail = [&](size_t line, const char* what) {
        if (error)
            *error = line ? "line " + std::to_string(line) + " " + what : what;
        store->clear();
        return false;
    };
    if (text.size() > kMaxTextBytes)
        return fail(0, "is too large");
    if (text.find('\0') != std::string::npos)
        return fail(0, "holds a zero byte");
    Key* current = nullptr;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                return fail(number, "is not a key");
            // With an empty parent the path gets a leading backslash: [A\B] gives \A\B, and
            // substr(1) drops it. Brackets round backslashes alone give an empty path, refused
            // below.
            const std::string path =
                JoinPath("", std::string(line.substr(1, line.size() - 2)).c_str());
            if (path.size() < 2)
                return fail(number, "names no key");
            // A key met twice is one entry: the values join up and the later spelling of the path
            // stands.
            Key& key = (*store)[FoldCase(path.substr(1))];
            key.path = path.substr(1);
            current = &key;
            continue;
        }
        Value v;
        if (!current)
            return fail(number, "is outside any key");
        if (!ParseValue(line, &v))
            return fail(number, "is not a value");
        current->values[FoldCase(v.name)] = std::move(v);
    }
    return true;
}

std::string Format(const Store& store) {
    std::string out = "; Tarvel settings\n";
    for (const auto& [folded, key] : store) {
        // The path goes out unescaped, so it must hold no control characters; RegCreateKeyEx
        // refuses them.
        out += "\n[" + key.path + "]\n";
        for (const auto& [name, v] : key.values)
            FormatValue(v, out);
    }
    return out;
}

bool SameStore(const Store& a, const Store& b) {
    if (a.size() != b.size())
        return false;
    // Equal sizes keep j and w from running off the end. Both maps sort by folded name, so equal
    // stores match up pair by pair; spelling must agree too.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.path != j->second.path ||
            i->second.values.size() != j->second.values.size())
            return false;
        for (auto v = i->second.values.begin(), w = j->second.values.begin();
             v != i->second.values.end(); ++v, ++w)
            if (v->first != w->first || v->second.name != w->second.name ||
                v->second.type != w->second.type || v->second.bytes != w->second.bytes)
                return false;
    }
    return true;
}

} // namespace platform::regtext
