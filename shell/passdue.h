// When the idle loop's next pass is wanted by something that changes on a clock of its own
// between passes (an edit field's caret). Each asks during a pass; where the loop may sleep
// longer than its usual pace (a paused battle, the main menu) it wakes by the earliest ask.
#pragma once

#include "platform/wintypes.h"

// The next pass should come by `at` (timeGetTime's clock).
void WantPassBy(DWORD at);
// Forgets the asks: the idle pass starts with none, and what still has a clock asks again.
void ClearPassAsks();
// Milliseconds from `now` to the earliest ask (0 when it is due), or `most` when none asked
// sooner.
DWORD PassAskedWithin(DWORD now, DWORD most);
