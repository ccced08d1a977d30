/*
 * Holds the records of one password file in memory and answers logins from them. Open sets the
 * path and the first stamp; Check compares the file's present stamp with it and loads again on a
 * difference before it looks up the name. One mutex guards path, stamp, records, hasher and report
 * function, so checks from several threads run one after another, hashing included. An empty path
 * means that no file is in force.
 */
#include "host/passwords/passwordlist.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/diskpath.h"

// Leaves the stamp untouched on failure; a folder or device of that name counts as no file.
bool CPasswordList::StampOf(const std::filesystem::path& path, Stamp* stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->seconds = st.st_mtim.tv_sec;
    stamp->nanoseconds = st.st_mtim.tv_nsec;
    stamp->size = st.st_size;
    stamp->device = st.st_dev;
    stamp->inode = st.st_ino;
    return true;
}

// The mutex is held here and is not recursive, so the report function must not call back into the
// list's locking methods.
void CPasswordList::Report(const std::string& line) const {
    if (m_report)
        m_report(line);
}

void CPasswordList::SetReport(std::function<void(const std::string&)> report) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_report = std::move(report);
}

bool CPasswordList::InForce() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_path.empty();
}

size_t CPasswordList::RecordCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records.size();
}

void CPasswordList::Open(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_required = true;
    m_records.clear();
    m_path = platform::ToDiskPath(fileName);
    if (m_path.empty() || !StampOf(m_path, &m_stamp)) {
        m_path.clear();
        Report("Password file " + fileName + " not found: every login is refused");
        return;
    }
    LoadLocked();
}

void CPasswordList::Load() {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadLocked();
}

void CPasswordList::LoadLocked() {
    m_records.clear();
    if (m_path.empty())
        return;
    std::string text;
    std::string error;
    if (!ReadPasswordFile(m_path, &text, &error)) {
        Report("Password file: " + error + "; every login is refused");
        return;
    }
    m_records = ParsePasswordRecords(text);
    explicit_bzero(text.data(), text.size());
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!m_records[i].name.empty() && !IsPasswordHash(m_records[i].hash))
            Report("Password file: record " + std::to_string(i + 1) + " (" + m_records[i].name +
                   ") holds no password hash and admits nobody");
    }
    struct stat st {};
    // The mask covers the rights of group and others: mode 0640 leaves 040 and is reported, 0600
    // leaves 0.
    if (::stat(m_path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        Report("Password file " + m_path.string() + " can be read by other users");
}

bool CPasswordList::Check(std::string_view text) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty())
        return false;
    Stamp now;
    if (!StampOf(m_path, &now)) {
        m_path.clear();
        m_records.clear();
        return false;
    }
    if (!(now == m_stamp)) {
        // Stored before the read, so a change during it shows as another stamp at the next check.
        // A failed read is likewise not tried again by Check until the stamp changes.
        m_stamp = now;
        LoadLocked();
    }
    // The first separator splits; any later one belongs to the password.
    const size_t split = text.find(kLoginSeparator);
    if (split == std::string_view::npos)
        return false;
    const std::string_view name = text.substr(0, split);
    const std::string_view password = text.substr(split + 1);

    bool accepted = false;
    bool named = false;
    for (const PasswordRecord& r : m_records) {
        if (r.name != name)
            continue;
        named = true;
        // Verify stands left of the || so that it runs for each record of the name, even after a
        // match.
        accepted = m_hasher.Verify(password, r.hash) || accepted;
    }
    // An unknown name costs as much as a known one.
    if (!named) {
        for (const PasswordRecord& r : m_records) {
            if (IsPasswordHash(r.hash)) {
                (void)m_hasher.Verify(password, r.hash);
                break;
            }
        }
    }
    return accepted;
}

void CPasswordList::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_required = false;
    m_path.clear();
    m_records.clear();
    m_stamp = {};
}

CPasswordList& ThePasswordList() {
    static CPasswordList list;
    return list;
}
