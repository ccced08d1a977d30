/*
 * Sets up and serves process-wide values that other code reads as plain globals. LoadMaterials
 * fills the tables and picks the code page; until it has run, DistanceTable holds zeros and the
 * character conversions leave non-ASCII bytes alone. The remaining functions are small helpers
 * over this state, among them SetLightByTime, which turns a time in minutes into a matching set of
 * lighting values.
 */
#include "foundation/core/gameglobals.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/registry.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/lens.h"
#include "foundation/text/texttable.h"

namespace {

char g_startDirectory[1024];

DWORD DetectProcessorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx") ? HasMmx : 0;
#else
    return 0;
#endif
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

} // namespace

DWORD ProcessorFeatures = 0;
WORD DistanceTable[41][41];
int CodePageSetting = 0;
std::vector<std::string> MaterialPaths;
std::unique_ptr<CLensTable> LensTable;
int Shadows = 1;
int Lighting = 1;
int Animation = 1;
char DefaultName[256] = "No Name";
DWORD DefaultNameFlag = 1;
CSoundSettings SoundSettings;
LightColour LightTint = {0, 0, 0};
int LightLevelA = 14;
int LightLevelB = 32;
int LightLevelC = 4;
int LightMode = 2;
double SunAngle = 0.78539815;

void LoadMaterials() {
    ProcessorFeatures |= DetectProcessorFeatures();
    // The largest entry is 20 * 20 + 20 * 20 = 800, which fits a WORD.
    for (int y = -20; y <= 20; ++y)
        for (int x = -20; x <= 20; ++x)
            DistanceTable[y + 20][x + 20] = static_cast<WORD>(x * x + y * y);

    std::string id;
    LoadFileToMemory("main\\id", id);
    if (id.size() > 79)
        id.resize(79);
    // Only the last kept byte counts. An empty file gives -48, which matches no conversion.
    CodePageSetting = id.empty() ? -'0' : id.back() - '0';

    LensTable = std::make_unique<CLensTable>(20, 16);

    CRegistry materials("graphics\\units\\material.reg");
    // Without this a second call would append sixteen more paths.
    MaterialPaths.clear();
    for (int i = 0; i < 16; ++i) {
        const std::string section = "Material" + std::to_string(i);
        MaterialPaths.push_back(materials.GetString(section.c_str(), "Path", "heroes"));
    }
}

void FreeLensTable() {
    if (LensTable)
        LensTable->Free();
    LensTable.reset();
}

void SetStartDirectory(const char* directory) {
    // strncpy writes no NUL when the path fills the whole count, hence the explicit one below;
    // longer paths are cut to 1023 bytes.
    std::strncpy(g_startDirectory, directory ? directory : "", sizeof g_startDirectory - 1);
    g_startDirectory[sizeof g_startDirectory - 1] = '\0';
}

int GetStartDirectory(char* buf, int len) {
    if (!buf || len < 0)
        return 0;
    const int n = static_cast<int>(strnlen(g_startDirectory, static_cast<size_t>(len)));
    std::memcpy(buf, g_startDirectory, static_cast<size_t>(n));
    buf[n] = '\0';
    return n;
}

WORD RgbToPixel(int red, int green, int blue) {
    const int channel[3] = {red, green, blue};
    WORD pixel = 0;
    for (int i = 0; i < 3; ++i) {
        const int width = PixelFormat.width[i];
        if (width <= 0 || width > 8)
            continue;
        // Adds half of the channel's smallest step, then caps at 255 so that a bright value can't
        // spill into the next field. With width 5, 100 becomes 104 >> 3 = 13, and 255 becomes 259,
        // capped, giving 31.
        const int rounded = std::min(channel[i] + (1 << (7 - width)), 255);
        pixel |= static_cast<WORD>((rounded >> (8 - width)) << PixelFormat.shift[i]);
    }
    return pixel;
}

