#include "platform/regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/diskpath.h"

namespace {

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string bytes;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Store = std::map<std::string, Key>; // by folded path

std::mutex g_lock;
std::map<std::uintptr_t, std::string> g_handles; // open key handles to their paths
std::uintptr_t g_nextHandle = 0x1000;

const char* RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

bool IsRootPath(const std::string& path) {
    return path.find('\\') == std::string::npos;
}

// The path of an open key or root; empty for an unknown handle.
std::string PathOf(HKEY key) {
    if (const char* root = RootName(key))
        return root;
    const auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(key));
    return it == g_handles.end() ? std::string() : it->second;
}

std::string Join(const std::string& parent, const char* subKey) {
    std::string path = parent;
    std::string part;
    for (const char* p = subKey ? subKey : ""; *p; ++p) {
        if (*p == '\\') {
            if (!part.empty())
                path += "\\" + part;
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty())
        path += "\\" + part;
    return path;
}

HKEY NewHandle(const std::string& path) {
    const std::uintptr_t id = g_nextHandle;
    g_nextHandle += 0x10;
    g_handles[id] = path;
    return reinterpret_cast<HKEY>(id);
}

// --- Text form

std::string Escape(const std::string& s) {
    std::string out;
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
bool Unquote(const std::string& s, size_t& at, std::string* out) {
    if (at >= s.size() || s[at] != '"')
        return false;
    out->clear();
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

bool ParseValue(const std::string& line, Value* v) {
    size_t at = 0;
    if (line[0] == '@') {
        v->name.clear();
        at = 1;
    } else if (!Unquote(line, at, &v->name)) {
        return false;
    }
    if (at >= line.size() || line[at] != '=')
        return false;
    const std::string rest = line.substr(at + 1);
    if (rest.rfind("sz:", 0) == 0) {
        size_t q = 3;
        v->type = REG_SZ;
        return Unquote(rest, q, &v->bytes) && q == rest.size() &&
               v->bytes.find('\0') == std::string::npos;
    }
    if (rest.rfind("dword:", 0) == 0) {
        const std::string digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8)
            return false;
        DWORD n = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            n = n * 16 + static_cast<DWORD>(d);
        }
        v->type = REG_DWORD;
        v->bytes.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            v->bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return true;
    }
    // hex:aa,bb (binary) or hex(N):aa,bb (type N)
    size_t colon = rest.find(':');
    if (rest.rfind("hex", 0) != 0 || colon == std::string::npos)
        return false;
    v->type = REG_BINARY;
    if (rest[3] == '(') {
        char* end = nullptr;
        const unsigned long t = std::strtoul(rest.c_str() + 4, &end, 16);
        if (!end || *end != ')' || size_t(end - rest.c_str()) + 1 != colon || t > 0xFFFF)
            return false;
        v->type = static_cast<DWORD>(t);
    } else if (colon != 3) {
        return false;
    }
    v->bytes.clear();
    for (size_t i = colon + 1; i < rest.size();) {
        if (i + 1 >= rest.size())
            return false;
        const int hi = HexDigit(rest[i]), lo = HexDigit(rest[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        v->bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < rest.size()) {
            if (rest[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

Store Parse(const std::string& text, size_t* skipped) {
    Store store;
    Key* current = nullptr;
    std::istringstream in(text);
    std::string line;
    size_t bad = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) {
                ++bad;
                current = nullptr;
                continue;
            }
            const std::string joined = Join("", line.substr(1, line.size() - 2).c_str());
            if (joined.size() < 2) {
                ++bad;
                current = nullptr;
                continue;
            }
            const std::string path = joined.substr(1);
            Key& key = store[platform::FoldCase(path)];
            key.path = path;
            current = &key;
            continue;
        }
        Value v;
        if (!current || !ParseValue(line, &v)) {
            ++bad;
            continue;
        }
        auto& values = current->values;
        bool replaced = false;
        for (Value& old : values)
            if (platform::EqualsNoCase(old.name, v.name)) {
                old = v;
                replaced = true;
            }
        if (!replaced)
            values.push_back(v);
    }
    if (skipped)
        *skipped = bad;
    return store;
}

std::string Format(const Store& store) {
    std::string out = "; Tarvel settings\n";
    for (const auto& [folded, key] : store) {
        out += "\n[" + key.path + "]\n";
        for (const Value& v : key.values) {
            out += v.name.empty() ? "@=" : "\"" + Escape(v.name) + "\"=";
            if (v.type == REG_SZ) {
                out += "sz:\"" + Escape(v.bytes) + "\"\n";
            } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
                DWORD n = 0;
                for (int i = 3; i >= 0; --i)
                    n = n * 256 + static_cast<unsigned char>(v.bytes[i]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x\n", n);
                out += buf;
            } else {
                char buf[16];
                if (v.type == REG_BINARY)
                    out += "hex:";
                else {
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
        }
    }
    return out;
}

// --- The file

std::string ConfigDir() {
    if (const char* dir = std::getenv("TARVEL_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tarvel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/tarvel";
}

void MakeDirs(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!partial.empty())
                ::mkdir(partial.c_str(), 0700);
        }
        if (i < dir.size())
            partial += dir[i];
    }
}

Store Load() {
    std::ifstream in(platform::SettingsStorePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text, nullptr);
}

// Holds the store's write lock (across processes) for a read-modify-write.
class WriteLock {
public:
    WriteLock() {
        MakeDirs(ConfigDir());
        m_fd = ::open((ConfigDir() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~WriteLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

bool Save(const Store& store) {
    const std::string path = platform::SettingsStorePath();
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const std::string text = Format(store);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

Value* FindValue(Key& key, const char* name) {
    for (Value& v : key.values)
        if (platform::EqualsNoCase(v.name, name ? name : ""))
            return &v;
    return nullptr;
}

} // namespace

std::string platform::SettingsStorePath() {
    return ConfigDir() + "/registry.txt";
}

size_t platform::CheckSettingsText(const std::string& text, size_t* skipped) {
    const Store store = Parse(text, skipped);
    // What reads back is what writes out.
    size_t again = 0;
    if (Parse(Format(store), &again).size() != store.size() || again != 0)
        std::abort();
    return store.size();
}

LSTATUS RegOpenKeyEx(HKEY parent, const char* subKey, DWORD, DWORD, HKEY* result) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    if (!IsRootPath(path) && !Load().count(platform::FoldCase(path)))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY parent, const char* subKey, HKEY* result, DWORD* disposition) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    bool created = false;
    if (!IsRootPath(path)) {
        WriteLock lock;
        Store store = Load();
        // Every key on the way is made too.
        std::string prefix;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos)
                end = path.size();
            prefix = path.substr(0, end);
            if (!IsRootPath(prefix)) {
                Key& key = store[platform::FoldCase(prefix)];
                if (key.path.empty()) {
                    key.path = prefix;
                    created = true;
                }
            }
            start = end + 1;
        }
        if (created && !Save(store))
            return ERROR_ACCESS_DENIED;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (RootName(key))
        return ERROR_SUCCESS;
    return g_handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                  : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty())
        return ERROR_INVALID_HANDLE;
    Store store = Load();
    const auto it = store.find(platform::FoldCase(path));
    if (it == store.end())
        return ERROR_FILE_NOT_FOUND;
    const Value* v = FindValue(it->second, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    std::string bytes = v->bytes;
    if (v->type == REG_SZ)
        bytes += '\0';
    if (type)
        *type = v->type;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty() || IsRootPath(path))
        return path.empty() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4)
        return ERROR_INVALID_PARAMETER;
    WriteLock lock;
    Store store = Load();
    Key& k = store[platform::FoldCase(path)];
    if (k.path.empty())
        return ERROR_FILE_NOT_FOUND; // the key was deleted meanwhile
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (type == REG_SZ)
        bytes.resize(strnlen(bytes.c_str(), bytes.size()));
    Value* v = FindValue(k, name);
    if (!v) {
        k.values.push_back(Value{name ? name : "", type, bytes});
    } else {
        v->type = type;
        v->bytes = bytes;
    }
    return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegDeleteValue(HKEY key, const char* name) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty())
        return ERROR_INVALID_HANDLE;
    WriteLock lock;
    Store store = Load();
    const auto it = store.find(platform::FoldCase(path));
    if (it == store.end())
        return ERROR_FILE_NOT_FOUND;
    auto& values = it->second.values;
    for (auto v = values.begin(); v != values.end(); ++v) {
        if (platform::EqualsNoCase(v->name, name ? name : "")) {
            values.erase(v);
            return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteKey(HKEY parent, const char* subKey) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    if (IsRootPath(path))
        return ERROR_ACCESS_DENIED;
    WriteLock lock;
    Store store = Load();
    const std::string folded = platform::FoldCase(path);
    if (!store.count(folded))
        return ERROR_FILE_NOT_FOUND;
    for (const auto& [other, key] : store)
        if (other.rfind(folded + "\\", 0) == 0)
            return ERROR_ACCESS_DENIED; // it has sub-keys
    store.erase(folded);
    return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}
