/*
 * Builds the MIME package and the desktop entry that tie server-list files to the game, and
 * installs both under the user's data folder. RegisterDesktopFileType drives the work: it checks
 * its inputs, writes each file through WriteWhole, then has RunTool refresh the databases built
 * from them. The first failure ends the run with a reason, and files written up to then stay.
 * Nothing is remembered between calls.
 */
#include "patcher/filetype.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "patcher/replacefile.h"
#include "patcher/system.h"

extern char** environ;

namespace {

// The general escapes of a desktop entry's string values.
std::string EscapeValue(std::string_view text) {
    // Backslashes that QuoteArgument added are doubled here too, so a reader that undoes this
    // layer first gets the quoted form back unchanged.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// 0, or the errno value of the failure.
int WriteWhole(CPatchSystem& system, const std::string& path, const std::string& text) {
    CReplacementFile file(system, path, 0644);
    if (file.Write(text.data(), text.size()) && file.Commit())
        return 0;
    // EIO stands in when the file reports no error number, because a 0 from here would read as
    // success.
    return file.Error() ? file.Error() : EIO;
}

enum class ToolRun { Absent, Succeeded, Failed };

// Runs an installed program on one folder, its output discarded.
ToolRun RunTool(const char* program, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 alone is redirected; what the tool writes to descriptor 2 still goes where the
    // installer's own errors go.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>(folder.c_str()),
                               nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error number instead of setting errno, which is
    // why the result itself is compared with ENOENT below.
    const int started = ::posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started == ENOENT)
        return ToolRun::Absent;
    if (started != 0)
        return ToolRun::Failed;
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; a successful wait also reaps the
    // child, leaving no zombie behind.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return ToolRun::Failed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ToolRun::Succeeded : ToolRun::Failed;
}

} // namespace

std::string QuoteArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool DesktopCanStart(std::string_view program) {
    return program.find('%') == std::string_view::npos;
}

// Quoting comes first and the entry's escapes second: /opt/a$b becomes "/opt/a\$b" and then
// "/opt/a\\$b". The %f stays outside the quotes so that the launcher expands it to the file.
std::string DesktopExecLine(const std::string& program) {
    return EscapeValue(QuoteArgument(program)) + " -tvsfile %f";
}

// The MimeType here must stay the same as the type MimePackageText declares, or the desktop would
// not connect "*.tvs" files with this entry.
std::string DesktopEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarvel\n"
           "Comment=Joins the server of a Tarvel server list\n"
           "Exec=" +
           DesktopExecLine(program) +
           "\n"
           "MimeType=application/x-tarvel;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string MimePackageText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-tarvel\">\n"
           "    <comment>Tarvel Server List</comment>\n"
           "    <glob pattern=\"*.tvs\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string UserDataFolder() {
    // An unset, empty or relative variable falls through to the next choice; testing the first
    // character covers the empty text, whose first character is the NUL.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return data;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

std::string MimePackagesFolder(const std::string& dataFolder) {
    return dataFolder + "/mime/packages";
}

std::string ApplicationsFolder(const std::string& dataFolder) {
    return dataFolder + "/applications";
}

bool RegisterDesktopFileType(CPatchSystem& system, const std::string& dataFolder,
                             const std::string& program, std::string* reason) {
    if (dataFolder.empty()) {
        *reason = "No home folder is known.";
        return false;
    }
    if (!DesktopCanStart(program)) {
        *reason = "A desktop entry can't start " + program + ".";
        return false;
    }
    const std::string mime = dataFolder + "/mime";
    const std::string applications = ApplicationsFolder(dataFolder);
    const std::string package = MimePackagesFolder(dataFolder) + "/tarvel.xml";
    const std::string entry = applications + "/tarvel-serverlist.desktop";
    const std::pair<std::string, std::string> files[] = {{package, MimePackageText()},
                                                         {entry, DesktopEntryText(program)}};
    for (const auto& [path, text] : files) {
        // Both paths were built above with a '/', so the cut always finds one and leaves the
        // folder the file belongs in.
        int error = MakeFolders(path.substr(0, path.rfind('/')));
        if (!error)
            error = WriteWhole(system, path, text);
        if (error) {
            *reason = "Cannot write " + path + " (" + ErrorText(error) + ").";
            return false;
        }
    }
    const std::pair<const char*, std::string> tools[] = {
        {"update-mime-database", mime},
        {"update-desktop-database", applications},
    };
    // The tools run after both files are in place because they read these folders. An absent tool
    // is passed over, so only a tool that ran badly or could not be started fails the
    // registration.
    for (const auto& [tool, folder] : tools) {
        if (RunTool(tool, folder) == ToolRun::Failed) {
            *reason = std::string(tool) + " failed on " + folder + ".";
            return false;
        }
    }
    return true;
}
