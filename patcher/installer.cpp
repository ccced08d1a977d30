/*
 * Installs a patch into an existing game folder and registers the server-list file type.
 * CInstaller::Run finds the folder in the settings, loads the checksum list, and stops early when
 * the files are in place already. Otherwise it checks the patch, the folder and the places the
 * registration writes to, stages the files in a transaction, registers the type and commits. The
 * steps share the install path and the digests, so the two that fill these must come first. Each
 * failure prints its message where it is found and ends the run with 1.
 */
#include "patcher/installer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "patcher/filetype.h"
#include "patcher/manifest.h"
#include "patcher/sha256.h"
#include "patcher/system.h"
#include "patcher/transaction.h"
#include "platform/endian.h"
#include "platform/regstore.h"

namespace {

// INSTALLDIR's size with its terminating NUL.
constexpr DWORD MaxInstallPathSize = 4096;
// 1,048,576 bytes; a list of exactly this size is still read, one byte more is refused.
constexpr size_t MaxChecksumListSize = 1 << 20;
// The number a failed desktop registration shows in its message; it follows the last step of the
// rows in Register and must be kept in line with them by hand.
constexpr int DesktopStep = 9;

// Where the game's setup records its folder, tried in this order.
const char* const ProductKeys[] = {"SOFTWARE\\Drasta\\Tarvel", "SOFTWARE\\Velkor\\Tarvel"};

// One value to write. WriteRow uses text for REG_SZ and number for any other type, so the unused
// one is just left empty or 0; step serves the failure message.
struct RegistryRow {
    int step;
    HKEY root;
    const char* key;
    const char* name; // null: the key's default value
    DWORD type;
    std::string text;
    DWORD number;
};

// An empty folder gives the bare name, which is then relative to the current folder; a folder
// ending in '/' gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".", so the result is never empty.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(int error) {
    return " (" + ErrorText(error) + ")";
}

// What a path that is no plain file is, for messages.
const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    return "a device, pipe or socket";
}

// At most limit bytes of a file; false when it can't be read or is longer.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    // One byte more than the limit is asked for, so that a file that is too long shows itself:
    // with a limit of 4, a file of 9 bytes yields 5 and is refused without reading the rest.
    text->assign(limit + 1, '\0');
    const size_t got = std::fread(text->data(), 1, text->size(), file.get());
    if (std::ferror(file.get()) || got > limit)
        return false;
    text->resize(got);
    return true;
}

// The settings store leaves a file it can't read as it is while the installer runs.
class CKeepUnreadableSettings {
public:
    // The setting is process-wide and holds for this object's lifetime. The destructor sets it to
    // true whatever it was before, so two of these must not overlap.
    CKeepUnreadableSettings() { platform::SetUnreadableSettingsMovedAside(false); }
    ~CKeepUnreadableSettings() { platform::SetUnreadableSettingsMovedAside(true); }
    CKeepUnreadableSettings(const CKeepUnreadableSettings&) = delete;
    CKeepUnreadableSettings& operator=(const CKeepUnreadableSettings&) = delete;
};

// One run of the installer. The stream, settings and system are held by reference and must outlive
// it.
class CInstaller {
public:
    CInstaller(std::ostream& out, const CInstallerSettings& settings, CPatchSystem& system)
        : m_out(out), m_settings(settings), m_system(system) {}

