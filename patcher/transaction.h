// Installs the patch's files into the game's folder as one change. Each file is first put beside
// its target under a name of its own: linked from the patch folder when both lie on one file
// system (a move), else copied (and checked against its checksum as it is copied). Only then are
// they renamed over their targets one by one, each old file kept under a second name until all
// of them are in place; a failure puts every old file back. So the folder holds the whole old
// set or the whole new one, and the patch folder stays whole until everything is installed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CPatchSystem;

class CPatchTransaction {
public:
    struct File {
        std::string name;   // as the patch names it
        std::string source; // in the patch folder
        std::string target;
        std::string staged;         // beside the target, until it is installed
        std::string backup;         // the old target, while the files are put in place
        bool backupRenamed = false; // the old target was renamed (not linked) to its backup
        bool moved = false;         // the source leaves the patch folder at the end
        bool installed = false;
    };

    // chunkSize: a copy reads this many bytes at a time and refuses a file that needs more
    // than 1000 reads.
    CPatchTransaction(CPatchSystem& system, std::size_t chunkSize);
    // Removes the staged files that were not installed.
    ~CPatchTransaction();
    CPatchTransaction(const CPatchTransaction&) = delete;
    CPatchTransaction& operator=(const CPatchTransaction&) = delete;

    // Puts one file beside its target; digest: the source's checksum (lower-case hexadecimal).
    // False with the installer's message.
    bool Stage(const std::string& name, const std::string& source, const std::string& target,
               const std::string& digest, std::string* message);
    // Renames every staged file over its target in order, calling done after each; the old
    // files are removed at the end. On a failure every file installed so far gets its old file
    // back: false with the message, which says what became of the old files.
    bool Commit(const std::function<void(const File&)>& done, std::string* message);
    // Removes the moved files' sources from the patch folder; a line for each that stays.
    std::vector<std::string> RemoveMovedSources();

    const std::vector<File>& Files() const { return m_files; }

private:
    bool Copy(File& file, const std::string& digest, std::string* message);
    bool KeepOld(File& file);
    // Puts the old files back, from the file at index `failed` (not renamed yet) down.
    std::string Undo(size_t failed);

    CPatchSystem& m_system;
    std::size_t m_chunkSize;
    std::vector<File> m_files;
};
