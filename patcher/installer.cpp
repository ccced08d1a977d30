#include "patcher/installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "patcher/filetype.h"
#include "patcher/manifest.h"
#include "patcher/replacefile.h"
#include "patcher/sha256.h"
#include "patcher/system.h"
#include "platform/endian.h"
#include "platform/regstore.h"

namespace {

constexpr int MaxChunks = 1000;
// INSTALLDIR's size with its terminating NUL.
constexpr DWORD MaxInstallPathSize = 4096;
constexpr size_t MaxChecksumListSize = 1 << 20;
constexpr int DesktopStep = 9;

// Where the game's setup records its folder, tried in this order.
const char* const ProductKeys[] = {"SOFTWARE\\Drasta\\Tarvel", "SOFTWARE\\Velkor\\Tarvel"};

struct RegistryRow {
    int step;
    HKEY root;
    const char* key;
    const char* name; // null: the key's default value
    DWORD type;
    std::string text;
    DWORD number;
};

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// At most limit bytes of a file; false when it can't be read or is longer.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    text->assign(limit + 1, '\0');
    const size_t got = std::fread(text->data(), 1, text->size(), file.get());
    if (std::ferror(file.get()) || got > limit)
        return false;
    text->resize(got);
    return true;
}

// Fills the buffer unless the file ends first: the bytes read, or -1.
long ReadChunk(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

// Closes a descriptor when it goes out of scope.
struct CDescriptor {
    int fd = -1;
    ~CDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

class CInstaller {
public:
    CInstaller(std::ostream& out, const CInstallerSettings& settings, CPatchSystem& system)
        : m_out(out), m_settings(settings), m_system(system) {}

    int Run() {
        if (!FindInstallation() || !CheckPatch())
            return 1;
        for (const char* name : PatchFileNames)
            if (!InstallPatchFile(name))
                return 1;
        if (!Register())
            return 1;
        m_out << "Registry fixed.\n";
        m_out << "Install is successful.\n";
        return 0;
    }

private:
    std::string PatchPath(const std::string& name) const {
        return JoinPath(m_settings.patchFolder, name);
    }

    bool FindInstallation() {
        HKEY key = nullptr;
        bool found = false;
        for (const char* path : ProductKeys) {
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
        LSTATUS result = RegQueryValueEx(key, "INSTALLDIR", &type, nullptr, &size);
        std::string value;
        if (result == ERROR_SUCCESS && size <= MaxInstallPathSize) {
            value.resize(size);
            result = RegQueryValueEx(key, "INSTALLDIR", &type,
                                     reinterpret_cast<BYTE*>(value.data()), &size);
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
        value.pop_back();
        m_installPath = value;
        m_out << "Tarvel found at: " << m_installPath << ".\n";
        return true;
    }

    // Every file is checked before anything is installed.
    bool CheckPatch() {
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
        for (const char* name : PatchFileNames) {
            const CManifestEntry* entry = nullptr;
            for (const CManifestEntry& e : entries)
                if (e.name == name)
                    entry = &e;
            if (!entry) {
                m_out << name << " is not in the checksum list. Aborting..\n";
                return false;
            }
            std::string digest;
            if (!Sha256OfFile(PatchPath(name), &digest)) {
                m_out << "Cannot open " << name << " for reading. Aborting..\n";
                return false;
            }
            if (digest != entry->digest) {
                m_out << name << " does not match its checksum; the patch is damaged. Aborting..\n";
                return false;
            }
        }
        return true;
    }

    // Moved when the rename works; copied when it would cross file systems.
    bool InstallPatchFile(const std::string& name) {
        const std::string target = JoinPath(m_installPath, name);
        const int error = m_system.Rename(PatchPath(name), target);
        if (error == EXDEV)
            return CopyPatchFile(name, target);
        if (error != 0) {
            m_out << "Cannot move " << name << " to " << target << ". Aborting..\n";
            return false;
        }
        m_out << "Moving " << name << " -> " << target << ".\n";
        return true;
    }

    // Into a temporary file beside the target, renamed over it only when all of it is written.
    bool CopyPatchFile(const std::string& name, const std::string& target) {
        const CDescriptor in{::open(PatchPath(name).c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat st;
        if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
            m_out << "Cannot open " << name << " for reading. Aborting..\n";
            return false;
        }
        CReplacementFile file(m_system, target, st.st_mode & 0777);
        if (!file.IsOpen()) {
            m_out << "Cannot open " << target << " for writing. Aborting..\n";
            return false;
        }
        m_out << "Copying " << name << " -> " << target << ".\n";
        const size_t chunk = m_settings.chunkSize ? m_settings.chunkSize : 1;
        const std::unique_ptr<char[]> buffer(new (std::nothrow) char[chunk]);
        if (!buffer) {
            m_out << "Not enough memory to copy " << name << ". Aborting..\n";
            return false;
        }
        for (int chunks = 1;; ++chunks) {
            const long got = ReadChunk(in.fd, buffer.get(), chunk);
            if (got < 0) {
                m_out << "Cannot read " << name << ". Aborting..\n";
                return false;
            }
            if (!file.Write(buffer.get(), static_cast<size_t>(got))) {
                m_out << "Cannot write " << target << ". Aborting..\n";
                return false;
            }
            // A file that fills the last allowed read needs one more to see its end.
            if (chunks > MaxChunks) {
                m_out << "Too large files. Aborting..\n";
                return false;
            }
            if (static_cast<size_t>(got) < chunk)
                break;
        }
        if (!file.Commit()) {
            m_out << "Cannot write " << target << ". Aborting..\n";
            return false;
        }
        return true;
    }

    bool Register() {
        const std::string program = JoinPath(m_installPath, "tarvel");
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
        PutLE32(number, row.number);
        // Text is written with its terminating NUL.
        const LSTATUS result =
            row.type == REG_SZ ? m_system.SetValue(key, row.name, REG_SZ,
                                                   reinterpret_cast<const BYTE*>(row.text.c_str()),
                                                   static_cast<DWORD>(row.text.size() + 1))
                               : m_system.SetValue(key, row.name, REG_DWORD, number, sizeof number);
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    std::ostream& m_out;
    const CInstallerSettings& m_settings;
    CPatchSystem& m_system;
    std::string m_installPath;
};

} // namespace

int PatchInstallerMain(std::ostream& out, const CInstallerSettings& settings) {
    CPatchSystem real;
    CInstaller installer(out, settings, settings.system ? *settings.system : real);
    return installer.Run();
}
