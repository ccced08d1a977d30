// The patch installer: finds the game's installation folder in the settings, checks the patch's
// files against the checksum list beside them and everything it will change, registers the
// server-list file type (".tvs") so that opening such a file starts the game, and installs the
// files into the installation folder, all of them or none.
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

// Runs the installer with its messages to out; the exit code: 0 on success (or when the patch
// is installed already), 1 on any failure. A settings file it can't read is left as it is.
int PatchInstallerMain(std::ostream& out, const CInstallerSettings& settings = {});
