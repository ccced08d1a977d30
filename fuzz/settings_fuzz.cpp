// The settings store's text: whatever it reads writes out and reads back the same.
#include <cstdint>
#include <string>

#include "platform/regstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t skipped = 0;
    platform::CheckSettingsText(std::string(reinterpret_cast<const char*>(data), size), &skipped);
    return 0;
}