    // Everything that can be known is checked before anything changes; the files are put
    // beside their targets, the file type is registered, and then the files go in all at once.
    int Run() {
        if (!FindInstallation() || !ReadChecksumList())
            return 1;
        // This comes before CheckPatch, so a repeated run succeeds even when the patch's own files
        // are gone from the patch folder; the checksum list is still needed.
        if (IsInstalled()) {
            m_out << "The patch is installed already.\n";
            return 0;
        }
        if (!CheckPatch() || !CheckInstallFolder() || !CheckRegistration())
            return 1;
        CPatchTransaction transaction(m_system, m_settings.chunkSize);
        std::string message;
        for (const char* name : PatchFileNames) {
            if (!transaction.Stage(name, PatchPath(name), Target(name), m_digests[name],
                                   &message)) {
                m_out << message;
                return 1;
            }
        }
        // Registration comes before Commit so that its failure returns while the commit has not
        // begun. Rows written by then stay, and a later run writes them again from the first.
        if (!Register())
            return 1;
        m_out << "Registry fixed.\n";
        const bool installed = transaction.Commit(
            [&](const CPatchTransaction::File& f) {
                m_out << (f.moved ? "Moving " : "Copying ") << f.name << " -> " << f.target
                      << ".\n";
            },
            &message);
        // The message is printed before the result is looked at, so whatever Commit has to say
        // appears on success as well as on failure.
        m_out << message;
        if (!installed)
            return 1;
        // Sources are removed only once the commit has succeeded. The lines that come back are
        // printed but do not change the result, which stays 0.
        for (const std::string& line : transaction.RemoveMovedSources())
            m_out << line << "\n";
        m_out << "Install is successful.\n";
        return 0;
    }

private:
    std::string PatchPath(const std::string& name) const {
        return JoinPath(m_settings.patchFolder, name);
    }
    std::string Target(const std::string& name) const { return JoinPath(m_installPath, name); }

