/*
 * Builds and frees the numbered effects and the unit voice sets, all kept in globals that own
 * their CSound objects. A load frees the old set first, so CSound pointers taken earlier from
 * GetSfx or a voice set dangle afterwards. The registry is opened only after that, so an exception
 * from it leaves catalogue and voice sets empty. Only objects with file names are made here;
 * CSound reads the wave data when it is first played.
 */
#include "foundation/sound/sfx.h"

#include <cstdio>
#include <string>

#include "foundation/files/registry.h"

std::vector<std::unique_ptr<CSound>> SfxCatalogue;
CVoiceSet HeroVoices[2];
CVoiceSet MercenaryVoices[2];
CVoiceSet MageVoices[2];
CVoiceSet PeasantVoices[2];

CSound* GetSfx(int n) {
    if (n < 0 || static_cast<size_t>(n) >= SfxCatalogue.size())
        return nullptr;
    return SfxCatalogue[static_cast<size_t>(n)].get();
}

void LoadSfxCatalogue() {
    FreeSfxCatalogue();
    CRegistry reg("sfx\\sfx.reg");
    int count = reg.GetInt("Global", "SfxCount", 0);
    // A count of -1 passes without a message and loads nothing, just like 0; -2 or 4097 is
    // reported.
    if (count < -1 || count > MaxSfxCount) {
        std::fprintf(stderr, "sfx\\sfx.reg: SfxCount %d is out of range, no effects loaded\n",
                     count);
        count = 0;
    }
    if (count > 0) {
        // One entry more than the count, so that effect numbers index directly: a count of 3 gives
        // entries 0 to 3, with 0 left null.
        SfxCatalogue.resize(static_cast<size_t>(count) + 1);
        for (int n = 1; n <= count; ++n) {
            const std::string key = "Sfx" + std::to_string(n);
            std::string value = reg.GetString("Sfx", key.c_str(), "");
            if (value.size() > 255)
                value.resize(255);
            // A number without a name keeps its null entry, so GetSfx gives null for it and the
            // later numbers don't shift.
            if (!value.empty())
                SfxCatalogue[static_cast<size_t>(n)] =
                    std::make_unique<CSound>("sfx\\" + value + ".wav");
        }
    }
    const char sexes[2] = {'m', 'f'};
    for (int e = 0; e < 2; ++e) {
        const std::string letter(1, sexes[e]);
        HeroVoices[e].Load((letter + "f_hero").c_str());
        MercenaryVoices[e].Load((letter + "f_merc").c_str());
        MageVoices[e].Load((letter + "_mage").c_str());
        PeasantVoices[e].Load((letter + "_peasant").c_str());
    }
}

void FreeSfxCatalogue() {
    SfxCatalogue.clear();
    SfxCatalogue.shrink_to_fit();
    for (int e = 0; e < 2; ++e) {
        HeroVoices[e].Free();
        MercenaryVoices[e].Free();
        MageVoices[e].Free();
        PeasantVoices[e].Free();
    }
}

void CVoiceSet::Load(const char* setName) {
    Free();
    const std::string folder = std::string("sfx\\") + setName + "\\";
    sounds[Select1] = std::make_unique<CSound>(folder + "select1.wav");
    sounds[Select2] = std::make_unique<CSound>(folder + "select2.wav");
    sounds[Command1] = std::make_unique<CSound>(folder + "command1.wav");
    sounds[Command2] = std::make_unique<CSound>(folder + "command2.wav");
    sounds[Command3] = std::make_unique<CSound>(folder + "command3.wav");
    sounds[Retreat] = std::make_unique<CSound>(folder + "retreat.wav");
    sounds[Defend] = std::make_unique<CSound>(folder + "defend.wav");
    sounds[Idle] = std::make_unique<CSound>(folder + "idle.wav");
    sounds[Easy] = std::make_unique<CSound>(folder + "easy.wav");
    sounds[Hard] = std::make_unique<CSound>(folder + "hard.wav");
    sounds[Die] = std::make_unique<CSound>(folder + "die.wav");
}

void CVoiceSet::Free() {
    for (auto& s : sounds)
        s.reset();
}
