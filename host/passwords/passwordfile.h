// The password file of an internet server ("passbase.txt"): records of four lines, the login
// name, a salted hash of the password, and two further lines the server does not read. Lines
// end with LF or CR LF (the CRs at a line's end are dropped); a file that ends inside a record
// completes it with empty lines.
//
// Passwords are never stored: the second line is the system's password hash ("$y$...",
// yescrypt), made by HashPassword. A login is checked by hashing the password it brings with
// the record's salt and comparing the results in constant time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The byte between the login name and the password in a login text.
inline constexpr char kLoginSeparator = '\x01';
// The longest login text a client sends (name, separator, password).
inline constexpr size_t kMaxLoginText = 255;
// The longest login name and password the tool writes: what a client's server-list file holds.
inline constexpr size_t kMaxLoginName = 31;
inline constexpr size_t kMaxPassword = 31;
// The hash cost of new records (yescrypt's count: each step up doubles the time); the host
// checks logins on a worker thread of their own (loginchecks.h).
inline constexpr int kDefaultPasswordCost = 3;
inline constexpr int kMinPasswordCost = 1;
inline constexpr int kMaxPasswordCost = 11;
// A password file larger than this is not read.
inline constexpr std::uintmax_t kMaxPasswordFileSize = 16u << 20;

struct PasswordRecord {
    std::string name;
    std::string hash;
    // The two lines after the hash, kept as they are when the file is written again.
    std::string extra1;
    std::string extra2;
};

// The records of a password file's text; records with an empty name are kept (they match no
// login).
std::vector<PasswordRecord> ParsePasswordRecords(std::string_view text);
// The file's text of the records, lines ended with LF.
std::string FormatPasswordRecords(const std::vector<PasswordRecord>& records);

// Whether a login name can go into the file: 1 to kMaxLoginName printable bytes (no control
// bytes, so no separator and no line end), not blanks alone (a player's name).
bool IsUsableLoginName(std::string_view name);
// Whether a password can go into a client's server-list file: 1 to kMaxPassword bytes, no zero
// byte and no line end.
bool IsUsablePassword(std::string_view password);
// Whether the line is a password hash the system can check (a setting it knows, not a
// legacy method without salt).
bool IsPasswordHash(std::string_view line);

// Compares without stopping at the first difference: the time depends on the lengths only.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Hashes passwords; owns the large work area the system's hash needs.
class CPasswordHasher {
public:
    CPasswordHasher();
    ~CPasswordHasher();
    CPasswordHasher(const CPasswordHasher&) = delete;
    CPasswordHasher& operator=(const CPasswordHasher&) = delete;

    // A new salted hash of the password at the cost (clamped to kMinPasswordCost ..
    // kMaxPasswordCost); empty when the password holds a zero byte or the system fails.
    std::string Hash(std::string_view password, int cost = kDefaultPasswordCost);
    // Whether the password hashes to the hash with its salt. False for a hash the system
    // can't check and for a password with a zero byte.
    bool Verify(std::string_view password, const std::string& hash);

private:
    struct WorkArea;
    std::unique_ptr<WorkArea> m_work;
};

// Adds the record of the name to the password file (a disk path), or replaces the hash of
// every record of that name; the file is created when missing. The file is written whole
// beside its place and renamed over it, readable and writable by its owner only. False, with
// the reason, when the name or password can't be used (a record no client could log in with)
// or the file can't be read or written.
bool SetPasswordRecord(const std::filesystem::path& file, std::string_view name,
                       std::string_view password, int cost, std::string* error);
// Removes every record of the name; false with the reason when there is none or the file
// can't be read or written.
bool RemovePasswordRecord(const std::filesystem::path& file, std::string_view name,
                          std::string* error);
// Reads the file's text, at most kMaxPasswordFileSize bytes; false with the reason.
bool ReadPasswordFile(const std::filesystem::path& file, std::string* text, std::string* error);
