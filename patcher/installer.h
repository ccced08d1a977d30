// The patch installer: finds the game's installation folder in the settings, checks the patch's
// files against the checksum list beside them, installs them into the installation folder and
// registers the server-list file type (".tvs") so that opening such a file starts the game.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

class CPatchSystem;

// The files a patch installs, in their order, and the checksum list that must cover them.
inline constexpr const char* PatchFileNames[] = {"tarvel", "patch.res", "Patch 1.03.txt",
                                                 "Revora.tvm"};
inline constexpr const char PatchChecksumList[] = "patch.sha256";

struct CInstallerSettings {
    // The folder the patch's files are taken from.
    std::string patchFolder = ".";
    // A copy reads this many bytes at a time, and refuses a file that needs more than 1000 reads.
    std::size_t chunkSize = 1000000;
    // What changes files and settings; null for the real system.
    CPatchSystem* system = nullptr;
};

// Runs the installer with its messages to out; the exit code: 0 on success, 1 on any failure.
int PatchInstallerMain(std::ostream& out, const CInstallerSettings& settings = {});
