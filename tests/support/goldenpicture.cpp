/*
 * Turns a rectangle of the back buffer into 8-bit red, green and blue bytes and checks them
 * against a PNG file read through libpng's simplified interface. Both public checks capture first
 * and then share Compare; they differ in the share of pixels that may differ and in where a
 * failing picture goes. Compare takes its ways in a fixed order: a match passes, then a requested
 * rewrite replaces the golden file, and what is left keeps the picture drawn and words the
 * failure. The capture needs an open display.
 */
#include "tests/support/goldenpicture.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "foundation/graphics/display.h"

namespace testing_support {

namespace {

// Nothing but the exact text "1" asks for a rewrite; "true", "0" or an empty value does not. The
// variable is read at each call, so a test can switch it between two comparisons.
bool UpdateRequested() {
    const char* value = std::getenv("TARVEL_UPDATE_GOLDEN");
    return value && std::strcmp(value, "1") == 0;
}

std::string Hex(const BYTE* rgb) {
    // Seven characters such as #f80000 and the terminating zero fill the eight bytes exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

} // namespace

// Right and bottom are exclusive: {10, 20, 30, 30} gives 20 x 10 pixels and 600 bytes. Nothing is
// clipped, so the rectangle must lie inside the back buffer.
Picture CaptureBackBuffer(const RECT& area) {
    Picture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    picture.rgb.reserve(size_t(picture.width) * size_t(picture.height) * 3);
    for (LONG y = area.top; y < area.bottom; ++y) {
        // The pitch counts bytes, so the row's offset is added before the pointer becomes one to
        // 16-bit pixels.
        const WORD* row = reinterpret_cast<const WORD*>(BackBuffer->Pixels() +
                                                        ptrdiff_t(y) * BackBuffer->Pitch());
        for (LONG x = area.left; x < area.right; ++x) {
            int r = 0, g = 0, b = 0;
            PixelFormat.SplitPixel(row[x], &r, &g, &b);
            picture.rgb.insert(picture.rgb.end(), {BYTE(r), BYTE(g), BYTE(b)});
        }
    }
    return picture;
}

bool ReadPng(const std::string& path, Picture* picture, std::string* error) {
    png_image image;
    // libpng wants the structure zeroed and its version set before the first call on it.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = image.message;
        return false;
    }
    // The format is chosen before PNG_IMAGE_SIZE is worked out from it; libpng converts whatever
    // the file holds to three bytes a pixel, the layout the capture has.
    image.format = PNG_FORMAT_RGB;
    std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    // The caller's picture is filled after both reading steps have succeeded, so a failed read
    // leaves it as it was.
    picture->width = LONG(image.width);
    picture->height = LONG(image.height);
    picture->rgb = std::move(rgb);
    return true;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows packed without gaps, so rgb must hold width * height * 3 bytes.
    // The folder is not made here and must exist.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        *error = image.message;
        return false;
    }
    return true;
}

