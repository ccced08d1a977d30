// patcher: installs a patch from the current folder into the game's installation folder.
#include <iostream>

#include "patcher/installer.h"

int main() {
    return PatchInstallerMain(std::cout);
}
