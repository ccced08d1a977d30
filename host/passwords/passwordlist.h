// CPasswordList: the players an internet server admits, by login name and password, from the
// server's password file (passwordfile.h). The host asks it for every login (MsgLogin); it
// reads the file again whenever the file has changed, so players can be added while the
// server runs.
//
// Logins are required once Open has been called (the main window opens "passbase.txt" when
// it starts an internet server), also while no file is in force: then every login is
// refused. A server that never opened the list asks no TCP/IP client to log in.
//
// Any thread: the host checks logins on a worker thread (loginchecks.h). The report function
// is called on the thread that finds what it reports, with the list's lock held.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/passwords/passwordfile.h"

class CPasswordList {
public:
    CPasswordList() = default;
    CPasswordList(const CPasswordList&) = delete;
    CPasswordList& operator=(const CPasswordList&) = delete;

    // From now on logins are required. The file (a program path, below the working folder
    // unless absolute) is in force when it exists, and is read; otherwise no file is in force.
    void Open(const std::string& fileName);
    // Reads the file in force: every record it holds replaces those held. A file that can't
    // be read leaves no record (every login is refused) and says why.
    void Load();
    // Whether the login text (name, byte 1, password) names a record whose hash the password
    // matches. False while no file is in force; a file that has gone takes the list out of
    // force until the next Open; a changed file is read first. A text without byte 1 brings
    // no password and is refused.
    bool Check(std::string_view loginText);

    // Whether TCP/IP clients must log in: from Open on.
    bool Required() const { return m_required.load(); }
    bool InForce() const;
    size_t RecordCount() const;
    // Back to the state after construction: no list, no logins required.
    void Close();

    // Where the list says what it finds wrong with its file (the server console); nothing
    // without one. A password is never part of a line.
    void SetReport(std::function<void(const std::string&)> report);

private:
    // What tells that the file has changed: its time to the nanosecond, its size and its
    // identity (a file written aside and renamed over it is another file).
    struct Stamp {
        long long seconds = 0;
        long nanoseconds = 0;
        off_t size = 0;
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    static bool StampOf(const std::filesystem::path& path, Stamp* stamp);
    // Caller holds the lock.
    void Report(const std::string& line) const;
    void LoadLocked();

    mutable std::mutex m_lock;
    std::atomic<bool> m_required{false};
    std::filesystem::path m_path;
    Stamp m_stamp;
    std::vector<PasswordRecord> m_records;
    CPasswordHasher m_hasher;
    std::function<void(const std::string&)> m_report;
};

// The program's list.
CPasswordList& ThePasswordList();