    bool FindInstallation() {
        // A settings file that can't be read is never taken for one without the game in it.
        if (const std::string problem = platform::SettingsFileProblem(); !problem.empty()) {
            m_out << "Sorry, the settings file " << platform::SettingsStorePath()
                  << " can't be used (" << problem << "); it is left as it is.\n";
            return false;
        }
        HKEY key = nullptr;
        bool found = false;
        for (const char* path : ProductKeys) {
            // The first key that opens wins and stays open for the query below. If it has no
            // INSTALLDIR, the second key is not tried.
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
                found = true;
                break;
            }
        }
        if (!found) {
            m_out << "Tarvel is not installed.\n";
            return false;
        }
        DWORD type = REG_NONE, size = 0;
        // With no buffer this call reports just the type and size; the second call then reads into
        // a string of that size. An over-long value skips the second call and is refused by the
        // checks below.
        LSTATUS result = RegQueryValueEx(key, "INSTALLDIR", &type, nullptr, &size);
        std::string value;
        if (result == ERROR_SUCCESS && size <= MaxInstallPathSize) {
            value.resize(size);
            result = RegQueryValueEx(key, "INSTALLDIR", &type,
                                     reinterpret_cast<BYTE*>(value.data()), &size);
            // The second call rewrites size with the bytes it delivered, so the string is cut to
            // what really arrived.
            value.resize(size);
        }
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) {
            m_out << "Sorry, cannot find path to Tarvel!\n";
            return false;
        }
        // Text of at least one character, ending in its only NUL, and not over-long.
        if (type != REG_SZ || size > MaxInstallPathSize || value.size() < 2 ||
            value.find('\0') != value.size() - 1) {
            m_out << "Sorry, the path to Tarvel in the settings is not usable!\n";
            return false;
        }
        // For "/opt/tarvel" the value holds 12 bytes with the NUL at index 11; dropping it leaves
        // the 11 characters of the path. The shortest value that gets here has one character and
        // its NUL.
        value.pop_back();
        // A relative path would be taken from wherever the installer happens to run.
        if (value[0] != '/') {
            m_out << "Sorry, the path to Tarvel in the settings is not a full path: " << value
                  << "\n";
            return false;
        }
        m_installPath = value;
        m_out << "Tarvel found at: " << m_installPath << ".\n";
        return true;
    }

    bool ReadChecksumList() {
        std::string text;
        if (!ReadSmallFile(PatchPath(PatchChecksumList), MaxChecksumListSize, &text)) {
            m_out << "Cannot read the checksum list " << PatchChecksumList << ". Aborting..\n";
            return false;
        }
        std::vector<CManifestEntry> entries;
        int badLine = 0;
        if (!ParseManifest(text, &entries, &badLine)) {
            m_out << "The checksum list " << PatchChecksumList << " is damaged at line " << badLine
                  << ". Aborting..\n";
            return false;
        }
        for (CManifestEntry& e : entries)
            m_digests[e.name] = e.digest;
        // After this loop each patch file has a digest, so the later m_digests[name] look-ups find
        // an entry instead of adding an empty one. Other names in the list are kept but not used.
        for (const char* name : PatchFileNames) {
            if (!m_digests.count(name)) {
                m_out << name << " is not in the checksum list. Aborting..\n";
                return false;
            }
        }
        return true;
    }

    // Every file of the patch is in the installation folder already.
    bool IsInstalled() {
        for (const char* name : PatchFileNames) {
            struct stat st;
            std::string digest;
            // The tests run from cheap to costly, and hashing is reached only for a plain file. A
            // symbolic link counts as not installed even when it leads to the right content, and
            // so does a file that can't be hashed.
            if (::lstat(Target(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                !Sha256OfFile(Target(name), &digest) || digest != m_digests[name])
                return false;
        }
        return true;
    }

    // Only plain files that match their checksums are installed.
    bool CheckPatch() {
        for (const char* name : PatchFileNames) {
            struct stat st;
            // lstat looks at the link itself, so a symbolic link in the patch folder is refused
            // below instead of being followed.
            if (::lstat(PatchPath(name).c_str(), &st) != 0) {
                m_out << "Cannot open " << name << " for reading" << Reason(errno)
                      << ". Aborting..\n";
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                m_out << name << " is " << KindOf(st.st_mode)
                      << ", not a file; the patch is refused. Aborting..\n";
                return false;
            }
            std::string digest;
            if (!Sha256OfFile(PatchPath(name), &digest)) {
                m_out << "Cannot open " << name << " for reading" << Reason(errno)
                      << ". Aborting..\n";
                return false;
            }
            if (digest != m_digests[name]) {
                m_out << name << " does not match its checksum; the patch is damaged. Aborting..\n";
                return false;
            }
        }
        return true;
    }

    // The installation folder takes new files, and no target is in the way.
    bool CheckInstallFolder() {
        struct stat st;
        // The first problem decides: a failed stat, then a path that is no folder, then the probe.
        // stat follows links, so the installation folder itself may be a symbolic link.
        int error = ::stat(m_installPath.c_str(), &st) != 0 ? errno
                    : !S_ISDIR(st.st_mode)                  ? ENOTDIR
                                                            : m_system.Probe(m_installPath);
        if (error) {
            m_out << "Cannot install into " << m_installPath << Reason(error) << ". Aborting..\n";
            return false;
        }
        for (const char* name : PatchFileNames) {
            if (::lstat(Target(name).c_str(), &st) != 0) {
                // A target that does not exist yet is the ordinary case for a new file; other
                // errors mean that its state is unknown.
                if (errno == ENOENT)
                    continue;
                m_out << "Cannot install " << name << Reason(errno) << ". Aborting..\n";
                return false;
            }
            // Unlike in the patch folder, a symbolic link is accepted here; a folder, device, pipe
            // or socket in a target's place is refused.
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                m_out << "Cannot install " << name << ": " << Target(name) << " is "
                      << KindOf(st.st_mode) << ". Aborting..\n";
                return false;
            }
        }
        return true;
    }

    // The settings and the desktop's data can be written, and the desktop can start the game.
    bool CheckRegistration() {
        const std::string program = Target("tarvel");
        if (!DesktopCanStart(program)) {
            m_out << "Sorry, the desktop can't start " << program
                  << ": a % in its path is not allowed. Aborting..\n";
            return false;
        }
        const std::string data = UserDataFolder();
        if (data.empty()) {
            m_out << "No home folder is known for the desktop's file types. Aborting..\n";
            return false;
        }
        for (const std::string& folder : {FolderOf(platform::SettingsStorePath()),
                                          MimePackagesFolder(data), ApplicationsFolder(data)}) {
            // A missing folder is created before it is probed, so this check can leave new, empty
            // folders behind even when a later one fails.
            int error = MakeFolders(folder);
            if (!error)
                error = m_system.Probe(folder);
            if (error) {
                m_out << "Cannot write into " << folder << Reason(error) << ". Aborting..\n";
                return false;
            }
        }
        return true;
    }

    // Writes the rows in order and stops at the first that fails, then registers the type with the
    // desktop. For /opt/tarvel/tarvel the command row holds "/opt/tarvel/tarvel" -tvsfile "%1"; it
    // is quoted like the Exec line but without the desktop entry's second layer of escapes.
    bool Register() {
        const std::string program = Target("tarvel");
        const RegistryRow rows[] = {
            {1, HKEY_CLASSES_ROOT, ".tvs", nullptr, REG_SZ, "TarvelServerList", 0},
            {2, HKEY_CLASSES_ROOT, ".tvs", "Content Type", REG_SZ, "application/x-tarvel", 0},
            {3, HKEY_CLASSES_ROOT, "TarvelServerList", nullptr, REG_SZ, "Tarvel Server List", 0},
            {4, HKEY_CLASSES_ROOT, "TarvelServerList", "EditFlags", REG_DWORD, {}, 0x00000100},
            {5, HKEY_CLASSES_ROOT, "TarvelServerList\\Shell", nullptr, REG_SZ, "Open", 0},
            {6, HKEY_CLASSES_ROOT, "TarvelServerList\\Shell\\Open", nullptr, REG_SZ, "Open", 0},
            {7,
             HKEY_CLASSES_ROOT,
             "TarvelServerList\\Shell\\Open",
             "EditFlags",
             REG_DWORD,
             {},
             0x01000000},
            {8, HKEY_LOCAL_MACHINE,
             "Software\\Classes\\MIME\\Database\\Content Type\\application/x-tarvel", "Extension",
             REG_SZ, ".tvs", 0},
            {8, HKEY_CLASSES_ROOT, "TarvelServerList\\Shell\\Open\\command", nullptr, REG_SZ,
             QuoteArgument(program) + " -tvsfile \"%1\"", 0},
        };
        for (const RegistryRow& row : rows) {
            if (!WriteRow(row)) {
                m_out << "Sorry, cannot modify registry on this machine! (" << row.step << ")\n";
                return false;
            }
        }
        std::string reason;
        if (!RegisterDesktopFileType(m_system, UserDataFolder(), program, &reason)) {
            m_out << reason << "\n";
            m_out << "Sorry, cannot modify registry on this machine! (" << DesktopStep << ")\n";
            return false;
        }
        return true;
    }

    bool WriteRow(const RegistryRow& row) {
        HKEY key = nullptr;
        if (m_system.CreateKey(row.root, row.key, &key) != ERROR_SUCCESS)
            return false;
        BYTE number[4];
        // Registry numbers are stored low byte first whatever the machine's order: 0x00000100
        // becomes the bytes 00 01 00 00. For text, the size passed below counts the NUL, so ".tvs"
        // is written as 5 bytes.
        PutLE32(number, row.number);
        // Text is written with its terminating NUL.
        const LSTATUS result =
            row.type == REG_SZ ? m_system.SetValue(key, row.name, REG_SZ,
                                                   reinterpret_cast<const BYTE*>(row.text.c_str()),
                                                   static_cast<DWORD>(row.text.size() + 1))
                               : m_system.SetValue(key, row.name, REG_DWORD, number, sizeof number);
        // The key is closed before the result is tested, so a failed write does not leave it open.
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    std::ostream& m_out;
    const CInstallerSettings& m_settings;
    CPatchSystem& m_system;
    // Empty until FindInstallation succeeds; before that, Target would give a name relative to the
    // current folder.
    std::string m_installPath;
    std::map<std::string, std::string> m_digests; // the checksum list, by name
};

} // namespace

// The guard is declared first and so destroyed last, which keeps unreadable settings in place for
// the whole run. The real system is used when the settings bring none of their own, and it is
// declared before the installer that refers to it.
int PatchInstallerMain(std::ostream& out, const CInstallerSettings& settings) {
    const CKeepUnreadableSettings keep;
    CPatchSystem real;
    CInstaller installer(out, settings, settings.system ? *settings.system : real);
    return installer.Run();
}