char ToCodePage866(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (CodePageSetting != 1 || u < 0x80)
        return c;
    // Code page 866 splits the small letters around its box-drawing characters, so 0xC0..0xEF move
    // to 0x80..0xAF but 0xF0..0xFF to 0xE0..0xEF.
    if (u >= 0xC0 && u <= 0xEF)
        return static_cast<char>(u - 0x40);
    if (u >= 0xF0)
        return static_cast<char>(u - 0x10);
    return c;
}

char ToLowerCodePage(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (CodePageSetting == 1) {
        // Expects a byte already in code page 866, where the second half of the capitals has its
        // small letters past the box-drawing block.
        if (u >= 0x80 && u <= 0x8F)
            return static_cast<char>(u + 0x20);
        if (u >= 0x90 && u <= 0x9F)
            return static_cast<char>(u + 0x50);
    }
    return AsciiLower(c);
}

void InsertThousandsSeparators(std::string& number) {
    std::string rest = number;
    std::string result;
    // The second test stops before a comma could follow a bare sign: "-123456" leaves "-123" and
    // ",456", giving "-123,456".
    while (rest.size() > 3 && !(rest.size() == 4 && (rest[0] == '-' || rest[0] == '+'))) {
        result = "," + rest.substr(rest.size() - 3) + result;
        rest.resize(rest.size() - 3);
    }
    number = rest + result;
}

void SetLightByTime(int minutes) {
    constexpr double kQuarterPi = 0.78539815;
    if (!Lighting) {
        LightTint = {0, 0, 0};
        LightLevelA = 14;
        LightLevelB = 32;
        LightLevelC = 4;
        LightMode = 2;
        SunAngle = kQuarterPi;
        return;
    }
    const int hour = (minutes / 60) % 24;
    // The twilight phases last two hours and start on even hours, so this is the minutes since the
    // phase began.
    const int d = minutes % 120;
    auto tint = [](int r, int g, int b) {
        return LightColour{static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)};
    };
    if (hour >= 6 && hour <= 17) {
        LightTint = tint(0, 0, 0);
        LightLevelA = 14;
        LightLevelB = 32;
        LightLevelC = 4;
        LightMode = 2;
        // Climbs from -pi/4 at 06:00 through 0 at noon to nearly pi/4 at 17:59.
        SunAngle = -kQuarterPi + ((minutes + 360) % 720) * 0.0021816615277777777;
        return;
    }
    LightLevelC = 6;
    LightMode = 3;
    // Each phase starts at the tint and A and B levels the one before runs towards, so these don't
    // jump. At 19:00 d is 60, giving tint (12, 0, 4), A 19 and B 26.
    if (hour == 2 || hour == 3) {
        LightTint = tint(24 * d / 120, 12, 48 - 48 * d / 120);
        LightLevelA = 32 - 4 * d / 120;
        LightLevelB = 12 * d / 120 + 8;
        SunAngle = -kQuarterPi;
    } else if (hour == 4 || hour == 5) {
        LightTint = tint(24 - 24 * d / 120, 12 - 12 * d / 120, 0);
        LightLevelA = 28 - 14 * d / 120;
        LightLevelB = 12 * d / 120 + 20;
        SunAngle = -kQuarterPi;
    } else if (hour == 18 || hour == 19) {
        LightTint = tint(24 * d / 120, 0, 8 * d / 120);
        LightLevelA = 10 * d / 120 + 14;
        LightLevelB = 32 - 12 * d / 120;
        SunAngle = kQuarterPi;
    } else if (hour == 20 || hour == 21) {
        LightTint = tint(24 - 24 * d / 120, 12 * d / 120, 40 * d / 120 + 8);
        LightLevelA = 8 * d / 120 + 24;
        LightLevelB = 20 - 12 * d / 120;
        SunAngle = kQuarterPi;
    } else {
        LightTint = tint(0, 12, 48);
        LightLevelA = 32;
        LightLevelB = 8;
        LightLevelC = 8;
        LightMode = 4;
        // Adding 120 puts 22:00 at 0: the angle swings back from pi/4 through 0 at midnight
        // towards -pi/4, where the next phases hold it.
        SunAngle = kQuarterPi - ((minutes + 120) % 240) * 0.006544984583333333;
    }
}
