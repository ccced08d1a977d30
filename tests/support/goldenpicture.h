// Pictures of what the player sees, checked against small PNG files kept beside the tests.
//
// A test draws on the headless display and compares a rectangle of the back buffer with its
// golden picture. A difference fails with the first differing pixel and leaves the picture drawn
// as "<name>.actual.png" in a folder of the test program's own in the temporary folder,
// "tarvel-golden-" and six letters, which the failure names (MatchesGoldenWithin: beside the
// golden picture). After a deliberate change of the look, run the tests with
// TARVEL_UPDATE_GOLDEN=1 to rewrite the pictures that differ (never in CI, where the variable is
// refused).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace testing_support {

// 8-bit red, green and blue triples, rows top first.
struct Picture {
    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> rgb;
};

// The back buffer's pixels inside a screen rectangle, through the display's pixel format.
Picture CaptureBackBuffer(const RECT& area);
bool ReadPng(const std::string& path, Picture* picture, std::string* error);
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// Compares the back buffer's rectangle with <folder>/<name>.png.
::testing::AssertionResult MatchesGolden(const std::string& folder, const std::string& name,
                                         const RECT& area);
// The same, passing while at most allowedShare (0 to 1) of the pixels differ; for pictures of a
// whole running game. A failure leaves the picture drawn beside the golden one, as
// <folder>/<name>.actual.png.
::testing::AssertionResult MatchesGoldenWithin(const std::string& folder, const std::string& name,
                                               const RECT& area, double allowedShare);

} // namespace testing_support
