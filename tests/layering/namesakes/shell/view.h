// The shell's header whose file name the battle's one below repeats.
#pragma once
