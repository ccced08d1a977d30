// SDL's X11 driver loads the session bus library and the system's OpenGL driver, which keep what
// they allocated until the process ends: a program whose leak checker is told so keeps them
// loaded, so that it can name them.
#pragma once

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace testing_support {

// Keeps the bus library and the OpenGL drivers that SDL loaded from being unloaded.
inline void KeepDriverLibrariesLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos && (line.find("/dri/") != std::string::npos ||
                                          line.find("/libdbus-1.so") != std::string::npos))
            ::dlopen(line.c_str() + path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace testing_support
