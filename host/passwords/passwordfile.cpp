/*
 * Turns the text of a password file into records and back, decides which names, passwords and hash
 * lines are usable, and hashes and verifies passwords with the system's crypt library. A change to
 * a record reads the file, parses it, alters the records in memory, formats them and replaces the
 * file by a rename, so a reader finds the old text or the new one. Failures come back as false
 * with a reason in the error string, or as an empty hash.
 */
#include "host/passwords/passwordfile.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The hashing method of new records.
constexpr const char* kHashPrefix = "$y$";

// Takes the cause from errno, so it is called right after the call that failed, before a close or
// unlink can overwrite the value.
std::string Reason(const std::filesystem::path& file, const char* what) {
    return std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

// Writes the text to a new file beside the target, readable and writable by its owner only,
// and renames it over the target.
bool WriteWhole(const std::filesystem::path& file, const std::string& text, std::string* error) {
    std::filesystem::path aside = file;
    // Appended to the whole name, "passbase.txt" giving "passbase.txt.new": both names lie in one
    // folder, as a rename within one file system needs.
    aside += ".new";
    ::unlink(aside.c_str());
    // O_EXCL refuses a name that already exists, a symbolic link included; the unlink before it
    // clears what an interrupted run left behind.
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = Reason(aside, "can't create");
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // A write may take only part of the text, so it goes on from what is done. An empty text, left
    // when the last record is removed, skips the loop and gives an empty file.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure, or the loop could turn forever.
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // The umask may have reduced the mode given to open, so it is set again. The data is flushed
    // before the rename, lest a crash leave the file's name on text that never reached the disk.
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    if (!ok)
        *error = Reason(aside, "can't write");
    // Close can report a late write error. After an earlier failure it still runs, but the first
    // reason is kept.
    if (::close(fd) != 0 && ok) {
        *error = Reason(aside, "can't write");
        ok = false;
    }
    if (ok && ::rename(aside.c_str(), file.c_str()) != 0) {
        *error = Reason(file, "can't replace");
        ok = false;
    }
    if (!ok)
        ::unlink(aside.c_str());
    return ok;
}

// The records of the file, none when it does not exist.
bool ReadRecords(const std::filesystem::path& file, std::vector<PasswordRecord>* records,
                 std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // This is a success with no records: SetPasswordRecord can then create the file, and
        // RemovePasswordRecord gives its own "no record" message.
        records->clear();
        return true;
    }
    std::string text;
    if (!ReadPasswordFile(file, &text, error))
        return false;
    *records = ParsePasswordRecords(text);
    return true;
}

} // namespace

// Splits the text into lines, then takes them by fours. Blank lines count, so one stray line
// shifts every record after it. Six lines give two records, the second with a name, a hash and two
// empty extras.
std::vector<PasswordRecord> ParsePasswordRecords(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without LF runs to the end of the text; a final LF starts no further line,
        // so "a\nb\n" gives two.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        pos = next;
    }
    std::vector<PasswordRecord> records;
    for (size_t i = 0; i < lines.size(); i += 4) {
        PasswordRecord r;
        r.name = lines[i];
        if (i + 1 < lines.size())
            r.hash = lines[i + 1];
        if (i + 2 < lines.size())
            r.extra1 = lines[i + 2];
        if (i + 3 < lines.size())
            r.extra2 = lines[i + 3];
        records.push_back(std::move(r));
    }
    return records;
}

// Writes four lines for each record, empty ones too, since the parser finds records by line count
// alone. No field may contain a line end.
std::string FormatPasswordRecords(const std::vector<PasswordRecord>& records) {
    std::string text;
    for (const PasswordRecord& r : records) {
        for (const std::string* line : {&r.name, &r.hash, &r.extra1, &r.extra2}) {
            text += *line;
            text += '\n';
        }
    }
    return text;
}

