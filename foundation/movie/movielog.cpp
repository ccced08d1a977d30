/*
 * Builds one line per report and passes it to a replaceable function, or to stderr while that is
 * empty.
 */
#include "foundation/movie/movielog.h"

#include <cstdio>
#include <utility>

namespace {

std::function<void(const std::string&)>& Log() {
    // Created on first use and never deleted, so reports during static destruction still find it.
    static auto* log = new std::function<void(const std::string&)>;
    return *log;
}

} // namespace

void MovieLog(const std::string& file, const std::string& what) {
    const std::string line = "Movie " + file + ": " + what;
    if (Log())
        Log()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::function<void(const std::string&)> SetMovieLog(std::function<void(const std::string&)> log) {
    return std::exchange(Log(), std::move(log));
}
