// Named events shared between processes of one user: a file in the user's runtime folder
// ($TARVEL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tarvel, else /tmp/tarvel-<uid>) that the owning
// process holds locked while it lives, with its signalled state as the file's content.
#pragma once

#include "platform/wintypes.h"

struct HEVENT__;
using HEVENT = HEVENT__*;

// Creates (or opens, when another process has it) the named event; null on failure.
// *alreadyExists tells whether another live process holds it.
HEVENT CreateEvent(bool manualReset, bool initialState, const char* name,
                   bool* alreadyExists = nullptr);
BOOL SetEvent(HEVENT event);
BOOL ResetEvent(HEVENT event);
// Signalled state; false for an unknown handle.
bool IsEventSet(HEVENT event);
BOOL CloseHandle(HEVENT event);
// Whether a live process holds the named event.
bool NamedEventExists(const char* name);
