#include "shell/redrawgate.h"

namespace {
DWORD g_changes = 0;
}

void NoteInterfaceChange() {
    ++g_changes;
}

DWORD InterfaceChanges() {
    return g_changes;
}
