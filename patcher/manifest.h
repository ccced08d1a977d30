// The checksum list a patch carries beside its files, in the form `sha256sum` writes: per line 64
// hexadecimal digits, a blank, a blank or "*", and the file name to the end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CManifestEntry {
    std::string name;
    std::string digest; // 64 lower-case hexadecimal digits
};

// Reads the whole list. Empty lines are skipped; a line of any other form, or a name listed a
// second time, makes the list unusable: false, with that line's number (from 1) in badLine.
bool ParseManifest(std::string_view text, std::vector<CManifestEntry>* entries, int* badLine);
