// The server-list file type as a Linux desktop knows it: a shared-mime-info package that gives
// "*.tvs" the type application/x-tarvel, and a desktop entry that opens such a file with the game.
#pragma once

#include <string>
#include <string_view>

class CPatchSystem;

// One argument in double quotes, with '"', '`', '$' and '\' escaped by a backslash.
std::string QuoteArgument(std::string_view argument);
// Whether a desktop entry can start the program. A launcher looks for the program its entry
// names before it expands the field codes, and a '%' can only be written as one ("%%"), so a
// path that holds one names a program that is not there: such a path is refused.
bool DesktopCanStart(std::string_view program);
// The entry's Exec line for a program it can start: its quoted path, then "-tvsfile" and the
// file.
std::string DesktopExecLine(const std::string& program);
std::string DesktopEntryText(const std::string& program);
std::string MimePackageText();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; empty when neither is known.
std::string UserDataFolder();

// The folders the registration writes into, under the data folder.
std::string MimePackagesFolder(const std::string& dataFolder);
std::string ApplicationsFolder(const std::string& dataFolder);

// Writes the package to <data>/mime/packages/tarvel.xml and the entry to
// <data>/applications/tarvel-serverlist.desktop, then refreshes the MIME and desktop databases
// of those folders with update-mime-database and update-desktop-database, each when it is
// installed. False with the reason when anything fails.
bool RegisterDesktopFileType(CPatchSystem& system, const std::string& dataFolder,
                             const std::string& program, std::string* reason);
