// Start-up pieces of the application: the command line, the installation and temporary folders,
// and the archives mounted in their fixed order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The one command-line string the switches are found in, rebuilt from the arguments after the
// program name: arguments joined by blanks (one holding a blank is quoted); a value switch
// ("-ip", "-map", "-session") followed by its value, or with its value glued on unquoted (as a
// POSIX shell leaves -map"x.tvm": -mapx.tvm), becomes -switch"value" (the quoted form in one
// argument stays as it came), and "-name" followed by a name becomes -nameName, as the game
// expects them. "-tvsfile" stays, but the argument after it does not: a file name is never
// searched for switches.
std::string BuildCommandLine(int argc, const char* const* argv);
// The argument after the first "-tvsfile", whatever it holds: the server-list file to join;
// empty without the switch.
std::string ServerListFileArgument(int argc, const char* const* argv);

// A server-list file: its first three lines are the login name, the password and the server's
// address (a line ends at LF, a CR before it is dropped; missing lines are empty). False when
// a name or the password is longer than 31 characters or the address than 127.
inline constexpr size_t ServerListNameLength = 31;
inline constexpr size_t ServerListAddressLength = 127;
// The bytes of a file that can hold three valid lines.
inline constexpr size_t ServerListReadLimit = 2 * (ServerListNameLength + 2) + ServerListAddressLength + 2;
bool ParseServerList(std::string_view bytes, std::array<std::string, 3>* entry);

// A switch is present when its text occurs anywhere in the command line (case-sensitive).
bool HasSwitch(const std::string& commandLine, const char* text);
// The text after the switch followed by a double quote, up to the next double quote; empty
// when the switch is not there so followed.
std::string QuotedSwitchValue(const std::string& commandLine, const char* text);

// "video8" when "-8x" is on the command line or in the CD-speed setting, unless "-4x" is on the
// command line; else "video4".
std::string ChooseVideoSet(const std::string& commandLine, const std::string& cdSpeedSetting);
// "-nomusic", "-trace" and the detail switches, in their order, on the globals they clear.
void ApplyStartSwitches(const std::string& commandLine);

// The installation folder: the settings store's INSTALLDIR when it names a folder holding the
// game's archives, else the program's own folder or its "game" sub-folder when it holds them,
// else the current folder.
std::string FindInstallDirectory(const std::string& programPath);

// A folder private to this user and this run (0700), for the game's temporary files. Removing
// it deletes the temporary files this run made ("tarvel*.$$$") and the folder when it is empty.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder() { Remove(); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // Deletes this run's temporary files; returns how many.
    int DeleteTemporaryFiles();
    void Remove();

private:
    std::string m_path;
};

// The archives in mount order, and what a failure means.
struct MountResult {
    bool ok = true;      // every required archive is mounted
    std::string missing; // the first required archive that is not
    bool musicAvailable = true;
    bool moviesAvailable = true;
    std::vector<std::string> mounted;
};
// graphics, main, patch (required), music (optional); then the movie set: "video4.res" and
// "video8.res", both optional, the second not tried after the first failed.
void MountFirstArchives(MountResult& result);
// After the switches: sfx, movies, scenario (required) and speech (optional).
void MountLastArchives(MountResult& result);
