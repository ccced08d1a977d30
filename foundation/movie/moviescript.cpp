/*
 * Fills a movie's script object from a registry-style text resource named after the movie. Read
 * clears the old contents, checks that the script exists, takes the start position and section
 * counts, then collects the numbered fading and panning sections. A movie without a script is
 * normal and goes unlogged, while a registry or file exception is logged and discards what was
 * read so far.
 */
#include "foundation/movie/moviescript.h"

#include <cstdio>
#include <set>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/movie/movielog.h"

std::string CMovieScript::ScriptName(const std::string& movieName) {
    // Cuts at the first dot: "intro.avi" and "intro.old.avi" both give "intro.reg". Without a dot
    // the whole name is kept, and a blank one gives ".reg".
    std::string base = movieName.substr(0, movieName.find('.'));
    const size_t first = base.find_first_not_of(" \t");
    const size_t last = base.find_last_not_of(" \t");
    base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
    return base + ".reg";
}

namespace {

// The count of a kind of section, or 0 (logged) when it is out of range.
int SectionCount(const CRegistry& reg, const char* key, const std::string& file) {
    const int n = reg.GetInt("Common", key, 0);
    // Both ends are allowed. A count outside them drops only its own kind of section; the rest of
    // the script is still read.
    if (n >= 0 && n <= kMaxMovieScriptSections)
        return n;
    MovieLog(file, std::string(key) + " " + std::to_string(n) + " is out of range");
    return 0;
}

} // namespace

void CMovieScript::Read(const std::string& movieName) {
    Free();
    name = movieName;
    const std::string file = ScriptName(movieName);
    CRegistry reg;
    try {
        // Probing first separates a missing script, which returns quietly with just the name set,
        // from one that fails while being read.
        CResFile probe;
        if (!probe.Open(file.c_str(), CFile::modeRead))
            return;
        probe.Close();
        reg.Open(file.c_str());
        std::vector<std::string> names;
        reg.GetSectionNameArray(names);
        // The names are needed because a read from an absent section would just give the defaults
        // and add an entry of zeros.
        const std::set<std::string> sections(names.begin(), names.end());

        startX = reg.GetInt("Common", "startx", 0);
        startY = reg.GetInt("Common", "starty", 0);
        const int fadingCount = SectionCount(reg, "nFadings", file);
        const int panningCount = SectionCount(reg, "nPanaramings", file);
        char section[32];
        for (int i = 1; i <= fadingCount; ++i) {
            std::snprintf(section, sizeof section, "Fading%d", i);
            if (!sections.count(section)) {
                MovieLog(file, std::string(section) + " is missing");
                // A gap doesn't end the list: with nFadings 3 and Fading2 absent, Fading1 and
                // Fading3 are kept, so the vector can be shorter than the count.
                continue;
            }
            CMovieFading f;
            f.startFrame = reg.GetInt(section, "startframe", 0);
            f.endFrame = reg.GetInt(section, "endframe", 0);
            f.startFade = static_cast<float>(reg.GetDouble(section, "startfade", 0));
            f.endFade = static_cast<float>(reg.GetDouble(section, "endfade", 0));
            fadings.push_back(f);
        }
        for (int i = 1; i <= panningCount; ++i) {
            std::snprintf(section, sizeof section, "Panaraming%d", i);
            if (!sections.count(section)) {
                MovieLog(file, std::string(section) + " is missing");
                continue;
            }
            CMoviePanning p;
            p.startFrame = reg.GetInt(section, "startframe", 0);
            p.endFrame = reg.GetInt(section, "endframe", 0);
            p.stepX = reg.GetInt(section, "stepx", 0);
            p.stepY = reg.GetInt(section, "stepy", 0);
            pannings.push_back(p);
        }
    } catch (const CRegException& e) {
        MovieLog(file, e.Message());
        // Entries already pushed go too, so no half-read script is played; the name is then set
        // again as at the start.
        Free();
        name = movieName;
    } catch (const CFileException& e) {
        MovieLog(file, FileErrorText(&e));
        Free();
        name = movieName;
    }
}
