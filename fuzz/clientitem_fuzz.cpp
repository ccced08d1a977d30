// The client's item record in its hero-file form, read one record after the other from any
// bytes: each record read holds exactly its property bytes, writes back the bytes it was read
// from, and answers its properties, bonus code, check and tooltip on the sample game's tables
// without reading past its buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/clientitem.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "fuzz/fuzzfiles.h"
#include "platform/file.h"
#include "world/staticdata/staticdata.h"

using fuzzfiles::Check;

namespace {

void SetUpOnce() {
    static const bool ready = [] {
        fuzzfiles::UseGameFiles({"main.res", "patch.res"});
        LoadGameTexts();
        LoadItemNames();
        TheStaticData().SetConsole([](const std::string&) {});
        Check(TheStaticData().Load(std::string(fuzzfiles::GameDir()) + "/World/Data/") == 0);
        return true;
    }();
    (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    CMemFile file(data, size);
    for (;;) {
        const DWORD start = file.GetPosition();
        CClientItem item;
        if (!item.Read(file)) {
            Check(item.properties.empty() && item.propertyBytes == 0);
            break;
        }
        Check(item.properties.size() == item.propertyBytes && item.count == 1 && item.id == 0);
        const DWORD end = file.GetPosition();

        CMemFile written;
        item.Write(written);
        Check(written.Data().size() == end - start &&
              std::memcmp(written.Data().data(), data + start, end - start) == 0);

        for (int code = 0; code < 256; ++code)
            item.GetProperty(static_cast<BYTE>(code));
        const BYTE bonus = item.GetFirstBonusCode();
        Check(bonus == 0 || (bonus >= 2 && bonus <= 11) || (bonus >= 27 && bonus <= 31) ||
              (bonus >= 33 && bonus <= 37));
        item.IsValid();
        item.IsTwoHanded();
        item.Describe();
        const std::string tooltip = item.FormatTooltip();
        // The tooltip begins with the item's name, and a code without one shows nothing.
        Check(item.HasName() ? tooltip.rfind(ItemNames.at(item.type), 0) == 0 : tooltip.empty());

        const CClientItem copy(item);
        Check(copy.properties == item.properties && copy.type == item.type &&
              copy.propertyCount == item.propertyCount);
    }
    return 0;
}
