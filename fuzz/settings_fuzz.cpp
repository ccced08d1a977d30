// The settings store's text: whatever it reads writes out and reads back the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/regstore.h"

// Unless told otherwise, inputs may grow past the largest text the store takes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    static char maxLen[] = "-max_len=1100000";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, maxLen);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t keys = 0;
    std::string error;
    platform::CheckSettingsText(std::string(reinterpret_cast<const char*>(data), size), &keys,
                                &error);
    return 0;
}
