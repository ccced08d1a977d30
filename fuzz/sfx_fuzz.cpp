// The sound-effect catalogue: an sfx.reg (from its text form) names the effects and their
// count; the effects it names load from one wave file of the input, beside the voice sets of
// the sample sfx.res. Input: the wave (length first), then the registry text.
#include <cstdint>
#include <string>

#include "foundation/files/registry.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "fuzz/fuzzfiles.h"
#include "platform/audio_null.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzzfiles::UseGameFiles({"sfx.res"});
        platform::UseNullAudio({});
        InitSound(nullptr, 16, nullptr);
        return true;
    }();
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 2);
    CRegistry reg;
    try {
        reg.CompileText(std::string(parts[1]));
    } catch (const CRegException&) {
        return 0;
    }
    CMemFile compiled;
    reg.Write(&compiled);
    const std::vector<BYTE>& bytes = compiled.Data();
    fuzzfiles::Put("sfx\\sfx.reg",
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    try {
        LoadSfxCatalogue();
    } catch (const CRegException&) {
        return 0;
    }
    fuzzfiles::Check(SfxCatalogue.size() <= size_t(MaxSfxCount) + 1);
    // The first few effects it names load from the input's wave, and play.
    int loaded = 0;
    for (auto& effect : SfxCatalogue) {
        if (!effect || loaded == 4)
            continue;
        ++loaded;
        if (!fuzzfiles::Put(effect->name, parts[0]))
            continue;
        effect->Load();
        if (effect->loaded)
            effect->Play(0, 0, 0, 1, 0);
    }
    platform::CurrentNullAudio()->Render(256);
    FreeSfxCatalogue();
    return 0;
}