bool IsUsableLoginName(std::string_view name) {
    if (name.empty() || name.size() > kMaxLoginName ||
        name.find_first_not_of(' ') == std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below as
        // control bytes; the cast lets them pass.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// The set of forbidden bytes needs its explicit length 3: it begins with a zero byte, where a
// plain C string would end.
bool IsUsablePassword(std::string_view password) {
    return !password.empty() && password.size() <= kMaxPassword &&
           password.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// A zero byte is refused because c_str() would end there for the C library, which would then judge
// only the part before it.
bool IsPasswordHash(std::string_view line) {
    if (line.empty() || line.front() != '$' || line.find('\0') != std::string_view::npos)
        return false;
    return crypt_checksalt(std::string(line).c_str()) == CRYPT_SALT_OK;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    const size_t n = std::max(a.size(), b.size());
    // Missing bytes count as zero below, so "ab" and "ab\0" would agree byte for byte; unequal
    // lengths therefore start with a difference.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

// Defined here to keep crypt.h out of the header; the destructor must follow it, as the unique_ptr
// needs the complete type to delete it.
struct CPasswordHasher::WorkArea {
    crypt_data data;
};

CPasswordHasher::CPasswordHasher() : m_work(std::make_unique<WorkArea>()) {}

CPasswordHasher::~CPasswordHasher() {
    // The work area may hold what was hashed last.
    explicit_bzero(m_work.get(), sizeof *m_work);
}

std::string CPasswordHasher::Hash(std::string_view password, int cost) {
    if (password.find('\0') != std::string_view::npos)
        return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A cost of 20 becomes 11, and 0 becomes 1.
    const unsigned long count =
        static_cast<unsigned long>(std::clamp(cost, kMinPasswordCost, kMaxPasswordCost));
    // With no random bytes passed in, the library draws the salt itself, so hashing one password
    // twice gives two different lines.
    if (!crypt_gensalt_rn(kHashPrefix, count, nullptr, 0, setting, sizeof setting))
        return {};
    const std::string text(password);
    // The area is reused from call to call; clearing it gives crypt_rn the zeroed state it
    // expects.
    std::memset(&m_work->data, 0, sizeof m_work->data);
    const char* out = crypt_rn(text.c_str(), setting, &m_work->data, sizeof m_work->data);
    // The crypt functions may report failure by a string beginning with '*', which must never be
    // stored as a hash.
    if (!out || out[0] == '*')
        return {};
    return out;
}

// The stored hash serves as the setting: crypt takes method, cost and salt from its front, so the
// right password reproduces the whole line. Records made at another cost therefore stay valid.
bool CPasswordHasher::Verify(std::string_view password, const std::string& hash) {
    if (password.find('\0') != std::string_view::npos || !IsPasswordHash(hash))
        return false;
    std::string text(password);
    std::memset(&m_work->data, 0, sizeof m_work->data);
    const char* out = crypt_rn(text.c_str(), hash.c_str(), &m_work->data, sizeof m_work->data);
    explicit_bzero(text.data(), text.size());
    return out && out[0] != '*' && ConstantTimeEquals(out, hash);
}

bool ReadPasswordFile(const std::filesystem::path& file, std::string* text, std::string* error) {
    std::error_code ec;
    // The size is asked first so that a huge file is not loaded; it is tested again after the
    // read, as the file may have grown between.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        *error = "can't read " + file.string() + ": " + ec.message();
        return false;
    }
    if (size > kMaxPasswordFileSize) {
        *error = file.string() + " is too large";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = Reason(file, "can't open");
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || text->size() > kMaxPasswordFileSize) {
        *error = "can't read " + file.string();
        return false;
    }
    return true;
}

bool SetPasswordRecord(const std::filesystem::path& file, std::string_view name,
                       std::string_view password, int cost, std::string* error) {
    // A client logs in with the name and password of its server-list file, whose lines hold
    // at most 31 characters; a player's name is not blanks alone.
    if (!IsUsableLoginName(name)) {
        *error = "a login name is 1 to " + std::to_string(kMaxLoginName) +
                 " printable characters, not blanks alone (a client's server-list file holds "
                 "no longer one)";
        return false;
    }
    if (!IsUsablePassword(password)) {
        *error = "a password is 1 to " + std::to_string(kMaxPassword) +
                 " characters without a line end (a client's server-list file holds no "
                 "longer one)";
        return false;
    }
    std::vector<PasswordRecord> records;
    if (!ReadRecords(file, &records, error))
        return false;
    CPasswordHasher hasher;
    const std::string hash = hasher.Hash(password, cost);
    // An empty hash is how Hash reports failure; stopping here leaves the file untouched.
    if (hash.empty()) {
        *error = "the password could not be hashed";
        return false;
    }
    // The search doesn't stop at the first match: a login is accepted by any record of its name,
    // so a duplicate left alone would keep the old password working.
    bool found = false;
    for (PasswordRecord& r : records) {
        if (r.name == name) {
            r.hash = hash;
            found = true;
        }
    }
    if (!found)
        records.push_back({std::string(name), hash, {}, {}});
    return WriteWhole(file, FormatPasswordRecords(records), error);
}

bool RemovePasswordRecord(const std::filesystem::path& file, std::string_view name,
                          std::string* error) {
    std::vector<PasswordRecord> records;
    if (!ReadRecords(file, &records, error))
        return false;
    // Comparing the counts shows whether anything was erased; if not, the file isn't rewritten.
    const size_t before = records.size();
    std::erase_if(records, [&](const PasswordRecord& r) { return r.name == name; });
    if (records.size() == before) {
        *error = "no record of " + std::string(name);
        return false;
    }
    return WriteWhole(file, FormatPasswordRecords(records), error);
}
