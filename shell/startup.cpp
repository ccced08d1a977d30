/*
 * Turns the program's arguments into one searchable string, finds the installation folder, keeps a
 * temporary folder and mounts the archives. Switches are looked up as plain text in the string
 * BuildCommandLine makes, so the quoting done in ReadArguments decides what QuotedSwitchValue can
 * find. One MountResult goes through MountFirstArchives and then MountLastArchives: once a
 * required archive has failed, its ok flag keeps the later ones from being tried.
 */
#include "shell/startup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/movie/movielog.h"
#include "platform/regstore.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"

namespace {

constexpr const char* kValueSwitches[] = {"-ip", "-map", "-session"};

bool IsValueSwitch(const std::string& arg) {
    for (const char* s : kValueSwitches)
        if (arg == s)
            return true;
    return false;
}

// The value switch an argument begins with when its value follows in the same argument without
// a quote: what a POSIX shell leaves of -map"fords.tvm" (-mapfords.tvm); empty otherwise.
std::string GluedValueSwitch(const std::string& arg) {
    for (const char* s : kValueSwitches) {
        const std::string name = s;
        // The strict size test passes over a bare switch, which has no value to split off. A value
        // that already begins with a quote is passed over too, or it would be quoted twice.
        if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
            arg[name.size()] != '"')
            return name;
    }
    return {};
}

bool HoldsArchives(const std::string& dir) {
    struct stat st;
    // One archive stands for the whole set. It must be a regular file, but a symbolic link to one
    // counts, because stat follows links.
    return !dir.empty() && ::stat((dir + "/graphics.res").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One walk over the arguments for both the command line and the server-list file, so that they
// agree on which argument is a value.
void ReadArguments(int argc, const char* const* argv, std::string* line, std::string* file) {
    auto add = [line](const std::string& piece) {
        if (!line->empty())
            *line += ' ';
        *line += piece;
    };
    bool fileSeen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        // As the last argument, "-tvsfile" has no name to take: it falls to the plain case below
        // and the file name stays empty.
        if (arg == "-tvsfile" && i + 1 < argc) {
            add(arg); // the file name stays out of the line
            const char* name = argv[++i];
            // A later "-tvsfile" still uses up its name, which keeps that name out of the line,
            // but the first one wins even when it is empty. That is why a flag is kept instead of
            // testing the string.
            if (!fileSeen)
                *file = name ? name : "";
            fileSeen = true;
        } else if (IsValueSwitch(arg) && i + 1 < argc) {
            add(arg + "\"" + argv[++i] + "\"");
        } else if (const std::string glued = GluedValueSwitch(arg); !glued.empty()) {
            add(glued + "\"" + arg.substr(glued.size()) + "\"");
        } else if (arg == "-name" && i + 1 < argc) {
            add(arg + argv[++i]);
        } else if (arg.find(' ') != std::string::npos && arg.find('"') == std::string::npos) {
            // An argument such as -map"a b.tvm" holds a blank but brings its own quotes, so it
            // goes to the last case unchanged.
            add("\"" + arg + "\"");
        } else {
            add(arg);
        }
    }
}

} // namespace

std::string BuildCommandLine(int argc, const char* const* argv) {
    std::string line, file;
    ReadArguments(argc, argv, &line, &file);
    return line;
}

std::string ServerListFileArgument(int argc, const char* const* argv) {
    std::string line, file;
    ReadArguments(argc, argv, &line, &file);
    return file;
}

bool HasSwitch(const std::string& commandLine, const char* text) {
    return text && commandLine.find(text) != std::string::npos;
}

