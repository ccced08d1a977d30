// Where the movie code reports a movie or script it can't use: a hook, stderr by default.
#pragma once

#include <functional>
#include <string>

void MovieLog(const std::string& file, const std::string& what);
// Replaces the log (empty restores stderr); returns the one it replaced.
std::function<void(const std::string&)> SetMovieLog(std::function<void(const std::string&)> log);