namespace {

// A folder of this test program's own in the temporary folder ($TMPDIR, else /tmp) for the
// pictures drawn that differ: made at the first difference and kept for the developer to see
// (again when the temporary folder has changed or the folder has gone); empty when it can't be
// made.
std::filesystem::path OwnKeepFolder() {
    static std::filesystem::path folder;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    if (folder.empty() || folder.parent_path() != base || !std::filesystem::is_directory(folder, ec)) {
        // mkdtemp writes the six letters into the text it is given, so pattern holds the real name
        // after the call; a null result leaves the folder empty, which the next call tries again.
        std::string pattern = (base / "tarvel-golden-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    return folder;
}

// Compares the picture drawn with <folder>/<name>.png, allowing a share of differing pixels; a
// difference keeps the picture drawn as <name>.actual.png in the folder keepFolder() gives (a
// match removes one an earlier difference left there when stale is set).
template <class KeepFolder>
::testing::AssertionResult Compare(const Picture& drawn, const std::string& folder,
                                   const std::string& name, const RECT& area, double allowedShare,
                                   KeepFolder keepFolder, bool stale) {
    const std::string path = folder + "/" + name + ".png";
    Picture golden;
    std::string error;
    const bool have = ReadPng(path, &golden, &error);
    // Pixels are compared at the same index in both pictures, so that is done for equal sizes
    // alone.
    const bool sized = have && golden.width == drawn.width && golden.height == drawn.height;
    size_t first = 0, differing = 0;
    if (sized)
        for (size_t i = 0; i < drawn.rgb.size(); i += 3)
            if (std::memcmp(&drawn.rgb[i], &golden.rgb[i], 3) != 0 && differing++ == 0)
                first = i / 3;
    const size_t pixels = size_t(drawn.width) * size_t(drawn.height);
    // The share is cut down to whole pixels: 0.012 of 200 pixels is 2.4 and lets 2 differ, while
    // 0.0 asks for an exact match.
    const size_t allowed = size_t(allowedShare * double(pixels));
    if (sized && differing <= allowed) {
        // Without stale, keepFolder() isn't called on a match, so a passing run makes no temporary
        // folder.
        if (stale) // left by an earlier failure
            std::remove((keepFolder() / (name + ".actual.png")).string().c_str());
        return ::testing::AssertionSuccess();
    }

    // Reached for a missing picture, another size or too many differing pixels; a golden picture
    // that still matches within its share isn't rewritten.
    if (UpdateRequested()) {
        // CI counts as set with any value, even an empty one.
        if (std::getenv("CI"))
            return ::testing::AssertionFailure()
                   << "golden pictures are not rewritten in CI (TARVEL_UPDATE_GOLDEN is set)";
        if (!WritePng(path, drawn, &error))
            return ::testing::AssertionFailure() << "can't write " << path << ": " << error;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }

    std::string kept;
    const std::filesystem::path keep = keepFolder();
    const std::string actual = (keep / (name + ".actual.png")).string();
    // When there is no folder or the picture can't be written, kept stays empty and the failure is
    // reported without a place.
    if (!keep.empty() && WritePng(actual, drawn, &error))
        kept = "; the picture drawn is in " + actual;
    std::ostringstream out;
    if (!have) {
        out << "no golden picture " << path << " (" << error
            << "); run with TARVEL_UPDATE_GOLDEN=1 to make it" << kept;
        return ::testing::AssertionFailure() << out.str();
    }
    if (!sized) {
        out << path << " is " << golden.width << " x " << golden.height << ", the picture drawn "
            << drawn.width << " x " << drawn.height << kept;
        return ::testing::AssertionFailure() << out.str();
    }
    // At least one pixel differs here, so the width isn't 0. In a picture 20 wide, first = 43 is x
    // = 3, y = 2; with the area's corner at (10, 20) that is screen (13, 22).
    const LONG x = LONG(first % size_t(drawn.width)), y = LONG(first / size_t(drawn.width));
    out << name << " differs from " << path << " at (" << x << ", " << y << ") (screen ("
        << area.left + x << ", " << area.top + y << ")): expected " << Hex(&golden.rgb[first * 3])
        << ", drawn " << Hex(&drawn.rgb[first * 3]) << "; " << differing << " pixels differ";
    if (allowed != 0)
        out << ", " << allowed << " may";
    out << kept;
    return ::testing::AssertionFailure() << out.str();
}

} // namespace

::testing::AssertionResult MatchesGolden(const std::string& folder, const std::string& name,
                                         const RECT& area) {
    // The picture drawn goes to a folder of this program's own in the temporary folder, never
    // into the working folder, which may be the source tree.
    return Compare(CaptureBackBuffer(area), folder, name, area, 0.0, OwnKeepFolder, false);
}

::testing::AssertionResult MatchesGoldenWithin(const std::string& folder, const std::string& name,
                                               const RECT& area, double allowedShare) {
    // The lambda refers to the caller's folder, which is sound because Compare calls it before it
    // returns.
    return Compare(
        CaptureBackBuffer(area), folder, name, area, allowedShare,
        [&folder] { return std::filesystem::path(folder); }, true);
}

} // namespace testing_support
