// The sound-effect catalogue ("sfx\sfx.reg": effect n is "sfx\" + name + ".wav") and the eight
// unit voice sets. Effects are created here and load their data on first play.
#pragma once

#include <memory>
#include <vector>

#include "foundation/sound/sound.h"

// Most effects a catalogue may declare; a larger "SfxCount" is refused.
inline constexpr int MaxSfxCount = 4096;

// Entry n is effect n, or null; entry 0 is never used.
extern std::vector<std::unique_ptr<CSound>> SfxCatalogue;

// Effect n of the catalogue, or null (also for numbers outside it).
CSound* GetSfx(int n);

// Frees what is loaded, then builds the catalogue and the eight voice sets. Raises
// CRegException when "sfx\sfx.reg" is missing or bad.
void LoadSfxCatalogue();
// Deletes every effect of the catalogue and the voice sets.
void FreeSfxCatalogue();

class CVoiceSet {
public:
    enum Slot {
        Select1,
        Select2,
        Command1,
        Command2,
        Command3,
        Retreat,
        Defend,
        Idle,
        Easy,
        Hard,
        Die,
        SlotCount
    };

    // Creates the eleven effects of "sfx\<setName>\"; nothing is read until one is played.
    void Load(const char* setName);
    void Free();
    CSound* Get(int slot) const {
        return slot >= 0 && slot < SlotCount ? sounds[slot].get() : nullptr;
    }

    std::unique_ptr<CSound> sounds[SlotCount];
};

// Element 0 male, element 1 female: "mf_hero"/"ff_hero", "mf_merc"/"ff_merc", "m_mage"/"f_mage",
// "m_peasant"/"f_peasant".
extern CVoiceSet HeroVoices[2];
extern CVoiceSet MercenaryVoices[2];
extern CVoiceSet MageVoices[2];
extern CVoiceSet PeasantVoices[2];
