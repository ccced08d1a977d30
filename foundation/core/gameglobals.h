// Small process-wide services and records that sit beside the text tables: materials, the
// code page, the distance table, processor features, the start directory, number formatting
// and the time-of-day lighting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CLensTable;

// Processor feature bits.
inline constexpr DWORD HasMmx = 2;
extern DWORD ProcessorFeatures;

// 41 x 41 squared distances for offsets -20..20, centre at row 20, column 20.
extern WORD DistanceTable[41][41];
inline WORD SquaredDistance(int dx, int dy) {
    return DistanceTable[dy + 20][dx + 20];
}

// The last digit of main\id: 1 selects the Cyrillic conversions.
extern int CodePageSetting;
// Graphics sub-folders of the sixteen materials.
extern std::vector<std::string> MaterialPaths;
// Built by LoadMaterials, radius 20 and depth 16.
extern std::unique_ptr<CLensTable> LensTable;

// Display detail flags: shadows, dynamic lighting (the time-of-day cycle), animated terrain.
extern int Shadows;
extern int Lighting;
extern int Animation;

// Default name record.
extern char DefaultName[256];
extern DWORD DefaultNameFlag;

// Sound settings: volumes in hundredths of a decibel (0 full, -10000 silent); each volume's
// span is the slider's range and the depth of its curve.
struct CSoundSettings {
    int SoundRandom = 0;
    std::vector<std::string> Names; // kept for the options and battle-state code
    int SoundMusPos = -700;
    int MusicSpan = 5000;
    int SoundSfxPos = -700;
    int SfxSpan = 5000;
    int SoundSpeechPos = -700;
    int SpeechSpan = 5000;
    int MusicAvailable = 1; // music may play at all; not stored
    int MusicEnabled = 1;   // the player's music switch
};
extern CSoundSettings SoundSettings;

// Time-of-day lighting.
struct LightColour {
    BYTE red, green, blue;
};
extern LightColour LightTint;
extern int LightLevelA;
extern int LightLevelB;
extern int LightLevelC;
extern int LightMode;
extern double SunAngle;
void SetLightByTime(int minutes);

// Processor flags, distance table, code page, lens table and materials; raises
// CFileException or CRegException when main\id or the material list can't be read.
void LoadMaterials();
void FreeLensTable();

void SetStartDirectory(const char* directory);
// Copies at most len characters and a NUL (buf holds len + 1); returns the characters copied.
int GetStartDirectory(char* buf, int len);

// A pixel of the display's format from 8-bit channels, each rounded to its channel's width.
WORD RgbToPixel(int red, int green, int blue);

char ToCodePage866(char c);
char ToLowerCodePage(char c);
// "1234567" becomes "1,234,567"; a leading sign stays in front of the first group.
void InsertThousandsSeparators(std::string& number);