std::string QuotedSwitchValue(const std::string& commandLine, const char* text) {
    // The quote is part of the pattern, so a switch without a quoted value directly after it is
    // not found. For -map"fords.tvm" the value starts at the f and runs to the next quote, or to
    // the end of the line when none closes it.
    const std::string pattern = std::string(text ? text : "") + "\"";
    const size_t at = commandLine.find(pattern);
    if (at == std::string::npos)
        return {};
    const size_t start = at + pattern.size();
    const size_t end = commandLine.find('"', start);
    return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool ParseServerList(std::string_view bytes, std::array<std::string, 3>* entry) {
    // Collected here first, so that a line over its limit returns false with the caller's entry
    // untouched.
    std::array<std::string, 3> lines;
    const size_t limits[3] = {ServerListNameLength, ServerListNameLength, ServerListAddressLength};
    size_t at = 0;
    for (size_t i = 0; i < lines.size() && at < bytes.size(); ++i) {
        const size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? end : end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested after the CR is dropped, so a 31-character name that ends in CR LF still fits.
        if (line.size() > limits[i])
            return false;
        lines[i] = std::string(line);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    *entry = std::move(lines);
    return true;
}

std::string ChooseVideoSet(const std::string& commandLine, const std::string& cdSpeedSetting) {
    const bool eightX =
        HasSwitch(commandLine, "-8x") || cdSpeedSetting.find("-8x") != std::string::npos;
    return eightX && !HasSwitch(commandLine, "-4x") ? "video8" : "video4";
}

// The detail tests only ever clear flags, so they add up and their order does not change the
// outcome: "-detail2" with "-nodynamiclighting" clears both Shadows and Lighting.
void ApplyStartSwitches(const std::string& c) {
    if (HasSwitch(c, "-nomusic"))
        SoundSettings.MusicAvailable = 0;
    if (HasSwitch(c, "-trace"))
        TraceMessages = 1;
    if (HasSwitch(c, "-nodynamiclighting"))
        Lighting = 0;
    if (HasSwitch(c, "-noshadows"))
        Shadows = 0;
    if (HasSwitch(c, "-noanimation"))
        Animation = 0;
    if (HasSwitch(c, "-detail2"))
        Shadows = 0;
    if (HasSwitch(c, "-detail1"))
        Lighting = Shadows = 0;
    if (HasSwitch(c, "-detail0"))
        Animation = Shadows = Lighting = 0;
}

std::string FindInstallDirectory(const std::string& programPath) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char dir[1024] = {};
        // One byte less than the zeroed buffer is offered, so the text ends in a zero even if the
        // stored value fills all 1023 bytes.
        DWORD size = sizeof dir - 1, type = 0;
        const bool read = RegQueryValueEx(key, "INSTALLDIR", &type, reinterpret_cast<BYTE*>(dir),
                                          &size) == ERROR_SUCCESS &&
                          type == REG_SZ;
        RegCloseKey(key);
        if (read && HoldsArchives(dir))
            return dir;
    }
    // With ec given, a path that can't be resolved comes back empty instead of throwing.
    // HoldsArchives turns down an empty folder, and the last resort may itself return an empty
    // string.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::absolute(programPath, ec);
    const std::string own = program.parent_path().string();
    if (HoldsArchives(own))
        return own;
    if (HoldsArchives(own + "/game"))
        return own + "/game";
    return std::filesystem::current_path(ec).string();
}

CTempFolder::CTempFolder() {
    // An unset or empty variable moves on to the next choice, ending at /tmp.
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (!base || !*base)
        base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvel-XXXXXX";
    // mkdtemp writes the unique name over the six X's in place, so pattern is the real path
    // afterwards. On failure m_path stays empty, which makes the other methods do nothing.
    if (::mkdtemp(pattern.data())) {
        ::chmod(pattern.c_str(), 0700);
        m_path = pattern;
    }
}

int CTempFolder::DeleteTemporaryFiles() {
    if (m_path.empty())
        return 0;
    int deleted = 0;
    if (DIR* d = ::opendir(m_path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Ten characters is the prefix (6) plus the suffix (4). The size test keeps the two
            // from overlapping and the suffix position from going below zero; the shortest match
            // is "tarvel.$$$".
            const bool ours = name.size() >= 10 && name.compare(0, 6, "tarvel") == 0 &&
                              name.compare(name.size() - 4, 4, ".$$$") == 0;
            if (ours && ::unlink((m_path + "/" + name).c_str()) == 0)
                ++deleted;
        }
        ::closedir(d);
    }
    return deleted;
}

void CTempFolder::Remove() {
    if (m_path.empty())
        return;
    DeleteTemporaryFiles();
    ::rmdir(m_path.c_str()); // only when nothing else is left in it
    // Forgetting the path lets the destructor run harmlessly after an explicit Remove.
    m_path.clear();
}

namespace {

// Turns a CFileException into false, so that the caller decides whether the archive matters; other
// exceptions pass through. Only names that did mount enter r.mounted, in mount order.
bool TryMount(const char* name, MountResult& r) {
    try {
        MountArchive(name);
    } catch (const CFileException&) {
        return false;
    }
    r.mounted.push_back(name);
    return true;
}

void MountRequired(const char* name, MountResult& r) {
    if (r.ok && !TryMount(name, r)) {
        r.ok = false;
        r.missing = name;
    }
}

} // namespace

void MountFirstArchives(MountResult& r) {
    for (const char* name : {"graphics.res", "main.res", "patch.res"})
        MountRequired(name, r);
    // The music and movie flags keep their initial true here, so they mean something only while ok
    // is true.
    if (!r.ok)
        return;
    if (!TryMount("music.res", r))
        r.musicAvailable = false;
    // When video4.res mounts and video8.res does not, the first stays mounted and listed although
    // moviesAvailable becomes false.
    for (const char* name : {"video4.res", "video8.res"})
        if (!TryMount(name, r)) {
            // Without both sets no movie plays: say why.
            MovieLog(name, TheFileSystem().MountError() + "; no movie will play");
            r.moviesAvailable = false;
            break;
        }
}

void MountLastArchives(MountResult& r) {
    for (const char* name : {"sfx.res", "movies.res", "scenario.res"})
        MountRequired(name, r);
    // A failure here changes neither ok nor a flag: it shows only in the name's absence from
    // mounted.
    if (r.ok)
        TryMount("speech.res", r);
}
